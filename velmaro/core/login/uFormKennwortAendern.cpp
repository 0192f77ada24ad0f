/*
 * Lets the logged-in user replace the stored password. KennwortAendernAnzeigen reads the user's
 * record, fills the form and runs it modally; the OK action then checks the old password and the
 * confirmation, writes the new value to BAS_EMPLOYEES and commits. The form works on the ID and
 * stored password put into its fields before it is shown, so these must belong to the same user. A
 * failed check keeps the dialog open with the focus on the field to correct.
 */
#include "velmaro/core/login/uFormKennwortAendern.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/login/uFormLogin.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace {

QLineEdit* kennwortFeld(QWidget* parent, const QString& name, const QString& hinweis)
{
    auto* e = ui::make<QLineEdit>(parent, name);
    e->setEchoMode(QLineEdit::Password);
    e->setToolTip(hinweis);
    return e;
}

// Lines up the edits of both groups in one column behind the widest label, so that every
// label shows its whole text.
void editsInEineSpalte(const QList<std::pair<QLabel*, QLineEdit*>>& zeilen, int gruppenBreite)
{
    // Example with a group width of 237 and a widest label of 120: the edits start at 8 + 120 + 6
    // = 134 and are 237 - 8 - 134 = 95 wide, which leaves the same margin of 8 on the right. A
    // wider label makes the edits narrower, not the group wider.
    constexpr int rand = 8;
    constexpr int abstand = 6;
    int breite = 0;
    for (const auto& [label, edit] : zeilen)
        breite = std::max(breite, label->sizeHint().width());
    const int spalte = rand + breite + abstand;
    for (const auto& [label, edit] : zeilen) {
        // Only x and width change. Row position and height come from the geometry set earlier, so
        // the widgets must be placed before this runs.
        label->setGeometry(rand, label->y(), breite, label->height());
        edit->setGeometry(spalte, edit->y(), gruppenBreite - rand - spalte, edit->height());
    }
}

} // namespace

bool KennwortStimmt(const QString& gespeichert, const QString& eingabe)
{
    // The prefix of the stored value selects the comparison. A hash cannot be compared as text,
    // because its salt makes two hashes of the same password differ; the input goes to the check
    // as UTF-8 bytes.
    if (gespeichert.startsWith(QLatin1String("$argon2")))
        return rtl::verifyPassword(gespeichert, eingabe.toUtf8());
    return gespeichert == eingabe;
}

