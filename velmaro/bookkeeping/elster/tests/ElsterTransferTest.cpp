// The transfer layer against a local stand-in of the receiving office (a Python server on
// 127.0.0.1 that checks the records against the layout itself), the wrapper's failure codes,
// the settings files and the participation declaration.
#include "platform/net/HttpGet.h"
#include "platform/rtl/Cp1252.h"
#include "platform/ui/testing/MessageScript.h"
#include "testing/PdfText.h"
#include "velmaro/bookkeeping/elster/tests/ElsterTestUmgebung.h"
#include "velmaro/bookkeeping/elster/uFO_ElsterSchnittstelleDM.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace elster;
using namespace elster::test;

namespace {

// a free port on which nothing listens
int freierPort()
{
    // Port 0 lets the operating system pick a free port. The listener closes when `s` goes out of
    // scope on return, so a later connection to that number is refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Every test gets a fresh environment and a temporary folder of its own, which holds the settings
// file, the working files and the printouts. The settings file does not exist until a test calls
// endpunkt(); a test that leaves the call out runs without settings.
class ElsterTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(server().port(), 0) << "the stand-in server did not start";
        ASSERT_TRUE(ordner_.isValid());
        ElsterUmgebung().EinstellungsDatei = ordner_.filePath(QStringLiteral("elster.ini"));
        ElsterUmgebung().TempBasis = ordner_.path();
    }
    // ASSERT needs a function returning void, and its failure leaves just this helper: the test is
    // marked as failed but carries on.
    void endpunkt(const QString& url) { ASSERT_TRUE(EndpunktSchreiben(url, ordner_.path())); }
    // the records the preview is given land in `saetze`
    static void vorschauMerken(QStringList& saetze)
    {
        // Both lambdas hold `saetze` by reference, so the caller's list must live as long as runs
        // can still reach the preview. Returning 0 reports the preview as shown.
        ElsterUmgebung().TransferEinrichten = [&saetze](HttpTransfer& t) {
            t.Vorschau = [&saetze](const QStringList& s, QString&) {
                saetze = s;
                return 0;
            };
        };
    }
    // Declared first, so the old environment is saved before SetUp changes it and is put back
    // last, after the folder is gone. The saved copy also covers TempBasis, which the constructor
    // does not set.
    Umgebung umgebung_;
    QTemporaryDir ordner_;
};

// The same object first previews (false) and then sends (true), which shows that a preview leaves
// it fit for a real run.
TEST_F(ElsterTransferTest, ValidPreReturnIsAcceptedAndItsRecordFileRemoved)
{
    endpunkt(server().url("/ustva"));
    QStringList vorschau;
    vorschauMerken(vorschau);
    TElsterSchnittstelle s(firma());
    QString bericht;
    EXPECT_TRUE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), false, bericht)) << bericht.toStdString();
    ASSERT_EQ(vorschau.size(), 3); // header, check record, data record
    // The lengths are those of the records without a line end; 2665 is also the header length the
    // server insists on in the faulty-record test.
    EXPECT_EQ(vorschau[0].size(), 2665);
    EXPECT_EQ(vorschau[1].size(), 996);

    EXPECT_TRUE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), true, bericht)) << bericht.toStdString();
    EXPECT_TRUE(bericht.contains(QStringLiteral("Umsatzsteuervoranmeldung für: März 2006")));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Prüfen und Versand der Daten")));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Funktion wurde normal beendet")));
    // the transmission protocol as PDF, read back with an outside reader
    const QString pdf = ordner_.filePath(QStringLiteral("ELSTER-Uebertragungsprotokoll.pdf"));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    // QFile::copy refuses to overwrite, so the copy of an earlier run has to go first.
    QFile::remove(ausgabeOrdner() + QStringLiteral("/uebertragungsprotokoll.pdf"));
    QFile::copy(pdf, ausgabeOrdner() + QStringLiteral("/uebertragungsprotokoll.pdf"));
    const QString text = testing_support::PdfText(pdf);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext read nothing of " << pdf.toStdString();
    // The expected number is made of the office 9181, a 0, and the groups 815 and 08155 of
    // "181/815/08155"; the slashes and the leading 181 do not appear.
    EXPECT_TRUE(text.contains(QStringLiteral("Steuernummer: 9181081508155"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zeitraum: 03/2006"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Empfangsbestätigung: OK "))) << text.toStdString();
    // nothing of the run stays behind in the temporary folder
    EXPECT_TRUE(QDir(ordner_.path()).entryList({ QStringLiteral("ElsterTemp-*") }, QDir::Dirs).isEmpty());
}

