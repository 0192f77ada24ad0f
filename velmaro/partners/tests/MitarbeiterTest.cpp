// The employee editor: defaults of a new employee, the checks of a row, the password kept as
// a hash only, the deletion with the documents' clerk and the automatic login, the rights of
// the own row and of the opening user.
#include "platform/fb/Query.h"
#include "platform/ui/testing/MessageScript.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/partners/tests/EditorTestHilfen.h"
#include "velmaro/partners/tests/PartnerTestDatenbank.h"
#include "velmaro/partners/uFormMitarbeiter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>

namespace {

using partner_test::mitDialog;

// The fixture plays the logged-in administrator 501 against a second employee, 502, who is the
// clerk of four documents. The tests rely on exactly these IDs: 501 is the own row, 502 a
// colleague's row that may be changed, given a password or deleted. The helpers open the editor,
// type into its fields and count documents, and the results are then read from the database rather
// than from the form.
class MitarbeiterTest : public partner_test::PartnerTest
{
protected:
    // The rows are appended to those of the base fixture, so its statements run first. Employee
    // 502 gets one order, one delivery, one invoice and one letter; that makes the count of 4 the
    // deletion test starts from.
    QString vorlagenDaten() const override
    {
        return partner_test::PartnerTest::vorlagenDaten()
            + QStringLiteral(
                "insert into BAS_EMPLOYEES (ID, NAME1, LOGIN, USERGROUP, HIDDEN) values (501, 'Albers', 'admin', 20, "
                "0);"
                "insert into BAS_EMPLOYEES (ID, NAME1, NAME2, LOGIN, USERGROUP, HIDDEN) "
                "values (502, 'Meier', 'Eva', 'meier', 15, 0);"
                "insert into MOV_ORDERS (ID, ORDERNO, ORDERTYPE, CUSTID, EMPLID) values (601, 5001, 2, 0, 502);"
                "insert into MOV_DELIVERIES (ID, DELNO, CUSTID, EMPLID) values (602, 7001, 0, 502);"
                "insert into MOV_INVOICES (ID, INVNO, CUSTID, EMPLID) values (603, 9001, 0, 502);"
                "insert into MOV_LETTERS (ID, CUSTID, EMPLID) values (604, 0, 502);");
    }
    void SetUp() override
    {
        partner_test::PartnerTest::SetUp();
        // A skip or a fatal failure in the base SetUp does not end this override, so it has to be
        // asked for before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        AktuelleBenutzerID = 501;
        AktuelleBenutzerGruppe = 20;
    }
    void TearDown() override
    {
        // The user and the group are globals that outlive the fixture, so they are set back for
        // the next test. ClerkIsRefused also relies on this, as it changes the group itself.
        AktuelleBenutzerID = 0;
        AktuelleBenutzerGruppe = 0;
        partner_test::PartnerTest::TearDown();
    }
    // Opens the editor by its public entry point and lets fn work the form while the dialog is up.
    // The callers end the dialog inside fn, with ActionOK, ActionAbbrechen or by closing the
    // window, and look at the database afterwards.
    void editor(const std::function<void(TFormMitarbeiter&)>& fn)
    {
        mitDialog<TFormMitarbeiter>(
            QStringLiteral("FormMitarbeiter"), [] { uFormMitarbeiter::Bearbeiten(0); }, fn);
    }
    // Adds the counts of the four document tables in one select. RDB$DATABASE is Firebird's system
    // table with a single row, so the outer select gives one value; a single arg call fills all
    // four places of %1. With the fixture's rows, 502 gives 1 + 1 + 1 + 1 = 4.
    int belegeMitSachbearbeiter(int id) const
    {
        return zahl(QStringLiteral("select (select count(*) from MOV_ORDERS where EMPLID = %1) + (select count(*) "
                                   "from MOV_DELIVERIES where EMPLID = %1) + (select count(*) from MOV_INVOICES where "
                                   "EMPLID = %1) + (select count(*) from MOV_LETTERS where EMPLID = %1) from "
                                   "RDB$DATABASE")
                        .arg(id));
    }
    // Replaces the whole content of a field: the old text is selected first, so typing overwrites
    // it. The focus-out event is then sent by hand, so that what the field does on being left
    // happens before the next step. sendEvent delivers at once, which is why the event may live on
    // the stack.
    static void tippen(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        ui::test::typeInto(e, text);
        QFocusEvent aus(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(e, &aus);
    }
};

} // namespace

TEST_F(MitarbeiterTest, NewEmployeeIsAnAdministratorAndTheOwnRowIsLocked)
{
    editor([&](TFormMitarbeiter& f) {
        // Moving the record is enough to switch the controls: the own row 501 locks group, rights
        // and deletion, and 502 frees the group and the rights again. An ASSERT in here leaves
        // just the lambda, not the test.
        ASSERT_TRUE(f.IBOQueryBAS_EMPLOYEES->locate(QStringLiteral("ID"), 501));
        EXPECT_FALSE(f.DBComboBoxBenutzergruppe->isEnabled());
        EXPECT_FALSE(f.RzGroupBoxRechte->isEnabled());
        EXPECT_FALSE(f.ActionLoeschen->isEnabled());
        ASSERT_TRUE(f.IBOQueryBAS_EMPLOYEES->locate(QStringLiteral("ID"), 502));
        EXPECT_TRUE(f.DBComboBoxBenutzergruppe->isEnabled());
        EXPECT_TRUE(f.RzGroupBoxRechte->isEnabled());
        EXPECT_EQ(f.DBComboBoxBenutzergruppe->currentText(), QStringLiteral("Sachbearbeiter"));

        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        EXPECT_EQ(f.ActionLoeschen->text(), QStringLiteral("&Abrechen"));
        EXPECT_EQ(f.DBComboBoxBenutzergruppe->currentText(), QStringLiteral("Administrator"));
        for (QCheckBox* c : f.DBCheckBoxRecht)
            EXPECT_TRUE(c->isChecked()) << c->text().toStdString();
        // These rights are read from the record itself. The number is padded to two digits, so 7
        // gives USERRIGHT07 and 10 gives USERRIGHT10.
        for (int i = 7; i <= 10; ++i)
            EXPECT_EQ(
                f.IBOQueryBAS_EMPLOYEES->fieldByName(QStringLiteral("USERRIGHT%1").arg(i, 2, 10, QLatin1Char('0')))
                    .asInteger(),
                1);
        tippen(f.DBEditNachname, QStringLiteral("Neumann"));
        tippen(f.DBEditLogin, QStringLiteral("neumann"));
        partner_test::grabEditor(&f, QStringLiteral("FormMitarbeiter"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_EMPLOYEES where LOGIN = 'neumann' and USERGROUP = 20 and "
                                  "USERRIGHT01 = 1 and USERRIGHT10 = 1 and HIDDEN = 0")),
        1);
}

// The checks come in a fixed order: last name, login, then a login already taken. A refused save
// must leave the new row in insert state, because each following step goes on typing into that
// same row.
TEST_F(MitarbeiterTest, RowChecksRefuseTheSaveAndKeepTheDialogOpen)
{
    editor([&](TFormMitarbeiter& f) {
        ui::test::MessageScript boxes;
        ui::test::trigger(f, QStringLiteral("ActionNeu"));
        boxes.expect(QStringLiteral("Sie müssen den Nachnamen des Mitarbeiters eingeben!"), ui::Ok);
        ui::test::trigger(f, QStringLiteral("ActionOK"));
        EXPECT_TRUE(f.isVisible()); // still open
        tippen(f.DBEditNachname, QStringLiteral("Schulz"));
        boxes.expect(QStringLiteral("Sie müssen den Anmeldenamen des Mitarbeiters eingeben!"), ui::Ok);
        ui::test::trigger(f, QStringLiteral("ActionOK"));
        tippen(f.DBEditLogin, QStringLiteral("meier"));
        boxes.expect(QStringLiteral("Der von Ihnen eingegeben Anmeldename ist bereits vorhanden!\n\nBitte geben Sie "
                                    "einen anderen Namen ein."),
            ui::Ok);
        ui::test::trigger(f, QStringLiteral("ActionNeu")); // the save before New is refused too
        EXPECT_EQ(f.IBOQueryBAS_EMPLOYEES->state(), fb::DataSetState::Insert);
        tippen(f.DBEditLogin, QStringLiteral("Meier")); // differs in case: accepted
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_EMPLOYEES where LOGIN = 'Meier'")), 1);
}

TEST_F(MitarbeiterTest, PasswordIsStoredOnlyAsHashAndTheLoginAcceptsIt)
{
    editor([&](TFormMitarbeiter& f) {
        ASSERT_TRUE(f.IBOQueryBAS_EMPLOYEES->locate(QStringLiteral("ID"), 502));
        EXPECT_TRUE(f.EditKennwort->text().isEmpty());
        tippen(f.EditKennwort, QStringLiteral("Geheim#1"));
        // Typing a password alone has to turn the record to Edit, although no other field was
        // touched.
        EXPECT_EQ(f.IBOQueryBAS_EMPLOYEES->state(), fb::DataSetState::Edit);
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    QString gespeichert;
    DataModuleMain->ErmittleWert_String(
        nullptr, QStringLiteral("PASSWD"), QStringLiteral("BAS_EMPLOYEES"), QStringLiteral("ID = 502"), gespeichert);
    // An encoded Argon2id hash carries its own salt, so the test looks at the prefix and not at a
    // fixed value.
    EXPECT_TRUE(gespeichert.startsWith(QLatin1String("$argon2id$"))) << gespeichert.toStdString();
    EXPECT_FALSE(gespeichert.contains(QLatin1String("Geheim")));

    // the stored value never shows; a change of another field keeps the hash
    editor([&](TFormMitarbeiter& f) {
        ASSERT_TRUE(f.IBOQueryBAS_EMPLOYEES->locate(QStringLiteral("ID"), 502));
        EXPECT_TRUE(f.EditKennwort->text().isEmpty());
        tippen(f.DBEditVorname, QStringLiteral("Eva-Maria"));
        ui::test::trigger(f, QStringLiteral("ActionOK"));
    });
    QString danach;
    DataModuleMain->ErmittleWert_String(
        nullptr, QStringLiteral("PASSWD"), QStringLiteral("BAS_EMPLOYEES"), QStringLiteral("ID = 502"), danach);
    EXPECT_EQ(danach, gespeichert);

    QString meldung;
    // The two attempts differ in the case of one letter, which shows that the password is compared
    // exactly.
    EXPECT_FALSE(DataModuleMain->BenutzerPruefen(meldung, QStringLiteral("meier"), QStringLiteral("geheim#1")));
    EXPECT_TRUE(DataModuleMain->BenutzerPruefen(meldung, QStringLiteral("meier"), QStringLiteral("Geheim#1")))
        << meldung.toStdString();
}

TEST_F(MitarbeiterTest, DeleteResetsTheClerkOnlyWhenConfirmedWithOK)
{
    const QString ini = ProgrammEinstellungsDatei();
    // The name is stored in capitals and asked for in small letters, so the lookup has to ignore
    // case. ShowLogin "false" means that the automatic login is active; aktiv starts as false, so
    // the true must come from the call.
    WriteINI(ini, QStringLiteral("Autologin"), QStringLiteral("Username"), QStringLiteral("MEIER"));
    WriteINI(ini, QStringLiteral("Login Settings"), QStringLiteral("ShowLogin"), QStringLiteral("false"));
    bool aktiv = false;
    EXPECT_TRUE(TFormMitarbeiter::IstUserImAutologin(QStringLiteral("meier"), aktiv));
    EXPECT_TRUE(aktiv);

    // deleted, then Abbrechen: the question after the change, answered No: row and clerks as
    // before (the settings file keeps its change)
    editor([&](TFormMitarbeiter& f) {
        ASSERT_TRUE(f.IBOQueryBAS_EMPLOYEES->locate(QStringLiteral("ID"), 502));
        ui::test::MessageScript boxes;
        boxes.expect(QStringLiteral("Dieser Benutzer ist als Benutzer für die Autoanmeldung"), ui::Yes);
        ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
        // The row leaves the dataset at once, but the change can still be taken back until the
        // dialog's question is answered.
        EXPECT_FALSE(f.IBOQueryBAS_EMPLOYEES->locate(QStringLiteral("ID"), 502));
        boxes.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::No);
        ui::test::trigger(f, QStringLiteral("ActionAbbrechen"));
    });
    EXPECT_EQ(ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("ShowLogin")), QStringLiteral("true"));
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_EMPLOYEES where ID = 502")), 1);
    EXPECT_EQ(belegeMitSachbearbeiter(502), 4);

    // deleted with OK: the documents lose their clerk
    editor([&](TFormMitarbeiter& f) {
        ASSERT_TRUE(f.IBOQueryBAS_EMPLOYEES->locate(QStringLiteral("ID"), 502));
        ui::test::MessageScript boxes;
        // The first round has switched ShowLogin to "true", so the automatic login no longer
        // applies and the ordinary question comes this time.
        boxes.expect(QStringLiteral("Möchten Sie den ausgewählten Benutzer wirklich löschen?"), ui::Yes);
        ui::test::trigger(f, QStringLiteral("ActionLoeschen"));
        // the window's button asks after a change
        boxes.expect(QStringLiteral("Möchten Sie diese Änderungen speichern?"), ui::Yes);
        ui::test::closeWindow(&f);
    });
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from BAS_EMPLOYEES where ID = 502")), 0);
    EXPECT_EQ(belegeMitSachbearbeiter(502), 0);
    // The documents are kept and handed over to the clerk ID -100: the four that counted for 502
    // now count there.
    EXPECT_EQ(belegeMitSachbearbeiter(-100), 4);
}

TEST_F(MitarbeiterTest, ClerkIsRefused)
{
    AktuelleBenutzerGruppe = 15;
    ui::test::ModalScript keinDialog;
    ui::test::MessageScript boxes;
    boxes.expect(QStringLiteral("Administrator"), ui::Ok);
    // The refusal hands back the ID it was given, and the script must have seen no dialog opening.
    EXPECT_EQ(uFormMitarbeiter::Bearbeiten(7), 7);
    EXPECT_TRUE(keinDialog.opened().isEmpty());
}
