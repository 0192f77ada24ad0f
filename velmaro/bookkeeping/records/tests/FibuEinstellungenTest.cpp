// The settings dialogs: the standard accounts and the taxation switch written together or
// not at all, the required fields, the DATEV settings with the account length and the
// password kept out of the table and out of the settings file in the clear.
#include "velmaro/bookkeeping/records/tests/BuchungsTestDatenbank.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "testing/TestEnv.h"
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKonten01.h"
#include "velmaro/bookkeeping/records/uFO_EinstellungenFibuKontenDM.h"
#include "velmaro/bookkeeping/records/uFO_FibuSystemKonfiguration.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

using ui::test::find;

// Runs the bookkeeping settings dialogs against a test database and checks what reaches the
// tables, the settings file and the objects held in Global. A test first registers a ModalScript
// handler for the dialog's name, then calls Anzeigen, which opens the dialog so that the handler
// can fill fields and trigger its actions. Stored rows are afterwards read back separately and
// compared with the values cached in Global. Since those caches do not follow direct changes to
// the tables, tests that prepare rows call HoleAlleFibuParameter or HoleDaten before relying on
// them.
class FibuEinstellungenTest : public BuchungsTest
{
protected:
    // A skip or fatal failure inside the base SetUp only returns from that function, so it has to
    // be asked for here. Without the check the parameters would be loaded although the fixture may
    // not have been set up.
    void SetUp() override
    {
        BuchungsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Global->Anwendungsparameter->HoleAlleFibuParameter();
    }

    // the options 50 and 550 to 574 as stored
    QMap<int, QString> optionen() const
    {
        // Reads over a connection obtained here and not through DataModuleMain, so the result
        // shows what the dialog has committed, not what is still pending in its transaction. Keyed
        // by ID, two results can be compared as a whole, which also reveals added or missing rows.
        // Option 500 lies outside the range and has to be queried separately.
        auto c = db_->connect();
        fb::Cursor q(*c);
        q.setSql(QStringLiteral("select ID, OPTIONVALUE from SYS_OPTIONS where ID = 50 or ID between 550 and 574"));
        QMap<int, QString> m;
        for (q.open(); !q.eof(); q.next())
            m.insert(q.fields(0).asInteger(), q.fields(1).asString());
        q.close();
        c->defaultTransaction().commit();
        return m;
    }

    // every text of every column of SYS_FINACCSYSTEMS
    QString systemTexte() const
    {
        // Goes through the columns by index, so a column added to the table later is searched too.
        // The separator keeps the end of one value and the start of the next from forming a match
        // together.
        auto c = db_->connect();
        fb::Cursor q(*c);
        q.setSql(QStringLiteral("select * from SYS_FINACCSYSTEMS"));
        QStringList t;
        for (q.open(); !q.eof(); q.next())
            for (int i = 0; i < q.fieldCount(); ++i)
                t << q.fields(i).asString();
        q.close();
        c->defaultTransaction().commit();
        return t.join(u'|');
    }

    // Each call commits on its own, because other connections see new metadata only after the
    // commit. An object created by one call can therefore be used by the next.
    void ddl(const QString& text) const
    {
        auto c = db_->connect();
        fb::Statement s(*c);
        s.setSql(text);
        s.execute();
        c->defaultTransaction().commit();
    }
};

} // namespace

TEST_F(FibuEinstellungenTest, TaxationSwitchIsSavedAsOneOrTwo)
{
    // The second pass starts from what the first one saved, so the switch is stored in both
    // directions: on from the initial state, then off again.
    for (const bool ist : { true, false }) {
        SCOPED_TRACE(ist);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_EinstellungenFibuKonten01"), [&](QDialog& d) {
            auto* box = find<QCheckBox>(d, QStringLiteral("CheckBoxIstVersteuerung"));
            box->setChecked(ist);
            // Checked directly after the box is set, with no event processing between, so the
            // group has to follow the box at once.
            EXPECT_EQ(find<QWidget>(d, QStringLiteral("GroupBoxIstVersteuerung"))->isEnabled(), ist);
            find<QLineEdit>(d, QStringLiteral("EditKasse"))->setText(QStringLiteral("1001"));
            ui::test::trigger(d, QStringLiteral("ActionOK"));
        });
        EXPECT_TRUE(uFO_EinstellungenFibuKontenDM::Anzeigen(nullptr));
        const QMap<int, QString> o = optionen();
        EXPECT_EQ(o.value(569), ist ? QStringLiteral("1") : QStringLiteral("2"));
        EXPECT_EQ(o.value(550), QStringLiteral("1001"));
        // The handler does not touch these two accounts; they must come through the save with
        // their previous values.
        EXPECT_EQ(o.value(551), QStringLiteral("10000"));
        EXPECT_EQ(o.value(574), QStringLiteral("1772"));
        Global->Anwendungsparameter->HoleAlleFibuParameter();
        // The stored and the loaded number run opposite ways: a ticked box is stored as 1 and
        // loaded as 2, a cleared box is stored as 2 and loaded as 1. Reloading first makes this a
        // check of the stored row and not of a leftover value.
        EXPECT_EQ(Global->Anwendungsparameter->FibuVersteuerungsArt, ist ? 2 : 1);
    }
}

