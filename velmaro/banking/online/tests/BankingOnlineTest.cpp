// The online banking on a copy of the client database: the facade with its run window and
// wait indicator, the start-date and answer-element rules, the set-up wizard page by page
// with a fixture engine, and the whole set-up against the fake bank on 127.0.0.1.
#include "platform/banking/AqBankingEngine.h"
#include "platform/banking/Engine.h"
#include "platform/fb/Connection.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/ProcessOutput.h"
#include "testing/TempDir.h"
#include "testing/TestEnv.h"
#include "velmaro/banking/accounts/uFormBankverbindungen.h"
#include "velmaro/banking/online/uFO_KontenUmsaetzeAbrufenDM.h"
#include "velmaro/banking/online/uFO_KontoEinrichtung03.h"
#include "velmaro/banking/online/uFO_PaydrelStatusAnzeige01.h"
#include "velmaro/banking/online/uFO_Statusanzeige03.h"
#include "velmaro/banking/online/uOnlineDienste.h"
#include "velmaro/banking/online/uPaydrel.h"
#include "velmaro/banking/online/uPaydrelTresor.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/testing/ClientDatenbankTest.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>

using namespace banking;

namespace {

// The program's vaults (through TresorEinrichten) and the vaults the fixture opens for itself both
// answer with this password, so an entry written on one side can be read on the other.
const QString kPasswort = QStringLiteral("tresor-test");

// Builds the outermost frame of an engine answer. The body defaults to empty, which gives an
// answer of a header alone; that is enough for the final set-up request in the wizard tests.
QString antwort(const QString& header, const QString& body = {})
{
    // Both values go in with a single arg call, so a percent marker inside the header text is not
    // taken for a place to fill. The texts are inserted as they are and must already be valid XML.
    return QStringLiteral("<ZR_RESPONSE><Header>%1</Header>%2</ZR_RESPONSE>").arg(header, body);
}

// The result of the request as a whole. A transaction inside the answer has a result of its own,
// so a cancelled or refused order in these tests still stands under a header with RC_OK.
QString kopf(const char* ergebnis, const QString& meldung = {})
{
    return QStringLiteral("<Ergebnis>%1</Ergebnis><Meldung>%2</Meldung>").arg(QLatin1String(ergebnis), meldung);
}

// The result and message of one order, kept as attributes beside its content. Callers leave the
// content empty for a cancel or an error, where there is nothing to deliver.
QString transaktion(const char* ergebnis, const QString& inhalt, const QString& meldung = {})
{
    return QStringLiteral("<BusinessTransaction ID=\"1\" Ergebnis=\"%1\" Meldung=\"%2\">"
                          "<SecurityID>7</SecurityID>%3</BusinessTransaction>")
        .arg(QLatin1String(ergebnis), meldung, inhalt);
}

// the first set-up answer: the access kinds, each with its parameter rows
QString zugangsarten(const QString& arten)
{
    // The header is RC_OK even where the kinds listed are of no use to the wizard, so the wizard
    // has to judge the list and not the result code.
    return antwort(kopf(RC_OK),
        QStringLiteral("<AdminTransaction><AccountSetup><AccountSetup1><ZugangsArten>%1</ZugangsArten>"
                       "</AccountSetup1></AccountSetup></AdminTransaction>")
            .arg(arten));
}

// Saves a picture of the window among the test outputs for a person to look at. The result of the
// save is dropped, so a picture that cannot be written does not fail a test.
void grab(QWidget& w, const char* datei)
{
    w.grab().save(QString::fromStdString(testing_support::TestOutputFile("banking/online", datei)));
}

// hands every call to the test's fixture engine, which outlives the engines of the runs
class Weiterleitung : public Engine
{
public:
    explicit Weiterleitung(Engine& ziel)
        : ziel_(ziel)
    {
        // Passes the fixture engine's progress on as this engine's own, since a run only knows the
        // engine its factory returned. This object is the receiver, so the connection ends with it
        // and later runs do not report to dead engines.
        connect(&ziel_, &Engine::progress, this, &Engine::progress);
    }
    QString execute(const QString& request) override { return ziel_.execute(request); }

private:
    // Not owned. It refers to the fixture's bank_, which must live longer than an engine made by
    // the factory.
    Engine& ziel_;
};

// Runs the facade against canned bank answers. SetUp puts a forwarding engine and a fixed vault
// password into the OnlineDienste hooks, a test queues answers in bank_ and calls the facade, and
// TearDown clears the hooks. The vault folder is shared by the tests of a suite while bank_ is new
// for each test, so vault entries outlast a test but queued answers and recorded requests do not.
class OnlineTest : public core_testing::ClientDatenbankTest
{
protected:
    // Runs once per suite, also for the suite of the derived RetrievalTest, which thereby gets
    // fresh folders. Within a suite the vault keeps what earlier tests entered, so a test that
    // expects no entry must use a label of its own, such as "Kasse Bank" or "Ohne Plus".
    static void SetUpTestSuite()
    {
        // the vault's registration and folders live in the suite's own home
        home_ = new testing_support::TempDir("online-home");
        ordner_ = new testing_support::TempDir("tresor");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home_->path() / "config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home_->path() / "data").string()));
    }
    static void TearDownTestSuite()
    {
        // The pointers are static and used again by the next suite of this fixture, so they go
        // back to null once the folders are deleted.
        delete ordner_;
        ordner_ = nullptr;
        delete home_;
        home_ = nullptr;
    }

    void SetUp() override
    {
        core_testing::ClientDatenbankTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends only that function. Without this check
        // the hooks would be set up on a database that is not there.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Called for an engine when a run needs one. It hands out a thin forwarder instead of
        // bank_ itself, because the caller owns and destroys what it gets, while the recorded
        // requests must still be readable after the run.
        OnlineDienste().EngineFabrik = [this](const TTresorEintrag*) -> std::unique_ptr<Engine> {
            return std::make_unique<Weiterleitung>(bank_);
        };
        // Answers the password question in code, so that no password dialog comes up and holds the
        // test.
        OnlineDienste().TresorEinrichten = [](TPaydrelTresor& t) {
            t.setPasswortQuelle([](const TresorPasswortAnfrage&) { return std::optional<QString>(kPasswort); });
        };
    }
    void TearDown() override
    {
        // The engine factory captures this fixture, so the hooks must be emptied before the
        // fixture is gone. Hooks in MenueDienste and BankverbindungenDienste are not covered here;
        // tests that set those put them back themselves.
        OnlineDienste() = {};
        core_testing::ClientDatenbankTest::TearDown();
    }

    QString ordner() const { return QString::fromStdString(ordner_->str()); }

    // the vault entry of an account label, read through a vault of its own
    std::optional<TTresorEintrag> eintrag(const QString& label)
    {
        TPaydrelTresor t;
        t.setPasswortQuelle([](const TresorPasswortAnfrage&) { return std::optional<QString>(kPasswort); });
        // The client name and folder must be the ones the facade was called with, otherwise
        // another vault is looked at. An empty result can mean that the vault did not open as well
        // as that it has no such entry.
        if (!t.TresorPruefen(QStringLiteral("Mandant"), ordner(), false, true))
            return std::nullopt;
        return t.Eintrag(label);
    }

