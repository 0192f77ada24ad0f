// The login dialog, the login of a database switch, the password change and the splash.
#include "velmaro/core/start/tests/StartTestUmgebung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/BalloonHint.h"
#include "platform/ui/core/HelpBalloon.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/widgets/Shape.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/login/uFormKennwortAendern.h"
#include "velmaro/core/login/uFormLoginDBWechsel.h"
#include "velmaro/core/login/uFormSplash.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>

using namespace start_test;

namespace {

// Prepares just what the dialogs need, the settings object and the main data module, and leaves
// out the rest of the start-up. The tests call CheckLogin and the other entry points directly.
class LoginTest : public StartTest
{
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        GlobalErzeugen();
        // A fatal failure in SetUp keeps googletest from running the test body, which would
        // otherwise work on a missing data module.
        ASSERT_EQ(DataModuleMainErzeugen(), 1);
    }
    // one more name for the fixture database in section "Database n"
    void datenbank(int n, const QString& name)
    {
        // Each section made here points to the same database file, so the same users can log in
        // under any of the names. Which entry was really used shows in AktuelleDatenbankNummer,
        // not in the data.
        const QString a = QStringLiteral("Database %1").arg(n);
        schreibe(a, QStringLiteral("DBName"), name);
        schreibe(a, QStringLiteral("DatabasePath"), umgebung->db().filePath());
        schreibe(a, QStringLiteral("ServerType"), QStringLiteral("LOCAL"));
    }
    QString passwd(int id) const
    {
        // The separate connection sees what has been committed, so a password change still open in
        // the program's own transaction would not show up. The statement is declared after the
        // connection and is therefore destroyed before it.
        auto c = umgebung->db().connect();
        fb::Statement s(*c);
        s.setSql(QStringLiteral("select PASSWD from BAS_EMPLOYEES where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
        return s.fields(0).asString();
    }
};

QStringList eintraege(const QComboBox* c)
{
    // Keeps the order and the duplicates of the list, so a comparison covers both.
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

} // namespace

TEST_F(LoginTest, TheDialogListsTheNamedDatabasesAndLogsIntoTheChosenOne)
{
    // A section without a name does not appear in the list. Sections 0, 3, 7 and 8 remain, so the
    // position in the list differs from the section number: index 1 is section 3.
    schreibe(QStringLiteral("Database 1"), QStringLiteral("DBName"), QString());
    datenbank(0, QStringLiteral("Beispiel"));
    datenbank(3, QStringLiteral("Firma"));
    datenbank(7, QStringLiteral("Archiv"));
    datenbank(8, QStringLiteral("Firma")); // the same name again: the lower number wins
    schreibe(QStringLiteral("Login Settings"), QStringLiteral("LastUser"), QStringLiteral("ANNA"));
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), [](QDialog& d) {
        auto* combo = ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxDatabase"));
        EXPECT_EQ(eintraege(combo),
            (QStringList { QStringLiteral("Beispiel"), QStringLiteral("Firma"), QStringLiteral("Archiv"),
                QStringLiteral("Firma") }));
        EXPECT_EQ(combo->currentIndex(), 0);
        // the last user is filled in and the password has the focus
        EXPECT_EQ(ui::test::find<QLineEdit>(d, QStringLiteral("RzEditName"))->text(), QStringLiteral("ANNA"));
        // The name is already known, so the password is the next thing to type. Without a last
        // user the focus goes to the name instead, as the next test checks.
        EXPECT_EQ(d.focusWidget(), ui::test::find<QLineEdit>(d, QStringLiteral("RzEditPassword")));
        combo->setCurrentIndex(1);
        anmelden(QStringLiteral("ANNA"), QStringLiteral("Geheim1"))(d);
    });
    EXPECT_EQ(uFormLogin::CheckLogin(), 1);
    EXPECT_EQ(AktuelleDatenbankNummer, 3);
    // The settings remember the name of the database, not its section number.
    EXPECT_EQ(lies(QStringLiteral("Login Settings"), QStringLiteral("LastDatabase")), QStringLiteral("Firma"));
}