TEST_F(FibuEinstellungenTest, DialogShowsTheSettingsAndRequiresTheAccounts)
{
    option(569, QStringLiteral("1"));
    Global->Anwendungsparameter->HoleAlleFibuParameter();
    // Taken after option 569 has been prepared, so that the comparison at the end covers only what
    // the dialog does.
    const QMap<int, QString> vorher = optionen();
    ui::test::MessageScript meldungen;
    meldungen.expect(
        QStringLiteral("Sie müssen eine Kontonummer für Eingenommene Umsatzsteuer 7,00% eingeben!"), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_EinstellungenFibuKonten01"), [&](QDialog& d) {
        d.resize(900, 620);
        EXPECT_EQ(find<QLineEdit>(d, QStringLiteral("EditDebitoren"))->text(), QStringLiteral("10000"));
        EXPECT_EQ(find<QLineEdit>(d, QStringLiteral("EditIstUSt1"))->text(), QStringLiteral("1776"));
        EXPECT_TRUE(find<QCheckBox>(d, QStringLiteral("CheckBoxIstVersteuerung"))->isChecked());
        EXPECT_EQ(find<QComboBox>(d, QStringLiteral("ComboBoxExportformat"))->currentText(), QStringLiteral("DATEV"));
        EXPECT_EQ(
            find<QComboBox>(d, QStringLiteral("ComboBoxBankverbindung"))->findText(QStringLiteral("Hausbank")) >= 0,
            true);
        const auto labels = d.findChildren<QLabel*>();
        bool satz = false;
        // Searches by the visible text, since the tax rate is part of the caption: 19 percent has
        // to appear as "19,00%".
        for (QLabel* l : labels)
            satz = satz || l->text() == QStringLiteral("Standardkonto Erlöse (19,00% MwSt.):");
        EXPECT_TRUE(satz);
        // digits only
        auto* kasse = find<QLineEdit>(d, QStringLiteral("EditKasse"));
        // Typed as key input because setText on a QLineEdit bypasses a validator. From "12a3" the
        // letter is dropped and "123" remains.
        kasse->clear();
        ui::test::typeInto(kasse, QStringLiteral("12a3"));
        EXPECT_EQ(kasse->text(), QStringLiteral("123"));
        ui::test::processEvents();
        EXPECT_TRUE(ui::test::grabTo(
            &d, QString::fromStdString(testing_support::TestOutputFile("bookkeeping", "settings.png"))));
        // One empty account is enough to refuse OK with the message expected above. The dialog
        // stays open, so the handler must cancel it for Anzeigen to return. The 123 typed earlier
        // must not be stored either.
        find<QLineEdit>(d, QStringLiteral("EditUSt2"))->clear();
        ui::test::trigger(d, QStringLiteral("ActionOK"));
        EXPECT_TRUE(d.isVisible());
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_FALSE(uFO_EinstellungenFibuKontenDM::Anzeigen(nullptr));
    EXPECT_EQ(optionen(), vorher);
}

TEST_F(FibuEinstellungenTest, AFailingWriteLeavesEveryOptionAsBefore)
{
    // the tenth option written (557) fails
    ddl(QStringLiteral("create exception FIBU_TESTFEHLER 'Schreibfehler'"));
    // The trigger fires before an update and raises only for row 557, so the writes ahead of it
    // succeed at first. That makes the test one of rollback and not of a save that fails at its
    // first statement.
    ddl(QStringLiteral("create trigger FIBU_TESTFEHLER_UPD for SYS_OPTIONS before update as begin if (new.ID = 557) "
                       "then exception FIBU_TESTFEHLER; end"));
    const QMap<int, QString> vorher = optionen();
    ui::test::MessageScript meldungen;
    meldungen.expect(
        QStringLiteral("Es ist ein Fehler beim Speichern der FiBu-Konten-Einstellungen aufgetreten!"), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_EinstellungenFibuKonten01"), [&](QDialog& d) {
        // These edits give the save real changes to lose. If the options were committed one by
        // one, the changed accounts or the switch would show up in the final comparison.
        find<QLineEdit>(d, QStringLiteral("EditDebitoren"))->setText(QStringLiteral("10001"));
        find<QLineEdit>(d, QStringLiteral("EditKasse"))->setText(QStringLiteral("1001"));
        find<QCheckBox>(d, QStringLiteral("CheckBoxIstVersteuerung"))->setChecked(true);
        ui::test::trigger(d, QStringLiteral("ActionOK"));
        EXPECT_TRUE(d.isVisible());
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_FALSE(uFO_EinstellungenFibuKontenDM::Anzeigen(nullptr));
    EXPECT_EQ(optionen(), vorher);
}

TEST_F(FibuEinstellungenTest, DatevSettingsKeepThePasswordSealed)
{
    const QString kennwort = QStringLiteral("Geheim#4711x");
    // A length that is not a number must not break the dialog: it shows 4 instead, and the save
    // then replaces 'abc' with '4' in the row.
    sql(QStringLiteral("update SYS_FINACCSYSTEMS set ACCOUNT_LENGTH = 'abc' where ID = 1;"));
    {
        ui::test::MessageScript meldungen;
        meldungen.expect(QStringLiteral("Das Passwort und die Passwortwiederholung sind unterschiedlich!"), ui::Ok);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_DATEVKonfiguration01"), [&](QDialog& d) {
            EXPECT_EQ(find<QSpinBox>(d, QStringLiteral("cxSpinEditStellenSachkonten"))->value(), 4);
            find<QLineEdit>(d, QStringLiteral("RzEdit_Beraternummer"))->setText(QStringLiteral("12345"));
            find<QLineEdit>(d, QStringLiteral("RzEdit_Beratername"))->setText(QStringLiteral("Steuerbüro Muster"));
            find<QLineEdit>(d, QStringLiteral("RzEdit_Mandantennummer"))->setText(QStringLiteral("678"));
            auto* pw = find<QLineEdit>(d, QStringLiteral("RzEdit_Passwort"));
            EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
            pw->setText(kennwort);
            ui::test::trigger(d, QStringLiteral("ActionOK")); // repetition missing
            EXPECT_TRUE(d.isVisible());
            find<QLineEdit>(d, QStringLiteral("RzEdit_Passwort2"))->setText(kennwort);
            ui::test::trigger(d, QStringLiteral("ActionOK"));
        });
        EXPECT_TRUE(uFO_DATEVKonfigurationDM::Anzeigen(nullptr));
    }
    // The password column is expected to be empty, not to hold an altered form of the password.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_FINACCSYSTEMS where ID = 1 and ACCOUNT_LENGTH = '4' and "
                                  "CLIENT_NO = '678' and USERPASSWORD = ''")),
        1);
    EXPECT_FALSE(systemTexte().contains(kennwort));
    QFile einstellungen(ProgrammEinstellungsDatei());
    ASSERT_TRUE(einstellungen.open(QIODevice::ReadOnly));
    const QByteArray inhalt = einstellungen.readAll();
    EXPECT_FALSE(inhalt.contains(kennwort.toUtf8()));
    // Finding the section shows that the export settings were written to this very file; otherwise
    // the missing password would prove nothing.
    EXPECT_TRUE(inhalt.contains("[FIBU-Export]"));
    EXPECT_EQ(TFIBUExport::Kennwort(1), kennwort);

    // the active system reads it back; the dialog does not show it
    ASSERT_EQ(DataModuleMain->SchreibeOptionsWert(500, QStringLiteral("1")), 1);
    // Commits the choice of system 1 before HoleDaten loads the active system.
    DataModuleMain->IB_TransactionMain().commit();
    Global->FIBUExport->HoleDaten();
    EXPECT_EQ(Global->FIBUExport->AktuellesFIBUSystem.BenutzerKennwort, kennwort);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_DATEVKonfiguration01"), [&](QDialog& d) {
        EXPECT_TRUE(find<QLineEdit>(d, QStringLiteral("RzEdit_Passwort"))->text().isEmpty());
        EXPECT_EQ(find<QLineEdit>(d, QStringLiteral("RzEdit_Beraternummer"))->text(), QStringLiteral("12345"));
        // The password field is empty at this point, and OK must take that as "keep the stored
        // one", not as a new empty password. The last check confirms it.
        ui::test::trigger(d, QStringLiteral("ActionOK")); // unchanged password
    });
    EXPECT_TRUE(uFO_DATEVKonfigurationDM::Anzeigen(nullptr));
    EXPECT_EQ(TFIBUExport::Kennwort(1), kennwort);
}