    // the vault entry of the account "Giro", so that runs need no set-up in the engine
    void giroImTresor()
    {
        // Label, account number and bank code match giro(), which the runs pass in, so the facade
        // finds the account known and sends its order at once. An ASSERT that fails here leaves
        // this helper, not the calling test.
        TPaydrelTresor t;
        t.setPasswortQuelle([](const TresorPasswortAnfrage&) { return std::optional<QString>(kPasswort); });
        ASSERT_TRUE(t.TresorPruefen(QStringLiteral("Mandant"), ordner(), false, true));
        TBankverbindung k;
        k.Bezeichnung = QStringLiteral("Giro");
        k.Kontonummer = QStringLiteral("1234567");
        k.BLZ = QStringLiteral("10020030");
        ASSERT_TRUE(t.KontoInTresorEinfuegen(k, true, QString::fromLatin1(kZugangsArtHbciPlus)));
    }

    // Takes its answers from a queue in the order they were added and records the requests. A test
    // must therefore queue exactly one answer for each request it expects, in the order the facade
    // will send them.
    CannedEngine bank_;
    static inline testing_support::TempDir* ordner_ = nullptr;
    static inline testing_support::TempDir* home_ = nullptr;
};

TBankverbindung giro()
{
    TBankverbindung k;
    k.Bezeichnung = QStringLiteral("Giro");
    k.Inhaber = QStringLiteral("Velmaro Test GmbH");
    k.Kontonummer = QStringLiteral("1234567");
    k.BLZ = QStringLiteral("10020030");
    return k;
}

// Only the amount differs between payments; recipient and purpose are the same, as the tests look
// at the number of payments and not at who gets them.
TZahlung zahlung(double betrag)
{
    TZahlung z;
    z.Name = QStringLiteral("Anna Berger");
    z.BLZ = QStringLiteral("50060400");
    z.KontoNummer = QStringLiteral("847564700");
    z.Betrag = betrag;
    z.Zweck[0] = QStringLiteral("Rechnung 4711");
    return z;
}

// the wizard's page, by the numbers the user sees
int seite(QDialog& d)
{
    // The cast is unchecked. It holds because the callers are handlers registered for the dialog
    // name FO_KontoEinrichtung03.
    return static_cast<TFO_KontoEinrichtung03&>(d).Seite();
}

} // namespace

TEST(OnlineRegeln, StartDateIsAtMostTheBanksDaysBack)
{
    // Today is passed in, so the results do not depend on the clock. The later of the wanted start
    // and today minus the bank's days wins: a start 90 days back (15 September) with 30 days
    // allowed gives 14 November, while yesterday stays yesterday. A null date or an invalid one
    // counts as no wish and gives the full span; 0 days gives today.
    const QDate heute(2026, 12, 14);
    const struct
    {
        QDate start;
        int tage;
        QDate erwartet;
    } faelle[] = {
        { heute.addDays(-90), 30, heute.addDays(-30) },
        { heute.addDays(-1), 30, heute.addDays(-1) },
        { heute.addDays(-30), 30, heute.addDays(-30) },
        { DatumNull(), 30, heute.addDays(-30) },
        { QDate(), 90, heute.addDays(-90) },
        { heute, 0, heute },
    };
    for (const auto& f : faelle)
        EXPECT_EQ(UmsatzStartDatum(f.start, f.tage, heute), f.erwartet) << f.start.toString().toStdString();
}

TEST(OnlineRegeln, OneRedDotRunsBackAndForth)
{
    // The first step lights dot 1, so the tenth lights dot 10. The ends are not repeated on the
    // turn: step 11 is dot 9, step 19 is dot 1 again, and step 21 stops at dot 3.
    TPunktAnimation a;
    QList<int> rot;
    for (int i = 0; i < 21; ++i) {
        a.Schritt();
        rot << a.RoterPunkt();
    }
    EXPECT_EQ(rot, (QList<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3 }));
    // The number reported by RoterPunkt must agree with the widgets: after the 21 steps dot 3
    // alone carries the "rot" property.
    for (int i = 1; i <= TPunktAnimation::kPunkte; ++i)
        EXPECT_EQ(a.Punkt(i)->property("rot").toBool(), i == 3) << i;
}

TEST_F(OnlineTest, StatementRunAsksFromTheLaterStartAndLogsTheBalances)
{
    giroImTresor();
    bank_.addAnswer(antwort(kopf(RC_OK),
                        transaktion(RC_OK,
                            QStringLiteral("<UMSAETZE><Anfangssaldo Waehrung=\"EUR\">2187.95</Anfangssaldo>"
                                           "<DatumAnfangssaldo>2002-11-01</DatumAnfangssaldo>"
                                           "<Endsaldo Waehrung=\"EUR\">4387.95</Endsaldo>"
                                           "<DatumEndsaldo>2002-11-30</DatumEndsaldo></UMSAETZE>"))),
        { QStringLiteral("Verbindung zur Bank"), QStringLiteral("Umsätze empfangen") });
    QStringList protokoll;
    // Connected before the run creates its forwarding engine, so this slot is called ahead of the
    // one that feeds the window. It therefore sees the log as it stood before the current message.
    QObject::connect(&bank_, &Engine::progress, [&] {
        // the window is on screen while the engine works
        if (auto* w = uFO_PaydrelStatusAnzeige01::Fenster()) {
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(w->isModal());
            protokoll = w->ProtokollZeilen();
            grab(*w, "run-window.png");
        }
    });
    TUmsaetze u;
    ui::test::MessageScript boxes;
    // The wanted start lies 90 days back but the bank gives 30 days, so the request has to name
    // the day 30 days ago. That date is looked for in the request below.
    EXPECT_EQ(uPaydrel::KontoUmsaetzeHolen(QStringLiteral("Mandant"), ordner(), giro(), {},
                  QString::fromLatin1(kZugangsArtHbciPlus), QDate::currentDate().addDays(-90), 30, u),
        1);
    // One request proves that the vault entry was found and no set-up request went ahead of the
    // statement order. It is an ASSERT because the next line indexes the list.
    ASSERT_EQ(bank_.requests().size(), 1);
    EXPECT_TRUE(bank_.requests()[0].contains(DateToXml(QDate::currentDate().addDays(-30))))
        << bank_.requests()[0].toStdString();
    // The second message, "Umsätze empfangen", is missing on purpose: the list was last copied
    // when that message arrived, before the window had added it.
    EXPECT_EQ(
        protokoll, (QStringList { QStringLiteral("Umsatzabfrage starten..."), QStringLiteral("Verbindung zur Bank") }));
    EXPECT_DOUBLE_EQ(u.Endsaldo.Betrag, 4387.95);
    // the window belongs to the run
    EXPECT_EQ(uFO_PaydrelStatusAnzeige01::Fenster(), nullptr);
}

