// The AqBanking engine against the fake FinTS bank on 127.0.0.1: account set-up, balance and
// statement (the published MT940 example), a batch of two transfers, a wrong PIN.
#include "platform/banking/AqBankingEngine.h"
#include "platform/banking/Protocol.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "testing/ProcessOutput.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"

#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QPixmap>
#include <QProcess>
#include <gtest/gtest.h>

using namespace banking;

namespace {

// The bank code and account number come back in the expected statement identities
// ("10020030/1234567/...") and in the IBAN test, so a change here has to be followed there.
const QString kBlz = QStringLiteral("10020030");
const QString kKonto = QStringLiteral("1234567");
const QString kBenutzer = QStringLiteral("VK4711");
// the fake bank's PIN exists only here and in the bank's command line
const QString kPin = QStringLiteral("Fb-") + QStringLiteral("Pin-7381");

// One bank process, one settings folder and one set-up account serve the whole suite, because
// those members are static; progress_ alone belongs to the single test. A test that talks to the
// account calls einrichten() first, and a test that replaces the statement file puts the published
// example back for the tests after it.
class FakeBankTest : public ::testing::Test
{
protected:
    // The order matters: the old log goes and the statement file is in place before the bank
    // starts, and the URL can be built once the bank has printed its port. When the PORT line does
    // not come, the ASSERT leaves folder_ null, which TearDownTestSuite allows for.
    static void SetUpTestSuite()
    {
        log_ = QString::fromStdString(testing_support::TestOutputFile("banking", "fakebank.log"));
        // logText() reads the file from its start, so entries left by an earlier run would
        // otherwise satisfy the checks on the segments sent.
        QFile::remove(log_);
        // the statement the bank sends, a file the tests may replace
        auszug_ = QString::fromStdString(testing_support::TestOutputFile("banking", "statement.mt940"));
        auszugZuruecksetzen();
        bank_ = new QProcess;
        // Forwarding stderr alone keeps the bank's error output visible in the test run while its
        // stdout stays readable here, where the port is announced.
        bank_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bank_->start(QString::fromStdString(testing_support::PathFromEnv("VELMARO_PYTHON")),
            { QString::fromStdString(testing_support::PathFromEnv("VELMARO_FAKEBANK")), QStringLiteral("--log"), log_,
                QStringLiteral("--pin"), kPin, QStringLiteral("--statement"), auszug_ });
        // The bank chooses its port and reports it as its first line. mid(5) drops the five
        // characters of "PORT ", so "PORT 40123" leaves 40123 for the URL.
        const QByteArray line = testing_support::firstLine(*bank_);
        ASSERT_TRUE(line.startsWith("PORT ")) << line.toStdString();
        url_ = QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(line.mid(5)));
        folder_ = new testing_support::TempDir("aqbanking");
    }

