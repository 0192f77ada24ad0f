// The ELSTER wizard, worked offscreen: the update and internet hooks are fakes, the records go
// through a fake transfer or to the local stand-in of the receiving office (127.0.0.1).
#include "platform/ui/core/Activation.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "velmaro/bookkeeping/elster/tests/ElsterTestUmgebung.h"
#include "velmaro/bookkeeping/elster/uFO_ELSTERSchnittstelle01.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace elster;
using namespace elster::test;

namespace {

// a transfer whose answers the test sets
class FakeTransfer : public Transfer
{
public:
    // The return codes of the steps, with 0 for success. check answers both Check99 and CheckA,
    // com answers Print99 and ComA99.
    int init = 0, check = 0, com = 0;
    // Points to the fixture's list, so module calls and service hooks land in one list and their
    // order can be compared.
    QStringList* aufrufe = nullptr;
    // Runs inside CheckA, which lets a test look at the wizard in the middle of its run.
    std::function<void()> beimPruefen;
    int SetInitDefaults() override { return rufen("SetInitDefaults", init); }
    int ResetDB() override { return rufen("ResetDB", 0); }
    int Check99(const QString&, const QString&, QString&) override { return rufen("Check99", check); }
    int CheckA(const QString&, const QString&, QString& fehler) override
    {
        // The hook comes before the result is returned, so it sees the wizard while the check is
        // still under way.
        if (beimPruefen)
            beimPruefen();
        // The error record is filled only for a failing check; a passing one leaves the caller's
        // text as it was.
        if (check != 0)
            fehler = QStringLiteral("10|1|UST|83|Wert fehlt|");
        return rufen("CheckA", check);
    }
    int Print99(int, QString&) override { return rufen("Print99", com); }
    // The mode becomes part of the entry: a call with mode 9 is recorded as "ComA99 9", which is
    // how the tests recognise a sending call.
    int ComA99(int modus, QString&, int) override { return rufen(QStringLiteral("ComA99 %1").arg(modus), com); }
    int PrintTeilnahmeerklaerung(const TTeilnahmeErklaerung&, QString&) override { return 0; }
    int ErrorMessage(int code, QString& text) override
    {
        // Puts the code into the text, so check = 7 reads "Fehler im Modul (7)". This call is not
        // recorded, so the expected call lists do not contain it.
        text = QStringLiteral("Fehler im Modul (%1)").arg(code);
        return 0;
    }

private:
    int rufen(const QString& name, int ergebnis)
    {
        if (aufrufe)
            *aufrufe << name;
        return ergebnis;
    }
};

QString text(const QLabel* l)
{
    return l->text();
}

// Replaces the wizard's services by hooks that read the fixture's members when they are called. A
// test can therefore set updateStand_, verbunden_ or konfiguriert_ after SetUp and still steer the
// run. Actions with an outside effect only leave an entry in aufrufe_ or, for the log, its path in
// geoeffnet_. Settings, temporary files and logs go to ordner_, which is removed with the fixture.
class ElsterAssistentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ordner_.isValid());
        ElsterUmgebung().EinstellungsDatei = ordner_.filePath(QStringLiteral("elster.ini"));
        ElsterUmgebung().TempBasis = ordner_.path();
        auto& d = ElsterAssistentDienste();
        // Starts from default services, so a hook replaced by an earlier test cannot show through.
        d = TElsterAssistentDienste();
        d.UpdateVerfuegbar = [this] { return updateStand_; };
        d.OnlineUpdate = [this](bool geprueft) {
            // The flag is recorded as a digit: false gives "OnlineUpdate 0".
            aufrufe_ << QStringLiteral("OnlineUpdate %1").arg(geprueft);
            return updateErgebnis_;
        };
        d.InternetVerbindung = [this] { return verbunden_; };
        d.NetzVerbunden = [] { return false; };
        d.InternetZugangKonfiguriert = [this] { return konfiguriert_; };
        d.InternetVerbindungAufbauen = [this] {
            aufrufe_ << QStringLiteral("Aufbauen");
            return true;
        };
        d.InternetVerbindungAbbauen = [this] {
            aufrufe_ << QStringLiteral("Abbauen");
            return true;
        };
        d.ProtokollOeffnen = [this](const QString& datei) {
            geoeffnet_ = datei;
            return true;
        };
        d.DatenOrdner = ordner_.path();
        d.ProgrammBeenden = [this] { aufrufe_ << QStringLiteral("ProgrammBeenden"); };
    }
    // The hooks capture this fixture, and the services outlive it; left in place, they would point
    // to a destroyed object.
    void TearDown() override { ElsterAssistentDienste() = TElsterAssistentDienste(); }

    void fakeTransfer(int init, int check, int com)
    {
        // The codes are captured by value because the factory runs after this function has
        // returned. The fixture is captured by pointer, so beimPruefen_ is read only when the
        // transfer is created and may be set after this call.
        ElsterUmgebung().TransferErzeugen = [=, this](QString&) -> std::unique_ptr<Transfer> {
            auto t = std::make_unique<FakeTransfer>();
            t->init = init;
            t->check = check;
            t->com = com;
            t->aufrufe = &aufrufe_;
            t->beimPruefen = beimPruefen_;
            return t;
        };
    }
    // Has to run before the wizard sends. A failed ASSERT leaves only this helper, and the test
    // goes on with the failure recorded.
    void endpunkt(const QString& url) { ASSERT_TRUE(EndpunktSchreiben(url, ordner_.path())); }
    static void grab(QWidget& w, const char* name)
    {
        EXPECT_TRUE(w.grab().save(ausgabeOrdner() + QLatin1Char('/') + QLatin1String(name)));
    }
    // from page 1 through the run to the result page
    static void ausfuehren(TFO_ELSTERSchnittstelle01& w, bool senden)
    {
        ASSERT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteAuswahlAktuelleFunktion);
        (senden ? w.RadioVersenden : w.RadioVorschau)->setChecked(true);
        w.next();
        if (senden) {
            ASSERT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteVorbereitungInternetVerbindung);
            w.next();
        }
        ASSERT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteErgebnisAktuelleFunktion);
    }

    Umgebung umgebung_;
    QTemporaryDir ordner_;
    ui::test::MessageScript meldungen_;
    QStringList aufrufe_;
    int updateStand_ = 0, updateErgebnis_ = 0;
    bool verbunden_ = true, konfiguriert_ = true;
    QString geoeffnet_;
    std::function<void()> beimPruefen_;
};