TEST_F(LoginTest, TheLastDatabaseIsPreselectedIgnoringCaseAndAMissingOneSelectsTheFirst)
{
    // Together with the fixture's own entry in section 1 the list reads "Beispiel", "Testfirma".
    // The stored "testfirma" therefore gives index 1; an unknown or empty name falls back to index
    // 0.
    datenbank(0, QStringLiteral("Beispiel"));
    struct Fall
    {
        const char* letzte;
        int index;
    } faelle[] = { { "testfirma", 1 }, { "Weg", 0 }, { "", 0 } };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.letzte);
        schreibe(QStringLiteral("Login Settings"), QStringLiteral("LastDatabase"), QString::fromLatin1(f.letzte));
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLogin"), [&](QDialog& d) {
            EXPECT_EQ(ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxDatabase"))->currentIndex(), f.index);
            EXPECT_EQ(d.focusWidget(), ui::test::find<QLineEdit>(d, QStringLiteral("RzEditName")));
            abbrechen()(d);
        });
        // A cancelled dialog returns 0, a successful login 1.
        EXPECT_EQ(uFormLogin::CheckLogin(), 0);
    }
}

// A missing name is caught as an input error and shown without the hint about the database
// settings. Refused credentials carry the hint in addition and use another caption. The name of 21
// characters must be reported as an unknown name like any other, not as a database error.
TEST_F(LoginTest, WrongInputKeepsTheDialogOpenWithItsMessage)
{
    const QString hinweis
        = QStringLiteral("\n\nEs konnte keine Verbindung zur Datenbank hergestellt werden. Überprüfen "
                         "Sie bitte die Einstellungen der ausgewählten Datenbank.");
    struct Fall
    {
        const char* name;
        const char* kennwort;
        QString text;
        const char* caption;
    } faelle[] = {
        { "", "x", QStringLiteral("Sie müssen einen Login-Namen eingeben!"), "Fehlende Eingabe..." },
        { "ANNA", "geheim1", QStringLiteral("Das eingegebene Kennwort ist falsch!") + hinweis,
            "Fehler beim Öffnen der Datenbank..." },
        { "OTTO", "Geheim1", QStringLiteral("Der eingegebene Login-Name ist ungültig!") + hinweis,
            "Fehler beim Öffnen der Datenbank..." },
        // longer than the column of login names
        { "ANNAANNAANNAANNAANNAX", "Geheim1", QStringLiteral("Der eingegebene Login-Name ist ungültig!") + hinweis,
            "Fehler beim Öffnen der Datenbank..." },
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ui::test::MessageScript boxen;
        // The script finds the box by its caption here; the complete text is compared after the
        // dialog has ended.
        boxen.expect(QString::fromUtf8(f.caption), ui::Ok);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLogin"), [&](QDialog& d) {
            anmelden(QString::fromLatin1(f.name), QString::fromLatin1(f.kennwort))(d);
            EXPECT_EQ(d.result(), 0) << "the dialog stays for another try";
            // The second attempt runs in the same dialog. If the first one had ended it,
            // CheckLogin could not return 1 below.
            anmelden(QStringLiteral("ANNA"), QStringLiteral("Geheim1"))(d);
        });
        EXPECT_EQ(uFormLogin::CheckLogin(), 1);
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(ui::normalizeLineBreaks(boxen.shown().front().text), f.text);
        EXPECT_EQ(boxen.shown().front().icon, ui::Icon::Error);
    }
}