TEST_F(OnlineTest, CancelInTheEngineIsQuietForStatementsAndAFailureForPayments)
{
    giroImTresor();
    // The request itself succeeds and the order inside it reports the cancel, so the facade has to
    // read the transaction's result to notice it.
    const QString abbruch
        = antwort(kopf(RC_OK), transaktion(RC_USER_CANCELLED, {}, QStringLiteral("Abbruch durch den Benutzer")));
    bank_.addAnswer(abbruch);
    TUmsaetze u;
    {
        ui::test::MessageScript boxes; // no box
        // A cancelled statement run gives 0 and shows nothing. The script is confined to this
        // block so that it is gone before the payment part sets up its own.
        EXPECT_EQ(uPaydrel::KontoUmsaetzeHolen(QStringLiteral("Mandant"), ordner(), giro(), {},
                      QString::fromLatin1(kZugangsArtHbciPlus), QDate(), 30, u),
            0);
    }
    TZahlungen z;
    z.Art = 1;
    z.Zahlungen << zahlung(10);
    bank_.addAnswer(abbruch);
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Paydrel-Fehler!\r\n\r\nFehlermeldung: \r\nAbbruch durch den Benutzer"), ui::Ok);
    // The same answer gives 255 for a payment, together with a box that carries the bank's
    // message, so the caller can tell that the batch was not sent.
    EXPECT_EQ(uPaydrel::ZahlungenSenden(
                  QStringLiteral("Mandant"), ordner(), giro(), {}, QString::fromLatin1(kZugangsArtHbciPlus), z),
        255);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(
        boxes.shown()[0].text, QStringLiteral("Paydrel-Fehler!\r\n\r\nFehlermeldung: \r\nAbbruch durch den Benutzer"));
}

TEST_F(OnlineTest, PaymentBatchesExpectTheirAnswerElement)
{
    giroImTresor();
    // The kind chooses between transfer and direct debit, and the number of payments between the
    // single and the collective element: kind 1 with one payment is UEBERWEISUNG, with three
    // SAMMELUEBERWEISUNG. Kinds 2 and 3 both lead to direct debits.
    const struct
    {
        std::uint8_t art;
        int anzahl;
        const char* element;
    } faelle[] = {
        { 1, 1, "UEBERWEISUNG" },
        { 1, 3, "SAMMELUEBERWEISUNG" },
        { 3, 1, "LASTSCHRIFT" },
        { 2, 2, "SAMMELLASTSCHRIFT" },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.element);
        TZahlungen z;
        z.Art = f.art;
        for (int i = 0; i < f.anzahl; ++i)
            z.Zahlungen << zahlung(10 + i);
        const QString element = QString::fromLatin1(f.element);
        // an answer under another element is no answer to this batch, and the user is told
        bank_.addAnswer(antwort(kopf(RC_OK), transaktion(RC_OK, QStringLiteral("<ANDERES/>"))));
        {
            ui::test::MessageScript boxes;
            // The order is reported as RC_OK here, yet the facade must still refuse it, because
            // success is recognised by the element that belongs to the batch and not by the result
            // code alone.
            boxes.expect(QStringLiteral("Die Antwort der Bank ist unvollständig oder nicht lesbar."), ui::Ok);
            EXPECT_EQ(uPaydrel::ZahlungenSenden(
                          QStringLiteral("Mandant"), ordner(), giro(), {}, QString::fromLatin1(kZugangsArtHbciPlus), z),
                255);
        }
        // An empty element is enough; its presence under the right name is what turns the same
        // call into a success.
        bank_.addAnswer(antwort(kopf(RC_OK), transaktion(RC_OK, QStringLiteral("<%1/>").arg(element))));
        EXPECT_EQ(uPaydrel::ZahlungenSenden(
                      QStringLiteral("Mandant"), ordner(), giro(), {}, QString::fromLatin1(kZugangsArtHbciPlus), z),
            1);
        // The opening bracket is part of the search. Without it UEBERWEISUNG would also be found
        // inside SAMMELUEBERWEISUNG, and a single payment sent as a collective one would go
        // unnoticed.
        EXPECT_TRUE(bank_.requests().last().contains(QLatin1Char('<') + element))
            << bank_.requests().last().toStdString();
    }
}

TEST_F(OnlineTest, WaitIndicatorShowsItsTextUntilClosed)
{
    uFO_Statusanzeige03::Anzeigen(QStringLiteral("Kommunikation mit Bankrechner..."));
    TFO_Statusanzeige03* w = uFO_Statusanzeige03::Fenster();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->LabelBeschriftung->text(), QStringLiteral("Kommunikation mit Bankrechner..."));
    w->Animation->Schritt();
    w->Animation->Schritt();
    grab(*w, "wait-indicator.png");
    // An empty text leaves the open window and its current text as they are; the same window
    // object must still be there afterwards.
    uFO_Statusanzeige03::Anzeigen(QString());
    EXPECT_EQ(uFO_Statusanzeige03::Fenster(), w);
    EXPECT_EQ(w->LabelBeschriftung->text(), QStringLiteral("Kommunikation mit Bankrechner..."));
    uFO_Statusanzeige03::Schliessen();
    EXPECT_EQ(uFO_Statusanzeige03::Fenster(), nullptr);
    // Closing when no indicator is open must do nothing, so callers can close on each way out
    // without asking first.
    uFO_Statusanzeige03::Schliessen();
}

TEST_F(OnlineTest, OfflineAccountSkipsTheBankAndGetsNoVaultEntry)
{
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FO_KontoEinrichtung03"), [](QDialog& d) {
        auto& w = static_cast<TFO_KontoEinrichtung03&>(d);
        EXPECT_EQ(w.Seite(), 1);
        EXPECT_TRUE(w.CheckBoxAktiv->isChecked());
        EXPECT_EQ(w.ComboBoxVerarbeitung->currentIndex(), 0);
        grab(w, "wizard-page1.png");
        w.Action_AssistentWeiterExecute();
        EXPECT_EQ(w.Seite(), 2);
        w.EditKontoname->setText(QStringLiteral("Kasse Bank"));
        grab(w, "wizard-page2.png");
        w.Action_AssistentWeiterExecute();
        // With processing left at the first choice the wizard goes from page 2 straight to page 4.
        // Page 3 holds the bank's parameters, and no bank has been asked for any.
        EXPECT_EQ(w.Seite(), 4);
        EXPECT_TRUE(w.Erfolg());
        EXPECT_EQ(w.ActionWeiter->text(), QStringLiteral("Fertigstellen"));
        EXPECT_FALSE(w.ActionAbbrechen->isEnabled());
        EXPECT_TRUE(w.LabelFertig->text().startsWith(QStringLiteral("Das Konto wurde erfolgreich angelegt")));
        grab(w, "wizard-page4-success.png");
        w.Action_AssistentWeiterExecute();
    });
    TBankverbindung k = giro();
    QString art;
    TOnlineParams p {};
    // Starts at 7 so that the 0 expected below shows that the routine has written the value and
    // not merely left it alone.
    int tage = 7;
    EXPECT_EQ(uPaydrel::KontoEinrichten(false, QStringLiteral("Mandant"), ordner(), k, art, p, tage), 1);
    EXPECT_EQ(art, QStringLiteral("HBCI_PLUS"));
    EXPECT_FALSE(k.Online);
    EXPECT_EQ(tage, 0);
    // The label typed on page 2 comes back in the caller's record, so later lookups must use the
    // new label and not "Giro".
    EXPECT_EQ(k.Bezeichnung, QStringLiteral("Kasse Bank"));
    EXPECT_TRUE(bank_.requests().isEmpty());
    EXPECT_FALSE(eintrag(QStringLiteral("Kasse Bank")));
}

