/*
 * Asks for a login name and password for the database the user is switching to and reports the
 * outcome as a number. CheckLogin builds the dialog, fills in the database number, its name and
 * the header picture, and then runs it modally; the name must be set before the dialog is shown,
 * because FormShow copies it into the combo box. The OK action passes the entries to
 * DataModuleMain and closes the dialog when that login succeeds, so a failed attempt leaves it
 * open for another try. Angemeldet carries the result from the actions back to CheckLogin.
 */
#include "velmaro/core/login/uFormLoginDBWechsel.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {
// Ends the message of a failed login; ActionOKExecute shows it alone or below the text the data
// module returned.
const QString Hinweis = QStringLiteral(
    "Es konnte keine Verbindung zur Datenbank hergestellt werden. Überprüfen Sie bitte die Einstellungen der "
    "ausgewählten Datenbank.");
}

TFormLoginDBWechsel::TFormLoginDBWechsel(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormLoginDBWechsel"));
    setWindowTitle(QStringLiteral("Datenbankwechsel"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowContextHelpButtonHint);

    QWidget* client = clientArea();
    // 331 is the height of the whole dialog, set again at the end of the constructor; the client
    // area takes 287 of it and 44 pixels remain for the footer with its buttons.
    client->setFixedSize(329, 331 - 44);

    ImageTop = ui::make<QLabel>(client, QStringLiteral("ImageTop"));
    ImageTop->setGeometry(0, 0, 329, 50);
    ImageTop->setScaledContents(true);

    Label4 = ui::make<QLabel>(client, QStringLiteral("Label4"),
        QStringLiteral("In der Datenbank, auf die Sie umschalten möchten, wurde kein Benutzer gefunden, dessen "
                       "Anmeldedaten mit den Anmeldedaten, mit denen Sie an der ursprünglichen Datenbank angemeldet "
                       "sind, übereinstimmen.\n\nBitte geben Sie für die neue Datenbank einen gültigen Benutzernamen "
                       "und ein gültiges Kennwort ein:"));
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setGeometry(12, 58, 305, 120);

    Label1 = ui::make<QLabel>(client, QStringLiteral("Label1"), QStringLiteral("Name:"));
    Label1->setGeometry(12, 188, 90, 22);
    EditName = ui::make<QLineEdit>(client, QStringLiteral("EditName"));
    EditName->setGeometry(110, 188, 205, 22);
    EditName->setToolTip(
        QStringLiteral("Geben Sie in dieses Feld Ihren Login-Namen|ein, mit dem Sie sich anmelden möchten."));
    Label2 = ui::make<QLabel>(client, QStringLiteral("Label2"), QStringLiteral("Kennwort:"));
    Label2->setGeometry(12, 218, 90, 22);
    EditPassword = ui::make<QLineEdit>(client, QStringLiteral("EditPassword"));
    EditPassword->setGeometry(110, 218, 205, 22);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setToolTip(
        QStringLiteral("Geben Sie in dieses Feld das |korrekte Kennwort für Ihr|Benutzer-Login ein."));
    Label3 = ui::make<QLabel>(client, QStringLiteral("Label3"), QStringLiteral("Datenbank:"));
    Label3->setGeometry(12, 248, 90, 22);
    ComboBoxDatabase = ui::make<QComboBox>(client, QStringLiteral("ComboBoxDatabase"));
    ComboBoxDatabase->setGeometry(110, 248, 205, 22);
    // The target database is decided by the caller, so the box just displays it and cannot be
    // opened.
    ComboBoxDatabase->setEnabled(false);
    ComboBoxDatabase->setToolTip(
        QStringLiteral("Wählen Sie hier die Datenbank aus,|an der Sie sich anmelden möchten."));

    ActionOK = FussAktion(*this, QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11,
        QStyle::SP_DialogOkButton, QStringLiteral("Klicken Sie hier, um die Anmeldung|am System durchzuführen."),
        [this] { ActionOKExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, QStringLiteral("Klicken Sie hier, um den|Anmeldevorgang abzubrechen."),
        [this] { ActionAbbrechenExecute(); });
    ActionDatenbanken = actions().add(QStringLiteral("ActionDatenbanken"), QStringLiteral("Datenbanken..."),
        QKeySequence(Qt::Key_F2), [this] { ActionDatenbankenExecute(); });
    ActionDatenbanken->setToolTip(
        QStringLiteral("Klicken Sie hier, um neue Datenbanken|einzurichten bzw. bestehende Datenbanken|zu verwalten."));
    actions().setEnabled(ActionDatenbanken, false);

    // Sets RzBackgroundFrameFooter and ImageFooter, which have no initial value in the class and
    // which FormShow uses later.
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    addFooterButton(ActionDatenbanken, QStringLiteral("RzBitBtn1"));
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));

    setFixedSize(329, 331);
    // Comes last because it works on ImageTop. Called from the constructor, it runs this class's
    // version even where a derived class overrides it.
    FormCreate();
}

