// The look of the document editor: the three tabs with the preview, the input frames and the
// side bar's sections (user fields, direct-debit data, texts, project and notes), the
// invoice's state line and the footer's buttons.
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/CommandTable.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/widgets/ActionButton.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/editor/uFrameBriefText.h"
#include "velmaro/documents/editor/uSeitenansicht.h"
#include "velmaro/documents/editor/uSperrStatus.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/header/uFrameVorgangLastschrift.h"
#include "velmaro/documents/header/uFrameVorgangsKopfDaten.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/partial/uFramePositionenAnzeigen.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// a side-bar section that opens and closes with its title's check box
QGroupBox* sektion(QWidget* parent, const char* name, const QString& titel, bool offen)
{
    // Nothing is hidden at this point: the handler is connected after setChecked, and the caller
    // creates the children later. The caller therefore has to emit toggled once the section is
    // filled, as erweitertSeiteBauen does near its end.
    auto* g = ui::make<QGroupBox>(parent, QLatin1String(name));
    g->setTitle(titel);
    g->setCheckable(true);
    g->setChecked(offen);
    // Acts on direct children only. Anything nested deeper follows its parent widget, so a frame
    // inside a section keeps the visibility set for its own controls.
    QObject::connect(g, &QGroupBox::toggled, g, [g](bool an) {
        for (QWidget* w : g->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->setVisible(an);
    });
    return g;
}

} // namespace