TEST_F(OnlineTest, ABankWithoutHbciPlusEndsOnTheFailurePage)
{
    // The bank offers plain HBCI with a period of 90 days but no HBCI_PLUS element. The answer is
    // well formed and successful, so the wizard has to reject it for its content.
    bank_.addAnswer(zugangsarten(QStringLiteral("<HBCI><GVs><KAZ>90</KAZ></GVs></HBCI>")));
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FO_KontoEinrichtung03"), [](QDialog& d) {
        auto& w = static_cast<TFO_KontoEinrichtung03&>(d);
        w.ComboBoxVerarbeitung->setCurrentIndex(1);
        w.Action_AssistentWeiterExecute();
        w.Action_AssistentWeiterExecute();
        EXPECT_EQ(seite(d), 4);
        EXPECT_FALSE(w.Erfolg());
        EXPECT_EQ(w.EndText(), QStringLiteral("HBCI PLUS ist nicht in der Liste der Zugangsarten"));
        EXPECT_EQ(w.LabelFertig->text(),
            QStringLiteral("Achtung! Es ist ein Fehler aufgetreten!\r\n\r\nFehlermeldung : HBCI PLUS ist nicht in der "
                           "Liste der Zugangsarten"));
        EXPECT_FALSE(w.ActionWeiter->isEnabled());
        // The wait indicator must be closed on the failure path too, or it would stay on screen
        // beside the last page.
        EXPECT_EQ(uFO_Statusanzeige03::Fenster(), nullptr);
        grab(w, "wizard-page4-failure.png");
        // After a failure the finish button is disabled, so cancelling is the way out. It makes
        // the facade return 0 and leaves no entry in the vault.
        ui::test::trigger(w, QStringLiteral("ActionAbbrechen"));
    });
    TBankverbindung k = giro();
    k.Bezeichnung = QStringLiteral("Ohne Plus");
    QString art;
    TOnlineParams p {};
    int tage = 0;
    EXPECT_EQ(uPaydrel::KontoEinrichten(false, QStringLiteral("Mandant"), ordner(), k, art, p, tage), 0);
    EXPECT_EQ(k.Bezeichnung, QStringLiteral("Ohne Plus"));
    EXPECT_FALSE(eintrag(QStringLiteral("Ohne Plus")));
}

TEST_F(OnlineTest, BankParametersAreCheckedCutAndEnteredIntoTheVault)
{
    // Three parameters for three rules: the first has a maximum length of 5, the second must be
    // numeric, the third may stay empty. The value 60 under KAZ is what the wizard later reports
    // as the number of days.
    const QString arten = zugangsarten(QStringLiteral(
        "<HBCI_PLUS><Params>"
        "<Params><ParamName>Benutzerkennung</ParamName><MaxLength>5</MaxLength></Params>"
        "<Params><ParamName>Filiale</ParamName><ParamType>nu</ParamType><MaxLength>4</MaxLength></Params>"
        "<Params><ParamName>Region</ParamName><Optional>1</Optional></Params>"
        "</Params><GVs><KAZ>60</KAZ></GVs></HBCI_PLUS>"));
    // The parameter list is queued twice because the wizard asks for it again after going back
    // from the failed check. The third answer is for the set-up itself; the check of "12a" fails
    // before anything is sent and uses up no answer.
    bank_.addAnswer(arten);
    bank_.addAnswer(arten);
    bank_.addAnswer(antwort(kopf(RC_OK)));
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Der Wert für das Feld Filiale muss numerisch sein!"), ui::Ok);
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FO_KontoEinrichtung03"), [](QDialog& d) {
        auto& w = static_cast<TFO_KontoEinrichtung03&>(d);
        EXPECT_EQ(w.ComboBoxVerarbeitung->currentIndex(), 1);
        // the value read back from the database is longer than the bank allows
        EXPECT_EQ(w.EditParam[0]->text(), QStringLiteral("VK47110"));
        w.Action_AssistentWeiterExecute();
        w.Action_AssistentWeiterExecute();
        ASSERT_EQ(seite(d), 3);
        // The stored value VK47110 has seven characters and the bank allows five, so it is cut to
        // VK471 once the bank's parameters are known. Before that, on page 1, it is still shown
        // whole.
        EXPECT_EQ(w.EditParam[0]->text(), QStringLiteral("VK471"));
        EXPECT_EQ(w.LabelParam[1]->text(), QStringLiteral("Filiale"));
        // The bank named three parameters, so the rows from index 3 on are hidden.
        EXPECT_FALSE(w.LabelParam[3]->isVisibleTo(&w));
        EXPECT_EQ(w.GroupBoxHBCI->height(), 125);
        EXPECT_EQ(w.OnlineZeitraum(), 60);
        w.EditParam[1]->setText(QStringLiteral("12a"));
        grab(w, "wizard-page3.png");
        w.Action_AssistentWeiterExecute();
        EXPECT_EQ(seite(d), 4);
        EXPECT_EQ(w.EndText(), QStringLiteral("PruefeDaten: Fehler"));
        // back to the parameters, which the bank is asked for again
        w.Action_AssistentZurueckExecute();
        // The first step back leads from page 4 to page 3, the second to page 2. Only going
        // forward from page 2 sends the question to the bank, which is what uses the second queued
        // list.
        w.Action_AssistentZurueckExecute();
        w.Action_AssistentWeiterExecute();
        ASSERT_EQ(seite(d), 3);
        w.EditParam[1]->setText(QStringLiteral("0815"));
        w.Action_AssistentWeiterExecute();
        EXPECT_TRUE(w.Erfolg());
        w.Action_AssistentWeiterExecute();
    });
    TBankverbindung k = giro();
    k.Bezeichnung = QStringLiteral("Mit Parametern");
    k.ID = 1;
    k.Online = true;
    QString art;
    TOnlineParams p {};
    // Stands for a value stored with the account. It has no name yet; the name is filled in from
    // the bank's list, as the check of p[0].ParamName shows.
    p[0].DefaultValue = QStringLiteral("VK47110");
    int tage = 0;
    EXPECT_EQ(uPaydrel::KontoEinrichten(true, QStringLiteral("Mandant"), ordner(), k, art, p, tage), 1);
    EXPECT_TRUE(k.Online);
    EXPECT_EQ(tage, 60);
    EXPECT_EQ(p[0].ParamName, QStringLiteral("Benutzerkennung"));
    EXPECT_EQ(p[0].DefaultValue, QStringLiteral("VK471"));
    EXPECT_EQ(p[1].DefaultValue, QStringLiteral("0815"));
    // the second set-up request carries the cut values
    ASSERT_EQ(bank_.requests().size(), 3);
    // The bracket after the value matters: "VK471<" is found only when the value ends there, so an
    // uncut VK47110 would not pass.
    EXPECT_TRUE(bank_.requests()[2].contains(QStringLiteral("VK471<"))) << bank_.requests()[2].toStdString();
    const auto e = eintrag(QStringLiteral("Mit Parametern"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->HbciPlus);
    EXPECT_EQ(e->Kontonummer, QStringLiteral("1234567"));
}