TFormKennwortAendern::TFormKennwortAendern(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormKennwortAendern"));
    setWindowTitle(QStringLiteral("Kennwort ändern..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowContextHelpButtonHint);

    QWidget* client = clientArea();
    // The form is 241 high in total, as set at the end of the constructor; 44 of that lies outside
    // the client area, which keeps 197. The lower group ends at 86 + 106 = 192 and so just fits.
    client->setFixedSize(249, 241 - 44);

    RzGroupBoxBenutzer
        = ui::make<QGroupBox>(client, QStringLiteral("RzGroupBoxBenutzer"), QStringLiteral("Angemeldeter Benutzer "));
    RzGroupBoxBenutzer->setGeometry(6, 4, 237, 78);
    LabelName = ui::make<QLabel>(RzGroupBoxBenutzer, QStringLiteral("LabelName"), QStringLiteral("Name:"));
    LabelName->setGeometry(8, 22, 80, 22);
    EditName = ui::make<QLineEdit>(RzGroupBoxBenutzer, QStringLiteral("EditName"));
    EditName->setGeometry(96, 22, 132, 22);
    EditName->setReadOnly(true);
    // Tab passes over the read-only field, while a mouse click can still reach it to select and
    // copy the text.
    EditName->setFocusPolicy(Qt::ClickFocus);
    EditName->setToolTip(QStringLiteral("In diesem Feld sehen Sie den Namen|des aktuell angemeldeten Benutzers."));
    LabelLoginName
        = ui::make<QLabel>(RzGroupBoxBenutzer, QStringLiteral("LabelLoginName"), QStringLiteral("Login-Name:"));
    LabelLoginName->setGeometry(8, 48, 80, 22);
    EditLoginName = ui::make<QLineEdit>(RzGroupBoxBenutzer, QStringLiteral("EditLoginName"));
    EditLoginName->setGeometry(96, 48, 132, 22);
    EditLoginName->setReadOnly(true);
    EditLoginName->setFocusPolicy(Qt::ClickFocus);
    EditLoginName->setToolTip(
        QStringLiteral("In diesem Feld sehen Sie den Login-Namen|des aktuell angemeldeten Benutzers."));

    RzGroupBoxKennwort = ui::make<QGroupBox>(client, QStringLiteral("RzGroupBoxKennwort"), QStringLiteral("Kennwort "));
    RzGroupBoxKennwort->setGeometry(6, 86, 237, 106);
    const QString achtung = QStringLiteral("||Achten Sie bei der Eingabe auf|Groß-/Kleinschreibung!");
    LabelAltesKennwort
        = ui::make<QLabel>(RzGroupBoxKennwort, QStringLiteral("LabelAltesKennwort"), QStringLiteral("Altes Kennwort:"));
    LabelAltesKennwort->setGeometry(8, 22, 110, 22);
    EditAltesKennwort = kennwortFeld(RzGroupBoxKennwort, QStringLiteral("EditAltesKennwort"),
        QStringLiteral("Geben Sie in dieses Feld das bisherige|Kennwort dieses Benutzers ein.") + achtung);
    EditAltesKennwort->setGeometry(124, 22, 104, 22);
    LabelNeuesKennwort
        = ui::make<QLabel>(RzGroupBoxKennwort, QStringLiteral("LabelNeuesKennwort"), QStringLiteral("Neues Kennwort:"));
    LabelNeuesKennwort->setGeometry(8, 48, 110, 22);
    EditNeuesKennwort = kennwortFeld(RzGroupBoxKennwort, QStringLiteral("EditNeuesKennwort"),
        QStringLiteral("Geben Sie in dieses Feld das neue|Kennwort dieses Benutzers ein.") + achtung);
    EditNeuesKennwort->setGeometry(124, 48, 104, 22);
    LabelKennwortBestaetigung = ui::make<QLabel>(
        RzGroupBoxKennwort, QStringLiteral("LabelKennwortBestaetigung"), QStringLiteral("Kennwort bestätigen:"));
    LabelKennwortBestaetigung->setGeometry(8, 74, 114, 22);
    EditKennwortBestaetigung = kennwortFeld(RzGroupBoxKennwort, QStringLiteral("EditKennwortBestaetigung"),
        QStringLiteral("Geben Sie in dieses Feld erneut das|neue Kennwort dieses Benutzers ein,|um Tippfehler zu "
                       "vermeiden.")
            + achtung);
    EditKennwortBestaetigung->setGeometry(124, 74, 104, 22);
    // Both groups have the same left edge and width, so one column position inside them lines up
    // on the screen too. The widths given above are only starting values that this call replaces.
    editsInEineSpalte(
        { { LabelName, EditName }, { LabelLoginName, EditLoginName }, { LabelAltesKennwort, EditAltesKennwort },
            { LabelNeuesKennwort, EditNeuesKennwort }, { LabelKennwortBestaetigung, EditKennwortBestaetigung } },
        RzGroupBoxKennwort->width());

    // The actions have to exist before the footer is created, because the button list below copies
    // their pointers. The first pair in that list, OK, becomes the default button.
    ActionOK
        = FussAktion(*this, QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11, QStyle::SP_DialogOkButton,
            QStringLiteral("Klicken Sie hier, um die Kennwortänderung|durchzuführen."), [this] { ActionOKExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, QStringLiteral("Klicken Sie hier, um die Kennwortänderung|abzubrechen."),
        [this] { ActionAbbrechenExecute(); });

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionOK, "RzBitBtnOK2" }, { ActionAbbrechen, "RzBitBtnAbbrechen" } });
    setEnterAsTab(true);
    setFixedSize(249, 241);
}

void TFormKennwortAendern::FormShow()
{
    // Styled on showing and not in the constructor, so the layout valid at that moment is used. An
    // unreadable footer picture raises an exception here.
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    EditAltesKennwort->setFocus();
}

