/*
 * Shows two modal dialogs built in code: one asks whether to start a helper program, the other
 * displays a single page out of a fixed set of texts. ZeigeFernsteuerung drives the first. Its
 * buttons only record a modal result, and after mrOk the function looks for the program in the
 * program folder and either starts it detached or reports that it is absent. The link in that
 * dialog goes through FormBeschreibungenZeigen, which picks the page and runs the second dialog.
 * Both dialogs get their rich text from one helper and live on the stack of the function that
 * shows them.
 */
#include "velmaro/core/commands/uFormFernsteuerung.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "platform/winsys/Process.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/login/uFormLogin.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>

namespace {

// The dialog's colour shows through, since neither the edit nor its viewport fills its background.
// The viewport needs its own switch because it is a separate widget, the one the text is painted
// on. A caller that wants an opaque page turns both back on, as TFormBeschreibungen does.
QTextEdit* richText(QWidget* parent, const QString& name, const QString& html)
{
    auto* t = ui::make<QTextEdit>(parent, name);
    t->setReadOnly(true);
    t->setFrameShape(QFrame::NoFrame);
    t->setHtml(html);
    t->viewport()->setAutoFillBackground(false);
    t->setAutoFillBackground(false);
    return t;
}

// Pages count from 0, so 6 is the last of the 7. It must stay below kBeschreibungSeiten; otherwise
// the loop in TFormBeschreibungen never builds the page with this text, and the range check in
// FormBeschreibungenZeigen leaves page 0 showing.
constexpr int kBeschreibungFernsteuerung = 6;
constexpr int kBeschreibungSeiten = 7;

// Decoded with QString::fromUtf8, so the umlauts must stay UTF-8 bytes.
const char* const kFernsteuerungHtml
    = "<h3>Ist die Fernsteuerung ein Sicherheitsrisiko?</h3>"
      "<p>Nein. Die Daten werden verschlüsselt in einem speziellen Format über die Standardprotokolle TCP oder HTTP "
      "übertragen, so dass eine bestehende Verbindung nicht missbraucht werden kann. Ein Risiko entsteht nur dann, "
      "wenn ein Benutzer der Gegenseite die Steuerung überlässt und dabei nur passiv zusieht.</p>"
      "<h3>Beschreibung</h3>"
      "<p>Der Bildschirminhalt eines Computers wird in Echtzeit auf einen anderen Computer übertragen. Die Richtung "
      "lässt sich mit einem Mausklick umschalten. Jede Anwendung kann angesehen und auf Wunsch gemeinsam bedient "
      "werden.</p>"
      "<p>Auf der Seite des Beraters läuft das Fernsteuerungsprogramm; die andere Seite benötigt nur einen Computer "
      "mit Internetzugang und einem Browser. Dort wird nichts installiert, und nach dem Ende der Verbindung ist der "
      "Computer unverändert.</p>";

} // namespace

TFormFernsteuerung::TFormFernsteuerung(QWidget* parent)
    : TFussDialog(parent)
{
    setObjectName(QStringLiteral("FormFernsteuerung"));
    setWindowTitle(QStringLiteral("Fernsteuerung"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowContextHelpButtonHint);
    QWidget* client = clientArea();
    // 44 of the 217 pixels of height are kept for the footer, which leaves 173 here. The link is
    // the lowest item and ends at 146 + 18 = 164, so a longer text needs new values for the link
    // and both heights.
    client->setFixedSize(543, 217 - 44);

    RichEditUeberschrift = richText(client, QStringLiteral("RichEditUeberschrift"),
        QStringLiteral("<p style=\"font-size:14pt; font-weight:bold\">Fernsteuerung</p>"));
    RichEditUeberschrift->setGeometry(12, 6, 519, 34);
    RichEditErklaerung = richText(client, QStringLiteral("RichEditErklaerung"),
        QStringLiteral(
            "<p>Mit der integrierten Fernsteuerung kann Ihnen unser Support-Team bei Fragen zum Programm schnell "
            "helfen. Auf Anfrage zeigen Sie dem Berater Ihren Bildschirm oder gewähren ihm Zugriff auf die "
            "Anwendungen, die Sie freigeben. Dazu wird eine Internetverbindung benötigt.</p>"
            "<p>Klicken Sie auf <b>Starten</b>, sobald Ihr Berater Sie dazu auffordert.</p>"));
    RichEditErklaerung->setGeometry(12, 40, 519, 100);
    auto* mehr
        = ui::make<ui::LinkLabel>(client, QStringLiteral("RzURLLabel7"), QStringLiteral("Mehr Informationen..."));
    // The colour is set through the local pointer, because the member is only a QLabel pointer.
    mehr->setLinkColor(QColor(0x1f, 0x4e, 0x8c));
    mehr->setGeometry(16, 146, 200, 18);
    RzURLLabel7 = mehr;
    connect(RzURLLabel7, &QLabel::linkActivated, this, [this] { RzURLLabel7Click(); });

    ActionStarten = FussAktion(*this, QStringLiteral("ActionStarten"), QStringLiteral("Starten"), Qt::Key_F11,
        QStyle::SP_MediaPlay, QStringLiteral("Klicken Sie hier, um die\rFernsteuerung zu starten."),
        [this] { ActionStartenExecute(); });
    ActionAbbrechen = FussAktion(*this, QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        QStyle::SP_DialogCancelButton, {}, [this] { ActionAbbrechenExecute(); });
    // Both actions must exist by now, as the footer receives them here together with the object
    // names of their buttons.
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter,
        { { ActionStarten, "RzBitBtnStarten" }, { ActionAbbrechen, "RzBitBtnAbbrechen" } });
    setFixedSize(543, 217);
}