TEST_F(OnlineTest, VaultAdministrationThatCannotOpenTheVaultSaysSo)
{
    int geprueft = 0;
    // Counts the calls and reports no connection. The count of 1 below shows that the connection
    // is asked for once, even though the vault then fails to open.
    MenueDienste().VoskInternetVerbindung = [&geprueft] {
        ++geprueft;
        return false;
    };
    // no password given for a new vault: it is not opened
    OnlineDienste().TresorEinrichten = [](TPaydrelTresor& t) {
        // An empty optional stands for a user who closes the password question. This replaces the
        // fixture's source, which would have supplied a password.
        t.setPasswortQuelle([](const TresorPasswortAnfrage&) { return std::optional<QString>(); });
    };
    ui::test::MessageScript boxes;
    // the vault's own message, then the routine's
    boxes.expect(QStringLiteral("Benutzerabbruch."), ui::Ok);
    boxes.expect(QStringLiteral("Fehler beim Prüfen des Tresors!"), ui::Ok);
    // Uses a client name of its own. The suite's folder may already hold a vault for "Mandant"
    // from an earlier test, and this test needs one that does not exist yet.
    EXPECT_EQ(uPaydrel::KontenTresorAdministrieren(QStringLiteral("Ohne Passwort"), ordner()), 0);
    EXPECT_EQ(geprueft, 1);
    // TearDown does not reset MenueDienste, and the lambda refers to a local counter, so it has to
    // be taken out before the test ends.
    MenueDienste().VoskInternetVerbindung = nullptr;
}

// ---- statement retrieval

namespace {

// One statement line as a test wants the bank to send it. Lines are written as positional
// initialisers, so the order of the fields is fixed; the value date comes before the booking date.
struct TestZeile
{
    QDate wert, buchung;
    double betrag;
    const char* gv;
    int schluessel;
    // Kept as text although the database columns are numeric: the bank may send leading zeros, and
    // for SEPA payments a BIC and an IBAN stand here.
    QString blz, konto;
    QString name;
    QStringList zeilen;
    QString auszug = {}; // the statement it stands in, and which statement of the answer
    int auszugNr = 0;
};

// the published MT940 example of the fake bank, as the engine answers it
const QList<TestZeile>& beispiel()
{
    // The two lines fit the balances in umsatzAntwort: 2187.95 - 800 + 3000 = 4387.95. The leading
    // zero of the second account number is there to show that it is stored as the number
    // 847564700.
    static const QList<TestZeile> z {
        { QDate(2002, 11, 1), QDate(2002, 11, 2), -800, "008", 8, QStringLiteral("10020030"), QStringLiteral("234567"),
            QStringLiteral("MUELLER"), { QStringLiteral("Miete November") } },
        { QDate(2002, 11, 2), QDate(2002, 11, 2), 3000, "051", 51, QStringLiteral("50060400"),
            QStringLiteral("0847564700"), QStringLiteral("MUELLER"),
            { QStringLiteral("Gehalt Oktober"), QStringLiteral("Firma Mustermann GmbH") } },
    };
    return z;
}

QString umsatzAntwort(const QList<TestZeile>& zeilen)
{
    // The balances and their dates are fixed and do not follow the lines passed in. Repeated
    // retrievals thus bring the same two balances, which lets the tests check that they are not
    // stored twice.
    QString inhalt = QStringLiteral("<UMSAETZE><Anfangssaldo Waehrung=\"EUR\">2187.95</Anfangssaldo>"
                                    "<DatumAnfangssaldo>2002-11-01</DatumAnfangssaldo>"
                                    "<Endsaldo Waehrung=\"EUR\">4387.95</Endsaldo>"
                                    "<DatumEndsaldo>2002-11-30</DatumEndsaldo>");
    for (const TestZeile& z : zeilen) {
        // The arg calls fill the lowest free places first: four texts, then the text key, then
        // three more texts, so their order must match the numbering. The booking date goes first
        // here, the reverse of the order in TestZeile.
        inhalt += QStringLiteral("<Umsatz><Buchungsdatum>%1</Buchungsdatum><Wertstellungsdatum>%2</Wertstellungsdatum>"
                                 "<Betrag Waehrung=\"EUR\">%3</Betrag><GVCode>%4</GVCode>"
                                 "<Textschluessel>%5</Textschluessel><Auftraggeber-Empfaenger>"
                                 "<Bankleitzahl>%6</Bankleitzahl><Kontonummer>%7</Kontonummer><Name>%8</Name>"
                                 "</Auftraggeber-Empfaenger>")
                      .arg(DateToXml(z.buchung), DateToXml(z.wert), AmountToXml(z.betrag), QLatin1String(z.gv))
                      .arg(z.schluessel)
                      .arg(z.blz, z.konto, z.name);
        for (const QString& l : z.zeilen)
            inhalt += QStringLiteral("<Zeile>%1</Zeile>").arg(l);
        // Lines without a statement identification get no such element at all, so most tests
        // exercise recognition by content alone.
        if (!z.auszug.isEmpty())
            inhalt += QStringLiteral("<Auszug Nr=\"%1\">%2</Auszug>").arg(z.auszugNr).arg(z.auszug);
        inhalt += QStringLiteral("</Umsatz>");
    }
    inhalt += QStringLiteral("</UMSAETZE>");
    return antwort(kopf(RC_OK), transaktion(RC_OK, inhalt));
}

// one stored line, read through a second attachment
struct Gespeichert
{
    // Filled by position in zeilen(), so a field added or moved here must be moved in the
    // initialiser there as well.
    QDate wert, buchung;
    double betrag;
    QString kind, textkey, name, text, category;
    // Variants, so that a NULL column stays distinct from the number 0.
    QVariant blz, konto;
    int allocation;
};

} // namespace

// Adds a client account to the fixture and checks what a retrieval has stored. The results are
// read through a second attachment, so a test sees committed data and not what is still pending in
// the program's own transaction.
class RetrievalTest : public OnlineTest
{
protected:
    void SetUp() override
    {
        OnlineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // the retrieval opens the vault of the current client
        AktuellerMandantenname = QStringLiteral("Mandant");
        // The same label, bank code and number as in giroImTresor(). A test that calls that helper
        // has the account ready in the vault; one that does not call it makes the retrieval deal
        // with an unknown account.
        konto(9901, QStringLiteral("Giro"), QStringLiteral("10020030"), QStringLiteral("1234567"));
    }