// The second argument 0 selects the annual return, where 1 selects the pre-return. The row fills
// just a few columns of the form, and its dates lie in 2005, the one year the annual field tables
// know.
TEST_F(ElsterTransferTest, AnnualReturnIsAccepted)
{
    endpunkt(server().url("/uste"));
    TElsterSchnittstelle s(firma());
    const TElsterZeile z { { QStringLiteral("TO_NAME"), QStringLiteral("Finanzamt Nürnberg-Nord") },
        { QStringLiteral("A_DATE_FROM1"), QDate(2005, 1, 1) }, { QStringLiteral("A_DATE_TO1"), QDate(2005, 12, 31) },
        { QStringLiteral("C_SUMME"), 1900.5 } };
    QString bericht;
    EXPECT_TRUE(ElsterVerarbeiten(s, 0, z, true, bericht)) << bericht.toStdString();
    EXPECT_TRUE(bericht.contains(QStringLiteral("Umsatzsteuererklärung für: 2005")));
}

// Each error the server names becomes a log entry of its own, while the report also carries the
// general text of the transfer error. In the form "number|index|record|key|text|" the second one
// would read "11|1|UST|66|Wert zu hoch|".
TEST_F(ElsterTransferTest, ServerErrorsReachTheLog)
{
    endpunkt(server().url("/zwei-fehler"));
    TElsterSchnittstelle s(firma());
    QString bericht;
    EXPECT_FALSE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), true, bericht));
    const auto& e = s.Protokoll().Eintraege();
    ASSERT_EQ(e.size(), 2u) << bericht.toStdString();
    EXPECT_EQ(e[0].Text, QStringLiteral("Wert fehlt"));
    EXPECT_EQ(e[1].TkKz, QStringLiteral("66"));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Fehler 5: Die Daten wurden von der Gegenstelle abgelehnt.")));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Wert zu hoch\r\n(Nr 11, Idx 1, Vdnr UST, TkKz 66)")));
}

TEST_F(ElsterTransferTest, OwnAndServerChecksFindAFaultyRecord)
{
    endpunkt(server().url("/ustva"));
    TElsterSchnittstelle s(firma());
    QString fehler, pfad;
    // The last two characters are cut because `senden` puts its own CRLF between the header and
    // the file.
    QString v = ErzeugeEDS_VDatensatzUmsatzSteuerVoranmeldung(s, fehler).chopped(2);
    ASSERT_TRUE(ErzeugeSTDUEVDateiUmsatzSteuerVoranmeldung(s, voranmeldungMaerz2006(), pfad, fehler));
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray datei = f.readAll();
    f.close();

    // the server checks the layout itself: the records as built pass, a damaged header not
    auto senden = [&](const QString& vorsatz) {
        // Windows-1252 uses one byte per character, so the positions the server counts match those
        // in the QString. The file's bytes are passed on unchanged.
        return net::httpPost(QUrl(server().url("/ustva")), rtl::toCp1252(vorsatz) + "\r\n" + datei,
            QStringLiteral("text/plain; charset=windows-1252"));
    };
    // `ok` covers the transport; whether the records were accepted is seen in the body, which
    // starts with "OK " or with the first error.
    net::HttpAntwort a = senden(v);
    ASSERT_TRUE(a.ok) << a.error.toStdString();
    EXPECT_TRUE(a.body.startsWith("OK ")) << a.body.constData();
    QString kaputt = v;
    // Position 56 counts from 1, so "0001" fills the indexes 55 to 58. Changing index 58 gives
    // "0002", and the server reports the field by its start, 56.
    kaputt[58] = QLatin1Char('2'); // version "0001" at 56
    a = senden(kaputt);
    EXPECT_TRUE(a.body.startsWith("201|56|UST|56|")) << a.body.constData();
    a = senden(v.left(2000));
    EXPECT_TRUE(a.body.startsWith("200|0||0|Vorsatz hat 2000 statt 2665 Zeichen|")) << a.body.constData();

    // the program's own check refuses the damaged header before anything is sent
    HttpTransfer t(TElsterEinstellungen::Lesen(ElsterUmgebung().EinstellungsDatei));
    // CheckA answers NichtInitialisiert as long as this call is missing.
    t.SetInitDefaults();
    // The sound header passes first on purpose. When ComA99 then reports KeineDaten after the
    // damaged one, this shows that a failed check also discards the records an earlier check had
    // accepted.
    ASSERT_EQ(t.CheckA(v, pfad, fehler), 0) << fehler.toStdString();
    ASSERT_EQ(t.CheckA(kaputt, pfad, fehler), HttpTransfer::DatenFehlerhaft);
    EXPECT_TRUE(fehler.startsWith(QStringLiteral("101|56|UST|Version|"))) << fehler.toStdString();
    EXPECT_EQ(t.ComA99(9, fehler, 1), HttpTransfer::KeineDaten); // nothing checked, nothing sent
}