TEST_F(ElsterAssistentTest, PendingOrFailedUpdateCheckStartsOnPage0AndOffersOnlyPreview)
{
    // The order of the rounds matters: the second replaces the hook by one that throws, and that
    // hook would stay in place for a pending round coming after it.
    for (const bool wirft : { false, true }) {
        SCOPED_TRACE(wirft ? "check fails" : "update pending");
        if (wirft)
            ElsterAssistentDienste().UpdateVerfuegbar = []() -> int { throw std::runtime_error("kein Netz"); };
        else
            updateStand_ = 1;
        TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
        w.show();
        // A check that throws counts as a pending update: without proof that the program is
        // current, sending stays locked.
        EXPECT_TRUE(w.UpdateAusstehend());
        EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeitePruefungAktuelleVersion);
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Umsatzsteuervoranmeldung"));
        // Both rounds show the same page, so one picture is enough.
        if (!wirft)
            grab(w, "wizard-0.png");
        w.next();
        EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteAuswahlAktuelleFunktion);
        EXPECT_FALSE(w.RadioVersenden->isEnabled());
        EXPECT_TRUE(w.RadioVorschau->isChecked());
        EXPECT_TRUE(w.button(QWizard::BackButton)->isEnabled());
        w.back();
        EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeitePruefungAktuelleVersion);
    }
}

