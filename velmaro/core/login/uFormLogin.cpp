/*
 * Runs the login at program start and tells the caller how it ended. CheckLogin creates the
 * dialog, colours it from the layout and runs it modally; FormShow fills in the databases and the
 * last user from the settings file, and the OK action hands number, name and password to the main
 * data module. The flags Angemeldet and Abgebrochen carry the outcome back to CheckLogin, so each
 * way of ending the dialog has to set them correctly. A failed login leaves the dialog open for
 * another try.
 */
#include "velmaro/core/login/uFormLogin.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/Shape.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/login/uFormSplash.h"
#include "velmaro/core/routines/MyINIRoutines.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>

#include <stdexcept>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Uses a default layout while none is loaded, so the dialog can be drawn that early. The static
// object keeps the returned reference valid.
const TAnwendungslayout& aktuellesLayout()
{
    static const TAnwendungslayout standard;
    return Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
}

// the picture of the login dialog: a key on the layout's colour
QPixmap anmeldeBild()
{
    QPixmap bild(64, 64);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor farbe = ui::toQColor(aktuellesLayout().Farbe_BackgroundFrameHeaderStart);
    p.setPen(QPen(farbe, 5));
    p.setBrush(Qt::NoBrush);
    // The ring has its centre at (20, 22) and radius 12. The shaft starts at (29, 31), about 12.7
    // from the centre and so on the ring's edge. Both teeth begin on the shaft: (45, 47) and (51,
    // 53) lie 16 and 22 steps along its diagonal.
    p.drawEllipse(QPointF(20, 22), 12, 12);
    p.drawLine(QPointF(29, 31), QPointF(54, 56));
    p.drawLine(QPointF(45, 47), QPointF(52, 40));
    p.drawLine(QPointF(51, 53), QPointF(57, 47));
    return bild;
}

} // namespace

TFormLogin::TFormLogin(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormLogin"));
    setWindowTitle(QStringLiteral("Parvelin-Anmeldung"));
    // Without a window frame there is no title bar or close box; the border is drawn by
    // ShapeRahmen below.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    QWidget* client = clientArea();
    // 140 of the form's 184 pixels of height; the remaining 44 lie outside the client area.
    client->setFixedSize(400, 184 - 44);

    RzBackgroundLogin = ui::make<ui::GradientPanel>(client, QStringLiteral("RzBackgroundLogin"));
    RzBackgroundLogin->setGeometry(0, 0, 400, 140);
    RzBackgroundLogin->hide();

    Image1 = ui::make<QLabel>(client, QStringLiteral("Image1"));
    Image1->setGeometry(22, 30, 64, 64);
    // The picture takes its colour from the layout during construction, whereas CheckLogin sets
    // the footer and frame colours afterwards.
    Image1->setPixmap(anmeldeBild());
    Shape3 = ui::make<ui::Shape>(client, QStringLiteral("Shape3"));
    // 80 by 80 around the 64 by 64 picture at (22, 30), which leaves a margin of 8 on each side.
    Shape3->setGeometry(14, 22, 80, 80);
    Shape3->setPen(Qt::black, 3);

    Label1 = ui::make<QLabel>(client, QStringLiteral("Label1"), QStringLiteral("Benutzername:"));
    Label1->setGeometry(100, 26, 102, 22);
    RzEditName = ui::make<QLineEdit>(client, QStringLiteral("RzEditName"));
    RzEditName->setGeometry(206, 26, 176, 22);
    RzEditName->setToolTip(QStringLiteral("Geben Sie hier den Benutzernamen ein,|mit dem Sie sich anmelden möchten."));

    Label2 = ui::make<QLabel>(client, QStringLiteral("Label2"), QStringLiteral("Kennwort:"));
    Label2->setGeometry(100, 56, 102, 22);
    RzEditPassword = ui::make<QLineEdit>(client, QStringLiteral("RzEditPassword"));
    RzEditPassword->setGeometry(206, 56, 176, 22);
    RzEditPassword->setEchoMode(QLineEdit::Password);
    RzEditPassword->setToolTip(QStringLiteral("Geben Sie hier das Kennwort für den|eingegebenen Benutzernamen ein.||"
                                              "Achten Sie bei Eingabe des Kennworts|bitte auf Groß-/Kleinschreibung."));

    Label3 = ui::make<QLabel>(client, QStringLiteral("Label3"), QStringLiteral("Datenbank:"));
    Label3->setGeometry(100, 86, 102, 22);
    ComboBoxDatabase = ui::make<QComboBox>(client, QStringLiteral("ComboBoxDatabase"));
    ComboBoxDatabase->setGeometry(206, 86, 176, 22);
    ComboBoxDatabase->setMaxVisibleItems(10);
    ComboBoxDatabase->setToolTip(QStringLiteral("Wählen Sie hier die Datenbank aus, mit der|Sie arbeiten möchten."));

    ActionOK
        = FussAktion(*this, QStringLiteral("ActionOK"), QStringLiteral("OK"), Qt::Key_F11, QStyle::SP_DialogOkButton,
            QStringLiteral("Klicken Sie hier, um sich am System|anzumelden."), [this] { ActionOKExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton,
        QStringLiteral("Klicken Sie hier, um die Anmeldung|und das Programm zu beenden."),
        [this] { ActionAbbrechenExecute(); });

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionOK, "RzBitBtnOK" }, { ActionAbbrechen, "RzBitBtnAbbrechen" } });

    // the frame over everything, drawn along the form's edge
    ShapeRahmen = ui::make<ui::Shape>(this, QStringLiteral("ShapeRahmen"));
    ShapeRahmen->setPen(Qt::black, 5);
    // The shape covers the whole form, so without this attribute it would catch the clicks meant
    // for the fields and buttons.
    ShapeRahmen->setAttribute(Qt::WA_TransparentForMouseEvents);
    ShapeRahmen->setGeometry(0, 0, 400, 184);
    // Must follow the creation of the other widgets, so that the frame is drawn on top of them.
    ShapeRahmen->raise();

    setFixedSize(400, 184);
}