    // The extra text holds further columns and their values, parted by a bar, and both halves
    // start with a comma because they are appended to the fixed lists: ", A, B|, 1, 2". Texts go
    // into the statement unquoted, so they must not contain an apostrophe that would end a
    // literal.
    void konto(int id, const QString& label, const QString& blz, const QString& nummer, const QString& extra = {})
    {
        sql(QStringLiteral(
            "insert into BAS_CUSTOMERS_BANKACCOUNTS (ID, KIND, OPERATIONKIND, STATE, CUSTID, LABEL, "
            "CUSTNAME, CUSTACCNO, BANKCODE, BANKNAME, ONLINE, CONNECTKIND, MAXDAYSBACK%5) values (%1, 2, "
            "4, 1, -100, '%2', 'Velmaro Test GmbH', '%4', '%3', 'Velmaro Testbank', 1, 'HBCI_PLUS', 90%6)")
                .arg(id)
                .arg(label, blz, nummer, extra.isEmpty() ? QString() : extra.section(QLatin1Char('|'), 0, 0),
                    extra.isEmpty() ? QString() : extra.section(QLatin1Char('|'), 1, 1)));
    }

    QList<Gespeichert> zeilen(int konto) const
    {
        auto c = zweiteVerbindung();
        fb::Cursor q(*c);
        // Ordered by ID so that lines stored later come last; the tests find a newly added line by
        // its index this way.
        q.setSql(QStringLiteral("select * from MOV_BANKINGPAYMENTS where BANKACCOUNT=:BANK order by ID"));
        q.paramByName(QStringLiteral("BANK")).setInteger(konto);
        QList<Gespeichert> liste;
        for (q.open(); !q.eof(); q.next()) {
            const auto f = [&q](const char* n) { return q.fieldByName(QString::fromLatin1(n)); };
            liste << Gespeichert { f("VALUTADATE").asDateTime().date(), f("BOOKINGDATE").asDateTime().date(),
                f("AMOUNT").asDouble(), f("KINDCODE").asString(), f("TEXTKEY").asString(), f("RECIEVERNAME").asString(),
                f("PAYMENTTEXT").asString(), f("CATEGORY").asString(),
                f("RECIEVERBANKCODE").isNull() ? QVariant() : QVariant(f("RECIEVERBANKCODE").asInt64()),
                f("RECIEVERBANKACCOUNT").isNull() ? QVariant() : QVariant(f("RECIEVERBANKACCOUNT").asInt64()),
                f("ALLOCATION").asInteger() };
        }
        q.close();
        c->defaultTransaction().commit();
        return liste;
    }

    // the stored example lines and balances, as published
    void beispielGespeichert(int konto)
    {
        const QList<Gespeichert> g = zeilen(konto);
        // A fatal check, since the loop below reads two entries. Callers continue after it fails,
        // because it ends only this helper.
        ASSERT_EQ(g.size(), 2);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const TestZeile& x = beispiel()[i];
            EXPECT_EQ(g[i].wert, x.wert);
            EXPECT_EQ(g[i].buchung, x.buchung);
            EXPECT_DOUBLE_EQ(g[i].betrag, x.betrag);
            EXPECT_EQ(g[i].kind, QString::fromLatin1(x.gv));
            EXPECT_EQ(g[i].textkey, QString::number(x.schluessel));
            EXPECT_EQ(g[i].name, x.name);
            // Each purpose line ends with a line break, the last one too: two lines are stored as
            // "Gehalt Oktober", a break, "Firma Mustermann GmbH", a break.
            EXPECT_EQ(g[i].text, x.zeilen.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            EXPECT_EQ(g[i].blz, QVariant(x.blz.toLongLong()));
            // Compared as numbers, so "0847564700" must come back as 847564700.
            EXPECT_EQ(g[i].konto, QVariant(x.konto.toLongLong()));
            EXPECT_EQ(g[i].allocation, 0);
            EXPECT_EQ(g[i].category, QStringLiteral("Keine"));
        }
        const QString salden = QStringLiteral("from MOV_BANKINGBALANCES where BANKACCOUNT=%1 ").arg(konto);
        // Together with the two amounts below this rules out a second pair of balances after a
        // repeated retrieval.
        EXPECT_EQ(zahl(QStringLiteral("select count(*) ") + salden), 2);
        // one row of each kind with the statement's opening and closing balance
        EXPECT_EQ(zahl(QStringLiteral("select cast(AMOUNT * 100 as integer) ") + salden
                      + QStringLiteral("and BEGINBALANCE=1")),
            218795);
        EXPECT_EQ(zahl(QStringLiteral("select cast(AMOUNT * 100 as integer) ") + salden
                      + QStringLiteral("and BEGINBALANCE=0")),
            438795);
    }
};

TEST_F(RetrievalTest, LinesOfTheLastDayAreRecognisedByContent)
{
    ui::test::MessageScript boxes;
    giroImTresor();
    // first retrieval: everything; the same statement again: nothing new
    bank_.addAnswer(umsatzAntwort(beispiel()));
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 1);
    beispielGespeichert(9901);
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGBALANCES where BANKACCOUNT=9901 and "
                                  "((BEGINBALANCE=1 and BALANCEDATE='2002-11-01') or (BEGINBALANCE=0 and "
                                  "BALANCEDATE='2002-11-30'))")),
        2);
    bank_.addAnswer(umsatzAntwort(beispiel()));
    // The same statement again gives 0, as there was nothing new to store. The check after it
    // shows that the stored lines and balances are untouched.
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 0);
    beispielGespeichert(9901);
    // the engine was asked from the last stored day on, or the bank's days back
    const QDate von = UmsatzStartDatum(QDate(2002, 11, 2), 90);
    EXPECT_TRUE(bank_.requests().last().contains(DateToXml(von))) << bank_.requests().last().toStdString();

    // day D again with the two stored lines reordered and a new one between them
    QList<TestZeile> neu { beispiel()[1], beispiel()[0], beispiel()[0] };
    neu[1].zeilen = QStringList { QStringLiteral("Miete Dezember") };
    bank_.addAnswer(umsatzAntwort({ neu[0], neu[1], neu[2] }));
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 1);
    const auto g = zeilen(9901);
    ASSERT_EQ(g.size(), 3);
    EXPECT_EQ(g[2].text, QStringLiteral("Miete Dezember\r\n"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGBALANCES where BANKACCOUNT=9901")), 2);

    // an account with statement lines keeps its bank code and number in the wizard
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FO_KontoEinrichtung03"), [](QDialog& d) {
        auto& w = static_cast<TFO_KontoEinrichtung03&>(d);
        EXPECT_FALSE(w.EditBLZ->isEnabled());
        EXPECT_FALSE(w.EditKontonummer->isEnabled());
        EXPECT_EQ(w.ComboBoxVerarbeitung->currentIndex(), 1);
        ui::test::trigger(w, QStringLiteral("ActionAbbrechen"));
    });
    TBankverbindung k = giro();
    k.ID = 9901;
    k.Online = true;
    QString art;
    TOnlineParams p {};
    int tage = 0;
    // The dialog is cancelled, hence 0. Account 9901 has stored lines by now, which is why the
    // wizard locks the two fields its lines depend on.
    EXPECT_EQ(uFO_KontoEinrichtung03::KontoEinrichtungAnzeigen(true, k, art, p, tage), 0);
}

