// The VAT-id confirmation query against a local HTTP server on 127.0.0.1, and its window.
#include "platform/net/testing/LocalHttpServer.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/partners/uFO_UstIDCheck01.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a minimal WDDX reply in which gueltig is fixed to "ja" and only fehler_text varies. The
// text goes in unescaped, so a caller must hand over valid XML content: an ampersand has to be
// passed as &amp;amp; or the packet no longer parses.
QByteArray wddx(const QByteArray& fehlerText)
{
    return "<?xml version='1.0'?><wddxPacket version='1.0'><header/><data><struct>"
           "<var name='gueltig'><string>ja</string></var>"
           "<var name='fehler_text'><string>"
        + fehlerText + "</string></var></struct></data></wddxPacket>";
}

// Points the process-wide UstIdUmgebung() at a temporary settings folder and a local server for
// each test, then puts the old values back. A test changes the service address by assigning
// adresse_, and it reads what was sent from server_.anfragen().
class UstIdPruefungTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ordner_.isValid());
        // The copy has to be taken before the assignments below, because they change the same
        // global object that TearDown restores from it.
        vorher_ = UstIdUmgebung();
        UstIdUmgebung().EinstellungsOrdner = ordner_.path();
        UstIdUmgebung().ZeitlimitMs = 3000;
        // The lambda reads adresse_ at the moment of the query, so a test can change the address
        // after SetUp. It captures this and must not outlive the fixture; TearDown replaces it in
        // time.
        UstIdUmgebung().DienstAdresse = [this] { return adresse_; };
        adresse_ = server_.url(QString());
    }
    void TearDown() override { UstIdUmgebung() = vorher_; }

    // Hands back only the text that UstCheckText writes into its output argument, so success and
    // failure are told apart by comparing with nichtGeprueft_.
    QString pruefen(const QString& eigene, const QString& abfrage)
    {
        QString ergebnis;
        TFO_UstIDCheck01::UstCheckText(eigene, abfrage, ergebnis);
        return ergebnis;
    }

    TUstIdUmgebung vorher_;
    QTemporaryDir ordner_;
    net::test::LocalHttpServer server_;
    QString adresse_;
    const QString nichtGeprueft_ = QString::fromUtf8(kUstIdNichtGeprueft);
};

TEST_F(UstIdPruefungTest, IdsAreSentWithoutBlanksAndTheAnswerDecoded)
{
    server_.antwort(QStringLiteral("/ustid.php"), wddx("Die Nummer ist gültig &amp; bestätigt"));
    EXPECT_EQ(pruefen(QStringLiteral(" DE 123 456 789 "), QStringLiteral("ATU 1234 5678")),
        QStringLiteral("Die Nummer ist gültig & bestätigt"));
    // ASSERT rather than EXPECT, since the next line indexes the list and must not run when
    // nothing was sent.
    ASSERT_EQ(server_.anfragen().size(), 1);
    EXPECT_EQ(server_.anfragen()[0], QStringLiteral("/ustid.php?eigene_id=DE123456789&abfrage_id=ATU12345678"));

    // a typed "&" or "=" stays inside its own value
    pruefen(QStringLiteral("DE1&abfrage_id=X"), QStringLiteral("AT#1"));
    // Unencoded, the "&" would start a second abfrage_id parameter and the "#" would cut the rest
    // off as a fragment. They must arrive as %26 and %23, and "=" as %3D.
    EXPECT_EQ(server_.anfragen().last(), QStringLiteral("/ustid.php?eigene_id=DE1%26abfrage_id%3DX&abfrage_id=AT%231"));
}

TEST_F(UstIdPruefungTest, RepliesAndFailures)
{
    struct Fall
    {
        const char* name;
        QByteArray body;
        int status;
        QString erwartet;
    };
    // 1500 characters must come back as 1000. An empty fehler_text is a valid answer and gives an
    // empty string, while a packet without that variable counts as not checked. The 500 case
    // carries a well-formed packet, so only the status can cause its result.
    const Fall faelle[] = {
        { "long text is cut", wddx(QByteArray(1500, 'x')), 200, QString(1000, QLatin1Char('x')) },
        { "empty text", wddx(""), 200, QString() },
        { "no fehler_text",
            "<wddxPacket><data><struct><var name='x'><string>a</string></var></struct></data></wddxPacket>", 200,
            nichtGeprueft_ },
        { "http error", wddx("gültig"), 500, nichtGeprueft_ },
        { "not xml", "fehler_text", 200, nichtGeprueft_ },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        server_.antwort(QStringLiteral("/ustid.php"), f.body, f.status);
        EXPECT_EQ(pruefen(QStringLiteral("DE123456789"), QStringLiteral("ATU12345678")), f.erwartet);
    }
}

TEST_F(UstIdPruefungTest, ServerDownOrUnsafeAddressIsNotChecked)
{
    // Listening on port 0 lets the system pick a free port. After close nothing listens there,
    // which gives an address where the connection fails.
    QTcpServer frei;
    frei.listen(QHostAddress::LocalHost, 0);
    const quint16 port = frei.serverPort();
    frei.close();
    for (const QString& a : { QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("http://gateway.example"),
             QStringLiteral("ftp://127.0.0.1"), QString() }) {
        SCOPED_TRACE(a.toStdString());
        adresse_ = a;
        EXPECT_EQ(pruefen(QStringLiteral("DE123456789"), QStringLiteral("ATU12345678")), nichtGeprueft_);
    }
    // The fixture's own server must stay untouched: a bad or empty address may not fall back to
    // another one.
    EXPECT_TRUE(server_.anfragen().isEmpty());
}

