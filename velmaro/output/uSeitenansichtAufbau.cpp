// The look of the page view: the tool bar with zoom, page and template controls, the letter
// paper and colouring switches, the preview with its mouse-wheel zoom and the menu of the
// editable data.
#include "velmaro/output/uFrameSeitenansicht.h"

#include "platform/report/layout/Report.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/output/uFO_BriefpapierGestaltungDM.h"
#include "velmaro/output/uPortoDienst.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <span>

namespace output {

namespace {

// the mouse wheel zooms further than the buttons, in steps of the buttons
constexpr int kZoomRadMax = 150;
// Step in percent shared by the zoom buttons and the mouse wheel, so both move by the same amount.
constexpr int kZoomSchritt = 10;

// The action belongs to eltern, which deletes it under Qt's ownership rules. The text may be
// empty, as it is for some of the output actions.
QAction* aktion(QObject* eltern, const char* name, const QString& text)
{
    auto* a = new QAction(text, eltern);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

// The frame's widgets as tables, in the order they are made and shown; a nested type, so the
// tables may name the frame's members.
struct TFrameSeitenansicht::Aufbau
{
    // kUmschalter keeps a checked state of its own; kWahl is also auto-exclusive, which in Qt
    // links it with the other auto-exclusive buttons under the same parent.
    enum Art { kKlick, kUmschalter, kWahl }; // kWahl: one of a group that excludes the others

    // a tool button: the hint is also its text unless it shows a sign or an arrow
    struct Knopf
    {
        // A pointer to member, not to a button: the static tables are shared by all frames, and
        // knopf() fills the member of the frame it is given.
        QToolButton* TFrameSeitenansicht::*knopf;
        const char* name;
        const char* hinweis;
        Art art = kKlick;
        const char* zeichen = nullptr;
        Qt::ArrowType pfeil = Qt::NoArrow;
        // Icon only also suits the buttons with a text, since a QToolButton that has neither icon
        // nor arrow draws its text in this style.
        Qt::ToolButtonStyle stil = Qt::ToolButtonIconOnly;
    };

    // an output action: art and speichern go to DokumentAusgeben (art -1: none); the first ones
    // are also buttons of the side bar
    struct Ausgabe
    {
        QAction* TFrameSeitenansicht::*aktion;
        const char* name;
        const char* text;
        int art;
        bool speichern;
        bool seitenleiste;
    };

    // an entry of the page popup that hands a data field on
    struct Eintrag
    {
        QAction* TFrameSeitenansicht::*aktion;
        const char* name;
        const char* text;
        const char* feld;
    };

    // The arrays have no length here; the definitions below fix it, so a row can be added without
    // changing a count.
    static const Knopf kZoom[], kBlaettern[], kBriefpapier, kPorto[], kEinfaerben;
    static const Ausgabe kAusgaben[];
    static const Eintrag kPopup[];

    // makes the button of k under eltern and keeps it in its member
    static QToolButton* knopf(TFrameSeitenansicht& f, QWidget* eltern, const Knopf& k)
    {
        auto* b = new QToolButton(eltern);
        b->setObjectName(QLatin1String(k.name));
        // The tables hold narrow UTF-8 literals with umlauts and a minus sign, which a Latin-1
        // conversion would garble.
        const QString hinweis = QString::fromUtf8(k.hinweis);
        b->setText(k.zeichen ? QString::fromUtf8(k.zeichen) : hinweis);
        b->setToolTip(hinweis);
        b->setCheckable(k.art != kKlick);
        b->setAutoExclusive(k.art == kWahl);
        b->setAutoRaise(true);
        b->setArrowType(k.pfeil);
        b->setToolButtonStyle(k.stil);
        // verbinden() works on these members, so a button must have been made here before its
        // signals are connected.
        f.*k.knopf = b;
        return b;
    }
    // Adds one button per table row, in table order. The tool bar is the parent of them all, which
    // is what lets the kWahl buttons exclude one another.
    static void knoepfe(TFrameSeitenansicht& f, QToolBar* leiste, std::span<const Knopf> knoepfe)
    {
        for (const Knopf& k : knoepfe)
            leiste->addWidget(knopf(f, leiste, k));
    }
};

using F = TFrameSeitenansicht;

// The last three form one group: checking "Seitenbreite" unchecks "Ganze Seite" and "100 %". Minus
// and plus only push and stay outside that group.
const F::Aufbau::Knopf F::Aufbau::kZoom[] = {
    { &F::RzToolbarButtonZoomMinus, "RzToolbarButtonZoomMinus", "Ansicht verkleinern", kKlick, "\u2212" },
    { &F::RzToolbarButtonZommPlus, "RzToolbarButtonZommPlus", "Ansicht vergrößern", kKlick, "+" },
    { &F::RzToolbarButtonHoleSite, "RzToolbarButtonHoleSite", "Ganze Seite", kWahl },
    { &F::RzToolbarButtonSiteWidth, "RzToolbarButtonSiteWidth", "Seitenbreite", kWahl },
    { &F::RzToolbarButton100Percent, "RzToolbarButton100Percent", "100 %", kWahl },
};
// With an arrow set, the hint still becomes the button's text, but the arrow is drawn and the hint
// is seen as the tool tip.
const F::Aufbau::Knopf F::Aufbau::kBlaettern[] = {
    { &F::RzToolbarButtonMoveFirst, "RzToolbarButtonMoveFirst", "Erste Seite", kKlick, nullptr, Qt::UpArrow },
    { &F::RzToolbarButtonMoveBack, "RzToolbarButtonMoveBack", "Seite zurück", kKlick, nullptr, Qt::LeftArrow },
    { &F::RzToolbarButtonMoveFor, "RzToolbarButtonMoveFor", "Seite vor", kKlick, nullptr, Qt::RightArrow },
    { &F::RzToolbarButtonMoveLast, "RzToolbarButtonMoveLast", "Letzte Seite", kKlick, nullptr, Qt::DownArrow },
};
// A switch rather than a choice: it shares the tool bar with the zoom group, yet as kUmschalter it
// is not auto-exclusive and so leaves that group alone.
const F::Aufbau::Knopf F::Aufbau::kBriefpapier = { &F::RzToolButtonBriefpapier, "RzToolButtonBriefpapier",
    "mit Briefpapier", kUmschalter, nullptr, Qt::NoArrow, Qt::ToolButtonTextOnly };
// the postage buttons, shown only when the postage program is installed
const F::Aufbau::Knopf F::Aufbau::kPorto[] = {
    { &F::RzToolButtonMenuStampIt, "RzToolButtonMenuStampIt", "&STAMPIT" },
    { &F::RzToolButtonStampItEinfuegen, "RzToolButtonStampItEinfuegen", "STAMPIT &einfügen" },
    { &F::RzToolButtonStampItPortokasse, "RzToolButtonStampItPortokasse", "&Portokasse" },
};
const F::Aufbau::Knopf F::Aufbau::kEinfaerben = { &F::RzToolButtonEinfaerben, "RzToolButtonEinfaerben",
    "&veränderbare Daten einfärben", kUmschalter, nullptr, Qt::NoArrow, Qt::ToolButtonTextOnly };

// The row order is also the order of the side bar buttons from top to bottom. ActionDrucken and
// ActionDruckenOhneSpeichern share art 0 and differ in speichern; the two "Versteckt" actions do
// the same with art 1. The rows with -1 get no output connection: ActionSeite is switched off in
// aufbauen(), and the STAMPIT action gets its own handler in verbinden().
const F::Aufbau::Ausgabe F::Aufbau::kAusgaben[] = {
    { &F::ActionDrucken, "ActionDrucken", "Drucken...", 0, true, true },
    { &F::ActionFax, "ActionFax", "Faxen...", 3, true, true },
    { &F::ActionMail, "ActionMail", "E-Mail...", 4, true, true },
    { &F::ActionPDF, "ActionPDF", "PDF-Export...", 2, true, true },
    { &F::ActionSeite, "ActionSeite", "Seite einrichten...", -1, true, true },
    { &F::ActionVerstecktDrucken, "ActionVerstecktDrucken", "", 1, true, false },
    { &F::ActionDruckenOhneSpeichern, "ActionDruckenOhneSpeichern", "", 0, false, false },
    { &F::ActionVerstecktDruckenOhneSpeichern, "ActionVerstecktDruckenOhneSpeichern", "", 1, false, false },
    { &F::ActionStampItMenuButtonKlick, "ActionStampItMenuButtonKlick", "&STAMPIT", -1, true, false },
};

// Einleitungstext1 and Brieftext1 hand on the same field, M_TEXT1, so a change in how that field
// is treated touches both entries.
const F::Aufbau::Eintrag F::Aufbau::kPopup[] = {
    { &F::Adresse1, "Adresse1", "A&dresse...", "M_ADDRESSCOMPLETE" },
    { &F::Artikel1, "Artikel1", "&Artikel...", "P_POSID" },
    { &F::Einleitungstext1, "Einleitungstext1", "&Einleitungstext...", "M_TEXT1" },
    { &F::Schlutext1, "Schlutext1", "&Schlußtext...", "M_TEXT2" },
    { &F::WeitereDaten1, "WeitereDaten1", "&weitere Daten...", "M_DATE" },
    { &F::Brieftext1, "Brieftext1", "&Brieftext...", "M_TEXT1" },
};

// Builds the frame from top to bottom, then the menus, then the connections. It must run once per
// frame, because it sets the main layout and Qt refuses a second layout on the same widget.
void TFrameSeitenansicht::aufbauen()
{
    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    haupt->setSpacing(0);

    // the tool bar: zoom, pages, template
    auto* leiste = new QToolBar(this);
    leiste->setObjectName(QStringLiteral("RzToolbar1"));
    haupt->addWidget(leiste);
    Aufbau::knoepfe(*this, leiste, Aufbau::kZoom);
    leiste->addSeparator();
    Aufbau::knoepfe(*this, leiste, Aufbau::kBlaettern);
    edtReportPageNumber = ui::make<QLineEdit>(leiste, QStringLiteral("edtReportPageNumber"), QStringLiteral("1"));
    // The field only displays the page; moving to another page is left to the buttons.
    edtReportPageNumber->setReadOnly(true);
    edtReportPageNumber->setMaximumWidth(40);
    edtReportPageNumber->setAlignment(Qt::AlignCenter);
    leiste->addWidget(edtReportPageNumber);
    leiste->addSeparator();
    auto* vorlageText = new QLabel(QStringLiteral("Vorlage:"), leiste);
    vorlageText->setContentsMargins(6, 0, 4, 0);
    leiste->addWidget(vorlageText);
    ComboBoxTemplates = ui::make<QComboBox>(leiste, QStringLiteral("ComboBoxTemplates"));
    ComboBoxTemplates->setMaxVisibleItems(40);
    ComboBoxTemplates->setMinimumContentsLength(28);
    leiste->addWidget(ComboBoxTemplates);
    leiste->addWidget(Aufbau::knopf(*this, leiste, Aufbau::kBriefpapier));
    RzURLLabelVorlagenDesigner = ui::make<ui::LinkLabel>(
        leiste, QStringLiteral("RzURLLabelVorlagenDesigner"), QStringLiteral("(Briefpapier gestalten...)"));
    leiste->addWidget(RzURLLabelVorlagenDesigner);
    // addWidget returns the tool bar's action for the widget. In a QToolBar that action governs
    // whether the widget is shown, so visibility is set there and not on the button.
    for (const Aufbau::Knopf& k : Aufbau::kPorto)
        leiste->addWidget(Aufbau::knopf(*this, leiste, k))->setVisible(PortoDienst().Vorhanden());

    // the viewer and the side bar with the output actions
    auto* mitte = new QHBoxLayout;
    mitte->setSpacing(0);
    // Stretch 1 gives spare height to the preview row, while the tool bar and the panels below
    // keep their own height.
    haupt->addLayout(mitte, 1);
    ppViewer = ui::make<report::PreviewWidget>(this, QStringLiteral("ppViewer"));
    ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
    // Without this policy customContextMenuRequested is not sent, and verbinden() opens the page
    // menu from that signal.
    ppViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    ppViewer->setMouseTracking(true);
    mitte->addWidget(ppViewer, 1);
    auto* seite = ui::make<QFrame>(this, QStringLiteral("PanelSeitenleiste"));
    seite->setFrameShape(QFrame::StyledPanel);
    auto* seitenLayout = new QVBoxLayout(seite);
    mitte->addWidget(seite);
    // A first pass makes all the actions, since the lines after it already change two of them; the
    // second pass builds buttons and connections from the finished state.
    for (const Aufbau::Ausgabe& a : Aufbau::kAusgaben)
        this->*a.aktion = aktion(this, a.name, QString::fromUtf8(a.text));
    // Must come before the second loop, which copies each action's visibility to its button:
    // ActionSeite does get a button, but a hidden one.
    ActionSeite->setEnabled(false);
    ActionSeite->setVisible(false);
    ActionStampItMenuButtonKlick->setToolTip(QStringLiteral("Öffnet das STAMPIT-Menü"));
    for (const Aufbau::Ausgabe& a : Aufbau::kAusgaben) {
        QAction* ausgabe = this->*a.aktion;
        if (a.seitenleiste) {
            auto* b = ui::make<QToolButton>(seite, QStringLiteral("Knopf") + ausgabe->objectName());
            b->setDefaultAction(ausgabe);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            // A QToolButton follows its default action in text and enabled state but not in
            // visibility. The copy is made once, so showing the action later does not show the
            // button.
            b->setVisible(ausgabe->isVisible());
            seitenLayout->addWidget(b);
        }
        // Art 0 is a real output kind, hence >= 0 and not > 0.
        if (a.art >= 0)
            connect(ausgabe, &QAction::triggered, this, [this, art = a.art, speichern = a.speichern] {
                // While FAusgabeLaeuft is set a trigger is dropped, not queued; it also does
                // nothing as long as no DokumentAusgeben is assigned.
                if (!FAusgabeLaeuft && DokumentAusgeben)
                    DokumentAusgeben(art, QString(), speichern);
            });
    }
    seitenLayout->addStretch(1);

    // the fax number and the edit panel below
    PanelFaxnummer = ui::make<QFrame>(this, QStringLiteral("PanelFaxnummer"));
    LabelFaxnummer = ui::make<QLabel>(PanelFaxnummer, QStringLiteral("LabelFaxnummer"));
    (new QHBoxLayout(PanelFaxnummer))->addWidget(LabelFaxnummer);
    // Starts hidden, like the edit panel below; a hidden widget takes no room in the layout.
    PanelFaxnummer->setVisible(false);
    haupt->addWidget(PanelFaxnummer);

    PanelBearbeitung = ui::make<QFrame>(this, QStringLiteral("PanelBearbeitung"));
    auto* bearbeitung = new QHBoxLayout(PanelBearbeitung);
    bearbeitung->setContentsMargins(6, 2, 6, 2);
    RzURLLabelWeitereDaten = ui::make<ui::LinkLabel>(
        PanelBearbeitung, QStringLiteral("RzURLLabelWeitereDaten"), QStringLiteral("weitere Daten..."));
    bearbeitung->addWidget(RzURLLabelWeitereDaten);
    // This button sits in the edit panel, so knopf() is called directly; knoepfe() can only add to
    // a tool bar.
    bearbeitung->addWidget(Aufbau::knopf(*this, PanelBearbeitung, Aufbau::kEinfaerben));
    PanelTextVorlage = ui::make<QFrame>(PanelBearbeitung, QStringLiteral("PanelTextVorlage"));
    auto* text = new QHBoxLayout(PanelTextVorlage);
    text->setContentsMargins(0, 0, 0, 0);
    text->addWidget(new QLabel(QStringLiteral("Textvorlage:"), PanelTextVorlage));
    RzDBLookupComboBoxTextvorlage
        = ui::make<QComboBox>(PanelTextVorlage, QStringLiteral("RzDBLookupComboBoxTextvorlage"));
    RzDBLookupComboBoxTextvorlage->setMinimumContentsLength(24);
    text->addWidget(RzDBLookupComboBoxTextvorlage);
    RzURLLabelTextVorlagenStamm = ui::make<ui::LinkLabel>(
        PanelTextVorlage, QStringLiteral("RzURLLabelTextVorlagenStamm"), QStringLiteral("definieren..."));
    text->addWidget(RzURLLabelTextVorlagenStamm);
    bearbeitung->addWidget(PanelTextVorlage);
    bearbeitung->addStretch(1);
    PanelBearbeitung->setVisible(false);
    haupt->addWidget(PanelBearbeitung);

    // The menus come before the connections, because verbinden() hands PopupMenuStampIt to the
    // postage service for filling. The page buttons are set last, when all widgets exist.
    popupAnlegen();
    verbinden();
    // The filter goes on the viewport because in a scroll area the mouse and wheel events arrive
    // there first.
    ppViewer->viewport()->installEventFilter(this);
    seitenKnoepfe(true);
}

// Makes the menus once as children of the frame; the field entries come from kPopup, the rest is
// added by hand below the separator.
void TFrameSeitenansicht::popupAnlegen()
{
    PopupMenuSeite = ui::make<QMenu>(this, QStringLiteral("PopupMenuSeite"));
    PopupMenuMail = ui::make<QMenu>(this, QStringLiteral("PopupMenuMail"));
    PopupMenuStampIt = ui::make<QMenu>(this, QStringLiteral("PopupMenuStampIt"));
    for (const Aufbau::Eintrag& e : Aufbau::kPopup) {
        QAction* a = aktion(PopupMenuSeite, e.name, QString::fromUtf8(e.text));
        PopupMenuSeite->addAction(a);
        // The field name is copied into the lambda as a QString, so nothing in it refers to the
        // loop variable after the loop.
        connect(a, &QAction::triggered, this, [this, f = QString::fromLatin1(e.feld)] { feldWeitergeben(f); });
        this->*e.aktion = a;
    }
    PopupMenuSeite->addSeparator();
    AnschriftKopieren1
        = aktion(PopupMenuSeite, "AnschriftKopieren1", QStringLiteral("Anschrift in die Zwischenablage kopieren"));
    PopupMenuSeite->addAction(AnschriftKopieren1);
    connect(AnschriftKopieren1, &QAction::triggered, this, [this] {
        const memtable::Table& r = engine_.dxMemDataReport;
        // Checked when the entry is chosen: if the report table is closed, lacks the column or has
        // no rows, the clipboard keeps its content.
        if (r.active() && r.fieldIndex(QStringLiteral("M_ADDRESSCOMPLETE")) >= 0 && r.rowCount() > 0)
            QGuiApplication::clipboard()->setText(r.value(QStringLiteral("M_ADDRESSCOMPLETE")).toString());
    });
    // This submenu and the next are made without entries; popupVorbereiten() runs before each
    // opening of the menu.
    KundenAnrufen1 = PopupMenuSeite->addMenu(QStringLiteral("&Kunden anrufen..."));
    KundenAnrufen1->setObjectName(QStringLiteral("KundenAnrufen1"));
    EMailSenden1 = PopupMenuSeite->addMenu(QStringLiteral("E-Mail senden an Kunde"));
    EMailSenden1->setObjectName(QStringLiteral("EMailSenden1"));
}

// Connects the widgets to their handlers. The frame is the context object throughout, so the
// connections end with it. All widgets and menus must exist beforehand, since connecting a null
// sender fails.
void TFrameSeitenansicht::verbinden()
{
    connect(
        RzToolbarButtonZoomMinus, &QToolButton::clicked, this, [this] { zoomSetzen(ppViewer->zoom() - kZoomSchritt); });
    connect(
        RzToolbarButtonZommPlus, &QToolButton::clicked, this, [this] { zoomSetzen(ppViewer->zoom() + kZoomSchritt); });
    connect(RzToolbarButtonHoleSite, &QToolButton::clicked, this, [this] {
        // The zoom figure is set first and the fit mode second, as for page width below, so that
        // the mode has the last word. The 100 % button sets a figure alone.
        ppViewer->setZoom(kZoomMin);
        ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
        zoomKnoepfe();
    });
    connect(RzToolbarButtonSiteWidth, &QToolButton::clicked, this, [this] {
        ppViewer->setZoom(kZoomMax);
        ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
        zoomKnoepfe();
    });
    connect(RzToolbarButton100Percent, &QToolButton::clicked, this, [this] {
        ppViewer->setZoom(kZoomMax);
        zoomKnoepfe();
    });
    connect(ppViewer, &report::PreviewWidget::ctrlWheel, this, [this](int raster) {
        const int jetzt = ppViewer->zoom();
        // Going down from 55 gives max(45, 50) = 50; the next notch finds 50, which is not above
        // kZoomMin, and switches to the whole page. A raster of 0 changes no zoom and only
        // refreshes the buttons.
        if (raster < 0) {
            // down to 50 %, and at 50 % the whole page
            if (jetzt > kZoomMin)
                ppViewer->setZoom(std::max(jetzt - kZoomSchritt, kZoomMin));
            else {
                ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
                // The wheel brought us here without a click on the button, so it is checked by
                // code; being auto-exclusive, it unchecks the other two.
                RzToolbarButtonHoleSite->setChecked(true);
            }
        } else if (raster > 0 && jetzt < kZoomRadMax) {
            // From 145 the sum 155 is cut to 150; at 150 the condition above stops any further
            // growth.
            ppViewer->setZoom(std::min(jetzt + kZoomSchritt, kZoomRadMax));
        }
        zoomKnoepfe();
    });
    connect(RzToolbarButtonMoveFirst, &QToolButton::clicked, this, [this] { ppViewer->firstPage(); });
    connect(RzToolbarButtonMoveBack, &QToolButton::clicked, this, [this] { ppViewer->prevPage(); });
    connect(RzToolbarButtonMoveFor, &QToolButton::clicked, this, [this] { ppViewer->nextPage(); });
    connect(RzToolbarButtonMoveLast, &QToolButton::clicked, this, [this] { RzToolbarButtonMoveLastClick(); });
    connect(ppViewer, &report::PreviewWidget::pageChanged, this, [this](int, int) { seitenKnoepfe(false); });
    connect(ppViewer, &report::PreviewWidget::regionClicked, this, [this](const report::HitRegion& r, const QRect&) {
        // A click on the live component belongs to the postage service. It returns even when no
        // handler is set, so such a click does not reach klick().
        if (r.component == QLatin1String(report::kLiveComponent)) {
            if (PortoDienst().MarkeGeklickt)
                PortoDienst().MarkeGeklickt(QCursor::pos());
            return;
        }
        klick(r);
    });
    connect(ppViewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Runs on each request, so the entries fit the present state before the menu appears.
        popupVorbereiten();
        PopupMenuSeite->popup(ppViewer->mapToGlobal(pos));
    });
    // activated is sent when the user picks an entry, not on setCurrentIndex, so preselecting a
    // template by code does not load a report.
    connect(ComboBoxTemplates, &QComboBox::activated, this, [this](int index) {
        if (!FVorlagenGeladen || index < 0)
            return;
        // The report is named by the item's data, not by the text shown in the list.
        ShowSelectedReport(ComboBoxTemplates->itemData(index).toString(), QLatin1String(kVorschau));
        ppViewer->setFocus();
    });
    // toggled also fires when code changes the checked state, while clicked on the next button
    // fires only for a click; setting that one by code therefore does not start
    // einfaerbenUmschalten().
    connect(RzToolButtonBriefpapier, &QToolButton::toggled, this, [this](bool an) { briefpapierUmschalten(an); });
    connect(RzToolButtonEinfaerben, &QToolButton::clicked, this, [this](bool an) { einfaerbenUmschalten(an); });
    connect(
        RzURLLabelWeitereDaten, &QLabel::linkActivated, this, [this] { feldWeitergeben(QStringLiteral("M_DATE")); });
    connect(RzURLLabelVorlagenDesigner, &QLabel::linkActivated, this, [this] {
        // Only a true result reloads. The data are fetched anew and ppReportBriefpapier forgets
        // its state before LadeBriefpapier() runs, so the load comes after both.
        if (uFO_BriefpapierGestaltungDM::Anzeigen(nullptr)) {
            Global->Briefpapier->HoleDaten();
            ppReportBriefpapier.Vergessen();
            LadeBriefpapier();
        }
        ppViewer->setFocus();
    });
    connect(RzURLLabelTextVorlagenStamm, &QLabel::linkActivated, this, [this] {
        if (TextvorlagenBearbeiten)
            TextvorlagenBearbeiten();
        // Refilled on each click of the link, also when no editor is assigned.
        textvorlagenFuellen(true);
    });
    connect(RzDBLookupComboBoxTextvorlage, &QComboBox::activated, this, [this](int index) {
        fb::Query* kopf = kopfAbfrage();
        if (kopf && kopf->active() && !kopf->isEmpty() && index >= 0) {
            try {
                // edit() is called only from Browse, so a header already being edited or inserted
                // stays in its state. The new TEXTID is left in the open record; nothing posts it
                // here.
                if (kopf->state() == fb::DataSetState::Browse)
                    kopf->edit();
                kopf->fieldByName(QStringLiteral("TEXTID"))
                    .setInteger(RzDBLookupComboBoxTextvorlage->itemData(index).toInt());
            } catch (const fb::Error& e) {
                MeldungAnzeigen(e.message());
            }
        }
        // Runs in each case, also after a caught error or when no header is open.
        RechnungReportAktualisieren();
    });
    connect(ActionStampItMenuButtonKlick, &QAction::triggered, this, [this] {
        const bool vorhanden = PortoVerfuegbar && PortoVerfuegbar();
        const bool aktiv = PortoFunktionAktiv ? PortoFunktionAktiv() : Global->Anwendungsparameter->StampIt();
        // Three outcomes: not available but switched on shows the message; available opens the
        // menu, whatever aktiv says; neither available nor switched on does nothing.
        if (!vorhanden && aktiv) {
            ui::MessageRequest r;
            r.icon = ui::Icon::Information;
            r.caption = QStringLiteral("StampIt");
            r.text = QStringLiteral("StampIt ist nicht oder fehlerhaft auf Ihrem System installiert!");
            ui::showMessage(r);
        } else if (vorhanden) {
            // QPoint(0, height) is the button's lower left corner, so the menu drops down below
            // it.
            PopupMenuStampIt->popup(RzToolButtonMenuStampIt->mapToGlobal(QPoint(0, RzToolButtonMenuStampIt->height())));
        }
    });
    // From here on the button takes text, tool tip and enabled state from the action, and a click
    // triggers that action, so no clicked connection is needed.
    RzToolButtonMenuStampIt->setDefaultAction(ActionStampItMenuButtonKlick);
    if (PortoDienst().Vorhanden()) {
        // A check that is already assigned wins. The default asks the service on each call instead
        // of keeping the answer of this moment.
        if (!PortoVerfuegbar)
            PortoVerfuegbar = [] { return PortoDienst().Vorhanden(); };
        if (PortoDienst().MenueFuellen)
            PortoDienst().MenueFuellen(PopupMenuStampIt);
        // EinfuegenAktion is a function that returns the action: it is tested first and then
        // called. If it is not set, the button keeps its text from kPorto.
        if (PortoDienst().EinfuegenAktion)
            RzToolButtonStampItEinfuegen->setDefaultAction(PortoDienst().EinfuegenAktion());
        if (PortoDienst().PortokasseAktion)
            RzToolButtonStampItPortokasse->setDefaultAction(PortoDienst().PortokasseAktion());
    }
}

} // namespace output