TEST_F(ElsterTransferTest, ServerDownIsAnErrorWithText)
{
    endpunkt(QStringLiteral("http://127.0.0.1:%1/ustva").arg(freierPort()));
    TElsterSchnittstelle s(firma());
    QString bericht;
    EXPECT_FALSE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), true, bericht));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Fehler 4: Der Versand der Daten ist fehlgeschlagen.")))
        << bericht.toStdString();
    ASSERT_EQ(s.Protokoll().Eintraege().size(), 1u);
    EXPECT_TRUE(s.Protokoll().Eintraege()[0].Text.startsWith(QStringLiteral("Der Versand ist fehlgeschlagen: ")));
    // The fixed prefix is 32 characters long, so more than 33 means that a cause follows it.
    EXPECT_GT(s.Protokoll().Eintraege()[0].Text.size(), 33);
}

// endpunkt() is not called, so the settings file is missing and no receiving address is known. The
// 7 of the check lands in the log's TkKz, while the report shows the run's own error 4.
TEST_F(ElsterTransferTest, NoEndpointGivesCheckError7)
{
    TElsterSchnittstelle s(firma());
    QString bericht;
    EXPECT_FALSE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), true, bericht));
    ASSERT_EQ(s.Protokoll().Eintraege().size(), 1u);
    EXPECT_EQ(s.Protokoll().Eintraege()[0].TkKz, QStringLiteral("7"));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Fehler 4: Fehler beim Initialisieren des ELSTER Telemoduls.")));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Die benötigten Dateien des ELSTER Telemoduls sind nicht vorhanden")));
}

// Without a receiving address only sending is refused (above): the preview shows the checked
// records and the participation declaration is printed, both on this machine.
TEST_F(ElsterTransferTest, PreviewAndDeclarationNeedNoEndpoint)
{
    // The settings are still written, since they name the output folder in which the declaration
    // is looked for below.
    endpunkt(QString());
    QStringList vorschau;
    vorschauMerken(vorschau);
    TElsterSchnittstelle s(firma());
    QString bericht;
    EXPECT_TRUE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), false, bericht)) << bericht.toStdString();
    EXPECT_EQ(vorschau.size(), 3);

    const QString pdf = ordner_.filePath(QStringLiteral("ELSTER-Teilnahmeerklaerung.pdf"));
    QString fehler;
    EXPECT_TRUE(s.DruckeTeilnahmeErklaerung(fehler)) << fehler.toStdString();
    // QFileInfo gives size 0 for a missing file, so this covers both a missing and an empty PDF.
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
}