void TFormFernsteuerung::ActionStartenExecute()
{
    // Nothing is started here: mrOk is the one result on which ZeigeFernsteuerung goes on.
    setModalResult(mrOk);
}

void TFormFernsteuerung::ActionAbbrechenExecute()
{
    setModalResult(mrAbort);
}

void TFormFernsteuerung::RzURLLabel7Click()
{
    FormBeschreibungenZeigen(kBeschreibungFernsteuerung);
}

// ------------------------------------------------------------------------------------

TFormBeschreibungen::TFormBeschreibungen(QWidget* parent)
    : TFussDialog(parent)
{
    setObjectName(QStringLiteral("FormBeschreibungen"));
    setWindowTitle(QStringLiteral("Beschreibung"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QWidget* client = clientArea();
    client->setFixedSize(616, 551 - 44);
    auto* frame = ui::make<QWidget>(client, QStringLiteral("FrameBeschreibungen1"));
    frame->setGeometry(0, 0, 616, 551 - 44);
    // only the chosen page is seen; the user cannot switch pages
    PageControl1 = ui::make<QStackedWidget>(frame, QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 600, 551 - 44 - 16);
    for (int i = 0; i < kBeschreibungSeiten; ++i) {
        // Pages 0 to 5 have no text of their own and get a placeholder, which keeps their numbers
        // valid.
        const QString html = i == kBeschreibungFernsteuerung
            ? QString::fromUtf8(kFernsteuerungHtml)
            : QStringLiteral("<p>Für diesen Bereich liegt keine Beschreibung vor.</p>");
        QTextEdit* seite = richText(PageControl1, QStringLiteral("RichEditSeite%1").arg(i), html);
        seite->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Reverses the see-through setting of richText for the edit and its viewport alike.
        seite->setAutoFillBackground(true);
        seite->viewport()->setAutoFillBackground(true);
        // addWidget appends, so a page's index in the stack equals i, the number callers pass. The
        // first page added becomes the current one.
        PageControl1->addWidget(seite);
    }
    ActionSchliessen = FussAktion(*this, QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"), Qt::Key_F12,
        QStyle::SP_DialogCloseButton, {}, [this] { setModalResult(mrOk); });
    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    // Has to follow the call above, which lays out the footer without buttons.
    addFooterButton(ActionSchliessen, QStringLiteral("RzBitBtnSchliessen"), true);
    setFixedSize(616, 551);
}

// ------------------------------------------------------------------------------------

short FormBeschreibungenZeigen(int seite)
{
    TFormBeschreibungen form(ui::mainWindow());
    // A number out of range, such as -1 or 7, is no error: the window then opens on page 0 with
    // the placeholder text.
    if (seite >= 0 && seite < form.PageControl1->count())
        form.PageControl1->setCurrentIndex(seite);
    ui::execModal(form);
    return 1;
}

void ZeigeFernsteuerung()
{
    ui::WaitCursor sanduhr;
    TFormFernsteuerung form(ui::mainWindow());
    // Without a loaded layout the dialog keeps its default palette. The colour also appears behind
    // the two texts, since they do not fill their own background.
    if (Global && Global->Anwendungslayout) {
        QPalette p = form.palette();
        p.setColor(QPalette::Window, ui::toQColor(Global->Anwendungslayout->Farbe_FormHintergrund));
        form.setPalette(p);
        form.setAutoFillBackground(true);
    }
    // Cancelling, or closing the window in another way, ends here without a message.
    if (ui::execModal(form) != ui::DialogBase::mrOk)
        return;
    const QString programm = rtl::programFile(QLatin1String(kFernsteuerungsProgramm));
    // isFile is false for a missing path and for a directory, so both end in the message.
    if (!QFileInfo(programm).isFile()) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler beim Starten der Fernwartung..."),
            QStringLiteral("Fernsteuerung kann nicht gestartet werden, weil die Datei \"%1\" nicht gefunden wurde!")
                .arg(QLatin1String(kFernsteuerungsProgramm)),
            ui::buttons(ui::Ok) });
        return;
    }
    // The argument list holds the program path alone, so no parameters are passed. encodeName
    // turns the path into the byte encoding the system uses for file names.
    winsys::spawnDetached({ QFile::encodeName(programm).toStdString() }, rtl::programFolder().toStdString());
}