void TFormLoginDBWechsel::FormCreate()
{
    // Without loaded settings the path stays empty and the dialog opens without this picture.
    // CheckLogin later replaces it with the main window's picture where that label is found.
    const QString datei = Global && Global->Anwendungslayout ? Global->Anwendungslayout->FileTopImage : QString();
    if (!datei.isEmpty() && QFileInfo::exists(datei)) {
        QPixmap p;
        if (p.load(datei))
            ImageTop->setPixmap(p);
    }
}

void TFormLoginDBWechsel::FormShow()
{
    FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    // Emptied first, so that a second showing does not list the database twice.
    ComboBoxDatabase->clear();
    ComboBoxDatabase->addItem(DatenbankName);
    ComboBoxDatabase->setCurrentIndex(0);
    EditName->setFocus();
}

// Only the name is checked here; an empty password is passed on and the login itself decides about
// it.
void TFormLoginDBWechsel::ActionOKExecute()
{
    if (EditName->text().isEmpty()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Eingabe..."),
            QStringLiteral("Sie müssen einen Login-Namen eingeben!"), ui::buttons(ui::Ok) });
        EditName->setFocus();
        return;
    }
    QString meldung;
    if (DataModuleMain->AnmeldenAnDerDatenbank(meldung, DatenbankNummer, EditName->text(), EditPassword->text())) {
        // CheckLogin reads this flag and not the modal result, so it has to be set before the
        // dialog closes.
        Angemeldet = true;
        setModalResult(mrOk);
        return;
    }
    // With a returned message the text is that message, a blank line and the hint; with an empty
    // one it is the hint alone.
    const QString text = meldung.isEmpty() ? Hinweis : meldung + QStringLiteral("\r\n\r\n") + Hinweis;
    ui::showMessage(
        { ui::Icon::Error, QStringLiteral("Fehler beim Öffnen der Datenbank..."), text, ui::buttons(ui::Ok) });
}

void TFormLoginDBWechsel::ActionAbbrechenExecute()
{
    Angemeldet = false;
    setModalResult(mrCancel);
}

// The dialog lives on the stack and is released on return as well as on an exception. Closing it
// by the title bar leaves Angemeldet false and so gives 0, the same as cancelling.
int uFormLoginDBWechsel::CheckLogin(const QString& nummer)
{
    try {
        TFormLoginDBWechsel form(nullptr);
        form.DatenbankNummer = nummer;
        // The number is part of the section name: for "2" the name is read from the section
        // "Database 2".
        form.DatenbankName
            = ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("Database ") + nummer, QStringLiteral("DBName"));
        // the main window's header picture
        if (QWidget* haupt = ui::mainWindow())
            if (auto* kopf = haupt->findChild<QLabel*>(QStringLiteral("ImageTop")))
                form.ImageTop->setPixmap(kopf->pixmap());
        ui::execModal(form);
        return form.Angemeldet ? 1 : 0;
    } catch (...) {
        return 255;
    }
}