// One answer that holds a statement twice (the same account, :20: and :28C:) stores its lines
// once; two equal payments inside one statement stay two lines, and a second statement of the
// answer is stored beside the first.
TEST_F(RetrievalTest, AStatementSentTwiceInOneAnswerIsStoredOnce)
{
    ui::test::MessageScript boxes;
    giroImTresor();
    const QString a = QStringLiteral("10020030/1234567/1234567/5/1");
    const QString b = QStringLiteral("10020030/1234567/1234568/6/1");
    TestZeile miete = beispiel()[0], gehalt = beispiel()[1];
    // Hides the function antwort() for the rest of this test; umsatzAntwort(), defined outside,
    // still uses the function.
    QList<TestZeile> antwort;
    // statement 5/1 with the rent twice, the same statement again, then statement 6/1
    for (int kopie = 0; kopie < 2; ++kopie)
        for (TestZeile z : { miete, miete, gehalt }) {
            z.auszug = a;
            // Both copies carry the same identification but a different number within the answer.
            // That separates a statement sent twice from two equal payments in one statement,
            // which share the number too.
            z.auszugNr = kopie;
            antwort << z;
        }
    TestZeile neu = gehalt;
    neu.zeilen = QStringList { QStringLiteral("Gehalt November") };
    neu.auszug = b;
    neu.auszugNr = 2;
    antwort << neu;
    bank_.addAnswer(umsatzAntwort(antwort));
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 1);
    const auto g = zeilen(9901);
    // Seven lines are sent and four remain: two rents and a salary from the first copy, and the
    // salary from the second statement. The three lines of the repeated copy are dropped.
    ASSERT_EQ(g.size(), 4);
    EXPECT_DOUBLE_EQ(g[0].betrag, -800);
    EXPECT_DOUBLE_EQ(g[1].betrag, -800);
    EXPECT_DOUBLE_EQ(g[2].betrag, 3000);
    EXPECT_EQ(g[3].text, QStringLiteral("Gehalt November\r\n"));
}

// A bank that drops the line answers nothing, or half an answer: the run fails and says so,
// and nothing is stored; only a cancel by the user stays quiet.
TEST_F(RetrievalTest, ABankThatAnswersNothingIsAFailureThatIsShown)
{
    giroImTresor();
    // The cases run from no answer to a correct one with an error inside. All of them return 0,
    // the same as a retrieval without news, so the box is what tells the user of a failure.
    const struct
    {
        const char* name;
        QString antwort;
        const char* meldung; // the box's error text; none for a cancel
    } faelle[] = {
        { "no answer at all", QString(), "Die Bank hat keine Antwort gesendet." },
        { "an answer cut off", QStringLiteral("<ZR_RESPONSE><Header><Ergebnis>"),
            "Die Antwort der Bank ist unvollständig oder nicht lesbar." },
        { "an answer without the statement", antwort(kopf(RC_OK), transaktion(RC_OK, {})),
            "Die Antwort der Bank ist unvollständig oder nicht lesbar." },
        { "the bank's own message", antwort(kopf(RC_OK), transaktion("9050", {}, QStringLiteral("Konto gesperrt"))),
            "Konto gesperrt" },
        { "cancelled by the user", antwort(kopf(RC_OK), transaktion(RC_USER_CANCELLED, {})), nullptr },
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        bank_.addAnswer(f.antwort);
        ui::test::MessageScript boxes;
        if (f.meldung)
            boxes.expect(
                QStringLiteral("Paydrel-Fehler!\r\n\r\nFehlermeldung: \r\n") + QString::fromUtf8(f.meldung), ui::Ok);
        EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 0);
        // No box may be left waiting, which proves that the expected message was really shown and
        // not just allowed.
        EXPECT_EQ(boxes.pending(), 0);
        EXPECT_TRUE(zeilen(9901).isEmpty());
        EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGBALANCES")), 0);
    }
    // All queued answers were used, so each case did reach the engine and none failed earlier for
    // another reason.
    EXPECT_EQ(bank_.pending(), 0);
}

TEST_F(RetrievalTest, SepaCounterpartiesAreKeptInThePurposeText)
{
    giroImTresor();
    TestZeile sepa = beispiel()[0];
    // A BIC and an IBAN do not fit the numeric columns. They are expected in front of the purpose
    // text, the IBAN first, and the columns stay NULL.
    sepa.blz = QStringLiteral("COBADEFFXXX");
    sepa.konto = QStringLiteral("DE89370400440532013000");
    TestZeile lang = beispiel()[1];
    // Ten digits, more than 32 bits can hold, so the number survives only if it is carried as a
    // 64-bit value all the way.
    lang.konto = QStringLiteral("9876543210");
    bank_.addAnswer(umsatzAntwort({ sepa, lang }));
    ui::test::MessageScript boxes;
    // the caller's transaction: stored in it, committed by the caller only
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(&t), 1);
    // The second attachment must see nothing yet, although the retrieval has already reported new
    // lines. This would fail if the retrieval committed a transaction it was handed.
    EXPECT_TRUE(zeilen(9901).isEmpty());
    t.commit();
    const auto g = zeilen(9901);
    ASSERT_EQ(g.size(), 2);
    EXPECT_FALSE(g[0].blz.isValid());
    EXPECT_FALSE(g[0].konto.isValid());
    EXPECT_EQ(g[0].text, QStringLiteral("DE89370400440532013000\r\nCOBADEFFXXX\r\nMiete November\r\n"));
    EXPECT_EQ(g[1].konto, QVariant(qint64(9876543210)));
    EXPECT_EQ(g[1].blz, QVariant(qint64(50060400)));
}