    // The bank is stopped before its QProcess is deleted, and the settings folder is searched
    // before folder_ is released, since the search needs its path. Both pointers may be null after
    // a failed start.
    static void TearDownTestSuite()
    {
        if (bank_) {
            bank_->kill();
            bank_->waitForFinished(5000);
            delete bank_;
            bank_ = nullptr;
        }
        // AqBanking's settings and message logs of the whole suite hold the PIN nowhere
        if (folder_) {
            QDirIterator it(QString::fromStdString(folder_->str()), QDir::Files, QDirIterator::Subdirectories);
            // ADD_FAILURE does not end the loop, so one run names each file in which the PIN was
            // found, not just the first.
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(kPin.toUtf8()))
                    ADD_FAILURE() << "PIN found in " << f.fileName().toStdString();
            }
        }
        delete folder_;
        folder_ = nullptr;
    }

    // an engine on the suite's settings folder that answers every prompt with `pin`
    std::unique_ptr<AqBankingEngine> engine(const QString& pin = kPin)
    {
        // Each call makes a new engine, but over the same client1 folder, so an account set up
        // through one engine is known to the next. This is what lets einrichten() run once for the
        // suite.
        auto e = std::make_unique<AqBankingEngine>(QString::fromStdString(folder_->str()) + QStringLiteral("/client1"));
        // The PIN is captured by value because the prompt is answered during a later execute(),
        // when the parameter of this function is long gone.
        e->setPinQuelle([pin](const PinAnfrage&) { return std::optional<QString>(pin); });
        // The lambda writes into the fixture object, so an engine from here must not outlive the
        // test that asked for it. The tests hold it as a local or a temporary.
        QObject::connect(e.get(), &Engine::progress, [this](const QString& l) { progress_ << l; });
        return e;
    }

    // sets the account up once for the suite
    void einrichten()
    {
        // The flag is static and set only after the answer was accepted, so a failed set-up is
        // tried again by the next test. An ASSERT in a helper leaves the helper alone, not the
        // calling test; that is why callers check eingerichtet_ themselves right after the call.
        if (eingerichtet_)
            return;
        TOnlineParams p;
        p[0].ParamName = QString::fromLatin1(kParamBenutzerkennung);
        p[0].DefaultValue = kBenutzer;
        // The set-up answer lists the server URL as its third parameter, yet here it stands in the
        // second slot. The set-up therefore depends on the parameter's name and not on its
        // position.
        p[1].ParamName = QString::fromLatin1(kParamServerUrl);
        p[1].DefaultValue = url_;
        auto e = engine();
        const QString answer = e->execute(CreateXmlAccountSetup2(kBlz, kKonto, QString::fromLatin1(kKontoTypGiro),
            QString::fromLatin1(kWaehrungEUR), QString::fromLatin1(kZugangsArtHbciPlus), QStringLiteral("Giro"), p));
        ASSERT_TRUE(ParseXmlAccountSetup2(answer)) << answer.toStdString();
        eingerichtet_ = true;
    }

    // the published example again as the bank's statement
    static void auszugZuruecksetzen()
    {
        // QFile::copy does not overwrite an existing file, so without this removal a test's
        // altered statement would stay in place.
        QFile::remove(auszug_);
        // The binary case writes to this sibling file instead of auszug_; it has to go too, or it
        // would still be there for the next fetch.
        QFile::remove(auszug_ + QStringLiteral(".bin"));
        // The published example lies in the folder of the fake bank's script and is copied, so
        // tests alter the copy and leave the original as it is.
        QFile::copy(QFileInfo(QString::fromStdString(testing_support::PathFromEnv("VELMARO_FAKEBANK"))).absolutePath()
                + QStringLiteral("/statement.mt940"),
            auszug_);
    }

    static QString logText()
    {
        // An unreadable log gives an empty string, which lets the checks for sent segments fail
        // instead of ending the test run.
        QFile f(log_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void TearDown() override
    {
        // neither PIN nor TAN ever reaches a progress line
        for (const QString& l : progress_)
            EXPECT_FALSE(l.contains(kPin)) << l.toStdString();
        // HasFailure() also counts the expectations just made above. The progress lines are
        // printed for failed tests alone, as a trace of how far the dialog with the bank came.
        if (HasFailure())
            for (const QString& l : progress_)
                std::fprintf(stderr, "progress: %s\n", qPrintable(l));
    }

    // Filled by the lambda that engine() connects. GoogleTest makes a new fixture object per test,
    // so the list starts empty each time.
    QStringList progress_;
    static inline QProcess* bank_ = nullptr;
    static inline testing_support::TempDir* folder_ = nullptr;
    static inline QString url_;
    static inline QString log_;
    static inline QString auszug_;
    static inline bool eingerichtet_ = false;
};

} // namespace

TEST_F(FakeBankTest, SetUpAnswerNamesTheParameters)
{
    // No account set-up is needed for this first step: the request carries just the bank code and
    // the account type.
    const QString answer = engine()->execute(CreateXmlAccountSetup1(kBlz, QString::fromLatin1(kKontoTypGiro)));
    EXPECT_EQ(ParseXmlAccountSetup1(answer), QStringList { QString::fromLatin1(kZugangsArtHbciPlus) });
    TOnlineParams p;
    // The parser fills p from the front and returns how many parameters it found. The order
    // checked below is user id, an optional parameter, server URL.
    EXPECT_EQ(ParseAccountSetupParams(answer, QString::fromLatin1(kZugangsArtHbciPlus), p), 3);
    EXPECT_EQ(p[0].ParamName, QString::fromLatin1(kParamBenutzerkennung));
    EXPECT_TRUE(p[1].Optional);
    EXPECT_EQ(p[2].ParamName, QString::fromLatin1(kParamServerUrl));

    // a bank of AqBanking's directory gets its PIN/TAN server proposed (read locally, never reached)
    const QString postbank
        = engine()->execute(CreateXmlAccountSetup1(QStringLiteral("10010010"), QString::fromLatin1(kKontoTypGiro)));
    // The same array is filled a second time, so p[2] now holds the values of the second bank.
    ParseAccountSetupParams(postbank, QString::fromLatin1(kZugangsArtHbciPlus), p);
    EXPECT_TRUE(p[2].DefaultValue.startsWith(QStringLiteral("https://"))) << p[2].DefaultValue.toStdString();
}