// Builds the window for the document already open in DataModuleVorgaenge, which must exist before
// the window is created. Pages, state line and footer come first; only then is the tab signal
// connected and are the settings read, so both find the widgets in place.
TFormRechnungBearbeiten::TFormRechnungBearbeiten(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormRechnungBearbeiten"));
    setMinimumSize(795, 500);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    TDataModuleVorgaenge& m = *DataModuleVorgaenge;
    art_ = m.Vorgangsart;
    // Without a header data set kopfQuelle_ stays null; the side bar's fields are then created but
    // not linked, so the pointer has to be tested before each bind.
    if (fb::Query* k = m.wwDataSourceAktuellerVorgangskopf.DataSet())
        kopfQuelle_ = new ui::DataSource(*k, this);

    auto* haupt = new QVBoxLayout(clientArea());
    haupt->setContentsMargins(4, 4, 4, 0);
    PageControl = ui::make<QTabWidget>(clientArea(), QStringLiteral("PageControl"));
    haupt->addWidget(PageControl, 1);

    // "Druckansicht"
    TabSheetDruckansicht = ui::make<QWidget>(PageControl, QStringLiteral("TabSheetDruckansicht"));
    auto* druck = new QVBoxLayout(TabSheetDruckansicht);
    druck->setContentsMargins(0, 0, 0, 0);
    // The preview comes from a factory slot. When the slot is empty or yields nothing,
    // FrameSeitenansicht stays null and the page stays blank, so code using the preview must test
    // the pointer.
    if (const auto& erzeugen = SeitenansichtErzeugen())
        FrameSeitenansicht = erzeugen(TabSheetDruckansicht);
    if (FrameSeitenansicht) {
        FrameSeitenansicht->setObjectName(QStringLiteral("FrameSeitenansicht"));
        druck->addWidget(FrameSeitenansicht);
        connect(FrameSeitenansicht, &TSeitenansicht::reportKlick, this,
            [this](const QString& feld) { ReportKlickVerarbeiten(feld); });
    }
    // The pages are added in the order of the enum Tab, so that its values 0, 1 and 2 match the
    // page indexes. The first addTab already makes its page current and emits currentChanged;
    // tabGewechselt is not connected yet and so does not run on a half-built window.
    PageControl->addTab(TabSheetDruckansicht, QStringLiteral("Druckansicht"));

    // "Eingabemaske"
    TabSheetEingabemaske = ui::make<QWidget>(PageControl, QStringLiteral("TabSheetEingabemaske"));
    auto* eingabe = new QGridLayout(TabSheetEingabemaske);
    FrameVorgangAdresseingabe1
        = ui::make<TFrameVorgangAdresseingabe>(TabSheetEingabemaske, QStringLiteral("FrameVorgangAdresseingabe1"));
    FrameVorgangsKopfDaten1
        = ui::make<TFrameVorgangsKopfDaten>(TabSheetEingabemaske, QStringLiteral("FrameVorgangsKopfDaten1"));
    FrameVorgangsKopfDaten1->RechnungszustandsAnzeige = [this] { RechnungszustandsAnzeige(); };
    FrameVorgangsPositionenBearbeiten1 = ui::make<TFrameVorgangsPositionenBearbeiten>(
        TabSheetEingabemaske, QStringLiteral("FrameVorgangsPositionenBearbeiten1"));
    FrameRechnungsPositionenAnzeigen1 = ui::make<TFrameRechnungsPositionenAnzeigen>(
        TabSheetEingabemaske, QStringLiteral("FrameRechnungsPositionenAnzeigen1"));
    FrameLieferscheinPositionenAnzeigen1 = ui::make<TFrameLieferscheinPositionenAnzeigen>(
        TabSheetEingabemaske, QStringLiteral("FrameLieferscheinPositionenAnzeigen1"));
    eingabe->addWidget(FrameVorgangAdresseingabe1, 0, 0);
    eingabe->addWidget(FrameVorgangsKopfDaten1, 0, 1);
    FrameBriefText1 = ui::make<TFrameBriefText>(TabSheetEingabemaske, QStringLiteral("FrameBriefText1"));
    // These four share the cell below the address and header data, across both columns, and would
    // cover one another if shown together. They start hidden, so the one that suits the kind of
    // document has to be shown later.
    for (QWidget* w : std::initializer_list<QWidget*> { FrameVorgangsPositionenBearbeiten1,
             FrameRechnungsPositionenAnzeigen1, FrameLieferscheinPositionenAnzeigen1, FrameBriefText1 }) {
        eingabe->addWidget(w, 1, 0, 1, 2);
        w->hide();
    }
    eingabe->setRowStretch(1, 1);
    PageControl->addTab(TabSheetEingabemaske, QStringLiteral("Eingabemaske"));

    // Adds the third page itself, so it has to follow the two addTab calls above; otherwise
    // "Erweitert" would not get index 2.
    erweitertSeiteBauen();

    // the state line
    PanelMeldungen = ui::make<QFrame>(clientArea(), QStringLiteral("PanelMeldungen"));
    // A child QFrame does not fill its palette background unless this is on, so the panel colour
    // below would have no effect without it. If Global or its layout is missing, the default
    // colour stays.
    PanelMeldungen->setAutoFillBackground(true);
    if (Global && Global->Anwendungslayout) {
        QPalette p = PanelMeldungen->palette();
        p.setColor(QPalette::Window, ui::toQColor(Global->Anwendungslayout->Farbe_Panels));
        PanelMeldungen->setPalette(p);
    }
    auto* meldungen = new QHBoxLayout(PanelMeldungen);
    LabelMeldungLinks = ui::make<QLabel>(PanelMeldungen, QStringLiteral("LabelMeldungLinks"));
    LabelMahnstufe = ui::make<QLabel>(PanelMeldungen, QStringLiteral("LabelMahnstufe"));
    QFont fett = LabelMeldungLinks->font();
    fett.setBold(true);
    LabelMeldungLinks->setFont(fett);
    LabelMahnstufe->setFont(fett);
    LabelMahnstufe->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelMahnstufe->setStyleSheet(QStringLiteral("color: red;"));
    meldungen->addWidget(LabelMeldungLinks, 1);
    meldungen->addWidget(LabelMahnstufe);
    PanelMeldungen->hide();
    haupt->addWidget(PanelMeldungen);

    knopfleisteBauen();
    setEnterAsTab(true);

    // the preview is built at once; the stored tab may take another one
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { tabGewechselt(index); });
    einstellungenLesen();
    // typed into the fields, or into the document's lines and texts
    ui::ChangeWatch::of(*this).alsoChangedWhen(
        [] { return DataModuleVorgaenge && DataModuleVorgaenge->VorgangGeaendert; });
    // the smallest window still gives the address and the header data the room they need side by
    // side (a larger font needs more)
    setMinimumSize(minimumSize().expandedTo(minimumSizeHint()));
    // Enlarges only what is too small: 795 by 500 becomes 960 by 680, while 1100 by 600 becomes
    // 1100 by 680. It follows the new minimum, so a minimum above 960 has already widened the
    // window and is kept.
    resize(qMax(width(), 960), qMax(height(), 680));
}