TEST_F(ElsterTransferTest, PlainHttpOnlyToLoopback)
{
    endpunkt(QStringLiteral("http://gateway.example/ustva"));
    TElsterSchnittstelle s(firma());
    QString bericht;
    EXPECT_FALSE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), true, bericht));
    EXPECT_TRUE(bericht.contains(QStringLiteral("keine sichere Empfangsadresse"))) << bericht.toStdString();
}

// Umgebung clears TransferEinrichten and vorschauMerken() is not called, so the transfer has no
// preview hook. That must count as a failure, not as a preview nobody saw.
TEST_F(ElsterTransferTest, PreviewWithoutViewerIsAnError)
{
    endpunkt(server().url("/ustva"));
    TElsterSchnittstelle s(firma());
    QString bericht;
    EXPECT_FALSE(ElsterVerarbeiten(s, 1, voranmeldungMaerz2006(), false, bericht));
    EXPECT_TRUE(bericht.contains(QStringLiteral("Die Vorschau ist in diesem Programm nicht verfügbar.")));
}

// a transfer that fails inside every call
class KaputterTransfer : public Transfer
{
public:
    int SetInitDefaults() override { return 0; }
    int ResetDB() override { return 0; }
    int Check99(const QString&, const QString&, QString&) override { throw std::runtime_error("Speicher voll"); }
    // An int does not derive from std::exception, so a wrapper that catches just that type would
    // let this one escape.
    int CheckA(const QString&, const QString&, QString&) override { throw 42; }
    int Print99(int, QString& f) override
    {
        // Control characters and blanks around the record test the wrapper's trimming.
        f = QString(QChar(1)) + QStringLiteral(" 3|0|UST|0|Text| ") + QChar(1);
        return 3;
    }
    int ComA99(int, QString&, int) override { return 0; }
    int PrintTeilnahmeerklaerung(const TTeilnahmeErklaerung&, QString& f) override
    {
        f = QStringLiteral("9|0|UST|0|Drucker nicht bereit|");
        return 9;
    }
    int ErrorMessage(int, QString&) override { return 1; }
};

// The wrapper must turn exceptions into InternerFehler with a text, pass other codes through, and
// empty the error text on success: after ComA99 nothing is left of the text from Print99.
TEST(ElsterTeleModul, FailuresAreNeverSuccess)
{
    TElsterTeleModul m(std::make_unique<KaputterTransfer>());
    QString fehler;
    EXPECT_EQ(m.Check99(QString(), QString(), fehler), TElsterTeleModul::InternerFehler);
    EXPECT_TRUE(fehler.contains(QStringLiteral("Speicher voll")));
    EXPECT_EQ(m.CheckA(QString(), QString(), fehler), TElsterTeleModul::InternerFehler);
    EXPECT_FALSE(fehler.isEmpty());
    EXPECT_EQ(m.Print99(1, fehler), 3);
    EXPECT_EQ(fehler, QStringLiteral("3|0|UST|0|Text|")); // trimmed of blanks and control characters
    EXPECT_EQ(m.ComA99(8, fehler, 1), 0);
    EXPECT_EQ(fehler, QString());
    QString text;
    // The transfer has no text for 17. The wrapper keeps the non-zero result but still supplies a
    // sentence that names the number.
    EXPECT_NE(m.ErrorMessage(17, text), 0);
    EXPECT_EQ(text, QStringLiteral("Für den Fehler 17 ist keine Fehlermeldung vorhanden."));

    HttpTransfer h({});
    EXPECT_EQ(h.ErrorMessage(HttpTransfer::VersandFehlgeschlagen, text), 0);
    EXPECT_EQ(text, QStringLiteral("Der Versand der Daten ist fehlgeschlagen."));
    // The same missing file gives two different codes: the initialisation is tested before the
    // file is opened.
    EXPECT_EQ(h.CheckA(QString(), QStringLiteral("/gibt/es/nicht"), fehler), HttpTransfer::NichtInitialisiert);
    h.SetInitDefaults();
    EXPECT_EQ(h.CheckA(QString(), QStringLiteral("/gibt/es/nicht"), fehler), HttpTransfer::DateiNichtLesbar);
    EXPECT_EQ(h.Print99(1, fehler), HttpTransfer::KeineDaten);
    EXPECT_FALSE(fehler.isEmpty());
}