TEST_F(LoginTest, ALoginFailingWithoutMessageLeavesTheDialogOpenSilently)
{
    // a database of another version whose update is refused
    umgebung->sql(QStringLiteral("update SYS_OPTIONS set OPTIONVALUE = '5.00.028' where ID = 17;"));
    // The hook stands for the refused update. The login fails, but there is no message to pass on,
    // so the dialog must not show an empty box.
    DataModuleMainDienste().VersionPruefen = [] { return false; };
    ui::test::MessageScript boxen;
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), [](QDialog& d) {
        anmelden(QStringLiteral("ANNA"), QStringLiteral("Geheim1"))(d);
        EXPECT_EQ(d.result(), 0);
        // The handler has to end the dialog itself, since the failed login does not.
        abbrechen()(d);
    });
    EXPECT_EQ(uFormLogin::CheckLogin(), 0);
    EXPECT_TRUE(boxen.shown().isEmpty());
}

TEST_F(LoginTest, EscapeCancelsLikeAbbrechen)
{
    ui::test::ModalScript dialoge;
    // QDialog answers Escape with reject() by itself, and that is the case the start-up reports
    // with a message. The dialog therefore has to turn the key into its own cancel, which gives 0
    // and stays silent.
    dialoge.on(QStringLiteral("FormLogin"), [](QDialog& d) { ui::test::pressKey(&d, Qt::Key_Escape); });
    EXPECT_EQ(uFormLogin::CheckLogin(), 0);
}

TEST_F(LoginTest, F1ShowsTheHintOfTheFocusedControlInABalloon)
{
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), [](QDialog& d) {
        auto& form = static_cast<TFormLogin&>(d);
        // The balloon takes its text from the control that has the focus, so the focus has to be
        // set before the key is pressed.
        form.RzEditPassword->setFocus();
        ui::test::pressKey(form.RzEditPassword, Qt::Key_F1);
        ui::BalloonHint* b = form.helpBalloon()->balloon();
        EXPECT_TRUE(b->isShowing());
        EXPECT_EQ(b->header(), QStringLiteral("Eingabe-Hilfe"));
        const QString text = QStringLiteral("Geben Sie hier das Kennwort für den\neingegebenen Benutzernamen ein.\n\n"
                                            "Achten Sie bei Eingabe des Kennworts\nbitte auf Groß-/Kleinschreibung.");
        EXPECT_EQ(b->text(), text);
        // The display time grows with the text, 50 milliseconds for each character including the
        // line breaks. The 138 characters here give 6900 milliseconds.
        EXPECT_EQ(b->timeoutMs(), 50 * text.size());
        // any key closes it
        ui::test::pressKey(form.RzEditPassword, Qt::Key_A);
        EXPECT_FALSE(b->isShowing());
        abbrechen()(d);
    });
    EXPECT_EQ(uFormLogin::CheckLogin(), 0);
}

TEST_F(LoginTest, TheLoginDialogLooksRight)
{
    const char* ordner = std::getenv("VELMARO_GRAB_DIR");
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormLogin"), [&](QDialog& d) {
        EXPECT_EQ(d.size(), QSize(400, 184));
        // Without a window frame from the system the dialog draws its own border, whose colour
        // comes from the application layout and is checked below.
        EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Parvelin-Anmeldung"));
        EXPECT_EQ(static_cast<TFormLogin&>(d).ShapeRahmen->penColor(),
            ui::toQColor(Global->Anwendungslayout->Farbe_FormBorderStyleNone_RahmenFarbe));
        // the buttons read as the form names them; their keys are in the hints
        EXPECT_EQ(ui::test::find<QPushButton>(d, QStringLiteral("RzBitBtnOK"))->text(), QStringLiteral("OK"));
        EXPECT_EQ(
            ui::test::find<QPushButton>(d, QStringLiteral("RzBitBtnAbbrechen"))->text(), QStringLiteral("Abbrechen"));
        // The shortcut is expected in the part of the tooltip behind the bar and not on the button
        // itself.
        EXPECT_TRUE(ui::test::find<QPushButton>(d, QStringLiteral("RzBitBtnOK"))->toolTip().endsWith("|(F11)"));
        for (const char* label : { "Label1", "Label2", "Label3" }) {
            const QLabel* l = ui::test::find<QLabel>(d, QString::fromLatin1(label));
            // A label narrower than its size hint would cut off its text, for example with a wider
            // font.
            EXPECT_GE(l->width(), l->sizeHint().width()) << label << " is cut off";
        }
        if (ordner)
            ui::test::grabTo(&d, QString::fromLocal8Bit(ordner) + QStringLiteral("/FormLogin.png"));
        abbrechen()(d);
    });
    EXPECT_EQ(uFormLogin::CheckLogin(), 0);
}

