/*
 * Builds and shows two frameless information dialogs with version text, header picture and
 * optional logo; the larger one adds a contact block. ShowInfo and ShowVersionsInfo each create a
 * dialog on the stack, run the step that fills in layout-dependent parts, and only then enter the
 * modal loop. Colours and the logo switch come from the shared layout object, or from a default
 * one while none is loaded. The contact data comes from the layout file's GENERAL section, with
 * built-in addresses as the fallback. Links reach the outside through MenueDienste or
 * FunktionsEingabe, and the constructors set up widgets with the small helpers at the top.
 */
#include "velmaro/core/commands/uFormInfo.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/ImageList.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "platform/ui/widgets/Shape.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/commands/uFormMorvikService.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

namespace {

// Thickness of the frame round each dialog in pixels. Header picture, logo and button positions
// are computed from it, so they move inwards when it grows.
constexpr int kRahmen = 6;
const QString kGeneral = QStringLiteral("GENERAL");

// Never null for the callers: while Global or its layout is absent they get a default-constructed
// layout that lives until the program ends. Callers ask again each time rather than keep the
// reference, so a layout loaded later is picked up.
const TAnwendungslayout& anwendungslayout()
{
    static const TAnwendungslayout standard;
    return Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
}

// the header picture of the main window, or nothing when there is none
QPixmap kopfbild()
{
    if (FormMain && FormMain->ImageTop)
        return FormMain->ImageTop->pixmap();
    return {};
}

QPixmap logo()
{
    return ui::ImageList::symbol(QStringLiteral("V"), QColor(0x1F, 0x4E, 0x8C), QSize(44, 44));
}

// the background: a light wash from the header colours
QPixmap hintergrund(const QSize& groesse)
{
    QPixmap p(groesse);
    p.fill(Qt::white);
    QPainter g(&p);
    // The gradient runs from mid-height to the bottom edge; above its start Qt continues the first
    // colour, so the upper half stays white. With a height of 296 the tint begins at 148. Alpha 70
    // of 255 lets about 27 percent of the header colour through at the bottom.
    QLinearGradient v(0, groesse.height() / 2.0, 0, groesse.height());
    QColor c = ui::toQColor(anwendungslayout().Farbe_BackgroundFrameHeaderEnd);
    c.setAlpha(70);
    v.setColorAt(0, Qt::white);
    v.setColorAt(1, c);
    g.fillRect(p.rect(), v);
    return p;
}

// The height is fixed at 16 pixels, one line of text. A label meant to hold more needs a new
// geometry afterwards, as LabelVersion gets in both dialogs.
QLabel* beschriftung(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, bool fett = false)
{
    auto* l = ui::make<QLabel>(parent, name, text);
    l->setGeometry(x, y, w, 16);
    if (fett) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

ui::LinkLabel* verweis(QWidget* parent, const QString& name, const QString& text, int x, int y, int w)
{
    auto* l = ui::make<ui::LinkLabel>(parent, name, text);
    l->setLinkColor(QColor(0x1f, 0x4e, 0x8c));
    l->setGeometry(x, y, w, 16);
    return l;
}

// The button does not call fn itself: a click triggers the action, which runs it, so both ways of
// closing share one path. As the default button it also answers Enter. The caller places it, and
// the action, not the button, is returned.
QAction* schliessenKnopf(ui::DialogBase& d, QWidget* parent, int x, int y, std::function<void()> fn)
{
    QAction* a = d.actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"), {}, std::move(fn));
    auto* b = ui::make<QPushButton>(parent, QStringLiteral("RzBitBtn2"), QStringLiteral("Schließen"));
    b->setGeometry(x, y, 90, 25);
    b->setDefault(true);
    QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
    return a;
}

// the info windows: frameless, white, of a fixed size
void rahmenlosWeiss(QDialog& d, int breite, int hoehe)
{
    // The window flags are set before the dialog is shown, because changing them on a visible
    // window hides it.
    d.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    d.setFixedSize(breite, hoehe);
    d.setAutoFillBackground(true);
    QPalette pal = d.palette();
    pal.setColor(QPalette::Window, Qt::white);
    d.setPalette(pal);
}

} // namespace

// Used by both dialogs, so they show the same text: the long application name, the edition, then
// ProgrammSchemaVersion as the build in brackets.
QString VersionsText()
{
    return anwendungslayout().AnwendungsnameLang + QStringLiteral(" Edition 2007") + QStringLiteral(" (Build: ")
        + QLatin1String(ProgrammSchemaVersion) + QStringLiteral(")");
}

// ------------------------------------------------------------------------------------

TFormInfo::TFormInfo(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormInfo"));
    setWindowTitle(QStringLiteral("Informationen zu Parvelin"));
    rahmenlosWeiss(*this, 428, 296);
    QFont schrift(QStringLiteral("Tahoma"));
    schrift.setPointSize(8);
    setFont(schrift);

    ImageHintergrund = ui::make<QLabel>(this, QStringLiteral("ImageHintergrund"));
    // Created first and therefore lowest in the stacking order, so the widgets made after it lie
    // on top of this full-size picture. It stays empty until Kontaktadresse paints it.
    ImageHintergrund->setGeometry(0, 0, 428, 296);
    ImageTop = ui::make<QLabel>(this, QStringLiteral("ImageTop"));
    ImageTop->setGeometry(kRahmen, kRahmen, 428 - 2 * kRahmen, 50);
    ImageTop->setScaledContents(true);
    ImageLogo = ui::make<QLabel>(this, QStringLiteral("ImageLogo"));
    // Sits on the header picture at its right end: x is 428 - 6 - 52 = 370, so the 44 pixel logo
    // ends 8 pixels before the frame. It is hidden until FormCreate finds the logo switched on.
    ImageLogo->setGeometry(428 - kRahmen - 52, kRahmen + 3, 44, 44);
    ImageLogo->hide();

    beschriftung(this, QStringLiteral("LabelVersionTitel"), QStringLiteral("Version:"), 20, 72, 70);
    LabelVersion = beschriftung(this, QStringLiteral("LabelVersion"), QString(), 90, 72, 320, true);
    LabelVersion->setWordWrap(true); // a long application name takes a second line
    LabelVersion->setGeometry(90, 72, 320, 32);
    LabelVersion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    beschriftung(this, QStringLiteral("LabelKontaktTitel"), QStringLiteral("Kontakt:"), 20, 112, 70);
    PanelKontakt = ui::make<QWidget>(this, QStringLiteral("PanelKontakt"));
    PanelKontakt->setGeometry(90, 112, 320, 130);
    // the address lines of the installation's section "GENERAL"; empty until it fills them
    LabelLINE1 = beschriftung(PanelKontakt, QStringLiteral("LabelLINE1"), QString(), 0, 0, 320, true);
    LabelLINE2 = beschriftung(PanelKontakt, QStringLiteral("LabelLINE2"), QString(), 0, 16, 320);
    LabelLINE3 = beschriftung(PanelKontakt, QStringLiteral("LabelLINE3"), QString(), 0, 32, 320);
    LabelPHONE = beschriftung(PanelKontakt, QStringLiteral("LabelPHONE"), QString(), 0, 56, 320);
    LabelFAX = beschriftung(PanelKontakt, QStringLiteral("LabelFAX"), QString(), 0, 72, 320);
    beschriftung(PanelKontakt, QStringLiteral("LabelEmailTitel"), QStringLiteral("E-Mail:"), 0, 96, 55);
    RzURLLabelEMAIL
        = verweis(PanelKontakt, QStringLiteral("RzURLLabelEMAIL"), QStringLiteral("info@velmaro.example"), 58, 96, 262);
    beschriftung(PanelKontakt, QStringLiteral("LabelInternetTitel"), QStringLiteral("Internet:"), 0, 112, 55);
    RzURLLabelINTERNET = verweis(
        PanelKontakt, QStringLiteral("RzURLLabelINTERNET"), QStringLiteral("www.velmaro.example"), 58, 112, 262);
    // Built-in targets, kept apart from the visible link texts. Kontaktadresse replaces text and
    // target together when the layout file names a supplier.
    EmailZiel = QStringLiteral("mailto: info@velmaro.example");
    InternetZiel = QStringLiteral("http://www.velmaro.example");
    RzURLLabel1 = verweis(this, QStringLiteral("RzURLLabel1"), QStringLiteral("Direktfunktion"), 20, 262, 120);
    RzBitBtn2 = schliessenKnopf(*this, this, 428 - kRahmen - 104, 296 - kRahmen - 36, [this] { RzBitBtn2Click(); });

    ShapeRahmenOben = ui::make<ui::Shape>(this, QStringLiteral("ShapeRahmenOben"));
    ShapeRahmenOben->setGeometry(0, 0, 428, kRahmen);
    ShapeRahmenUnten = ui::make<ui::Shape>(this, QStringLiteral("ShapeRahmenUnten"));
    ShapeRahmenUnten->setGeometry(0, 296 - kRahmen, 428, kRahmen);
    ShapeRahmenLinks = ui::make<ui::Shape>(this, QStringLiteral("ShapeRahmenLinks"));
    ShapeRahmenLinks->setGeometry(0, 0, kRahmen, 296);
    ShapeRahmenRechts = ui::make<ui::Shape>(this, QStringLiteral("ShapeRahmenRechts"));
    ShapeRahmenRechts->setGeometry(428 - kRahmen, 0, kRahmen, 296);

    // The target is read at the moment of the click, so the address Kontaktadresse sets after this
    // connection is the one used. While no AdresseOeffnen is set, a click does nothing.
    connect(RzURLLabelEMAIL, &QLabel::linkActivated, this, [this] {
        if (MenueDienste().AdresseOeffnen)
            MenueDienste().AdresseOeffnen(EmailZiel);
    });
    connect(RzURLLabelINTERNET, &QLabel::linkActivated, this, [this] {
        if (MenueDienste().AdresseOeffnen)
            MenueDienste().AdresseOeffnen(InternetZiel);
    });
    connect(RzURLLabel1, &QLabel::linkActivated, this, [this] { RzURLLabel1Click(); });
    // Must come last, because FormCreate uses the picture, logo and link widgets created above.
    FormCreate();
}

void TFormInfo::FormCreate()
{
    ImageTop->setPixmap(kopfbild());
    if (anwendungslayout().ZeigeParvelinLogo) {
        ImageLogo->setPixmap(logo());
        ImageLogo->show();
    }
    // the service console is for those with the settings right
    RzURLLabel1->setEnabled(BenutzerRecht03);
}

// Must run before the dialog is shown, as the constructor leaves background, frame colour and
// address lines unset. Background and frame come first, so they are already in place if reading
// the file throws.
void TFormInfo::Kontaktadresse()
{
    try {
        ImageHintergrund->setPixmap(hintergrund(size()));
        const QColor rahmen = ui::toQColor(anwendungslayout().Farbe_FormBorderStyleNone_RahmenFarbe);
        for (ui::Shape* s : { ShapeRahmenOben, ShapeRahmenLinks, ShapeRahmenRechts, ShapeRahmenUnten }) {
            s->setPen(rahmen, 3);
            s->setBrush(rahmen);
        }
        const QString datei = TAnwendungslayout::LayoutDatei();
        auto wert = [&](const char* schluessel) { return ReadINI(datei, kGeneral, QLatin1String(schluessel)); };
        // LINE1 alone decides. If it is empty, the other keys are not read, and the built-in mail
        // and web address stay in force.
        if (wert("LINE1").isEmpty()) {
            // no address of a supplier: the block starts with the program's own mail and web
            // address beside "Kontakt:", no empty lines above them
            for (QLabel* l : { LabelLINE1, LabelLINE2, LabelLINE3, LabelPHONE, LabelFAX })
                l->hide();
            // Only the two titles and the two links are still unhidden. Moving them up by 96 takes
            // the mail row from 96 to 0 and the web row from 112 to 16, level with the "Kontakt:"
            // title.
            for (QLabel* l : PanelKontakt->findChildren<QLabel*>())
                if (!l->isHidden())
                    l->move(l->x(), l->y() - 96);
            return;
        }
        LabelLINE1->setText(wert("LINE1"));
        LabelLINE2->setText(wert("LINE2"));
        LabelLINE3->setText(wert("LINE3"));
        LabelPHONE->setText(wert("PHONE"));
        LabelFAX->setText(wert("FAX"));
        RzURLLabelEMAIL->setLinkText(wert("EMAIL"));
        EmailZiel = QStringLiteral("mailto: ") + wert("EMAIL");
        RzURLLabelINTERNET->setLinkText(wert("INTERNET"));
        InternetZiel = QStringLiteral("http://") + wert("INTERNET");
    } catch (...) {
        // an unreadable layout file leaves the block as it stands
    }
}

void TFormInfo::FormShow()
{
    LabelVersion->setText(VersionsText());
}

void TFormInfo::RzURLLabel1Click()
{
    // The right is checked again on the click, not just when FormCreate enables the link.
    if (BenutzerRecht03)
        FunktionsEingabe();
}

void TFormInfo::RzBitBtn2Click()
{
    setModalResult(mrOk);
}

// ------------------------------------------------------------------------------------

TFormVersionsInfo::TFormVersionsInfo(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormVersionsInfo"));
    setWindowTitle(QStringLiteral("Versionsinformationen zu Parvelin"));
    rahmenlosWeiss(*this, 438, 298);

    ImageTop = ui::make<QLabel>(this, QStringLiteral("ImageTop"));
    ImageTop->setGeometry(kRahmen, kRahmen, 438 - 2 * kRahmen, 50);
    ImageTop->setScaledContents(true);
    ImageLogo = ui::make<QLabel>(this, QStringLiteral("ImageLogo"));
    ImageLogo->setGeometry(438 - kRahmen - 52, kRahmen + 3, 44, 44);
    ImageLogo->hide();
    beschriftung(this, QStringLiteral("LabelVersionTitel"), QStringLiteral("Version:"), 20, 100, 70);
    LabelVersion = beschriftung(this, QStringLiteral("LabelVersion"), QString(), 90, 100, 330, true);
    LabelVersion->setWordWrap(true);
    LabelVersion->setGeometry(90, 100, 330, 32);
    LabelVersion->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RzBitBtn2 = schliessenKnopf(*this, this, 438 - kRahmen - 104, 298 - kRahmen - 36, [this] { RzBitBtn2Click(); });
    ShapeRahmen = ui::make<ui::Shape>(this, QStringLiteral("ShapeRahmen"));
    // One shape spans the whole dialog here, where TFormInfo uses four strips. It therefore lets
    // mouse events pass through to the button and is lowered beneath the other widgets. Its pen is
    // set later, in ShowVersionsInfo.
    ShapeRahmen->setGeometry(0, 0, 438, 298);
    ShapeRahmen->setAttribute(Qt::WA_TransparentForMouseEvents);
    ShapeRahmen->setBrush(QColor());
    ShapeRahmen->lower();
}

void TFormVersionsInfo::ModuleSetzen()
{
    try {
        ImageTop->setPixmap(kopfbild());
    } catch (...) {
        // without the header picture the dialog still says what it must
    }
}

void TFormVersionsInfo::FormShow()
{
    LabelVersion->setText(VersionsText());
    // The logo is decided here, while TFormInfo does it in FormCreate, called from its
    // constructor.
    if (anwendungslayout().ZeigeParvelinLogo) {
        ImageLogo->setPixmap(logo());
        ImageLogo->show();
    }
}

void TFormVersionsInfo::RzBitBtn2Click()
{
    setModalResult(mrOk);
}

// ------------------------------------------------------------------------------------

void ShowInfo()
{
    TFormInfo form(ui::mainWindow());
    // Called between construction and execModal, so the user never sees the dialog with an empty
    // address block.
    form.Kontaktadresse();
    ui::execModal(form);
}

void ShowVersionsInfo()
{
    TFormVersionsInfo form(ui::mainWindow());
    form.ModuleSetzen();
    // The pen width of 6 matches kRahmen, the distance at which the header picture starts. The two
    // are separate numbers and have to be changed together.
    form.ShapeRahmen->setPen(ui::toQColor(anwendungslayout().Farbe_FormBorderStyleNone_RahmenFarbe), 6);
    ui::execModal(form);
}