TEST_F(ElsterAssistentTest, CurrentProgramStartsOnPage1WithSending)
{
    // The last argument selects the form: 0 is titled "Umsatzsteuererklärung" here, 1 is
    // "Umsatzsteuervoranmeldung" in the test above.
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 0);
    w.show();
    EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteAuswahlAktuelleFunktion);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Umsatzsteuererklärung"));
    EXPECT_TRUE(w.RadioVersenden->isEnabled());
    EXPECT_TRUE(w.LabelVersendenText->text().startsWith(QStringLiteral("Die Daten werden geprüft, die Steuerklärung")));
    // Page 1 is the first page here, so there is nothing to go back to; a hidden button is
    // accepted as well as a disabled one.
    EXPECT_FALSE(w.button(QWizard::BackButton)->isVisible() && w.button(QWizard::BackButton)->isEnabled());
    grab(w, "wizard-1.png");
    w.RadioVersenden->setChecked(true);
    w.next();
    EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteVorbereitungInternetVerbindung);
    EXPECT_TRUE(w.CheckBoxAutomatisch->isChecked());
    EXPECT_TRUE(w.LabelBestaetigung->isVisible());
    grab(w, "wizard-3.png");
    // The confirmation label follows the check box at once, without a change of page.
    w.CheckBoxAutomatisch->setChecked(false);
    EXPECT_FALSE(w.LabelBestaetigung->isVisible());
    w.back();
    EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteAuswahlAktuelleFunktion);
}

TEST_F(ElsterAssistentTest, UpdateWithRestartClosesWizardAndProgram)
{
    updateStand_ = 1;
    // The hook's answer 2 means updated with a restart needed, 1 updated without one.
    updateErgebnis_ = 2;
    ui::test::ModalScript fenster;
    // ElsterAssistentZeigen blocks in its modal window, so the click has to come from a handler
    // registered beforehand under the window's name. That name is also what justifies the cast to
    // the wizard class.
    fenster.on(QStringLiteral("FO_ELSTERSchnittstelle01"), [](QDialog& d) {
        auto& w = static_cast<TFO_ELSTERSchnittstelle01&>(d);
        w.show();
        ASSERT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeitePruefungAktuelleVersion);
        w.ButtonUpdate->click();
    });
    // The restart passes through as the return value 2, and the program is told to end only after
    // the update has run.
    EXPECT_EQ(ElsterAssistentZeigen(firma(), voranmeldungMaerz2006(), 1), 2);
    EXPECT_EQ(aufrufe_, (QStringList { QStringLiteral("OnlineUpdate 0"), QStringLiteral("ProgrammBeenden") }));

    // an update without restart keeps the wizard open
    updateErgebnis_ = 1;
    // Drops the entries of the restart case before the second wizard is used.
    aufrufe_.clear();
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
    w.show();
    w.ButtonUpdate->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.UpdateDurchgefuehrt());
}

TEST_F(ElsterAssistentTest, FailingStepsEndWithErrorStatus)
{
    // Each case fails one step with a nonzero code and names the line that must then end the
    // status list.
    struct Fall
    {
        const char* name;
        int init, check;
        const char* schritt;
    };
    const Fall faelle[] = {
        { "check fails", 0, 7, "Fehler: Die Elster-Überprüfung war nicht erfolgreich!" },
        { "init fails", 3, 0, "Fehler: externes Elster-Modul konnte nicht initialisiert werden!" },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // The list belongs to the fixture and would otherwise carry the calls of the first case
        // into the second.
        aufrufe_.clear();
        fakeTransfer(f.init, f.check, 0);
        TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
        w.show();
        ausfuehren(w, false);
        // The failure has to be the last line: no later step may add its own after it.
        EXPECT_TRUE(text(w.LabelStatusListe).endsWith(QString::fromUtf8(f.schritt)))
            << text(w.LabelStatusListe).toStdString();
        EXPECT_TRUE(text(w.LabelStatusListe).startsWith(QStringLiteral("externes Elster-Modul wird gestartet...")));
        EXPECT_EQ(text(w.LabelErgebnisMeldung), QStringLiteral("- Es sind Fehler aufgetreten."));
        EXPECT_EQ(text(w.LabelErgebnisStatus), QStringLiteral("Elster-Vorschau sollte durchgeführt werden."));
        EXPECT_TRUE(w.MitFehlern());
        EXPECT_FALSE(w.Schnittstelle().Protokoll().LetzterRueckgabeFehler().isEmpty());
        // After a failed run the wizard can only be finished, neither cancelled nor taken back to
        // an earlier page.
        EXPECT_FALSE(w.button(QWizard::CancelButton)->isEnabled());
        EXPECT_FALSE(w.button(QWizard::BackButton)->isEnabled());
        EXPECT_TRUE(w.button(QWizard::FinishButton)->isVisible());
        // The entries are joined because contains() on the list compares whole entries and would
        // miss "ComA99" followed by its mode.
        EXPECT_FALSE(aufrufe_.join(QLatin1Char(' ')).contains(QStringLiteral("ComA99")));
        // The module has to be unloaded on the failure path as well.
        EXPECT_FALSE(w.Schnittstelle().ModulGeladen());
    }
}