// "Erweitert": the individual fields, the direct debit, the opening and closing texts, the project and the notes
void TFormRechnungBearbeiten::erweitertSeiteBauen()
{
    TabSheetErweitert = ui::make<QWidget>(PageControl, QStringLiteral("TabSheetErweitert"));
    auto* rollen = new QScrollArea(TabSheetErweitert);
    rollen->setWidgetResizable(true);
    auto* leiste = new QWidget(rollen);
    auto* seiten = new QVBoxLayout(leiste);
    SektionIndividuell = sektion(leiste, "SektionIndividuell", QStringLiteral("Individuelle Felder"), false);
    auto* individuell = new QGridLayout(SektionIndividuell);
    // The arrays count from 0, the widget names and header fields from 1: index 0 is linked to
    // INDIVIDUAL1, index 4 to INDIVIDUAL5. Rows 0 to 4 are used here, which leaves row 5 for the
    // link.
    for (int i = 0; i < 5; ++i) {
        LabelIndFeld[i] = ui::make<QLabel>(SektionIndividuell, QStringLiteral("LabelIndFeld%1").arg(i + 1));
        EditIndFeld[i] = ui::make<QLineEdit>(SektionIndividuell, QStringLiteral("wwDBEditIndFeld%1").arg(i + 1));
        individuell->addWidget(LabelIndFeld[i], i, 0);
        individuell->addWidget(EditIndFeld[i], i, 1);
        if (kopfQuelle_)
            ui::bind(EditIndFeld[i], kopfQuelle_, QStringLiteral("INDIVIDUAL%1").arg(i + 1));
    }
    QLabel* definieren = ui::make<ui::LinkLabel>(SektionIndividuell, QStringLiteral("RzURLLabelIndividuelleFelder"),
        QStringLiteral("Individuelle Felder definieren..."));
    individuell->addWidget(definieren, 5, 1);
    connect(definieren, &QLabel::linkActivated, this, [this] {
        const int art = DataModuleVorgaenge->AktuelleTextbausteinArt;
        // Chooses the sub-page of the configuration when the link is clicked: 5 for a delivery
        // note, 6 for an invoice, 3 for a letter and 4 for every other kind.
        const int unterseite = art == tbLieferschein ? 5 : art == tbRechnung ? 6 : art == tbBrief ? 3 : 4;
        // With an empty slot the click does nothing. After a saved change the settings are loaded
        // again before the labels are written, so that these can show the new names.
        if (const auto& slot = IndividuelleFelderDefinieren(); slot && slot(unterseite)) {
            TGlobal::EinstellungenLaden();
            // For an invoice the lock level must lie below Benutzerfelder to keep the fields
            // editable. The kind is tested first, so other documents are editable here without
            // gesperrt being called.
            IndividuelleFelderBeschriften(!istRechnung() || gesperrt() < sperrstatus::Benutzerfelder);
        }
    });
    SektionLastschrift = sektion(leiste, "SektionLastschrift", QStringLiteral("Lastschriftangaben"), true);
    auto* lastschrift = new QVBoxLayout(SektionLastschrift);
    FrameVorgangLastschrift1
        = ui::make<TFrameVorgangLastschrift>(SektionLastschrift, QStringLiteral("FrameVorgangLastschrift1"));
    lastschrift->addWidget(FrameVorgangLastschrift1);
    SektionTexte = sektion(leiste, "SektionTexte", QStringLiteral("Texte"), false);
    auto* texte = new QGridLayout(SektionTexte);
    MemoEinleitungstext = ui::make<QPlainTextEdit>(SektionTexte, QStringLiteral("DBMemoEinleitungstext"));
    MemoSchlusstext = ui::make<QPlainTextEdit>(SektionTexte, QStringLiteral("DBMemoSchlusstext"));
    for (QPlainTextEdit* m : { MemoEinleitungstext, MemoSchlusstext }) {
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setTabChangesFocus(false);
        m->setMinimumHeight(80);
    }
    if (kopfQuelle_) {
        ui::bind(MemoEinleitungstext, kopfQuelle_, QStringLiteral("TEXT1"));
        ui::bind(MemoSchlusstext, kopfQuelle_, QStringLiteral("TEXT2"));
    }
    texte->addWidget(new QLabel(QStringLiteral("Einleitungstext"), SektionTexte), 0, 0);
    texte->addWidget(MemoEinleitungstext, 1, 0);
    texte->addWidget(new QLabel(QStringLiteral("Schlusstext"), SektionTexte), 0, 1);
    texte->addWidget(MemoSchlusstext, 1, 1);
    QLabel* textbaustein = ui::make<ui::LinkLabel>(
        SektionTexte, QStringLiteral("RzURLLabelTextbaustein"), QStringLiteral("Anderen Textbaustein verwenden..."));
    texte->addWidget(textbaustein, 2, 0);
    connect(textbaustein, &QLabel::linkActivated, this, [this] { AnderenTextbausteinVerwenden(); });
    SektionSonstiges = sektion(leiste, "SektionSonstiges", QStringLiteral("Sonstiges"), true);
    auto* sonstiges = new QGridLayout(SektionSonstiges);
    MemoProjekt = ui::make<QPlainTextEdit>(SektionSonstiges, QStringLiteral("DBMemoProjekt"));
    MemoAnmerkungen = ui::make<QPlainTextEdit>(SektionSonstiges, QStringLiteral("DBMemoAnmerkungen"));
    if (kopfQuelle_)
        ui::bind(MemoAnmerkungen, kopfQuelle_, QStringLiteral("NOTES"));
    LabelProjekt = new QLabel(QStringLiteral("Angaben zum Projekt:"), SektionSonstiges);
    sonstiges->addWidget(LabelProjekt, 0, 0);
    sonstiges->addWidget(MemoProjekt, 1, 0);
    sonstiges->addWidget(new QLabel(QStringLiteral("Anmerkungen"), SektionSonstiges), 0, 1);
    sonstiges->addWidget(MemoAnmerkungen, 1, 1);
    // toggled is emitted by hand because the check state was set before the handler was connected
    // and before the children existed. The loop has to follow the creation of the contents:
    // "Texte" starts with false, so its labels and memos are hidden now, while "Sonstiges" starts
    // with true and stays open.
    for (QGroupBox* g : { SektionIndividuell, SektionLastschrift, SektionTexte, SektionSonstiges }) {
        seiten->addWidget(g);
        emit g->toggled(g->isChecked());
    }
    // Takes up the height left over, so closed sections stay together at the top instead of
    // spreading over the page.
    seiten->addStretch();
    rollen->setWidget(leiste);
    auto* erweitert = new QVBoxLayout(TabSheetErweitert);
    erweitert->setContentsMargins(0, 0, 0, 0);
    erweitert->addWidget(rollen);
    PageControl->addTab(TabSheetErweitert, QStringLiteral("Erweitert"));
}