TEST_F(FibuEinstellungenTest, DiamantSettingsRequireEveryCode)
{
    ui::test::MessageScript meldungen;
    // Only one message is expected: the first OK fails on the cleared cash book code, the second
    // goes through once K1 is entered.
    meldungen.expect(QStringLiteral("Den Belegnummernkreis für das Kassenbuch angeben!"), ui::Ok);
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_DIAMANTKonfiguration01"), [&](QDialog& d) {
        EXPECT_EQ(
            find<QLineEdit>(d, QStringLiteral("RzEdit_BelegnummernkreisGutschriften"))->text(), QStringLiteral("AG"));
        find<QLineEdit>(d, QStringLiteral("RzEdit_Mandantennummer"))->setText(QStringLiteral("42"));
        find<QLineEdit>(d, QStringLiteral("RzEdit_BelegnummernkreisKassenbuch"))->clear();
        ui::test::trigger(d, QStringLiteral("ActionOK"));
        find<QLineEdit>(d, QStringLiteral("RzEdit_BelegnummernkreisKassenbuch"))->setText(QStringLiteral("K1"));
        ui::test::trigger(d, QStringLiteral("ActionOK"));
    });
    EXPECT_TRUE(uFO_DIAMANTKonfigurationDM::Anzeigen(nullptr));
    // CODE_PAYMENTS was not edited, so 'BA' shows that saving leaves the other codes as they were.
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from SYS_FINACCSYSTEMS where ID = 4 and CLIENT_NO = '42' and "
                                  "CODE_CASHBOOK = 'K1' and CODE_PAYMENTS = 'BA'")),
        1);
}