TEST_F(ElsterAssistentTest, SendWithoutConnectionOrAccessLogsOwnError6)
{
    fakeTransfer(0, 0, 0);
    // No connection and no configured access: the wizard must not even try to dial, so neither
    // "Aufbauen" nor the sending call may appear.
    verbunden_ = false;
    konfiguriert_ = false;
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
    w.show();
    // the step page while the module checks the records
    beimPruefen_ = [&w] {
        EXPECT_EQ(w.currentId(), TFO_ELSTERSchnittstelle01::SeiteStatusAktuelleFunktion);
        EXPECT_FALSE(w.button(QWizard::CancelButton)->isEnabled());
        grab(w, "wizard-4.png");
    };
    ausfuehren(w, true);
    const auto& e = w.Schnittstelle().Protokoll().Eintraege();
    // Stops the test when the log is empty, since the next line reads its first entry.
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].TkKz, QStringLiteral("6"));
    EXPECT_EQ(text(w.LabelErgebnisMeldung), QStringLiteral("- Es sind Fehler aufgetreten."));
    EXPECT_FALSE(aufrufe_.contains(QStringLiteral("ComA99 9")));
    EXPECT_FALSE(aufrufe_.contains(QStringLiteral("Aufbauen")));
}

TEST_F(ElsterAssistentTest, ConnectionTheWizardOpenedIsClosedAlsoWhenSendingFails)
{
    fakeTransfer(0, 0, 5);
    // konfiguriert_ keeps its default of true, so the wizard may dial; com = 5 then makes the
    // sending fail.
    verbunden_ = false;
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
    w.show();
    ausfuehren(w, true);
    // Calls before the dialling are cut off, as only the order from there on matters. "Abbauen"
    // directly follows the failed "ComA99 9": the line is closed before the module is reset.
    EXPECT_EQ(aufrufe_.mid(aufrufe_.indexOf(QStringLiteral("Aufbauen"))),
        (QStringList { QStringLiteral("Aufbauen"), QStringLiteral("ComA99 9"), QStringLiteral("Abbauen"),
            QStringLiteral("ResetDB"), QStringLiteral("SetInitDefaults") }));
    EXPECT_TRUE(text(w.LabelStatusListe)
                    .endsWith(QStringLiteral("Fehler: Die Elster-Vorschau konnte nicht angezeigt werden!")));
    EXPECT_TRUE(w.MitFehlern());
}

TEST_F(ElsterAssistentTest, SendToLocalServerEndsWithoutErrors)
{
    // Without a port there is no address to send to, so the test ends here instead of failing
    // later in the transfer.
    ASSERT_GT(server().port(), 0) << "the stand-in server did not start";
    // No fake transfer is set here: the records really travel to the local server, whose address
    // must be written before the run.
    endpunkt(server().url("/ustva"));
    verbunden_ = false;
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
    w.show();
    ausfuehren(w, true);
    EXPECT_FALSE(w.MitFehlern()) << w.Schnittstelle().Protokoll().evpErstelleVerarbeitungsProtokoll().toStdString();
    EXPECT_EQ(text(w.LabelErgebnisStatus), QStringLiteral("Elster-Vorschau wurde durchgeführt."));
    EXPECT_EQ(text(w.LabelErgebnisMeldung), QStringLiteral("- Es liegen keine Fehlermeldungen oder Hinweise vor."));
    EXPECT_EQ(text(w.LabelStatusListe),
        QStringLiteral("externes Elster-Modul wird gestartet...\nAufbereitung der Daten gestartet\n"
                       "Elster-Überprüfung gestartet...\nElster-Vorschau...\nElsterverarbeitung beendet"));
    // the server checked header, check record and data record and sent its acknowledgement
    EXPECT_EQ(aufrufe_, (QStringList { QStringLiteral("Aufbauen"), QStringLiteral("Abbauen") }));
    EXPECT_TRUE(QFile::exists(ordner_.filePath(QStringLiteral("ELSTER-Uebertragungsprotokoll.pdf"))));
    grab(w, "wizard-5.png");
    w.button(QWizard::FinishButton)->click();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
}