TEST_F(LoginTest, TheDatabaseSwitchLogsIntoTheTargetOrIsCancelled)
{
    // Section 4 uses the same database file, so ANNA is known there too.
    datenbank(4, QStringLiteral("Zweigstelle"));
    struct Fall
    {
        bool ok;
        int ergebnis;
    } faelle[] = { { true, 1 }, { false, 0 } };
    for (const Fall& f : faelle) {
        // The first row tries a wrong password before the right one and so expects one box; the
        // cancelled row expects none.
        ui::test::MessageScript boxen;
        if (f.ok)
            boxen.expect(QStringLiteral("Das eingegebene Kennwort ist falsch!"), ui::Ok);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormLoginDBWechsel"), [&](QDialog& d) {
            auto* combo = ui::test::find<QComboBox>(d, QStringLiteral("ComboBoxDatabase"));
            // The target is fixed by the caller. The list holds that one entry and is disabled,
            // and the action for the databases cannot be triggered either.
            EXPECT_EQ(eintraege(combo), QStringList { QStringLiteral("Zweigstelle") });
            EXPECT_FALSE(combo->isEnabled());
            EXPECT_FALSE(ui::test::trigger(d, QStringLiteral("ActionDatenbanken")));
            if (f.ok) {
                ui::test::find<QLineEdit>(d, QStringLiteral("EditName"))->setText(QStringLiteral("ANNA"));
                ui::test::find<QLineEdit>(d, QStringLiteral("EditPassword"))->setText(QStringLiteral("x"));
                ui::test::trigger(d, QStringLiteral("ActionOK"));
                // The refused password must not complete the switch; the next attempt goes through
                // the same dialog.
                EXPECT_EQ(d.result(), 0);
                ui::test::find<QLineEdit>(d, QStringLiteral("EditPassword"))->setText(QStringLiteral("Geheim1"));
                ui::test::trigger(d, QStringLiteral("ActionOK"));
            } else {
                ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
            }
        });
        EXPECT_EQ(uFormLoginDBWechsel::CheckLogin(QStringLiteral("4")), f.ergebnis);
        // Checked after the successful row alone. That row has already made 4 the current number,
        // so the value would prove nothing for the cancelled one.
        if (f.ok) {
            EXPECT_EQ(AktuelleDatenbankNummer, 4);
        }
    }
}