// the footer: print, the document's two functions, unlock, OK and cancel
void TFormRechnungBearbeiten::knopfleisteBauen()
{
    using F = TFormRechnungBearbeiten;
    // Each row ties an action member to its name, caption, key (0 for none) and handler. The
    // handlers capture nothing and get the window as argument, which lets the table be constexpr.
    // ActionMR20 reads its caption at the click: "In &Auftrag umwandeln..." passes true for
    // positionenZuerst, a caption starting with "Laufzettel" passes false. With an & before the L
    // that beginning would no longer match.
    static constexpr ui::Command<F> kFussBefehle[] = {
        { &F::ActionDrucken, "ActionDrucken", "&Drucken...", Qt::Key_F8, [](F& f) { f.ActionDruckenExecute(); } },
        { &F::ActionMR20, "ActionMR20", "In &Auftrag umwandeln...", 0,
            [](F& f) { f.funktion(Funktion1, !f.ActionMR20->text().startsWith(QLatin1String("Laufzettel"))); } },
        { &F::ActionMR21, "ActionMR21", "&Lieferschein / Rechnung erstellen...", 0,
            [](F& f) { f.funktion(Funktion2, true); } },
        { &F::ActionEntsperren, "ActionEntsperren", "Bearbeitung freigeben", 0,
            [](F& f) { f.ActionEntsperrenExecute(); } },
        { &F::ActionOK, "ActionOK", "&OK", Qt::Key_F11, [](F& f) { f.ActionOKExecute(); } },
        // as every way of closing without OK: a question only when something was changed
        { &F::ActionAbbrechen, "ActionAbbrechen", "&Abbrechen", Qt::Key_F12, [](F& f) { f.setModalResult(mrCancel); } },
    };
    // Sets the action members named in the table, so it must run before the buttons below take
    // them.
    ui::addCommands(actions(), *this, kFussBefehle);
    addFooterButton(ActionDrucken, QStringLiteral("RzBitBtnDrucken"));
    RzBitBtnVorgangsFunktion1 = addFooterButton(ActionMR20, QStringLiteral("RzBitBtnVorgangsFunktion1"));
    RzBitBtnVorgangsFunktion1->setMinimumWidth(167);
    // Stands next to the first function button with the same minimum width of 167, so either can
    // fill the same place in the footer. It starts hidden.
    RzBitBtnEntsperren = addFooterButton(ActionEntsperren, QStringLiteral("RzBitBtnEntsperren"));
    RzBitBtnEntsperren->setMinimumWidth(167);
    RzBitBtnEntsperren->hide();
    RzBitBtnVorgangsFunktion2 = addFooterButton(ActionMR21, QStringLiteral("RzBitBtnVorgangsFunktion2"));
    RzBitBtnVorgangsFunktion2->hide();
    addFooterButton(ActionOK, QStringLiteral("RzBitBtnOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("RzBitBtnAbbrechen"));
}