TEST_F(ElsterAssistentTest, LogFileEqualsGoldenFile)
{
    // A fixed clock makes file name and content repeatable: 14:05:30 on 13 December 2006 becomes
    // "20061213_14H05", without the seconds.
    ElsterUmgebung().Uhr = [] { return QDateTime(QDate(2006, 12, 13), QTime(14, 5, 30)); };
    // The failing check gives the log an error to report.
    fakeTransfer(0, 7, 0);
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
    w.show();
    ausfuehren(w, false);
    grab(w, "wizard-5-fehler.png");
    w.ButtonProtokoll->click();
    const QString datei = ordner_.filePath(QStringLiteral("ElsterLog/Übertragung_UStVoranmeldung_20061213_14H05.txt"));
    // The button hands the path to the hook, which keeps it instead of opening a viewer.
    EXPECT_EQ(geoeffnet_, datei);
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray inhalt = f.readAll();
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(ausgabeOrdner() + QStringLiteral("/wizard-log.txt"));
    QFile::copy(datei, ausgabeOrdner() + QStringLiteral("/wizard-log.txt"));
    QFile g(qEnvironmentVariable("VELMARO_ELSTER_GOLDEN") + QStringLiteral("/Uebertragung_UStVoranmeldung.txt"));
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(inhalt, g.readAll());
    // Form 0 changes the name to "UStErklärung", and single digits are padded: 9:07 becomes
    // "09H07".
    EXPECT_EQ(TFO_ELSTERSchnittstelle01::ProtokollDateiName(0, QDateTime(QDate(2006, 1, 2), QTime(9, 7))),
        QStringLiteral("Übertragung_UStErklärung_20060102_09H07.txt"));
}

TEST_F(ElsterAssistentTest, CloseBoxAsksAndCancelKeepsTheWizardOpen)
{
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
    w.show();
    // Each answer is queued before the reject() that asks for it.
    meldungen_.expect(QString(), ui::Cancel);
    w.reject();
    EXPECT_TRUE(w.isVisible());
    meldungen_.expect(QString(), ui::No);
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), int(QDialog::Rejected));

    // "Abbrechen" closes without asking
    TFO_ELSTERSchnittstelle01 v(firma(), voranmeldungMaerz2006(), 1);
    v.show();
    v.button(QWizard::CancelButton)->click();
    EXPECT_FALSE(v.isVisible());
    // Both queued answers were used by the first window; none was queued for the second, which
    // must not ask.
    EXPECT_EQ(meldungen_.pending(), 0);
}

TEST_F(ElsterAssistentTest, ActivationAppliesTheLayout)
{
    QList<QWidget*> aktiviert;
    // The hook is shared by the whole program, so the previous one is kept and put back before the
    // checks; this one refers to a local list.
    const ui::ActivationHook vorher = ui::setActivationHook([&](QWidget* w, bool aktiv) {
        if (aktiv)
            aktiviert << w;
    });
    TFO_ELSTERSchnittstelle01 w(firma(), voranmeldungMaerz2006(), 1);
    w.show();
    // Activation is sent by hand, as an offscreen window cannot count on getting it from a window
    // system. sendEvent delivers at once and does not take ownership, so the event may live on the
    // stack.
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &e);
    ui::setActivationHook(vorher);
    EXPECT_TRUE(aktiviert.contains(&w));
}

TEST_F(ElsterAssistentTest, ProfitStatementIsRefused)
{
    meldungen_.expect(QStringLiteral("Einnahmen-Überschuss-Rechnung"), ui::Ok);
    // Form 2 ends with the message and the result 0, so empty records are enough and no window
    // handler is needed.
    EXPECT_EQ(ElsterAssistentZeigen(firma(), {}, 2), 0);
    EXPECT_EQ(meldungen_.pending(), 0);
}

} // namespace