TEST_F(LoginTest, ThePasswordChangeStoresAHashAndChecksTheOldPassword)
{
    QString meldung;
    // The dialog changes the password of the user who is logged in, so a login has to come first.
    // It also provides the names the dialog shows as read-only.
    ASSERT_TRUE(DataModuleMain->AnmeldenAnDerDatenbank(
        meldung, QStringLiteral("1"), QStringLiteral("ANNA"), QStringLiteral("Geheim1")));
    ASSERT_EQ(AktuelleBenutzerID, 1);
    // The rows build on each other and must keep their order. The first two are refused, by a
    // wrong old password and by a confirmation that differs in case, and leave the password as it
    // was. The third changes it, and the fourth has to give that new password as the old one.
    struct Fall
    {
        const char* alt;
        const char* neu;
        const char* bestaetigung;
        const char* meldung; // nullptr: changed
    } faelle[] = {
        { "geheim1", "Neu1", "Neu1", "Das von Ihnen eingegebene alte Passwort ist falsch!" },
        { "Geheim1", "Neu1", "neu1", "Das neue Passwort stimmt mit der Passwortbestätigung nicht überein!" },
        { "Geheim1", "Sommer 2026", "Sommer 2026", nullptr },
        { "Sommer 2026", "", "", nullptr }, // an empty new password is allowed
    };
    QString aktuell = QStringLiteral("Geheim1");
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.neu);
        ui::test::MessageScript boxen;
        boxen.expect(f.meldung ? QString::fromUtf8(f.meldung) : QStringLiteral("Ihr Passwort wurde geändert!"), ui::Ok);
        ui::test::ModalScript dialoge;
        dialoge.on(QStringLiteral("FormKennwortAendern"), [&](QDialog& d) {
            auto& form = static_cast<TFormKennwortAendern&>(d);
            EXPECT_EQ(form.EditName->text(), QStringLiteral("Anna Berger"));
            EXPECT_EQ(form.EditLoginName->text(), QStringLiteral("ANNA"));
            EXPECT_TRUE(form.EditName->isReadOnly());
            form.EditAltesKennwort->setText(QString::fromUtf8(f.alt));
            form.EditNeuesKennwort->setText(QString::fromUtf8(f.neu));
            form.EditKennwortBestaetigung->setText(QString::fromUtf8(f.bestaetigung));
            ui::test::trigger(d, QStringLiteral("ActionOK"));
            // A refused change leaves the dialog open, so the handler has to cancel it; after a
            // successful change the dialog has already ended.
            if (f.meldung) {
                EXPECT_EQ(d.result(), 0);
                ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
            }
        });
        KennwortAendernAnzeigen();
        ASSERT_EQ(boxen.shown().size(), 1);
        EXPECT_EQ(boxen.shown().front().caption,
            f.meldung ? QStringLiteral("Ungültiges Passwort...") : QStringLiteral("Passwort geändert"));
        // The expected password moves on after a successful change only. In the refused rows the
        // checks below therefore prove that the old one still applies.
        if (!f.meldung)
            aktuell = QString::fromUtf8(f.neu);
        const QString gespeichert = passwd(1);
        EXPECT_TRUE(gespeichert.startsWith(QLatin1String("$argon2"))) << gespeichert.toStdString();
        EXPECT_NE(gespeichert, aktuell);
        // The stored text contains its own salt and cannot be compared with a freshly computed
        // hash. It has to be checked with the verify function, which reads the salt from it.
        EXPECT_TRUE(rtl::verifyPassword(gespeichert, aktuell.toUtf8()));
    }
    // the next login takes the new (empty) password
    EXPECT_TRUE(DataModuleMain->BenutzerPruefen(meldung, QStringLiteral("ANNA"), QString()));
}

