/*
 * Builds the main window and fills it from the loaded settings. The constructor creates header,
 * central panel and status bar, then calls FormCreate, which loads the settings and writes names,
 * colours and texts into these widgets. A failure there is shown to the user and recorded in
 * HauptfensterStartFehler instead of leaving the constructor. The first show releases the splash
 * window.
 */
#include "velmaro/core/uFormMain.h"

#include "platform/ui/core/Message.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/core/uDataModuleMain.h"
#include "velmaro/core/uFormMainWerte.h"
#include "velmaro/core/uFormSplash.h"
#include "velmaro/core/uGlobalTeile.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

// The constructor does not set this pointer; whoever creates the window does. The destructor
// clears it.
TFormMain* FormMain = nullptr;
bool HauptfensterStartFehler = false;

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    resize(1024, 768);
    // The minimum equals the start size, so the window can grow but not shrink below it.
    setMinimumSize(1024, 768);

    auto* mitte = ui::make<QWidget>(this, QStringLiteral("PanelMain2"));
    auto* spalte = new QVBoxLayout(mitte);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(0);
    PanelTop = ui::make<ui::GradientPanel>(mitte, QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(64);
    auto* kopfZeile = new QHBoxLayout(PanelTop);
    kopfZeile->setContentsMargins(16, 0, 16, 0);
    ImageTop = ui::make<QLabel>(PanelTop, QStringLiteral("ImageTop"));
    LabelKopf = ui::make<QLabel>(PanelTop, QStringLiteral("LabelKopf"));
    QFont kopfSchrift = LabelKopf->font();
    kopfSchrift.setPointSize(16);
    kopfSchrift.setBold(true);
    LabelKopf->setFont(kopfSchrift);
    kopfZeile->addWidget(ImageTop);
    kopfZeile->addStretch(1);
    kopfZeile->addWidget(LabelKopf);
    spalte->addWidget(PanelTop);

    PanelMain = ui::make<QWidget>(mitte, QStringLiteral("PanelMain"));
    // A child widget does not paint its palette's window colour by itself; without this the colour
    // set below would not show.
    PanelMain->setAutoFillBackground(true);
    QPalette p = PanelMain->palette();
    p.setColor(QPalette::Window, ui::toQColor(0xE6ECEE));
    PanelMain->setPalette(p);
    // The stretch of 1 gives the panel all the height that the fixed 64 pixels of the header
    // leave.
    spalte->addWidget(PanelMain, 1);
    setCentralWidget(mitte);

    StatusBar1 = ui::make<QStatusBar>(this, QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1Panel0 = ui::make<QLabel>(StatusBar1, QStringLiteral("StatusBar1Panel0"));
    StatusBar1Panel0->setMinimumWidth(600);
    StatusBar1Panel1 = ui::make<QLabel>(StatusBar1, QStringLiteral("StatusBar1Panel1"));
    StatusBar1Panel1->setMinimumWidth(50);
    StatusBar1Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar1Panel1->setContentsMargins(0, 0, 8, 0); // the text keeps off the window's edge
    StatusBar1->addWidget(StatusBar1Panel0);
    // A permanent widget sits at the right and is not covered by temporary status messages, unlike
    // the one added before it.
    StatusBar1->addPermanentWidget(StatusBar1Panel1);
    setStatusBar(StatusBar1);

    // Must stay last: FormCreate writes to the widgets created above.
    FormCreate();
}

TFormMain::~TFormMain()
{
    // Only the window that is registered clears the pointer; destroying another instance leaves it
    // alone.
    if (FormMain == this)
        FormMain = nullptr;
}

// Catches std::exception, so the window object exists even after a failed start, perhaps only
// partly filled. The creator has to look at HauptfensterStartFehler before using it.
void TFormMain::FormCreate()
{
    try {
        // Comes first because everything below reads Global and its layout.
        TGlobal::EinstellungenLaden();
        const TAnwendungslayout& l = *Global->Anwendungslayout;
        if (Global->Frontend->Edition == 3)
            setWindowTitle(l.AnwendungsnameLang + QStringLiteral(" Version: ") + QStringLiteral(" 1.0"));
        else
            setWindowTitle(l.AnwendungsnameLang + QStringLiteral(" Edition 2007"));
        StatusBar1Panel0->setText(QStringLiteral(" Mandant: ") + AktuellerMandantenname);
        // Without the data module the tooltip stays unset. A local connection has no server to
        // name; for any other the server stands before the database, as in " Datenbank: SRV: db".
        if (DataModuleMain) {
            const fb::Connection& c = DataModuleMain->IB_ConnectionMain;
            StatusBar1->setToolTip(c.protocol() == fb::Protocol::Local
                    ? QStringLiteral(" Datenbank: Lokal: ") + c.databaseName()
                    : QStringLiteral(" Datenbank: ") + c.server() + QStringLiteral(": ") + c.databaseName());
        }
        StatusBar1Panel1->setText(QStringLiteral("Angemeldet: ") + AktuellerBenutzerAnzeigename);
        PanelTop->setGradient(ui::toQColor(l.Farbe_BackgroundFrameHeaderStart),
            ui::toQColor(l.Farbe_BackgroundFrameHeaderEnd), static_cast<ui::GradientDirection>(l.GradientDirection));
        // The palette and font of LabelKopf are used for ImageTop as well, so both header texts
        // look the same; ImageTop shows the short name as text.
        QPalette p = LabelKopf->palette();
        p.setColor(QPalette::WindowText, ui::toQColor(l.Farbe_FontTop));
        LabelKopf->setPalette(p);
        LabelKopf->setText(QLatin1Char(' ') + Global->FirmenDaten->Name + QLatin1Char(' '));
        ImageTop->setPalette(p);
        ImageTop->setFont(LabelKopf->font());
        ImageTop->setText(l.AnwendungsnameKurz);
    } catch (const std::exception& e) {
        // The error may have come from loading the settings, before any layout existed; the
        // built-in short name then stands in.
        const QString kurz = Global && Global->Anwendungslayout
            ? Global->Anwendungslayout->AnwendungsnameKurz
            : QString::fromLatin1(TAnwendungslayout::StandardNameKurz);
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler beim Starten..."),
            QStringLiteral(
                "Aufgrund eines internen Fehlers kann die Anwendung nicht gestartet werden!\n\r(FormMain.Create "
                "Exception: ")
                + QString::fromUtf8(e.what()) + QStringLiteral(")\r\n\r\nBitte kontaktieren Sie Ihren ") + kurz
                + QStringLiteral(" - Partner."),
            ui::buttons(ui::Ok) });
        HauptfensterStartFehler = true;
    }
}

void TFormMain::FormShow()
{
    // the splash window has done its work
    SplashFreigeben();
}

void TFormMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Only shows made by the program itself run FormShow.
    if (!e->spontaneous())
        FormShow();
}

// The window closes without asking.
void TFormMain::closeEvent(QCloseEvent* e)
{
    e->accept();
}