TEST_F(FibuEinstellungenTest, MainWindowEntriesOpenTheDialogs)
{
    bookkeeping::FibuEinstellungenDiensteEinrichten();
    ui::test::ModalScript modals;
    modals.on(QStringLiteral("FO_EinstellungenFibuKonten01"),
        [](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionOK")); });
    modals.on(QStringLiteral("FO_DATEVKonfiguration01"),
        [](QDialog& d) { ui::test::trigger(d, QStringLiteral("ActionAbbrechen")); });
    // The menu entries return the dialog's outcome as a number: 1 after OK, 0 after cancelling.
    EXPECT_EQ(MenueDienste().Dialoge.at(QStringLiteral("ActionFibukonten"))(), 1);
    EXPECT_EQ(MenueDienste().Dialoge.at(QStringLiteral("ActionDatevEinstellungen"))(), 0);
    // The entries are shared through MenueDienste() and would otherwise remain for later tests in
    // the same process.
    MenueDienste().Dialoge.clear();
}

TEST_F(FibuEinstellungenTest, ExportFormatTakesEffectOnOkOnly)
{
    sql(QStringLiteral("update SYS_FINACCSYSTEMS set CLIENT_NO = '42' where ID in (1, 4);"));
    option(500, QStringLiteral("1"));
    Global->FIBUExport->HoleDaten();
    // Cancelling has to come first. Both passes expect DATEV to be preselected, which holds in the
    // second only because the first changed nothing; after an OK it would be Diamant/2.
    for (const bool ok : { false, true }) {
        SCOPED_TRACE(ok);
        ui::test::ModalScript modals;
        modals.on(QStringLiteral("FO_EinstellungenFibuKonten01"), [&](QDialog& d) {
            auto* format = find<QComboBox>(d, QStringLiteral("ComboBoxExportformat"));
            EXPECT_EQ(format->currentText(), QStringLiteral("DATEV"));
            // findText gives -1 for a missing entry, which would clear the selection, so the later
            // checks also depend on Diamant/2 being offered.
            format->setCurrentIndex(format->findText(QStringLiteral("Diamant/2")));
            ui::test::trigger(d, ok ? QStringLiteral("ActionOK") : QStringLiteral("ActionAbbrechen"));
        });
        EXPECT_EQ(uFO_EinstellungenFibuKontenDM::Anzeigen(nullptr), ok);
        EXPECT_EQ(
            zahl(QStringLiteral("select cast(OPTIONVALUE as integer) from SYS_OPTIONS where ID = 500")), ok ? 4 : 1);
        // HoleDaten is not called again here, so the dialog itself has to bring the active system
        // in memory into line with option 500: 4 with Diamant/2 after OK, 1 with DATEV after
        // cancelling.
        EXPECT_EQ(
            Global->FIBUExport->AktuellesFIBUSystem.Name, ok ? QStringLiteral("Diamant/2") : QStringLiteral("DATEV"));
    }
}