// Each part sets another factory and then builds a new TElsterSchnittstelle. The later factories
// capture locals by reference, so they must not be used beyond this test; `u` puts the old
// environment back.
TEST(ElsterTeleModul, ParticipationDeclarationFailureHasText)
{
    Umgebung u;
    ElsterUmgebung().TransferErzeugen = [](QString&) { return std::make_unique<KaputterTransfer>(); };
    TElsterSchnittstelle s(firma());
    QString fehler;
    EXPECT_FALSE(s.DruckeTeilnahmeErklaerung(fehler));
    // Just the text field of "9|0|UST|0|Drucker nicht bereit|" reaches the user.
    EXPECT_EQ(fehler, QStringLiteral("Drucker nicht bereit"));

    // no transfer at all: still a text
    ElsterUmgebung().TransferErzeugen = [](QString&) { return std::unique_ptr<Transfer>(); };
    TElsterSchnittstelle ohne(firma());
    EXPECT_FALSE(ohne.DruckeTeilnahmeErklaerung(fehler));
    EXPECT_TRUE(fehler.startsWith(QStringLiteral("Fehler beim Initialisieren des ELSTER Telemoduls.")))
        << fehler.toStdString();

    // the program's transfer hands the declaration to its printer
    QString gedruckt;
    ElsterUmgebung().TransferErzeugen = [&](QString&) {
        auto t = std::make_unique<HttpTransfer>(TElsterEinstellungen {});
        t->Drucken = [&](const QString&, const QString& text, QString&) {
            gedruckt = text;
            return 0;
        };
        return t;
    };
    TElsterSchnittstelle mit(firma());
    EXPECT_TRUE(mit.DruckeTeilnahmeErklaerung(fehler)) << fehler.toStdString();
    EXPECT_TRUE(gedruckt.contains(QStringLiteral("Steuernummer: 9181081508155")));
    // The place is the firm's city and the date comes from the fixed clock kJetzt, 10 April 2006.
    EXPECT_TRUE(gedruckt.contains(QStringLiteral("Nürnberg, den 10.04.2006")));

    // without a printer of the program's own the declaration becomes a PDF in the output folder
    TElsterEinstellungen e;
    e.Ausgabeordner = ausgabeOrdner();
    const QString pdf = e.Ausgabeordner + QStringLiteral("/ELSTER-Teilnahmeerklaerung.pdf");
    // Removed first, so that a PDF from an earlier run cannot satisfy the check below.
    QFile::remove(pdf);
    ElsterUmgebung().TransferErzeugen = [&](QString&) { return std::make_unique<HttpTransfer>(e); };
    TElsterSchnittstelle alsPdf(firma());
    EXPECT_TRUE(alsPdf.DruckeTeilnahmeErklaerung(fehler)) << fehler.toStdString();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

TEST(ElsterEinstellungen, SettingsFileOfTheModule)
{
    QTemporaryDir d;
    // The folder is empty, so this call has to create tdf.dii with its default section.
    ASSERT_TRUE(SetzeVersionsPfad(d.path()));
    QFile f(d.filePath(QStringLiteral("tdf.dii")));
    // Opened without QIODevice::Text, so the comparison also covers the CRLF line ends.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[DUMP]\r\nCommProtPath=\r\nVInfoPath=#tmdoc_self#\r\n"));
    f.close();

    // WriteOnly truncates the file. The second call may then replace the VInfoPath value alone;
    // the comment line, CommProtPath and the foreign section must survive as they are.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; eigene Zeile\r\n[DUMP]\r\nCommProtPath=/x\r\nVInfoPath=alt\r\n[ANDERES]\r\nA=1\r\n");
    f.close();
    ASSERT_TRUE(SetzeVersionsPfad(d.path()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
        QByteArray("; eigene Zeile\r\n[DUMP]\r\nCommProtPath=/x\r\nVInfoPath=#tmdoc_self#\r\n[ANDERES]\r\nA=1\r\n"));
}

} // namespace
