// The look of the page view: the tool bar with zoom, page and template controls, the letter
// paper and colouring switches, the preview with its mouse-wheel zoom and the menu of the
// editable data.
#include "velmaro/output/uFrameSeitenansicht.h"

#include "platform/report/layout/Report.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/uGlobalTeile.h"
#include "velmaro/core/uUN_Standardmeldungen.h"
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

namespace output {

namespace {

// the mouse wheel zooms further than the buttons, in steps of the buttons
constexpr int kZoomRadMax = 150;
constexpr int kZoomSchritt = 10;

QToolButton* knopf(QWidget* eltern, const char* name, const QString& text, bool umschalter = false)
{
    auto* b = new QToolButton(eltern);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(text);
    b->setCheckable(umschalter);
    b->setAutoRaise(true);
    return b;
}

QAction* aktion(QObject* eltern, const char* name, const QString& text)
{
    auto* a = new QAction(text, eltern);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

void TFrameSeitenansicht::aufbauen()
{
    auto* haupt = new QVBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);
    haupt->setSpacing(0);

    auto* leiste = new QToolBar(this);
    leiste->setObjectName(QStringLiteral("RzToolbar1"));
    haupt->addWidget(leiste);
    RzToolbarButtonZoomMinus = knopf(leiste, "RzToolbarButtonZoomMinus", QStringLiteral("Ansicht verkleinern"));
    RzToolbarButtonZommPlus = knopf(leiste, "RzToolbarButtonZommPlus", QStringLiteral("Ansicht vergrößern"));
    // the two zoom steps show a sign; their names stay the hint
    RzToolbarButtonZoomMinus->setText(QStringLiteral("\u2212"));
    RzToolbarButtonZommPlus->setText(QStringLiteral("+"));
    RzToolbarButtonHoleSite = knopf(leiste, "RzToolbarButtonHoleSite", QStringLiteral("Ganze Seite"), true);
    RzToolbarButtonSiteWidth = knopf(leiste, "RzToolbarButtonSiteWidth", QStringLiteral("Seitenbreite"), true);
    RzToolbarButton100Percent = knopf(leiste, "RzToolbarButton100Percent", QStringLiteral("100 %"), true);
    for (QToolButton* b : { RzToolbarButtonHoleSite, RzToolbarButtonSiteWidth, RzToolbarButton100Percent })
        b->setAutoExclusive(true);
    RzToolbarButtonMoveFirst = knopf(leiste, "RzToolbarButtonMoveFirst", QStringLiteral("Erste Seite"));
    RzToolbarButtonMoveBack = knopf(leiste, "RzToolbarButtonMoveBack", QStringLiteral("Seite zurück"));
    RzToolbarButtonMoveFor = knopf(leiste, "RzToolbarButtonMoveFor", QStringLiteral("Seite vor"));
    RzToolbarButtonMoveLast = knopf(leiste, "RzToolbarButtonMoveLast", QStringLiteral("Letzte Seite"));
    RzToolbarButtonMoveFirst->setArrowType(Qt::UpArrow);
    RzToolbarButtonMoveBack->setArrowType(Qt::LeftArrow);
    RzToolbarButtonMoveFor->setArrowType(Qt::RightArrow);
    RzToolbarButtonMoveLast->setArrowType(Qt::DownArrow);
    edtReportPageNumber = new QLineEdit(QStringLiteral("1"), leiste);
    edtReportPageNumber->setObjectName(QStringLiteral("edtReportPageNumber"));
    edtReportPageNumber->setReadOnly(true);
    edtReportPageNumber->setMaximumWidth(40);
    edtReportPageNumber->setAlignment(Qt::AlignCenter);
    ComboBoxTemplates = new QComboBox(leiste);
    ComboBoxTemplates->setObjectName(QStringLiteral("ComboBoxTemplates"));
    ComboBoxTemplates->setMaxVisibleItems(40);
    ComboBoxTemplates->setMinimumContentsLength(28);
    RzToolButtonBriefpapier = knopf(leiste, "RzToolButtonBriefpapier", QStringLiteral("mit Briefpapier"), true);
    RzToolButtonBriefpapier->setToolButtonStyle(Qt::ToolButtonTextOnly);
    RzURLLabelVorlagenDesigner = ui::make<ui::LinkLabel>(
        leiste, QStringLiteral("RzURLLabelVorlagenDesigner"), QStringLiteral("(Briefpapier gestalten...)"));
    RzToolButtonMenuStampIt = knopf(leiste, "RzToolButtonMenuStampIt", QStringLiteral("&STAMPIT"));
    RzToolButtonStampItEinfuegen = knopf(leiste, "RzToolButtonStampItEinfuegen", QStringLiteral("STAMPIT &einfügen"));
    RzToolButtonStampItPortokasse = knopf(leiste, "RzToolButtonStampItPortokasse", QStringLiteral("&Portokasse"));
    for (QToolButton* b : { RzToolbarButtonZoomMinus, RzToolbarButtonZommPlus, RzToolbarButtonHoleSite,
             RzToolbarButtonSiteWidth, RzToolbarButton100Percent })
        leiste->addWidget(b);
    leiste->addSeparator();
    for (QToolButton* b :
        { RzToolbarButtonMoveFirst, RzToolbarButtonMoveBack, RzToolbarButtonMoveFor, RzToolbarButtonMoveLast })
        leiste->addWidget(b);
    leiste->addWidget(edtReportPageNumber);
    leiste->addSeparator();
    auto* vorlageText = new QLabel(QStringLiteral("Vorlage:"), leiste);
    vorlageText->setContentsMargins(6, 0, 4, 0);
    leiste->addWidget(vorlageText);
    leiste->addWidget(ComboBoxTemplates);
    leiste->addWidget(RzToolButtonBriefpapier);
    leiste->addWidget(RzURLLabelVorlagenDesigner);
    // the postage buttons only when the postage program is installed
    for (QToolButton* b : { RzToolButtonMenuStampIt, RzToolButtonStampItEinfuegen, RzToolButtonStampItPortokasse })
        leiste->addWidget(b)->setVisible(PortoDienst().Vorhanden());

    // the viewer and the side bar
    auto* mitte = new QHBoxLayout;
    mitte->setSpacing(0);
    haupt->addLayout(mitte, 1);
    ppViewer = new report::PreviewWidget(this);
    ppViewer->setObjectName(QStringLiteral("ppViewer"));
    ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
    ppViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    ppViewer->setMouseTracking(true);
    mitte->addWidget(ppViewer, 1);
    auto* seite = new QFrame(this);
    seite->setObjectName(QStringLiteral("PanelSeitenleiste"));
    seite->setFrameShape(QFrame::StyledPanel);
    auto* seitenLayout = new QVBoxLayout(seite);
    mitte->addWidget(seite);

    ActionDrucken = aktion(this, "ActionDrucken", QStringLiteral("Drucken..."));
    ActionFax = aktion(this, "ActionFax", QStringLiteral("Faxen..."));
    ActionMail = aktion(this, "ActionMail", QStringLiteral("E-Mail..."));
    ActionPDF = aktion(this, "ActionPDF", QStringLiteral("PDF-Export..."));
    ActionSeite = aktion(this, "ActionSeite", QStringLiteral("Seite einrichten..."));
    ActionSeite->setEnabled(false);
    ActionSeite->setVisible(false);
    ActionVerstecktDrucken = aktion(this, "ActionVerstecktDrucken", QString());
    ActionDruckenOhneSpeichern = aktion(this, "ActionDruckenOhneSpeichern", QString());
    ActionVerstecktDruckenOhneSpeichern = aktion(this, "ActionVerstecktDruckenOhneSpeichern", QString());
    ActionStampItMenuButtonKlick = aktion(this, "ActionStampItMenuButtonKlick", QStringLiteral("&STAMPIT"));
    ActionStampItMenuButtonKlick->setToolTip(QStringLiteral("Öffnet das STAMPIT-Menü"));
    for (QAction* a : { ActionDrucken, ActionFax, ActionMail, ActionPDF, ActionSeite }) {
        auto* b = new QToolButton(seite);
        b->setObjectName(QStringLiteral("Knopf") + a->objectName());
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setVisible(a->isVisible());
        seitenLayout->addWidget(b);
    }
    seitenLayout->addStretch(1);
    const struct
    {
        QAction* aktion;
        int art;
        bool speichern;
    } ausgaben[] = {
        { ActionDrucken, 0, true },
        { ActionVerstecktDrucken, 1, true },
        { ActionDruckenOhneSpeichern, 0, false },
        { ActionVerstecktDruckenOhneSpeichern, 1, false },
        { ActionPDF, 2, true },
        { ActionFax, 3, true },
        { ActionMail, 4, true },
    };
    for (const auto& a : ausgaben)
        connect(a.aktion, &QAction::triggered, this, [this, art = a.art, speichern = a.speichern] {
            if (!FAusgabeLaeuft && DokumentAusgeben)
                DokumentAusgeben(art, QString(), speichern);
        });

    // the fax number and the edit panel below
    PanelFaxnummer = new QFrame(this);
    PanelFaxnummer->setObjectName(QStringLiteral("PanelFaxnummer"));
    LabelFaxnummer = new QLabel(PanelFaxnummer);
    LabelFaxnummer->setObjectName(QStringLiteral("LabelFaxnummer"));
    (new QHBoxLayout(PanelFaxnummer))->addWidget(LabelFaxnummer);
    PanelFaxnummer->setVisible(false);
    haupt->addWidget(PanelFaxnummer);

    PanelBearbeitung = new QFrame(this);
    PanelBearbeitung->setObjectName(QStringLiteral("PanelBearbeitung"));
    auto* bearbeitung = new QHBoxLayout(PanelBearbeitung);
    bearbeitung->setContentsMargins(6, 2, 6, 2);
    RzURLLabelWeitereDaten = ui::make<ui::LinkLabel>(
        PanelBearbeitung, QStringLiteral("RzURLLabelWeitereDaten"), QStringLiteral("weitere Daten..."));
    RzToolButtonEinfaerben
        = knopf(PanelBearbeitung, "RzToolButtonEinfaerben", QStringLiteral("&veränderbare Daten einfärben"), true);
    RzToolButtonEinfaerben->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PanelTextVorlage = new QFrame(PanelBearbeitung);
    PanelTextVorlage->setObjectName(QStringLiteral("PanelTextVorlage"));
    auto* text = new QHBoxLayout(PanelTextVorlage);
    text->setContentsMargins(0, 0, 0, 0);
    text->addWidget(new QLabel(QStringLiteral("Textvorlage:"), PanelTextVorlage));
    RzDBLookupComboBoxTextvorlage = new QComboBox(PanelTextVorlage);
    RzDBLookupComboBoxTextvorlage->setObjectName(QStringLiteral("RzDBLookupComboBoxTextvorlage"));
    RzDBLookupComboBoxTextvorlage->setMinimumContentsLength(24);
    text->addWidget(RzDBLookupComboBoxTextvorlage);
    RzURLLabelTextVorlagenStamm = ui::make<ui::LinkLabel>(
        PanelTextVorlage, QStringLiteral("RzURLLabelTextVorlagenStamm"), QStringLiteral("definieren..."));
    text->addWidget(RzURLLabelTextVorlagenStamm);
    bearbeitung->addWidget(RzURLLabelWeitereDaten);
    bearbeitung->addWidget(RzToolButtonEinfaerben);
    bearbeitung->addWidget(PanelTextVorlage);
    bearbeitung->addStretch(1);
    PanelBearbeitung->setVisible(false);
    haupt->addWidget(PanelBearbeitung);

    // the page popup
    PopupMenuSeite = new QMenu(this);
    PopupMenuSeite->setObjectName(QStringLiteral("PopupMenuSeite"));
    PopupMenuMail = new QMenu(this);
    PopupMenuMail->setObjectName(QStringLiteral("PopupMenuMail"));
    PopupMenuStampIt = new QMenu(this);
    PopupMenuStampIt->setObjectName(QStringLiteral("PopupMenuStampIt"));
    const auto eintrag = [this](const char* name, const QString& text, const char* feld) {
        QAction* a = aktion(PopupMenuSeite, name, text);
        PopupMenuSeite->addAction(a);
        connect(a, &QAction::triggered, this, [this, f = QString::fromLatin1(feld)] { feldWeitergeben(f); });
        return a;
    };
    Adresse1 = eintrag("Adresse1", QStringLiteral("A&dresse..."), "M_ADDRESSCOMPLETE");
    Artikel1 = eintrag("Artikel1", QStringLiteral("&Artikel..."), "P_POSID");
    Einleitungstext1 = eintrag("Einleitungstext1", QStringLiteral("&Einleitungstext..."), "M_TEXT1");
    Schlutext1 = eintrag("Schlutext1", QStringLiteral("&Schlußtext..."), "M_TEXT2");
    WeitereDaten1 = eintrag("WeitereDaten1", QStringLiteral("&weitere Daten..."), "M_DATE");
    Brieftext1 = eintrag("Brieftext1", QStringLiteral("&Brieftext..."), "M_TEXT1");
    PopupMenuSeite->addSeparator();
    AnschriftKopieren1
        = aktion(PopupMenuSeite, "AnschriftKopieren1", QStringLiteral("Anschrift in die Zwischenablage kopieren"));
    PopupMenuSeite->addAction(AnschriftKopieren1);
    connect(AnschriftKopieren1, &QAction::triggered, this, [this] {
        const memtable::Table& r = engine_.dxMemDataReport;
        if (r.active() && r.fieldIndex(QStringLiteral("M_ADDRESSCOMPLETE")) >= 0 && r.rowCount() > 0)
            QGuiApplication::clipboard()->setText(r.value(QStringLiteral("M_ADDRESSCOMPLETE")).toString());
    });
    KundenAnrufen1 = PopupMenuSeite->addMenu(QStringLiteral("&Kunden anrufen..."));
    KundenAnrufen1->setObjectName(QStringLiteral("KundenAnrufen1"));
    EMailSenden1 = PopupMenuSeite->addMenu(QStringLiteral("E-Mail senden an Kunde"));
    EMailSenden1->setObjectName(QStringLiteral("EMailSenden1"));

    // --- wiring ----------------------------------------------------------------------------------
    connect(
        RzToolbarButtonZoomMinus, &QToolButton::clicked, this, [this] { zoomSetzen(ppViewer->zoom() - kZoomSchritt); });
    connect(
        RzToolbarButtonZommPlus, &QToolButton::clicked, this, [this] { zoomSetzen(ppViewer->zoom() + kZoomSchritt); });
    connect(RzToolbarButtonHoleSite, &QToolButton::clicked, this, [this] {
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
        if (raster < 0) {
            // down to 50 %, and at 50 % the whole page
            if (jetzt > kZoomMin)
                ppViewer->setZoom(std::max(jetzt - kZoomSchritt, kZoomMin));
            else {
                ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
                RzToolbarButtonHoleSite->setChecked(true);
            }
        } else if (raster > 0 && jetzt < kZoomRadMax) {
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
        if (r.component == QLatin1String(report::kLiveComponent)) {
            if (PortoDienst().MarkeGeklickt)
                PortoDienst().MarkeGeklickt(QCursor::pos());
            return;
        }
        klick(r);
    });
    connect(ppViewer, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        popupVorbereiten();
        PopupMenuSeite->popup(ppViewer->mapToGlobal(pos));
    });
    connect(ComboBoxTemplates, &QComboBox::activated, this, [this](int index) {
        if (!FVorlagenGeladen || index < 0)
            return;
        ShowSelectedReport(ComboBoxTemplates->itemData(index).toString(), QLatin1String(kVorschau));
        ppViewer->setFocus();
    });
    connect(RzToolButtonBriefpapier, &QToolButton::toggled, this, [this](bool an) { briefpapierUmschalten(an); });
    connect(RzToolButtonEinfaerben, &QToolButton::clicked, this, [this](bool an) { einfaerbenUmschalten(an); });
    connect(
        RzURLLabelWeitereDaten, &QLabel::linkActivated, this, [this] { feldWeitergeben(QStringLiteral("M_DATE")); });
    connect(RzURLLabelVorlagenDesigner, &QLabel::linkActivated, this, [this] {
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
        textvorlagenFuellen(true);
    });
    connect(RzDBLookupComboBoxTextvorlage, &QComboBox::activated, this, [this](int index) {
        fb::Query* kopf = kopfAbfrage();
        if (kopf && kopf->active() && !kopf->isEmpty() && index >= 0) {
            try {
                if (kopf->state() == fb::DataSetState::Browse)
                    kopf->edit();
                kopf->fieldByName(QStringLiteral("TEXTID"))
                    .setInteger(RzDBLookupComboBoxTextvorlage->itemData(index).toInt());
            } catch (const fb::Error& e) {
                MeldungAnzeigen(e.message());
            }
        }
        RechnungReportAktualisieren();
    });
    connect(ActionStampItMenuButtonKlick, &QAction::triggered, this, [this] {
        const bool vorhanden = PortoVerfuegbar && PortoVerfuegbar();
        const bool aktiv = PortoFunktionAktiv ? PortoFunktionAktiv() : Global->Anwendungsparameter->StampIt();
        if (!vorhanden && aktiv) {
            ui::MessageRequest r;
            r.icon = ui::Icon::Information;
            r.caption = QStringLiteral("StampIt");
            r.text = QStringLiteral("StampIt ist nicht oder fehlerhaft auf Ihrem System installiert!");
            ui::showMessage(r);
        } else if (vorhanden) {
            PopupMenuStampIt->popup(RzToolButtonMenuStampIt->mapToGlobal(QPoint(0, RzToolButtonMenuStampIt->height())));
        }
    });
    RzToolButtonMenuStampIt->setDefaultAction(ActionStampItMenuButtonKlick);
    if (PortoDienst().Vorhanden()) {
        if (!PortoVerfuegbar)
            PortoVerfuegbar = [] { return PortoDienst().Vorhanden(); };
        if (PortoDienst().MenueFuellen)
            PortoDienst().MenueFuellen(PopupMenuStampIt);
        if (PortoDienst().EinfuegenAktion)
            RzToolButtonStampItEinfuegen->setDefaultAction(PortoDienst().EinfuegenAktion());
        if (PortoDienst().PortokasseAktion)
            RzToolButtonStampItPortokasse->setDefaultAction(PortoDienst().PortokasseAktion());
    }
    ppViewer->viewport()->installEventFilter(this);
    seitenKnoepfe(true);
}

} // namespace output