TEST_F(FakeBankTest, SetUpThenStatementHoldsThePublishedExample)
{
    einrichten();
    ASSERT_TRUE(eingerichtet_);
    // the bank serves 90 days of statements; set up, the engine knows it
    EXPECT_EQ(ParseAccountSetup1ForOnlineZeitraum(
                  engine()->execute(CreateXmlAccountSetup1(kBlz, QString::fromLatin1(kKontoTypGiro))),
                  QString::fromLatin1(kZugangsArtHbciPlus)),
        90);

    // the PIN prompt of the statement goes through the ui seam's password dialog
    auto e = engine();
    // This replaces the ready-made PIN source that engine() installed, so the fetch has to open
    // the real dialog.
    e->setPinQuelle(PinDialogAbfragen);
    ui::test::ModalScript modal;
    // The handler runs while the dialog is open inside execute(). It must close the dialog with
    // accept(), or the call would not return. The cast relies on the PIN dialog being a
    // QInputDialog.
    modal.always(QStringLiteral("PinDialog"), [](QDialog& d) {
        auto& input = static_cast<QInputDialog&>(d);
        EXPECT_EQ(input.textEchoMode(), QLineEdit::Password);
        input.setTextValue(kPin);
        // The picture is taken before accept(), while the dialog is still shown, and is meant for
        // a person to look at.
        input.grab().save(QString::fromStdString(testing_support::TestOutputFile("banking", "pin-dialog.png")));
        input.accept();
    });
    const QString answer = e->execute(CreateXmlUmsatz(kBlz, kKonto, QString::fromLatin1(kZugangsArtHbciPlus),
        QString::fromLatin1(kKontoTypGiro), QString(), QString(), QDate(2002, 11, 1), QDate(2002, 11, 30)));
    // Without this check the test would also pass if the PIN had come from somewhere other than
    // the dialog.
    EXPECT_FALSE(modal.opened().isEmpty());

    TUmsaetze u;
    QString meldung;
    // Starts as true so that the EXPECT_FALSE further down proves that the parser wrote the flag.
    bool abgebrochen = true;
    ASSERT_TRUE(ParseXmlUmsatz(answer, u, meldung, abgebrochen)) << answer.toStdString();
    EXPECT_FALSE(abgebrochen);
    // read off the published statement: opening 2187,95 on 1 November 2002, closing 4387,95
    EXPECT_DOUBLE_EQ(u.Anfangssaldo.Betrag, 2187.95);
    EXPECT_EQ(u.Anfangssaldo.Datum, QDate(2002, 11, 1));
    // The two lines lead from one balance to the other: 2187.95 - 800 + 3000 = 4387.95.
    EXPECT_DOUBLE_EQ(u.Endsaldo.Betrag, 4387.95);
    EXPECT_EQ(u.Endsaldo.Waehrung, QStringLiteral("EUR"));
    ASSERT_EQ(u.Anzahl, 2);

    // In the first line value date and booking date differ by a day, so swapping the two would be
    // noticed. The transaction code is expected twice, as text with its leading zeros and as a
    // number: "008" and 8, "051" and 51.
    const struct
    {
        QDate wert, buchung;
        double betrag;
        const char* gv;
        int schluessel;
        const char* blz;
        const char* konto;
        const char* name;
        QStringList zeilen;
    } erwartet[] = {
        { QDate(2002, 11, 1), QDate(2002, 11, 2), -800, "008", 8, "10020030", "234567", "MUELLER",
            { QStringLiteral("Miete November") } },
        { QDate(2002, 11, 2), QDate(2002, 11, 2), 3000, "051", 51, "50060400", "0847564700", "MUELLER",
            { QStringLiteral("Gehalt Oktober"), QStringLiteral("Firma Mustermann GmbH") } },
    };
    for (int i = 0; i < 2; ++i) {
        const TUmsatz& z = u.Umsaetze[i];
        const auto& x = erwartet[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(z.Wertstellungsdatum, x.wert);
        EXPECT_EQ(z.Buchungsdatum, x.buchung);
        EXPECT_DOUBLE_EQ(z.Betrag, x.betrag);
        EXPECT_EQ(z.Waehrung, QStringLiteral("EUR"));
        EXPECT_EQ(z.GVCode, QString::fromLatin1(x.gv));
        EXPECT_EQ(z.Textschluessel, x.schluessel);
        EXPECT_EQ(z.BLZ, QString::fromLatin1(x.blz));
        EXPECT_EQ(z.Kontonummer, QString::fromLatin1(x.konto));
        EXPECT_EQ(z.Name, QString::fromLatin1(x.name));
        // value(k) gives an empty string past the end of the list, so the loop also demands that
        // the purpose lines the bank did not send are empty.
        for (int k = 0; k < kUmsatzZeilen; ++k)
            EXPECT_EQ(z.Zeilen[k], x.zeilen.value(k)) << k;
    }

    // The log covers the suite so far, not just this fetch, so segments sent during the account
    // set-up count as well. HKSAL asks for the balance and HKKAZ for the statement.
    const QString log = logText();
    for (const char* head : { "HKIDN", "HKSYN", "HKSAL", "HKKAZ", "HKEND" })
        EXPECT_TRUE(log.contains(QLatin1String(head))) << head << "\n" << log.toStdString();
}

// A malformed statement (cut inside a line, binary, an oversized purpose, an amount that is no
// number, a closing balance that the lines do not reach) is an error with its reason, never a
// statement without lines; the balances are those of the statement, not of the balance job.
TEST_F(FakeBankTest, MalformedStatementsAreReportedAndBalancesComeFromTheStatement)
{
    einrichten();
    ASSERT_TRUE(eingerichtet_);
    // The copy is taken from auszug_ and not from the original, so it is the published example
    // only as long as earlier tests have put it back.
    const QByteArray beispiel = [] {
        QFile f(auszug_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // An empty or different text would turn the replacements below into no-ops, and the cases
    // would then test nothing.
    ASSERT_TRUE(beispiel.contains(":62F:"));
    // Each fetch runs a whole new dialog with the bank, which lets the changed statement file take
    // effect. The result says whether the answer was accepted as a statement; lines and message
    // come back through the references.
    auto abrufen = [&](TUmsaetze& u, QString& meldung) {
        bool abgebrochen = false;
        return ParseXmlUmsatz(
            engine()->execute(CreateXmlUmsatz(kBlz, kKonto, QString::fromLatin1(kZugangsArtHbciPlus),
                QString::fromLatin1(kKontoTypGiro), QString(), QString(), QDate(2002, 11, 1), QDate(2002, 11, 30))),
            u, meldung, abgebrochen);
    };
    // Works on a copy, since replace() changes the array in place and the other cases need the
    // example unaltered. The purpose field grows by 3000 characters.
    QByteArray zuLang = beispiel;
    zuLang.replace("?20Miete Novem", "?20" + QByteArray(3000, 'M'));
    // The first text keeps the tag ":61:" and ten characters after it. The binary one needs its
    // explicit length of 11, because its first byte is zero and would end a C string. The closing
    // balance case is sound in form and wrong in value alone: the lines lead to 4387,95 and the
    // text claims 4387,96.
    const struct
    {
        const char* name;
        QByteArray text;
        bool binaer;
    } falsch[] = {
        { "cut inside :61:", beispiel.left(beispiel.indexOf(":61:") + 14), false },
        { "binary content", QByteArray("\x00\x01\xff\xfe:20:\x00\x9c\x80", 11) + QByteArray(200, '\x07'), true },
        { "oversized :86:", zuLang, false },
        { "amount 30X0,", QByteArray(beispiel).replace("CR3000,N", "CR30X0,N"), false },
        { "closing balance off by a cent", QByteArray(beispiel).replace("4387,95", "4387,96"), false },
    };
    for (const auto& f : falsch) {
        SCOPED_TRACE(f.name);
        // Put back before each case, so that neither the previous text nor a .bin file left by the
        // binary case influences this one.
        auszugZuruecksetzen();
        QFile datei(f.binaer ? auszug_ + QStringLiteral(".bin") : auszug_);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(f.text);
        // Closing flushes the text to disk; the bank is another process and would otherwise read
        // an incomplete file.
        datei.close();
        // A new object per case, so the count of 0 below shows that nothing of the malformed
        // statement was handed over.
        TUmsaetze u;
        QString meldung;
        EXPECT_FALSE(abrufen(u, meldung)) << u.Anzahl;
        EXPECT_TRUE(meldung.contains(QStringLiteral("Kontoauszug"))) << meldung.toStdString();
        EXPECT_EQ(u.Anzahl, 0);
    }

    // opening and closing balance as the statement has them, though the balance job says 4387,95
    auszugZuruecksetzen();
    {
        // The block ends the file's life, and with it flushes the text, before the fetch below.
        QFile datei(auszug_);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Both balances are changed so that the statement stays sound: 1000.00 - 800 + 3000 =
        // 3200.00. With just one of them changed the fetch would be refused like the cases above.
        datei.write(
            QByteArray(beispiel).replace("C021101EUR2187,95", "C021101EUR1000,00").replace("4387,95", "3200,00"));
    }
    TUmsaetze u;
    QString meldung;
    ASSERT_TRUE(abrufen(u, meldung)) << meldung.toStdString();
    EXPECT_DOUBLE_EQ(u.Anfangssaldo.Betrag, 1000.00);
    EXPECT_EQ(u.Anfangssaldo.Datum, QDate(2002, 11, 1));
    EXPECT_DOUBLE_EQ(u.Endsaldo.Betrag, 3200.00);
    EXPECT_EQ(u.Anzahl, 2);
    auszugZuruecksetzen();
}

// A statement the bank sends twice in one answer keeps its identity (account, :20:, :28C:) on
// each line, and each copy is told apart, so the program can store it once.
TEST_F(FakeBankTest, AStatementSentTwiceKeepsItsIdentityOnEveryLine)
{
    einrichten();
    ASSERT_TRUE(eingerichtet_);
    const QByteArray beispiel = [] {
        QFile f(auszug_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // the example without its comment lines, twice, then a second statement of the account
    QByteArray einmal;
    // Splitting at the newline and adding it again may leave an extra newline at the end; the
    // trimmed() calls below take care of that.
    for (const QByteArray& z : beispiel.split('\n'))
        if (!z.startsWith('#'))
            einmal += z + '\n';
    QByteArray zweiter = QByteArray(einmal).replace(":20:1234567", ":20:1234568").replace(":28C:5/1", ":28C:6/1");
    // The second statement opens with the first one's closing balance, and its own lines lead to
    // 4387.95 - 800 + 3000 = 6587.95. After the first replacement opening and closing balance read
    // the same, so the "\n-" in the second pattern is what picks the closing one, which stands
    // right before the end mark.
    zweiter.replace("C021101EUR2187,95", "C021131EUR4387,95").replace("C021131EUR4387,95\n-", "C021131EUR6587,95\n-");
    {
        QFile datei(auszug_);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(einmal.trimmed() + "\n" + einmal.trimmed() + "\n" + zweiter.trimmed() + "\n");
    }
    bool abgebrochen = false;
    TUmsaetze u;
    QString meldung;
    const bool ok = ParseXmlUmsatz(
        engine()->execute(CreateXmlUmsatz(kBlz, kKonto, QString::fromLatin1(kZugangsArtHbciPlus),
            QString::fromLatin1(kKontoTypGiro), QString(), QString(), QDate(2002, 11, 1), QDate(2002, 11, 30))),
        u, meldung, abgebrochen);
    // Put back before the ASSERTs, so that a failure here does not leave the doubled statement to
    // later tests.
    auszugZuruecksetzen();
    ASSERT_TRUE(ok) << meldung.toStdString();
    // Three statements with two lines each; the repeated one is not dropped at this level.
    ASSERT_EQ(u.Anzahl, 6);
    // The identity joins :25:, :20: and :28C: with slashes: 10020030/1234567, then 1234567, then
    // 5/1.
    const QString erster = QStringLiteral("10020030/1234567/1234567/5/1");
    const QString zweiterAuszug = QStringLiteral("10020030/1234567/1234568/6/1");
    // The number counts the statements of the text from 0. The two copies share the identity and
    // differ in the number alone, and a third statement differs in both.
    const struct
    {
        QString auszug;
        int nr;
    } soll[]
        = { { erster, 0 }, { erster, 0 }, { erster, 1 }, { erster, 1 }, { zweiterAuszug, 2 }, { zweiterAuszug, 2 } };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u.Umsaetze[i].Auszug, soll[i].auszug);
        EXPECT_EQ(u.Umsaetze[i].AuszugNr, soll[i].nr);
    }
}

// payments go out as one SEPA batch (AqBanking sends a single payment as a batch of one where the
// bank takes batches); debits of both kinds alike
TEST_F(FakeBankTest, PaymentsReachTheBankAsSepaOrders)
{
    einrichten();
    ASSERT_TRUE(eingerichtet_);
    const auto zahlung = [](const QString& name, double betrag, const QString& zweck) {
        TZahlung z;
        z.Name = name;
        z.BLZ = QStringLiteral("50060400");
        z.KontoNummer = QStringLiteral("847564700");
        z.Betrag = betrag;
        z.Zweck[0] = zweck;
        return z;
    };
    // A single transfer and a batch of two expect the same segment, HKCCM, and the debit kinds 2
    // and 3 both expect HKDME. The amounts are listed in the order of the payments, with two
    // decimals and a point: 7.5 becomes 7.50.
    const struct
    {
        std::uint8_t art;
        QList<TZahlung> zahlungen;
        const char* segment;
        const char* betraege;
    } faelle[] = {
        { 1, { zahlung(QStringLiteral("Müller & Sohn"), 1234.5, QStringLiteral("Rechnung 4711")) }, "HKCCM",
            "PAIN 1234.50" },
        { 1,
            { zahlung(QStringLiteral("Müller & Sohn"), 1234.5, QStringLiteral("Rechnung 4711")),
                zahlung(QStringLiteral("Karl Kurz"), 0.99, QStringLiteral("Rechnung 4712")) },
            "HKCCM", "PAIN 1234.50 0.99" },
        { 3, { zahlung(QStringLiteral("Anna Berger"), 12, QStringLiteral("Beitrag 2026")) }, "HKDME", "PAIN 12.00" },
        { 2,
            { zahlung(QStringLiteral("Anna Berger"), 12, QStringLiteral("Beitrag 2026")),
                zahlung(QStringLiteral("Karl Kurz"), 7.5, QStringLiteral("Beitrag 2026")) },
            "HKDME", "PAIN 12.00 7.50" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.segment);
        TZahlungen z;
        z.Art = f.art;
        z.Zahlungen = f.zahlungen;
        // The log is shared by the suite, so its length before the order marks where this case
        // begins. Without the mark the second case could pass on the HKCCM of the first.
        const auto before = logText().size();
        auto e = engine();
        // SEPA debits carry a creditor identifier; it is set for the transfers of the loop as
        // well.
        e->setGlaeubigerId(QStringLiteral("DE98ZZZ09999999999"));
        const QString answer = e->execute(CreateXmlZahlungen(kBlz, kKonto, QString::fromLatin1(kZugangsArtHbciPlus),
            QString::fromLatin1(kKontoTypGiro), QString(), QString(), z));
        QString meldung;
        // The answer has to hold the element that belongs to this very order, so its name is
        // derived from the same z.
        EXPECT_TRUE(ParseXmlZahlungen(answer, ZahlungenElementName(z), meldung)) << answer.toStdString();
        const QString sent = logText().mid(before);
        EXPECT_TRUE(sent.contains(QLatin1String(f.segment))) << sent.toStdString();
        // The newline closes the list of amounts: "PAIN 12.00" alone would also be found in "PAIN
        // 12.00 7.50".
        EXPECT_TRUE(sent.contains(QLatin1String(f.betraege) + QLatin1Char('\n'))) << sent.toStdString();
    }
}

TEST_F(FakeBankTest, WrongPinGivesTheBanksText)
{
    einrichten();
    ASSERT_TRUE(eingerichtet_);
    ui::test::MessageScript boxes; // the engine shows nothing itself
    const QString answer = engine(QStringLiteral("falsch"))
                               ->execute(CreateXmlUmsatz(kBlz, kKonto, QString::fromLatin1(kZugangsArtHbciPlus),
                                   QString::fromLatin1(kKontoTypGiro), QString(), QString(), QDate(2002, 11, 1)));
    TUmsaetze u;
    QString meldung;
    // Starts as true: a refused PIN is an error, not a cancel, and the parser has to clear the
    // flag.
    bool abgebrochen = true;
    EXPECT_FALSE(ParseXmlUmsatz(answer, u, meldung, abgebrochen));
    EXPECT_FALSE(abgebrochen);
    EXPECT_TRUE(meldung.contains(QStringLiteral("PIN ungültig"))) << meldung.toStdString();
}

TEST_F(FakeBankTest, CancelledPinPromptIsReportedAsCancel)
{
    einrichten();
    ASSERT_TRUE(eingerichtet_);
    auto e = engine();
    // An empty optional stands for a prompt the user broke off, as opposed to an empty or wrong
    // PIN.
    e->setPinQuelle([](const PinAnfrage&) { return std::optional<QString>(); });
    const QString answer = e->execute(CreateXmlUmsatz(kBlz, kKonto, QString::fromLatin1(kZugangsArtHbciPlus),
        QString::fromLatin1(kKontoTypGiro), QString(), QString(), QDate(2002, 11, 1)));
    TUmsaetze u;
    QString meldung;
    // Starts as false, the opposite of the wrong PIN test, so that the parser has to raise it.
    bool abgebrochen = false;
    EXPECT_FALSE(ParseXmlUmsatz(answer, u, meldung, abgebrochen));
    EXPECT_TRUE(abgebrochen) << answer.toStdString();
}

// neither the fixture PIN nor any secret of the vault's former library is built into the engine
TEST(BankingEngineFailure, ASettingsFolderThatCannotBeMadeIsAnEngineError)
{
    testing_support::TempDir dir("aqbanking-kaputt");
    // A plain file takes the place of the parent folder, so no folder can be made below it,
    // whatever rights the test runs with.
    const auto datei = dir.writeFile("datei", "x");
    // The constructor stands outside EXPECT_THROW and so must not throw; the missing folder shows
    // up in execute().
    AqBankingEngine engine(QString::fromStdString((datei / "aqbanking").string()));
    const QString anfrage = CreateXmlUmsatz(kBlz, kKonto, QString::fromLatin1(kZugangsArtHbciPlus),
        QString::fromLatin1(kKontoTypGiro), QString(), QString(), QDate(2002, 11, 1));
    EXPECT_THROW(engine.execute(anfrage), EngineError);
    // A request that is no XML ends in the same exception type, so callers need one handler for
    // both.
    EXPECT_THROW(engine.execute(QStringLiteral("kein XML")), EngineError);
}

TEST(BankingLibrary, HoldsNoSecret)
{
    QFile lib(QString::fromStdString(testing_support::PathFromEnv("VELMARO_BANKING_LIB")));
    ASSERT_TRUE(lib.open(QIODevice::ReadOnly));
    const QByteArray bytes = lib.readAll();
    // The checks below would pass on an empty file without having looked at anything.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(kPin.toUtf8()));
    // The end of the PIN is searched for on its own too, since a string put together from parts
    // would not appear in one piece.
    EXPECT_FALSE(bytes.contains("Pin-7381"));
}

TEST(BankingIban, GermanAccountsBecomeIbans)
{
    // The account is padded with zeros to ten digits: 10020030 and 0001234567. With DE as 1314 and
    // 00 behind them the number leaves 25 modulo 97, and 98 - 25 gives the check digits 73.
    EXPECT_EQ(
        IbanAusKonto(QStringLiteral("10020030"), QStringLiteral("1234567")), QStringLiteral("DE73100200300001234567"));
    // An IBAN may stand in the account field with the bank code empty; blanks are dropped and
    // letters raised.
    EXPECT_EQ(IbanAusKonto(QString(), QStringLiteral("de89 3704 0044 0532 0130 00")),
        QStringLiteral("DE89370400440532013000"));
    // A character that is no digit gives an empty result instead of an IBAN with a wrong number in
    // it.
    EXPECT_EQ(IbanAusKonto(QStringLiteral("10020030"), QStringLiteral("12x")), QString());
}