// Every label shows its whole text, the edits of both groups start in one column, and the
// buttons read "OK" and "Abbrechen".
TEST_F(LoginTest, ThePasswordDialogShowsWholeLabelsAndLinesUpItsEdits)
{
    QString meldung;
    // The dialog shows the logged-in user, so this test needs the login as well, although it
    // changes nothing.
    ASSERT_TRUE(DataModuleMain->AnmeldenAnDerDatenbank(
        meldung, QStringLiteral("1"), QStringLiteral("ANNA"), QStringLiteral("Geheim1")));
    ui::test::ModalScript dialoge;
    dialoge.on(QStringLiteral("FormKennwortAendern"), [&](QDialog& d) {
        auto& form = static_cast<TFormKennwortAendern&>(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Kennwort ändern..."));
        EXPECT_EQ(form.RzGroupBoxBenutzer->title(), QStringLiteral("Angemeldeter Benutzer "));
        EXPECT_EQ(form.RzGroupBoxKennwort->title(), QStringLiteral("Kennwort "));
        const std::pair<QLabel*, const char*> labels[]
            = { { form.LabelName, "Name:" }, { form.LabelLoginName, "Login-Name:" },
                  { form.LabelAltesKennwort, "Altes Kennwort:" }, { form.LabelNeuesKennwort, "Neues Kennwort:" },
                  { form.LabelKennwortBestaetigung, "Kennwort bestätigen:" } };
        for (const auto& [label, text] : labels) {
            EXPECT_EQ(label->text(), QString::fromUtf8(text));
            EXPECT_GE(label->width(), label->sizeHint().width()) << text << " is cut off";
        }
        const QLineEdit* edits[] = { form.EditName, form.EditLoginName, form.EditAltesKennwort, form.EditNeuesKennwort,
            form.EditKennwortBestaetigung };
        for (const QLineEdit* e : edits) {
            // The edits lie in two group boxes, so their own x values refer to different parents.
            // Mapping them to the dialog makes the columns comparable.
            EXPECT_EQ(e->mapTo(&d, QPoint(0, 0)).x(), form.EditName->mapTo(&d, QPoint(0, 0)).x())
                << e->objectName().toStdString();
            // right() is the last column of the edit itself. In a group box 200 wide it may be 196
            // at most, which leaves the columns 197 to 199 free.
            EXPECT_LE(e->geometry().right(), e->parentWidget()->width() - 4) << e->objectName().toStdString();
        }
        // The three password fields must hide their input; the two name fields above are plain
        // text.
        for (const QLineEdit* e : { form.EditAltesKennwort, form.EditNeuesKennwort, form.EditKennwortBestaetigung })
            EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        EXPECT_EQ(ui::test::find<QPushButton>(d, QStringLiteral("RzBitBtnOK2"))->text(), QStringLiteral("OK"));
        EXPECT_EQ(
            ui::test::find<QPushButton>(d, QStringLiteral("RzBitBtnAbbrechen"))->text(), QStringLiteral("Abbrechen"));
        form.EditAltesKennwort->setText(QStringLiteral("Geheim1"));
        if (const char* ordner = std::getenv("VELMARO_GRAB_DIR"))
            ui::test::grabTo(&d, QString::fromLocal8Bit(ordner) + QStringLiteral("/FormKennwortAendern.png"));
        ui::test::trigger(d, QStringLiteral("ActionAbbrechen"));
    });
    KennwortAendernAnzeigen();
}

TEST_F(LoginTest, TheSplashShowsTheBuiltInPictureAndFollowsTheEdition)
{
    // The two editions differ in layout. Edition 2 has a fixed size and a frame, edition 3 has
    // none and a height of 269 + 16 + 22 = 307.
    struct Fall
    {
        int edition;
        QSize groesse;
        bool rahmen;
    } faelle[] = { { 2, QSize(437, 320), true }, { 3, QSize(425, 269 + 16 + 22), false } };
    for (const Fall& f : faelle) {
        // The edition has to be set before the splash window is created, because the size and the
        // frame are expected to be right immediately afterwards.
        Global->Frontend->Edition = static_cast<unsigned char>(f.edition);
        TFormSplash* s = SplashErzeugen();
        EXPECT_EQ(s->size(), f.groesse);
        EXPECT_EQ(s->Shape1->isVisible(), f.rahmen);
        EXPECT_EQ(s->LabelMeldung->text(), QStringLiteral("Programm wird gestartet..."));
        EXPECT_FALSE(s->ImageSplash->pixmap().isNull());
        EXPECT_TRUE(s->windowFlags() & Qt::WindowStaysOnTopHint);
        // The status goes to the existing splash window through the global pointer; the window is
        // not passed in.
        SplashStatus(QStringLiteral("Dateien werden geladen..."));
        EXPECT_EQ(s->LabelMeldung->text(), QStringLiteral("Dateien werden geladen..."));
        if (const char* ordner = std::getenv("VELMARO_GRAB_DIR"))
            ui::test::grabTo(s, QString::fromLocal8Bit(ordner) + QStringLiteral("/FormSplash%1.png").arg(f.edition));
        // Frees the window and clears FormSplash, so s must not be used any more. The next row
        // then gets a new window with the layout of its own edition.
        SplashFreigeben();
        EXPECT_EQ(FormSplash, nullptr);
    }
}