void TFormKennwortAendern::ActionOKExecute()
{
    const QString caption = QStringLiteral("Ungültiges Passwort...");
    // The old password is checked first; until it is right, nothing is said about the new one.
    if (!KennwortStimmt(GespeichertesKennwort, EditAltesKennwort->text())) {
        ui::showMessage({ ui::Icon::Error, caption,
            QStringLiteral("Das von Ihnen eingegebene alte Passwort ist falsch!\r\n\r\nBitte geben Sie ein gültiges "
                           "Passwort ein!"),
            ui::buttons(ui::Ok) });
        EditAltesKennwort->setFocus();
        return;
    }
    // An exact comparison, so a difference in case or a trailing space counts as a mismatch.
    if (EditNeuesKennwort->text() != EditKennwortBestaetigung->text()) {
        ui::showMessage({ ui::Icon::Error, caption,
            QStringLiteral("Das neue Passwort stimmt mit der Passwortbestätigung nicht überein!\r\n\r\nBitte versuchen "
                           "Sie es erneut!"),
            ui::buttons(ui::Ok) });
        EditNeuesKennwort->setFocus();
        return;
    }
    fb::Connection& c = DataModuleMain->IB_ConnectionMain;
    // The hash is kept in a variable because the same value is needed twice: for the update and
    // for the form's own field. Hashing again would give another salt and so another text.
    const QString hash = TDataModuleMain::PasswortFuerSpeicherung(EditNeuesKennwort->text());
    // Has to come before the update, since the hash is longer than a short plain-text password and
    // must fit into the PASSWD column.
    TDataModuleMain::KennwortSpalteVerbreitern(c);
    fb::Statement u(c);
    u.setSql(QStringLiteral("update BAS_EMPLOYEES set PASSWD = :PASSWD where ID = :ID"));
    // Passing the values as parameters keeps them out of the SQL text, so quotes or other special
    // characters need no escaping.
    u.paramByName(QStringLiteral("PASSWD")).setString(hash);
    u.paramByName(QStringLiteral("ID")).setInteger(BenutzerID);
    u.execute();
    // The commit ends the default transaction of the shared main connection, so other work pending
    // in it is committed too.
    if (c.defaultTransaction().started())
        c.defaultTransaction().commit();
    // Keeps the form in step with the database: another check on this form has to compare against
    // the new password.
    GespeichertesKennwort = hash;
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Passwort geändert"),
        QStringLiteral("Ihr Passwort wurde geändert!"), ui::buttons(ui::Ok) });
    // Reached only after update and commit. An exception from the database calls skips it, and the
    // dialog does not report OK.
    setModalResult(mrOk);
}

void TFormKennwortAendern::ActionAbbrechenExecute()
{
    setModalResult(mrCancel);
}

void KennwortAendernAnzeigen()
{
    TFormKennwortAendern form(ui::mainWindow());
    fb::Cursor q(DataModuleMain->IB_ConnectionMain);
    q.setSql(QStringLiteral("select ID, NAME1, NAME2, LOGIN, PASSWD from BAS_EMPLOYEES where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(AktuelleBenutzerID);
    // Declared after the cursor, so it is destroyed first, while the cursor still exists. Placed
    // before open, it also covers an exception from the lines that follow.
    const fb::CloseAtEnd schliessen(q);
    q.open();
    // The same ID as in the query above; the update in ActionOKExecute writes to this record.
    form.BenutzerID = AktuelleBenutzerID;
    if (!q.eof()) {
        // Joined as NAME2, a space, NAME1: with NAME1 'Muster' and NAME2 'Eva' the field shows
        // 'Eva Muster'.
        form.EditName->setText(q.fieldByName(QStringLiteral("NAME2")).asString() + QLatin1Char(' ')
            + q.fieldByName(QStringLiteral("NAME1")).asString());
        form.EditLoginName->setText(q.fieldByName(QStringLiteral("LOGIN")).asString());
        form.GespeichertesKennwort = q.fieldByName(QStringLiteral("PASSWD")).asString();
    }
    ui::execModal(form);
}
