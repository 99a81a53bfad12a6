#include "net/SplitHttpUrl.h"

#include <QtTest>

class TestSplitHttpUrl : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
};

void TestSplitHttpUrl::split_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("basePath");
    QTest::addColumn<QString>("proto");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");

    // url, base path, proto, user, password, host, port, path
    QTest::newRow("full address") << "http://host:8080/a/b.htm?x=1"
                                  << ""
                                  << "http"
                                  << ""
                                  << ""
                                  << "host"
                                  << "8080"
                                  << "/a/b.htm?x=1";
    QTest::newRow("login without path") << "http://user:pass@host"
                                        << "/old"
                                        << "http"
                                        << "user"
                                        << "pass"
                                        << "host"
                                        << ""
                                        << "";
    QTest::newRow("host and path, no proto") << "host/x"
                                             << "/base"
                                             << ""
                                             << ""
                                             << ""
                                             << "host"
                                             << ""
                                             << "/x";
    QTest::newRow("bare host clears the base") << "host"
                                               << "/base"
                                               << ""
                                               << ""
                                               << ""
                                               << "host"
                                               << ""
                                               << "";
    QTest::newRow("upper-case scheme") << "HTTP://host/x"
                                       << ""
                                       << "http"
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "/host/x";
    QTest::newRow("mixed-case scheme") << "Http://Host/x"
                                       << ""
                                       << "http"
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "/Host/x";
    QTest::newRow("./ against a file") << "./b.htm"
                                       << "/dir/a.htm"
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "/dir/b.htm";
    QTest::newRow("./ against no directory") << "./x"
                                             << "nodir"
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << ""
                                             << "/x";
    QTest::newRow("../ one level") << "../c.htm"
                                   << "/d1/d2/a.htm"
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "/d1/c.htm";
    QTest::newRow("../../ two levels") << "../../c.htm"
                                       << "/d1/d2/d3/a.htm"
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << ""
                                       << "/d1/c.htm";
    QTest::newRow("../ above the root stays at the root") << "../../../x"
                                                          << "/a/b.htm"
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << ""
                                                          << "/x";
    QTest::newRow("mailto") << "mailto:x"
                            << ""
                            << "mailto"
                            << ""
                            << ""
                            << "x"
                            << ""
                            << "";
    QTest::newRow("MAILTO with an at-sign") << "MAILTO:me@site"
                                            << ""
                                            << "mailto"
                                            << "me"
                                            << ""
                                            << "site"
                                            << ""
                                            << "";
    QTest::newRow("empty url empties the path") << ""
                                                << "/keep"
                                                << ""
                                                << ""
                                                << ""
                                                << ""
                                                << ""
                                                << "";
    QTest::newRow("absolute path only") << "/abs/path?q"
                                        << "/base"
                                        << "http"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "/abs/path?q";
    QTest::newRow("// is no host prefix") << "//host/x"
                                          << ""
                                          << "http"
                                          << ""
                                          << ""
                                          << ""
                                          << ""
                                          << "/host/x";
    QTest::newRow("http:/ without a second slash") << "http:/foo"
                                                   << ""
                                                   << "http"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "/foo";
    QTest::newRow("http: without slashes") << "http:foo"
                                           << ""
                                           << "http"
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "foo";
    QTest::newRow("other proto") << "ftp://files.example/x"
                                 << ""
                                 << "ftp"
                                 << ""
                                 << ""
                                 << "files.example"
                                 << ""
                                 << "/x";
    QTest::newRow("proto with + and digits") << "svn+ssh2://h:22"
                                             << ""
                                             << "svn+ssh2"
                                             << ""
                                             << ""
                                             << "h"
                                             << "22"
                                             << "";
    QTest::newRow("query before slash starts the path") << "host?x=1/y"
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "host"
                                                        << ""
                                                        << "?x=1/y";
    QTest::newRow("user and port") << "user@host:81/p"
                                   << ""
                                   << ""
                                   << "user"
                                   << ""
                                   << "host"
                                   << "81"
                                   << "/p";
    QTest::newRow("user and password, no port") << "u:p@host"
                                                << ""
                                                << ""
                                                << "u"
                                                << "p"
                                                << "host"
                                                << ""
                                                << "";
    QTest::newRow("last at-sign splits") << "http://a@b@host:1/x"
                                         << ""
                                         << "http"
                                         << "a@b"
                                         << ""
                                         << "host"
                                         << "1"
                                         << "/x";
    QTest::newRow("last colon is the port") << "http://host:81:82/"
                                            << ""
                                            << "http"
                                            << ""
                                            << ""
                                            << "host:81"
                                            << "82"
                                            << "/";
    QTest::newRow("proxy address") << "proxyhost:3128"
                                   << ""
                                   << ""
                                   << ""
                                   << ""
                                   << "proxyhost"
                                   << "3128"
                                   << "";
    QTest::newRow(":// inside a query") << "x/redirect?to=http://y"
                                        << ""
                                        << "http"
                                        << ""
                                        << ""
                                        << "x"
                                        << ""
                                        << "/redirect?to=http://y";
    QTest::newRow("nothing before ://") << "://x"
                                        << ""
                                        << "http"
                                        << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "//x";
    QTest::newRow("no path") << "http://host"
                             << "/base"
                             << "http"
                             << ""
                             << ""
                             << "host"
                             << ""
                             << "";
    QTest::newRow("spaces kept") << "http://host/a b?c d"
                                 << ""
                                 << "http"
                                 << ""
                                 << ""
                                 << "host"
                                 << ""
                                 << "/a b?c d";
}

void TestSplitHttpUrl::split()
{
    QFETCH(QString, url);
    QFETCH(QString, basePath);
    QString proto = QStringLiteral("junk"), user = QStringLiteral("junk"), password = QStringLiteral("junk"),
            host = QStringLiteral("junk"), port = QStringLiteral("junk"), path = basePath;
    SplitHttpUrl(url, proto, user, password, host, port, path);
    QTEST(proto, "proto");
    QTEST(user, "user");
    QTEST(password, "password");
    QTEST(host, "host");
    QTEST(port, "port");
    QTEST(path, "path");
}

QTEST_GUILESS_MAIN(TestSplitHttpUrl)
#include "tst_splithttpurl.moc"