bool TFormLogin::event(QEvent* e)
{
    // the login dialog takes no part in the branding on activation
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
        return QDialog::event(e);
    return ui::DialogBase::event(e);
}

void TFormLogin::keyPressEvent(QKeyEvent* e)
{
    // Qt's own Escape handling rejects a dialog without touching Abgebrochen. Going through the
    // cancel action sets the flag, so CheckLogin returns 0 for Escape as well. Escape with a
    // modifier key goes to the base class.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        ActionAbbrechenExecute();
        return;
    }
    ui::DialogBase::keyPressEvent(e);
}

void TFormLogin::FormShow()
{
    const QString ini = TPfade::EinstellungsDatei();
    ComboBoxDatabase->clear();
    // Empty entries are left out, so a position in the list is not the number of its section. With
    // names only in 'Database 0' and 'Database 3', the second item has index 1 but belongs to
    // section 3; ActionOKExecute therefore looks the number up again by name.
    for (int i = 0; i <= 9; ++i) {
        const QString name = ReadINI(ini, QStringLiteral("Database %1").arg(i), QStringLiteral("DBName"));
        if (!name.isEmpty())
            ComboBoxDatabase->addItem(name);
    }
    const QString letzte = ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("LastDatabase"));
    // The first database is preselected when none was remembered or the remembered one is no
    // longer listed.
    int index = 0;
    if (!letzte.isEmpty()) {
        for (int i = 0; i < ComboBoxDatabase->count(); ++i)
            if (ComboBoxDatabase->itemText(i).compare(letzte, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
    }
    // With an empty list the index is -1, which ActionOKExecute rejects before it tries to
    // connect.
    ComboBoxDatabase->setCurrentIndex(ComboBoxDatabase->count() > 0 ? index : -1);

    const QString benutzer = ReadINI(ini, QStringLiteral("Login Settings"), QStringLiteral("LastUser"));
    // With a remembered user only the password is left to type, so the focus goes straight there.
    if (!benutzer.isEmpty()) {
        RzEditName->setText(benutzer);
        RzEditPassword->setFocus();
    } else {
        RzEditName->setFocus();
    }
}

void TFormLogin::ActionOKExecute()
{
    ui::ScreenCursor::set(ui::ScreenCursor::Wait);
    if (RzEditName->text().isEmpty()) {
        // The wait cursor is taken back before the box opens, so that the user does not answer it
        // under an hourglass. The other exits of this method reset it too.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Eingabe..."),
            QStringLiteral("Sie müssen einen Login-Namen eingeben!"), ui::buttons(ui::Ok) });
        RzEditName->setFocus();
        return;
    }
    if (ComboBoxDatabase->currentIndex() < 0) {
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehlende Eingabe..."),
            QStringLiteral("Sie haben eine ungültige Datenbank ausgewählt."), ui::buttons(ui::Ok) });
        // Preselects the first entry, so the next OK passes this check; with an empty list nothing
        // can be selected.
        if (ComboBoxDatabase->count() > 0)
            ComboBoxDatabase->setCurrentIndex(0);
        return;
    }

    // The dialog goes behind other windows during the attempt. The failure paths below raise it
    // again, and after a success it closes.
    lower();
    const QString ini = TPfade::EinstellungsDatei();
    const QString gewaehlt = ComboBoxDatabase->currentText();
    int nummer = 0;
    // Turns the chosen name back into its section number, since the data module is given the
    // number as text. The comparison is exact, and of several sections with the same name the
    // lowest number wins.
    for (int i = 0; i <= 9; ++i)
        if (ReadINI(ini, QStringLiteral("Database %1").arg(i), QStringLiteral("DBName")) == gewaehlt) {
            nummer = i;
            break;
        }

    QString meldung;
    bool erfolg = false;
    try {
        erfolg = DataModuleMain->AnmeldenAnDerDatenbank(
            meldung, QString::number(nummer), RzEditName->text(), RzEditPassword->text());
    } catch (...) {
        // Cursor and window order are restored before the exception goes on to the caller,
        // otherwise the wait cursor would remain and the dialog stay in the background.
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        raise();
        throw;
    }
    if (erfolg) {
        Angemeldet = true;
        setModalResult(mrOk);
        ui::ScreenCursor::set(ui::ScreenCursor::Default);
        return;
    }
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    raise();
    activateWindow();
    // An empty message means no box: the dialog simply returns to the front with the input
    // unchanged.
    if (!meldung.isEmpty()) {
        QString text = meldung;
        // 32 is the length of the compared text, so both must be changed together. A message with
        // this beginning already names the cause, and the hint to check the database settings is
        // left out.
        if (meldung.left(32) != QLatin1String("Auf diese Datenbank wird bereits"))
            text += CRLF + CRLF
                + QStringLiteral(
                    "Es konnte keine Verbindung zur Datenbank hergestellt werden. Überprüfen Sie bitte die "
                    "Einstellungen der ausgewählten Datenbank.");
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler beim Öffnen der Datenbank..."), text, ui::buttons(ui::Ok) });
    }
}

void TFormLogin::ActionAbbrechenExecute()
{
    // CheckLogin reads this flag and not the modal result, so it has to be set before the dialog
    // ends.
    Abgebrochen = true;
    Angemeldet = false;
    setModalResult(mrCancel);
}

int uFormLogin::CheckLogin()
{
    TFormLogin form(nullptr);
    // the splash window stays on top during the start-up: the dialog must stand above it
    if (FormSplash)
        form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const TAnwendungslayout& l = aktuellesLayout();
    // Can throw when the footer picture exists but cannot be read; the exception then leaves
    // CheckLogin before the dialog is shown.
    FussBereichGestalten(form.RzBackgroundFrameFooter, form.ImageFooter);
    const QColor rahmen = ui::toQColor(l.Farbe_FormBorderStyleNone_RahmenFarbe);
    form.ShapeRahmen->setPen(rahmen, 5);
    form.Shape3->setPen(rahmen, 3);
    form.Abgebrochen = false;
    ui::execModal(form);
    // The result is 0 for cancelled, 1 for logged in and -1 when the dialog ended with neither
    // flag set. Cancelling is tested first and so takes precedence.
    if (form.Abgebrochen)
        return 0;
    if (form.Angemeldet)
        return 1;
    return -1;
}
