// HTTP GET against a server of the test on 127.0.0.1.
#include "platform/net/HttpGet.h"
#include "platform/net/testing/LocalHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// Sends a table of requests one after another. The server lives on this thread and can answer only
// because httpGet runs an event loop while it waits.
TEST(HttpGet, AntwortenDesServers)
{
    net::test::LocalHttpServer server;
    server.antwort(QStringLiteral("/feed"), "<rss/>");
    server.antwort(QStringLiteral("/fehlt"), "weg", 404, "text/plain");
    // The 404 case expects an empty body although the server sends "weg": httpGet keeps a body
    // only when the reply ended without a network error.
    const struct
    {
        const char* pfad;
        bool ok;
        int status;
        QByteArray body;
    } faelle[] = {
        { "/feed", true, 200, "<rss/>" },
        { "/feed?campaign=a&group=b", true, 200, "<rss/>" },
        { "/fehlt", false, 404, "" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad);
        const net::HttpAntwort a = net::httpGet(QUrl(server.url(QLatin1String(f.pfad))), 5s);
        EXPECT_EQ(a.ok, f.ok) << a.error.toStdString();
        EXPECT_EQ(a.status, f.status);
        EXPECT_EQ(a.body, f.body);
    }
    // Each target is recorded once, in order and with its query, although the reply was looked up
    // by the path alone.
    EXPECT_EQ(server.anfragen(),
        QStringList({ QStringLiteral("/feed"), QStringLiteral("/feed?campaign=a&group=b"), QStringLiteral("/fehlt") }));
}

TEST(HttpGet, ZeitueberschreitungUndAbgewieseneAdressen)
{
    net::test::LocalHttpServer server;
    server.stumm(QStringLiteral("/haengt"));
    QElapsedTimer uhr;
    uhr.start();
    // The server keeps this connection open without a word, so the 300 ms limit has to end the
    // call. The bound of 5000 ms leaves room for a slow machine, yet a call that ran for the
    // default 15 s would fail.
    const net::HttpAntwort a = net::httpGet(QUrl(server.url(QStringLiteral("/haengt"))), 300ms);
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.error.startsWith(QStringLiteral("Zeitüberschreitung"))) << a.error.toStdString();
    EXPECT_LT(uhr.elapsed(), 5000);

    // These addresses are turned away before a request is built, so the status keeps its initial
    // 0.
    for (const char* adresse : { "file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x", "" }) {
        const net::HttpAntwort b = net::httpGet(QUrl(QLatin1String(adresse)), 300ms);
        EXPECT_FALSE(b.ok) << adresse;
        EXPECT_EQ(b.status, 0) << adresse;
    }
}

// a pure check of the address text: no request is made
TEST(HttpGet, SichereEmpfangsadressen)
{
    // The cases mark the edges of the rule: other 127.x.x.x addresses and ::1 count as this
    // machine, capitals in the scheme do not matter, and ftp is refused even on loopback.
    const struct
    {
        const char* url;
        bool sicher;
    } faelle[] = {
        { "https://gateway.example/pfad", true },
        { "http://127.0.0.1:8080/x", true },
        { "http://127.5.6.7/", true },
        { "http://localhost/x", true },
        { "http://[::1]/x", true },
        { "HTTP://127.0.0.1/", true },
        { "http://gateway.example/", false },
        { "http://127.0.0.1.example/", false }, // a name, not the address it begins like
        { "ftp://127.0.0.1/", false },
        { "http:///ohne-host", false },
        { "", false },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(net::isSecureEndpoint(QUrl(QString::fromLatin1(f.url))), f.sicher) << f.url;
}