TEST_F(RetrievalTest, CancelledChoiceAmongSeveralAccountsFetchesNothing)
{
    ui::test::MessageScript boxes;
    // the main window's statement import runs the retrieval
    BankingOnlineDiensteEinrichten();
    // Checked before the lookup, because the index operator of the map would create an empty entry
    // for a missing name.
    ASSERT_EQ(MenueDienste().Dialoge.count(QStringLiteral("Umsatzimport1")), 1u);
    // A copy, so it can still be called after the entry is erased below. The hooks are removed
    // right away because they are global and TearDown does not restore them.
    const auto abrufen = MenueDienste().Dialoge[QStringLiteral("Umsatzimport1")];
    MenueDienste().Dialoge.erase(QStringLiteral("Umsatzimport1"));
    MenueDienste().KontenTresorAdministrieren = nullptr;
    BankverbindungenDienste().KontoEinrichten = nullptr;
    // A second online account makes the retrieval ask which one to fetch; with the single account
    // of the other tests no choice appears.
    konto(9902, QStringLiteral("Sparkonto"), QStringLiteral("10020030"), QStringLiteral("7654321"));
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FO_KontenUmsaetzeAbrufen01"), [](QDialog& d) {
        auto& w = static_cast<TFO_KontenUmsaetzeAbrufen01&>(d);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Kontenumsätze abrufen"));
        grab(w, "kontenumsaetze-abrufen.png");
        ui::test::trigger(w, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(abrufen(), 0);
    EXPECT_TRUE(bank_.requests().isEmpty());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MOV_BANKINGPAYMENTS")), 0);

    // the chosen account is fetched
    giroImTresor();
    bank_.addAnswer(umsatzAntwort(beispiel()));
    modal.on(QStringLiteral("FO_KontenUmsaetzeAbrufen01"), [](QDialog& d) {
        auto& w = static_cast<TFO_KontenUmsaetzeAbrufen01&>(d);
        // Moves the cursor of the account list to the wanted row, which is the one that OK takes.
        ASSERT_TRUE(w.Konten.locate(QStringLiteral("ID"), 9901));
        ui::test::trigger(w, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 1);
    EXPECT_EQ(zeilen(9901).size(), 2);
    EXPECT_TRUE(zeilen(9902).isEmpty());
}

namespace {

// the fake bank on 127.0.0.1 and an AqBanking engine for it, for one test
class FakeBank
{
public:
    // Given to the bank process and to the engine's PIN source alike, so the two sides agree
    // without a dialog.
    const QString pin = QStringLiteral("Fb-") + QStringLiteral("Pin-2264");
    QString log;
    QString url;

    FakeBank()
        : aq_("aqbanking-online")
    {
        log = QString::fromStdString(testing_support::TestOutputFile("banking/online", "fakebank.log"));
        // A log left by an earlier test or run would spoil the counting of segments, so it is
        // removed before the bank starts.
        QFile::remove(log);
        // Error output goes straight to the test's own, while standard output stays readable here
        // for the line that names the port.
        bank_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bank_.start(QString::fromStdString(testing_support::PathFromEnv("VELMARO_PYTHON")),
            { QString::fromStdString(testing_support::PathFromEnv("VELMARO_FAKEBANK")), QStringLiteral("--log"), log,
                QStringLiteral("--pin"), pin });
        // Waits for the bank to announce itself, for example "PORT 40123", from which the URL
        // takes everything after the fifth character. If no such line comes, url stays empty, and
        // tests must check it before they go on.
        const QByteArray zeile = testing_support::firstLine(bank_);
        if (zeile.isEmpty())
            return;
        if (zeile.startsWith("PORT "))
            url = QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(zeile.mid(5)));
        const QString ordner = QString::fromStdString(aq_.str()) + QStringLiteral("/client");
        // Replaces the fixture's canned engine, so bank_ is not used in these tests. Folder and
        // PIN are captured by value and do not tie the factory to this object. The engines of one
        // test share the folder, so an account set up by one is known to the next.
        OnlineDienste().EngineFabrik = [ordner, p = pin](const TTresorEintrag*) -> std::unique_ptr<Engine> {
            auto e = std::make_unique<AqBankingEngine>(ordner);
            e->setPinQuelle([p](const PinAnfrage&) { return std::optional<QString>(p); });
            return e;
        };
    }
    ~FakeBank()
    {
        bank_.kill();
        bank_.waitForFinished(5000);
    }
    QString protokoll() const
    {
        QFile f(log);
        // An unreadable log gives an empty text, which makes the segment checks of the tests fail.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QProcess bank_;
    testing_support::TempDir aq_;
};

} // namespace

// the whole road with the AqBanking engine and the fake bank on 127.0.0.1
TEST_F(RetrievalTest, FakeBankStatementIsStoredOnceAsPublished)
{
    ui::test::MessageScript boxes;
    FakeBank bank;
    ASSERT_FALSE(bank.url.isEmpty());
    const QString url = bank.url;
    // the row's bank parameters set the account up in the engine when the vault first sees it
    sql(QStringLiteral("delete from BAS_CUSTOMERS_BANKACCOUNTS where ID=9901"));
    konto(9903, QStringLiteral("Fakebank"), QStringLiteral("10020030"), QStringLiteral("1234567"),
        QStringLiteral(", ONLINEPARAM1_NAME, ONLINEPARAM1_VALUE, ONLINEPARAM2_NAME, ONLINEPARAM2_VALUE|, "
                       "'Benutzerkennung', 'VK4711', 'Server-URL', '%1'")
            .arg(url));
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 1);
    beispielGespeichert(9903);
    EXPECT_EQ(uFO_KontenUmsaetzeAbrufenDM::Anzeigen(nullptr), 0);
    beispielGespeichert(9903);
    // HKKAZ is the FinTS segment that asks for statements. Two of them show that the second
    // retrieval did go to the bank and found nothing new, and did not just skip the question.
    EXPECT_EQ(bank.protokoll().count(QStringLiteral("HKKAZ")), 2);
}

// the bank-details editor's "Online" slot sets a new account up with the fake bank, page by page
TEST_F(RetrievalTest, OnlineSlotSetsAnAccountUpWithTheFakeBank)
{
    ui::test::MessageScript boxes;
    FakeBank bank;
    ASSERT_FALSE(bank.url.isEmpty());
    BankingOnlineDiensteEinrichten();
    ui::test::ModalScript modal;
    modal.on(QStringLiteral("FO_KontoEinrichtung03"), [&bank](QDialog& d) {
        auto& w = static_cast<TFO_KontoEinrichtung03&>(d);
        w.ComboBoxVerarbeitung->setCurrentIndex(1);
        w.Action_AssistentWeiterExecute();
        w.Action_AssistentWeiterExecute();
        ASSERT_EQ(w.Seite(), 3) << w.EndText().toStdString();
        EXPECT_EQ(w.LabelParam[0]->text(), QString::fromLatin1(kParamBenutzerkennung));
        w.EditParam[0]->setText(QStringLiteral("VK4711"));
        EXPECT_EQ(w.LabelParam[2]->text(), QString::fromLatin1(kParamServerUrl));
        // The address of the bank started for this test, whose port is known only at run time. The
        // row at index 1 is left as the wizard shows it.
        w.EditParam[2]->setText(bank.url);
        w.Action_AssistentWeiterExecute();
        ASSERT_TRUE(w.Erfolg()) << w.EndText().toStdString();
        w.Action_AssistentWeiterExecute();
    });
    TOnlineKonto k;
    k.Bezeichnung = QStringLiteral("Testbank Giro");
    k.Inhaber = QStringLiteral("Velmaro Test GmbH");
    k.Kontonummer = QStringLiteral("1234567");
    k.Bankleitzahl = QStringLiteral("10020030");
    EXPECT_EQ(BankverbindungenDienste().KontoEinrichten(k), 1);
    // These hooks are global and outlive the fixture, so they are taken out by hand before the
    // checks that could end the test early.
    BankverbindungenDienste().KontoEinrichten = nullptr;
    MenueDienste().Dialoge.erase(QStringLiteral("Umsatzimport1"));
    MenueDienste().KontenTresorAdministrieren = nullptr;
    EXPECT_TRUE(k.Online);
    EXPECT_EQ(k.Zugangsart, QStringLiteral("HBCI_PLUS"));
    // asked before the account exists, the engine names the usual period
    EXPECT_EQ(k.Tage, kOnlineZeitraumStandard);
    EXPECT_EQ(k.ParamWerte[0], QStringLiteral("VK4711"));
    EXPECT_EQ(k.ParamWerte[2], bank.url);
    const auto e = eintrag(QStringLiteral("Testbank Giro"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->BLZ, QStringLiteral("10020030"));
    const QString log = bank.protokoll();
    // The FinTS segments for identification and synchronisation. Their presence in the log shows
    // that the wizard's success came from a real dialogue with the bank.
    for (const char* kopf : { "HKIDN", "HKSYN" })
        EXPECT_TRUE(log.contains(QLatin1String(kopf))) << kopf;
}