TEST_F(UstIdPruefungTest, WindowQueriesAndRemembersTheOwnId)
{
    server_.antwort(QStringLiteral("/ustid.php"), wddx("Die Nummer ist gültig &amp; bestätigt"));
    ui::test::ModalScript fenster;
    ui::test::MessageScript meldungen;
    // The handler runs while UstIDPruefen is still waiting for its window, so it must be
    // registered before that call.
    fenster.on(QStringLiteral("FO_UstIDCheck01"), [](QDialog& d) {
        auto& w = static_cast<TFO_UstIDCheck01&>(d);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Prüfung Umsatzsteuer-Identnr."));
        EXPECT_EQ(w.EditPruefUstId->text(), QStringLiteral("ATU 1234 5678"));
        // Nothing is stored yet because the settings folder is new for each test. Without an own
        // id the query action stays disabled.
        EXPECT_TRUE(w.EditEigeneUstId->text().isEmpty());
        EXPECT_FALSE(w.ActionPruefen->isEnabled());
        w.EditEigeneUstId->setText(QStringLiteral("DE 123456789"));
        EXPECT_TRUE(w.ActionPruefen->isEnabled());
        w.show();
        const QString datei = QDir(qEnvironmentVariable("VELMARO_TEST_OUTPUT")).filePath(QStringLiteral("vatid.png"));
        // Saving an image does not create folders, so the target folder is made first. With
        // VELMARO_TEST_OUTPUT unset, the path is relative to the working directory.
        QDir().mkpath(QFileInfo(datei).absolutePath());
        EXPECT_TRUE(w.grab().save(datei));
        w.ActionPruefen->trigger();
    });
    meldungen.expect(QStringLiteral("Die Nummer ist gültig & bestätigt"), ui::Ok);
    QString ergebnis;
    UstIDPruefen(QStringLiteral("ATU 1234 5678"), QString(), true, ergebnis, true);
    EXPECT_EQ(ergebnis, QStringLiteral("Die Nummer ist gültig & bestätigt"));
    ASSERT_EQ(meldungen.shown().size(), 1);
    EXPECT_EQ(meldungen.shown()[0].caption, QStringLiteral("Prüfung Umsatzsteuer-Identnummer"));

    // the second call without an own id takes the stored one and, not asked, runs at once
    UstIDPruefen(QStringLiteral("ATU99999999"), QString(), false, ergebnis, false);
    EXPECT_EQ(server_.anfragen().last(), QStringLiteral("/ustid.php?eigene_id=DE123456789&abfrage_id=ATU99999999"));

    // leaving with "Abbrechen" shows an empty result
    fenster.on(QStringLiteral("FO_UstIDCheck01"), [](QDialog& d) {
        auto& w = static_cast<TFO_UstIDCheck01&>(d);
        // The own id is stored as typed, with its blank; the blank is removed only for the
        // request, as the DE123456789 above shows.
        EXPECT_EQ(w.EditEigeneUstId->text(), QStringLiteral("DE 123456789"));
        w.ActionAbbrechen->trigger();
    });
    meldungen.expect(QStringLiteral("Prüfung Umsatzsteuer-Identnummer"), ui::Ok);
    UstIDPruefen(QStringLiteral("ATU1"), QString(), true, ergebnis, true);
    // ergebnis is reused from the earlier calls, so an empty string means that cancelling
    // overwrites it.
    EXPECT_TRUE(ergebnis.isEmpty());
    // One request came from the first window and one from the direct call; the cancelled window
    // adds none.
    EXPECT_EQ(server_.anfragen().size(), 2);
}

TEST_F(UstIdPruefungTest, RequestNamesTheProgram)
{
    // a raw server that keeps the request's header lines
    QTcpServer roh;
    ASSERT_TRUE(roh.listen(QHostAddress::LocalHost, 0));
    QByteArray anfrage;
    // The server lives in the test's own thread, so it can answer only while pruefen processes
    // events.
    QObject::connect(&roh, &QTcpServer::newConnection, &roh, [&] {
        QTcpSocket* s = roh.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&anfrage, s] {
            anfrage += s->readAll();
            // The request may arrive in several pieces. They are collected until the blank line
            // that ends the headers, and only then is the reply sent.
            if (!anfrage.contains("\r\n\r\n"))
                return;
            const QByteArray body = wddx("ok");
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    adresse_ = QStringLiteral("http://127.0.0.1:%1").arg(roh.serverPort());
    UstIdUmgebung().Programmversion = QStringLiteral("6.00.000");
    EXPECT_EQ(pruefen(QStringLiteral("DE1"), QStringLiteral("AT2")), QStringLiteral("ok"));
    EXPECT_TRUE(anfrage.startsWith("GET /ustid.php?eigene_id=DE1&abfrage_id=AT2 HTTP/1.1\r\n")) << anfrage.constData();
    // Header names are case-insensitive in HTTP, so the request is lowered before the comparison.
    EXPECT_TRUE(anfrage.toLower().contains("user-agent: velmaro/6.00.000\r\n")) << anfrage.constData();
}

TEST(UstIdHilfen, LeftUntil)
{
    EXPECT_EQ(TFO_UstIDCheck01::MyLeftUntilS(QStringLiteral("abc<d"), QLatin1Char('<')), QStringLiteral("abc"));
    // Without the delimiter the whole text comes back, not an empty one.
    EXPECT_EQ(TFO_UstIDCheck01::MyLeftUntilS(QStringLiteral("abc"), QLatin1Char('<')), QStringLiteral("abc"));
}

} // namespace
