/*
 * Shows the letterhead dialog: a bar of collapsible groups edits columns of the company row, and a
 * preview beside it renders the result. An input goes through schreiben into the row, and if the
 * value changed, Aktualisieren refills the globals, fills the loaded layout from them and renders
 * it as an overlay on a blank page. Choosing another layout goes through LayoutWaehlen instead,
 * which loads the layout anew and enables the groups that suit it. While laedt_ is set, the
 * handlers ignore changes, so loading the fields writes nothing back. FormShow must load the
 * fields before it chooses the layout, because the choice is read from the combo box.
 */
#include "velmaro/output/uFO_BriefpapierGestaltung01.h"

#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/RedrawFreeze.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/output/uFO_BriefpapierEMF01.h"
#include "velmaro/output/uFO_BriefpapierGestaltungDM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <span>
#include <variant>

namespace output {

namespace {

constexpr int kMinBreite = 750, kMinHoehe = 500;
// One wheel notch changes the zoom by kRadSchritt. At kRadGanzeSeite or below the wheel switches
// to the whole page, and it goes no higher than kRadMax.
constexpr int kRadSchritt = 10, kRadGanzeSeite = 50, kRadMax = 150;
constexpr double kVorschauRand = 5;
// Height of the logo box; the label is twice as wide, so 240 x 120 pixels.
constexpr int kLogoBox = 120;

const char* const kIniAbschnitt = "Formular";

// the tags each group outlines in the preview
int umrandungsTag(const QString& gruppe)
{
    // The argument is the group's object name, so these strings must stay equal to the names in
    // kGruppen. A renamed group would silently lose its outline.
    if (gruppe == QLatin1String("GruppeFirmenname"))
        return kTagFirmenbereich;
    if (gruppe == QLatin1String("GruppeAnschrift"))
        return kTagAnschriftBereich;
    if (gruppe == QLatin1String("GruppeLogo"))
        return kTagLogo;
    if (gruppe == QLatin1String("GruppeAbsender"))
        return kTagAbsenderBereich;
    if (gruppe == QLatin1String("GruppeFusstexte"))
        return kTagFusszeilen;
    // 0 stands for a group without an outline; gruppeGeoeffnet then leaves the list of outlined
    // tags empty.
    return 0;
}

// the font list of the company name: shown while it is dropped down
class TSchriftListe : public QFontComboBox
{
public:
    using QFontComboBox::QFontComboBox;
    void hidePopup() override
    {
        QFontComboBox::hidePopup();
        // The list takes up room in the row only while it is open. ButtonSchriftart makes it
        // visible again before dropping it down.
        setVisible(false);
    }
};

// The page beneath the preview has no content of its own; what the user sees comes from the layout
// laid over it in vorschauErzeugen.
report::Template leereSeite()
{
    report::PageSetup s;
    s.margins = QMarginsF(kVorschauRand, kVorschauRand, kVorschauRand, kVorschauRand);
    report::Template t = report::Template::blank(s);
    t.addBand(report::BandKind::Title, 1);
    return t;
}

// a row with its caption in front, or the whole width without one
void zeileEinfuegen(QFormLayout* f, const char* beschriftung, QWidget* w)
{
    if (beschriftung)
        f->addRow(QString::fromUtf8(beschriftung), w);
    else
        f->addRow(w);
}

} // namespace

using D = TFO_BriefpapierGestaltung01;

// The group bar as tables, and the builder that walks them; a nested type, so the tables may
// name the dialog's members.
struct TFO_BriefpapierGestaltung01::Aufbau
{
    // what a row of a group holds
    enum class Art { Layout, Text, Schrift, Logo, Memo, Haken };

    // One row of a group in the order of the focus: its object name, the caption in front (the
    // text of a check box), the column of the company row it edits, the member that keeps it and
    // the hint for F1.
    struct Zeile
    {
        // Decides which branch of zeileAnlegen builds the row and therefore which of the other
        // fields are read at all.
        Art art;
        const char* name = nullptr;
        const char* beschriftung = nullptr;
        // The handlers capture this pointer, not a copy of the text, so it must point to a string
        // that lives as long as the dialog, such as a literal.
        const char* spalte = nullptr;
        // The alternative must match the kind: Text needs a QLineEdit member, Memo a
        // QPlainTextEdit, Haken a QCheckBox. Otherwise std::get throws while the dialog is being
        // built. Layout, Schrift and Logo rows leave it empty, because their branches set fixed
        // members.
        std::variant<std::monostate, QLineEdit * D::*, QPlainTextEdit * D::*, QCheckBox* D::*> ziel = {};
        const char* hinweis = nullptr;
    };

    // the groups of the bar from top to bottom; the foot texts have their captions above them
    struct Gruppe
    {
        // Member of the dialog that receives the created group, so that later code can reach it by
        // name, such as GruppeLogo.
        TBriefpapierGruppe* D::*gruppe;
        const char* name;
        const char* titel;
        // A view of one of the static row tables, not a copy.
        std::span<const Zeile> zeilen;
        bool beschriftungOben = false;
    };

    // The row tables have to be defined before kGruppen, because a span takes its length from the
    // array's complete type.
    static const Zeile kLayout[], kFirmenname[], kAnschrift[], kLogo[], kAbsender[], kFusstexte[], kOptionen[];
    static const Gruppe kGruppen[];

    static void gruppenAnlegen(D& d, QWidget* leiste, QVBoxLayout* gruppenLayout);
    static void zeileAnlegen(D& d, QFormLayout* f, QWidget* inhalt, const Zeile& z);
};

const D::Aufbau::Zeile D::Aufbau::kLayout[] = {
    { Art::Layout, "ComboLayout", nullptr, "LAYOUT_KIND", {},
        "Die Anordnung des Briefkopfs|(alle Texte außer dem Firmennamen in Arial 8)" },
};
// The Schrift row carries no name or column: its branch creates three widgets with fixed names,
// and the constructor connects them to the font and size columns.
const D::Aufbau::Zeile D::Aufbau::kFirmenname[] = {
    { Art::Text, "EditFirmenname", "Firmenname:", "LAYOUT_COMPANYNAME", &D::EditFirmenname,
        "Der Firmenname im Briefkopf" },
    { Art::Schrift },
    { Art::Text, "EditSlogan", "Slogan:", "LAYOUT_COMPANYSLOGAN", &D::EditSlogan },
};
const D::Aufbau::Zeile D::Aufbau::kAnschrift[] = {
    { Art::Text, "EditStrasse", "Straße:", "LAYOUT_COMPANYADDRESS_ROW1", &D::EditStrasse },
    { Art::Text, "EditPlzOrt", "PLZ / Ort:", "LAYOUT_COMPANYADDRESS_ROW2", &D::EditPlzOrt },
    { Art::Text, "EditTelefon1", "Telefon 1:", "LAYOUT_COMPANYADDRESS_ROW3", &D::EditTelefon1 },
    { Art::Text, "EditMobiltelefon", "Mobiltelefon:", "LAYOUT_COMPANYADDRESS_ROW4", &D::EditMobiltelefon },
    { Art::Text, "EditFax", "Fax:", "LAYOUT_COMPANYADDRESS_ROW5", &D::EditFax },
};
const D::Aufbau::Zeile D::Aufbau::kLogo[] = { { Art::Logo } };
const D::Aufbau::Zeile D::Aufbau::kAbsender[] = {
    { Art::Text, "EditAbsenderzeile", nullptr, "LAYOUT_ADDRESSROW", &D::EditAbsenderzeile,
        "Die Absenderzeile über der Empfängeranschrift" },
};
// The memos name no column here. felderLaden reads their two columns and eventFilter writes them,
// so a new memo needs an entry in both places.
const D::Aufbau::Zeile D::Aufbau::kFusstexte[] = {
    { Art::Memo, "MemoFusszeileLinks", " Fußzeile links ", nullptr, &D::MemoFusszeileLinks },
    { Art::Memo, "MemoFusszeileRechts", " Fußzeile rechts ", nullptr, &D::MemoFusszeileRechts },
};
// These columns hold 1 for ticked and 0 for not ticked.
const D::Aufbau::Zeile D::Aufbau::kOptionen[] = {
    { Art::Haken, "CheckFusszeile", "Fußzeile drucken", "LAYOUT_USE_FOOTER", &D::CheckFusszeile },
    { Art::Haken, "CheckAbsenderzeile", "Absenderzeile drucken", "LAYOUT_USE_ADDRESSROW", &D::CheckAbsenderzeile },
    { Art::Haken, "CheckFalzmarke", "Falzmarke drucken", "LAYOUT_USE_FOLDINGMARK", &D::CheckFalzmarke },
};

// To add a group, define its row table above, add an entry here and declare the member in the
// dialog. Its place in this table is its place in the bar.
const D::Aufbau::Gruppe D::Aufbau::kGruppen[] = {
    { &D::GruppeLayout, "GruppeLayout", "Layout-Auswahl", kLayout },
    { &D::GruppeFirmenname, "GruppeFirmenname", "Firmenname und Slogan", kFirmenname },
    { &D::GruppeAnschrift, "GruppeAnschrift", "Anschrift ", kAnschrift },
    { &D::GruppeLogo, "GruppeLogo", "Logo", kLogo },
    { &D::GruppeAbsender, "GruppeAbsender", "Absenderzeile", kAbsender },
    { &D::GruppeFusstexte, "GruppeFusstexte", "Fußtexte", kFusstexte, true },
    { &D::GruppeOptionen, "GruppeOptionen", "Zusatzoptionen", kOptionen },
};

// --- the group bar -------------------------------------------------------------------------------

TBriefpapierGruppe::TBriefpapierGruppe(const QString& name, const QString& beschriftung, QWidget* parent)
    : QWidget(parent)
    , kopf_(new QToolButton(this))
    , inhalt_(new QWidget(this))
{
    setObjectName(name);
    kopf_->setObjectName(name + QStringLiteral("Kopf"));
    kopf_->setText(beschriftung);
    kopf_->setCheckable(true);
    kopf_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    kopf_->setArrowType(Qt::RightArrow);
    kopf_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 4);
    l->setSpacing(0);
    l->addWidget(kopf_);
    l->addWidget(inhalt_);
    // A group starts closed, which matches the unchecked header and its right arrow.
    inhalt_->setVisible(false);
    // Besides enabling the group, this sets the header's first style sheet.
    SetAktiv(true);
    // The header's checked state is the only record of whether the group is open; content and
    // arrow follow it here. geoeffnet is sent on opening only, so closing a group does not render
    // the preview.
    connect(kopf_, &QToolButton::toggled, this, [this](bool an) {
        inhalt_->setVisible(an);
        kopf_->setArrowType(an ? Qt::DownArrow : Qt::RightArrow);
        if (an)
            emit geoeffnet();
    });
}

bool TBriefpapierGruppe::Offen() const
{
    return kopf_->isChecked();
}

// Goes through the header button, so opening by code has the same effects as a click. Setting the
// state it already has emits nothing, since toggled fires only on a change.
void TBriefpapierGruppe::SetOffen(bool offen)
{
    kopf_->setChecked(offen);
}

void TBriefpapierGruppe::SetAktiv(bool aktiv)
{
    // A disabled group is closed first, because its header can no longer be clicked to close it.
    // Enabling it later does not open it again.
    if (!aktiv)
        SetOffen(false);
    kopf_->setEnabled(aktiv);
    inhalt_->setEnabled(aktiv);
    // Must be set before stil(), which picks the header's text colour from it: white when active,
    // silver when not.
    aktiv_ = aktiv;
    stil();
}

// The gradient runs from left to right, from the first colour to the second.
void TBriefpapierGruppe::SetFarben(const QColor& von, const QColor& bis)
{
    von_ = von;
    bis_ = bis;
    stil();
}

void TBriefpapierGruppe::stil()
{
    kopf_->setStyleSheet(
        QStringLiteral("QToolButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2);"
                       " font-weight: bold; padding: 3px; border: none; color: %3; }")
            .arg(von_.name(), bis_.name(), aktiv_ ? QStringLiteral("white") : QStringLiteral("silver")));
}

// --- the dialog ----------------------------------------------------------------------------------

TFO_BriefpapierGestaltung01::TFO_BriefpapierGestaltung01(TFO_BriefpapierGestaltungDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
    , vorschauBericht_(leereSeite())
{
    setObjectName(QStringLiteral("FO_BriefpapierGestaltung01"));
    setWindowTitle(QStringLiteral("Briefpapier gestalten..."));
    setMinimumSize(kMinBreite, kMinHoehe);
    resize(1000, 700);

    auto* teiler = new QSplitter(clientArea());
    auto* clientLayout = new QVBoxLayout(clientArea());
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(teiler);

    // the group bar
    auto* leiste = new QScrollArea(teiler);
    leiste->setObjectName(QStringLiteral("GruppenLeiste"));
    leiste->setWidgetResizable(true);
    auto* leisteInhalt = new QWidget(leiste);
    auto* gruppenLayout = new QVBoxLayout(leisteInhalt);
    gruppenLayout->setContentsMargins(4, 4, 4, 4);
    leiste->setWidget(leisteInhalt);
    leiste->setMinimumWidth(280);
    // Creates the widgets of the groups; the connects at the end of the constructor use some of
    // them, so this has to come first.
    Aufbau::gruppenAnlegen(*this, leisteInhalt, gruppenLayout);
    gruppenLayout->addStretch();

    // the preview with its zoom controls
    auto* rechts = new QWidget(teiler);
    auto* rechtsLayout = new QVBoxLayout(rechts);
    rechtsLayout->setContentsMargins(0, 0, 0, 0);
    auto* werkzeuge = new QToolBar(rechts);
    werkzeuge->setObjectName(QStringLiteral("ToolBarVorschau"));
    // Registers an action without a shortcut and puts it on the preview's toolbar, so the order of
    // the calls below is the order of the buttons.
    auto zoomAktion = [&](const char* name, const char* text, std::function<void()> fn) {
        QAction* a = actions().add(QLatin1String(name), QString::fromUtf8(text), QKeySequence(), std::move(fn));
        werkzeuge->addAction(a);
        return a;
    };
    // The whole page has no fixed percentage, so zoom_ is set to 50 as a starting point for the
    // next step: one wheel notch up then gives 60. Vorschau is created further down, which is fine
    // because the command reads it only when it runs.
    ActionGanzeSeite = zoomAktion("ActionGanzeSeite", "Ganze Seite", [this] {
        zoom_ = 50;
        Vorschau->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
        zoomSchalter();
    });
    // The page width counts as 100 for the next step, whatever scale the widget really uses, so
    // one wheel notch down leads to 90.
    ActionSeitenbreite = zoomAktion("ActionSeitenbreite", "Seitenbreite", [this] {
        zoom_ = 100;
        Vorschau->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
        zoomSchalter();
    });
    Action100 = zoomAktion("Action100", "100 %", [this] { SetZoom(100); });
    // The step may pass the limit, since SetZoom clamps the value.
    ActionVerkleinern
        = zoomAktion("ActionVerkleinern", "Anzeige verkleinern", [this] { SetZoom(zoom_ - kZoomSchritt); });
    ActionVergroessern
        = zoomAktion("ActionVergroessern", "Anzeige vergrößern", [this] { SetZoom(zoom_ + kZoomSchritt); });
    Vorschau = new report::PreviewWidget(rechts);
    Vorschau->setObjectName(QStringLiteral("Vorschau"));
    Vorschau->setBackground(QColor(0x8a, 0x9b, 0xb4));
    connect(Vorschau, &report::PreviewWidget::ctrlWheel, this, [this](int n) { ZoomRad(n); });
    rechtsLayout->addWidget(werkzeuge);
    rechtsLayout->addWidget(Vorschau, 1);
    teiler->addWidget(leiste);
    teiler->addWidget(rechts);
    teiler->setStretchFactor(1, 1);
    teiler->setSizes({ 320, 680 });

    // the footer
    ActionOK = actions().add(
        QStringLiteral("ActionOK"), QStringLiteral("OK"), QKeySequence(Qt::Key_F11), [this] { setModalResult(mrOk); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionErweitert = actions().add(QStringLiteral("ActionErweitert"), QStringLiteral("Erweiterte Bearbeitung..."),
        QKeySequence(Qt::Key_F10), [this] {
            // The result is not looked at: confirmed or cancelled, the layout is loaded anew
            // afterwards, so a rewritten letterhead shows up in the preview.
            BriefPapierEMFGestalten(this);
            unterlage_.Vergessen();
            LayoutWaehlen();
        });
    addFooterButton(ActionErweitert, QStringLiteral("ButtonErweitert"));
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // events of the rows that are no text, check box or layout
    connect(SpinSchriftgroesse, &QSpinBox::editingFinished, this, [this] {
        if (!laedt_ && schreiben("LAYOUT_COMPANYNAME_FONTSIZE", SpinSchriftgroesse->value()))
            Aktualisieren(true, false, false);
    });
    connect(ButtonSchriftart, &QToolButton::clicked, this, [this] {
        // The list is hidden while closed, so it has to be visible before its popup can open in
        // its place.
        ComboSchriftart->setVisible(true);
        ComboSchriftart->showPopup();
    });
    // activated is sent only for a choice by the user, not for setCurrentFont, so loading the
    // fields does not get here and laedt_ need not be checked.
    connect(ComboSchriftart, qOverload<int>(&QComboBox::activated), this, [this](int) {
        const QString schrift = ComboSchriftart->currentFont().family();
        // The company name is shown in the chosen font, but the edit keeps its own point size; the
        // size in SpinSchriftgroesse affects only the letterhead.
        EditFirmenname->setFont(QFont(schrift, EditFirmenname->font().pointSize()));
        if (schreiben("LAYOUT_COMPANYNAME_FONT", schrift))
            Aktualisieren(true, false, false);
    });
    connect(ButtonLogoLaden, &QToolButton::clicked, this, [this] { LogoLaden(); });
    connect(ButtonLogoEntfernen, &QToolButton::clicked, this, [this] { LogoEntfernen(); });
}

void D::Aufbau::gruppenAnlegen(D& d, QWidget* leiste, QVBoxLayout* gruppenLayout)
{
    for (const Gruppe& gruppe : kGruppen) {
        auto* g = new TBriefpapierGruppe(QLatin1String(gruppe.name), QString::fromUtf8(gruppe.titel), leiste);
        gruppenLayout->addWidget(g);
        // Gruppen lists the groups in the order of the bar; FormShow walks it to set the colours.
        d.Gruppen.push_back(g);
        QObject::connect(g, &TBriefpapierGruppe::geoeffnet, &d, [&d, g] { d.gruppeGeoeffnet(g); });
        d.*gruppe.gruppe = g;
        QWidget* inhalt = g->Inhalt();
        auto* f = new QFormLayout(inhalt);
        f->setContentsMargins(6, 6, 6, 6);
        // Puts the captions above the fields, which gives the memos the full width.
        if (gruppe.beschriftungOben)
            f->setRowWrapPolicy(QFormLayout::WrapAllRows);
        for (const Zeile& z : gruppe.zeilen)
            zeileAnlegen(d, f, inhalt, z);
    }
}

void D::Aufbau::zeileAnlegen(D& d, QFormLayout* f, QWidget* inhalt, const Zeile& z)
{
    // Schrift and Logo rows have no name; QLatin1String turns the null pointer into an empty
    // string.
    const QString name = QLatin1String(z.name);
    const char* spalte = z.spalte;
    QWidget* w = nullptr;
    switch (z.art) {
    case Art::Layout:
        d.ComboLayout = ui::make<QComboBox>(inhalt, name);
        // The items are added before the signal is connected. The first one makes index 0 current,
        // which would otherwise count as a choice and be written to the row.
        for (int k = 0; k < kLayoutAnzahl; ++k)
            d.ComboLayout->addItem(LayoutBeschriftung(k));
        d.ComboLayout->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        QObject::connect(d.ComboLayout, qOverload<int>(&QComboBox::currentIndexChanged), &d, [&d, spalte](int k) {
            if (d.laedt_)
                return;
            // The index itself is the stored layout kind, so the order of the items must not
            // change: the fourth item is stored as 3.
            d.schreiben(spalte, k);
            d.LayoutWaehlen();
        });
        w = d.ComboLayout;
        break;
    case Art::Text: {
        auto* e = ui::make<QLineEdit>(inhalt, name);
        e->setMaxLength(100);
        d.textFeld(e, spalte);
        d.*std::get<QLineEdit * D::*>(z.ziel) = e;
        w = e;
        break;
    }
    case Art::Schrift: {
        // the font of the company name: a button that drops the font list down, and its size
        d.ButtonSchriftart = ui::make<QToolButton>(inhalt, QStringLiteral("ButtonSchriftart"));
        d.ButtonSchriftart->setText(QStringLiteral("Schriftart"));
        d.ButtonSchriftart->setToolTip(QStringLiteral("Schriftart des Firmennamens"));
        d.ComboSchriftart = ui::make<TSchriftListe>(inhalt, QStringLiteral("ComboSchriftart"));
        d.ComboSchriftart->setVisible(false);
        d.SpinSchriftgroesse = ui::make<QSpinBox>(inhalt, QStringLiteral("SpinSchriftgroesse"));
        // setValue keeps to this range as well, so a stored size of 24 appears as 20.
        d.SpinSchriftgroesse->setRange(6, 20);
        auto* schrift = new QHBoxLayout;
        schrift->addWidget(d.ButtonSchriftart);
        schrift->addWidget(d.ComboSchriftart, 1);
        schrift->addWidget(d.SpinSchriftgroesse);
        f->addRow(schrift);
        // Returns instead of breaking, because the row has added its own layout and there is no
        // single widget for the shared code below the switch.
        return;
    }
    case Art::Logo: {
        d.ImageLogo = ui::make<QLabel>(inhalt, QStringLiteral("ImageLogo"));
        d.ImageLogo->setFixedSize(kLogoBox * 2, kLogoBox);
        d.ImageLogo->setAlignment(Qt::AlignCenter);
        d.ImageLogo->setFrameShape(QFrame::StyledPanel);
        d.ButtonLogoLaden = ui::make<QToolButton>(inhalt, QStringLiteral("ButtonLogoLaden"));
        d.ButtonLogoLaden->setText(QStringLiteral("Logo laden..."));
        d.ButtonLogoEntfernen = ui::make<QToolButton>(inhalt, QStringLiteral("ButtonLogoEntfernen"));
        d.ButtonLogoEntfernen->setText(QStringLiteral("Logo entfernen"));
        auto* knoepfe = new QHBoxLayout;
        knoepfe->addWidget(d.ButtonLogoLaden);
        knoepfe->addWidget(d.ButtonLogoEntfernen);
        knoepfe->addStretch();
        f->addRow(d.ImageLogo);
        f->addRow(knoepfe);
        return;
    }
    case Art::Memo: {
        auto* m = ui::make<QPlainTextEdit>(inhalt, name);
        m->setFixedHeight(70);
        // QPlainTextEdit has no editingFinished signal, so the dialog watches the memo's events
        // and writes the text when the focus leaves.
        m->installEventFilter(&d);
        d.*std::get<QPlainTextEdit * D::*>(z.ziel) = m;
        w = m;
        break;
    }
    case Art::Haken: {
        auto* c = ui::make<QCheckBox>(inhalt, name, QString::fromUtf8(z.beschriftung));
        QObject::connect(c, &QCheckBox::toggled, &d, [&d, spalte](bool an) {
            if (d.laedt_)
                return;
            d.schreiben(spalte, an ? 1 : 0);
            // Only the options are evaluated anew; the texts and the logo have not changed. The
            // same call also enables or closes the groups that depend on the check boxes.
            d.Aktualisieren(false, true, false);
        });
        d.*std::get<QCheckBox * D::*>(z.ziel) = c;
        f->addRow(c);
        return;
    }
    }
    // Layout, Text and Memo rows get here and w is set for each of them. The other kinds have
    // returned, so a hint in their table entry would have no effect.
    if (z.hinweis)
        w->setToolTip(QString::fromUtf8(z.hinweis));
    zeileEinfuegen(f, z.beschriftung, w);
}

void TFO_BriefpapierGestaltung01::textFeld(QLineEdit* e, const char* spalte)
{
    // The signal can come twice for one input, on Enter and again when the focus leaves. The
    // second time schreiben finds the value unchanged and the preview is not rendered again.
    connect(e, &QLineEdit::editingFinished, this, [this, e, spalte] {
        if (!laedt_ && schreiben(spalte, e->text()))
            Aktualisieren(true, false, false);
    });
}

// Puts a value into the company row and returns whether it had to be written, which callers use to
// skip needless rendering. The row is not posted here; it stays in edit mode.
bool TFO_BriefpapierGestaltung01::schreiben(const char* spalte, const QVariant& wert)
{
    fb::Query& q = dm_.Firma();
    const fb::Field f = q.fieldByName(QLatin1String(spalte));
    // NULL counts as different from every value, so even an empty text is written to a NULL column
    // and reported as a change.
    if (!f.isNull() && f.value() == wert)
        return false;
    // Only a row that is merely being browsed has to be put into edit mode; after the first change
    // it is there already.
    if (q.state() == fb::DataSetState::Browse)
        q.edit();
    f.setValue(wert);
    return true;
}

void TFO_BriefpapierGestaltung01::felderLaden()
{
    // Setting the widgets fires the same signals as input by the user. The flag keeps their
    // handlers from writing to the row or rendering once per field, and is cleared after the last
    // field.
    laedt_ = true;
    fb::Query& q = dm_.Firma();
    auto t = [&](const char* s) { return q.fieldByName(QLatin1String(s)).asString(); };
    // Only a value of exactly 1 ticks the box; NULL and other numbers leave it clear.
    auto eins = [&](const char* s) {
        const fb::Field f = q.fieldByName(QLatin1String(s));
        return !f.isNull() && f.asInteger() == 1;
    };
    // A stored kind outside 0 to 7 is moved to the nearer end, so 9 selects the entry with index
    // 7.
    ComboLayout->setCurrentIndex(std::clamp(q.fieldByName(QStringLiteral("LAYOUT_KIND")).asInteger(), 0, 7));
    EditFirmenname->setText(t("LAYOUT_COMPANYNAME"));
    EditSlogan->setText(t("LAYOUT_COMPANYSLOGAN"));
    EditStrasse->setText(t("LAYOUT_COMPANYADDRESS_ROW1"));
    EditPlzOrt->setText(t("LAYOUT_COMPANYADDRESS_ROW2"));
    EditTelefon1->setText(t("LAYOUT_COMPANYADDRESS_ROW3"));
    EditMobiltelefon->setText(t("LAYOUT_COMPANYADDRESS_ROW4"));
    EditFax->setText(t("LAYOUT_COMPANYADDRESS_ROW5"));
    EditAbsenderzeile->setText(t("LAYOUT_ADDRESSROW"));
    // The text edit turns the stored CR LF into plain line breaks; eventFilter turns them back
    // before it compares and writes.
    MemoFusszeileLinks->setPlainText(t("LAYOUT_FOOTER_LEFT"));
    MemoFusszeileRechts->setPlainText(t("LAYOUT_FOOTER_RIGHT"));
    const int groesse = q.fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONTSIZE")).asInteger();
    // Without a usable size, that is 0 or less, the box shows 12.
    SpinSchriftgroesse->setValue(groesse > 0 ? groesse : 12);
    const QString schrift = t("LAYOUT_COMPANYNAME_FONT");
    if (!schrift.isEmpty()) {
        ComboSchriftart->setCurrentFont(QFont(schrift));
        EditFirmenname->setFont(QFont(schrift, EditFirmenname->font().pointSize()));
    }
    CheckFusszeile->setChecked(eins("LAYOUT_USE_FOOTER"));
    CheckAbsenderzeile->setChecked(eins("LAYOUT_USE_ADDRESSROW"));
    CheckFalzmarke->setChecked(eins("LAYOUT_USE_FOLDINGMARK"));
    laedt_ = false;
}

// The flags choose what is taken over into the layout: the texts, the additional options and the
// size of the logo. Returns false when filling the layout fails; the preview then keeps its
// previous document.
bool TFO_BriefpapierGestaltung01::Aktualisieren(bool inhalt, bool optionen, bool logoGroesse)
{
    ui::RedrawFreeze stopp(Vorschau);
    // Has to come first, since the print flags read below are taken from the globals and not from
    // the row.
    dm_.GlobaleVariablenFuellen();
    // Without a loaded layout there is nothing to fill; the preview then shows the blank page and
    // the call still succeeds.
    report::Template* layout = unterlage_.Layout();
    if (layout && !BriefpapierInhaltHolenUndZusatzoptionenAuswerten(*layout, inhalt, optionen, logoGroesse))
        return false;
    if (optionen) {
        const TBriefpapier& p = *Global->Briefpapier;
        // A part that is not printed cannot be edited either: clearing "Absenderzeile drucken"
        // closes and locks the sender group, and ticking it unlocks the group again.
        GruppeAbsender->SetAktiv(p.Absenderzeile_Drucken);
        GruppeFusstexte->SetAktiv(p.Fusszeile_Drucken);
    }
    vorschauErzeugen();
    return true;
}

void TFO_BriefpapierGestaltung01::vorschauErzeugen()
{
    report::Template* layout = unterlage_.Layout();
    // The overlay is set anew on each run and removed when no layout is loaded, so that the
    // previous letterhead does not stay on the page.
    if (layout)
        vorschauBericht_.setOverlay(*layout, report::OverlayPages::FirstOnly);
    else
        vorschauBericht_.clearOverlay();
    vorschauBericht_.options().outlinedTags = umrandet_;
    // If rendering throws, setDocument is not reached: the user gets the message and the preview
    // keeps the last document.
    try {
        Vorschau->setDocument(vorschauBericht_.render());
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromUtf8(e.what()));
    }
    Vorschau->viewport()->update();
}

void TFO_BriefpapierGestaltung01::LayoutWaehlen()
{
    const int art = ComboLayout->currentIndex();
    dm_.GlobaleVariablenFuellen();
    // The old layout is dropped before the new one is laid under the report, so a kind chosen
    // again is also loaded anew.
    unterlage_.Vergessen();
    unterlage_.Unterlegen(vorschauBericht_, report::OverlayPages::FirstOnly, art);
    if (report::Template* layout = unterlage_.Layout()) {
        // the preview shows the letterhead only: no click programs or preview colours
        for (report::Component* c : layout->components()) {
            if (c->hasAttr(QStringLiteral("onClick")))
                c->removeAttr(QStringLiteral("onClick"));
            if (c->hasAttr(QStringLiteral("onPrint")))
                c->removeAttr(QStringLiteral("onPrint"));
        }
    }
    vorschauErzeugen();
    // The extended editing belongs to layout 0, the free letterhead; for the other kinds its
    // button disappears.
    ActionErweitert->setVisible(art == 0);
    ActionErweitert->setEnabled(art == 0);
    // Kinds 2 to 6 have a company name and an address, kinds 4 to 7 a logo. So 3 enables the name
    // and address only, 5 all three groups, 7 the logo only, and 0 and 1 none of them. A group
    // that does not suit the kind is closed as well.
    GruppeFirmenname->SetAktiv(art >= 2 && art <= 6);
    GruppeAnschrift->SetAktiv(art >= 2 && art <= 6);
    GruppeLogo->SetAktiv(art >= 4 && art <= 7);
}

void TFO_BriefpapierGestaltung01::gruppeGeoeffnet(TBriefpapierGruppe* g)
{
    // At most one tag is outlined, that of the group opened last. Opening the layout or options
    // group removes the outline.
    umrandet_.clear();
    if (const int tag = umrandungsTag(g->objectName()))
        umrandet_ << tag;
    // felderLaden leaves the logo out, so its picture is read from the row when the group opens.
    if (g == GruppeLogo)
        logoAnzeigen();
    vorschauErzeugen();
}

void TFO_BriefpapierGestaltung01::logoAnzeigen()
{
    const fb::Field f = dm_.Firma().fieldByName(QStringLiteral("LAYOUT_LOGO"));
    const QByteArray logo = f.isNull() ? QByteArray() : f.asBytes();
    QPixmap bild;
    bild.loadFromData(logo);
    // Large pictures are only ever shrunk, never enlarged: 480 x 120 becomes 240 x 60, while 100 x
    // 50 stays as it is.
    if (!bild.isNull() && (bild.width() > ImageLogo->width() || bild.height() > ImageLogo->height()))
        bild = bild.scaled(ImageLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ImageLogo->setPixmap(bild);
    // Depends on the stored bytes and not on the picture, so a logo that cannot be displayed can
    // still be removed.
    ButtonLogoEntfernen->setEnabled(!logo.isEmpty());
}

void TFO_BriefpapierGestaltung01::LogoLaden()
{
    const QString datei = ui::openFileName({ .caption = QStringLiteral("Logo laden"),
        .filters = { QStringLiteral("bmp-Dateien (*.bmp)"), QStringLiteral("jpg-Dateien (*.jpg *.jpeg)") },
        .parent = this });
    if (datei.isEmpty())
        return;
    fb::Query& q = dm_.Firma();
    const fb::Field feld = q.fieldByName(QStringLiteral("LAYOUT_LOGO"));
    // The old logo is kept until the new one has been taken over. NULL is kept as an invalid
    // QVariant, so it can be told apart from empty data.
    const QVariant beiseite = feld.isNull() ? QVariant() : QVariant(feld.asBytes());
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        MeldungAnzeigen(f.errorString());
        return;
    }
    // The file extension, in upper or lower case, decides whether the data is converted as a JPEG;
    // the content is not examined here.
    const QString endung = QFileInfo(datei).suffix().toUpper();
    const QByteArray bitmap
        = LogoAlsBitmap(f.readAll(), endung == QLatin1String("JPG") || endung == QLatin1String("JPEG"));
    // An empty result means that the picture could not be read. The row has not been touched yet,
    // so there is nothing to undo.
    if (bitmap.isEmpty()) {
        MeldungAnzeigen(QStringLiteral("Die Datei ") + datei + QStringLiteral(" enthält kein lesbares Bild."));
        return;
    }
    schreiben("LAYOUT_LOGO", bitmap);
    if (!Aktualisieren(true, false, true)) {
        // the fill failed: the logo put aside comes back
        schreiben("LAYOUT_LOGO", beiseite);
        dm_.GlobaleVariablenFuellen();
        q.refresh();
        Aktualisieren(true, false, true);
        return;
    }
    // Reached only when the logo was taken over. FormCloseQuery asks about saving when this flag
    // is set.
    dm_.SetGeaendert(true);
    logoAnzeigen();
}

void TFO_BriefpapierGestaltung01::LogoEntfernen()
{
    if (FrageAnzeigen_JaNein(QStringLiteral("Soll das Logo wirklich entfernt werden?")) != mrYes)
        return;
    // The invalid QVariant clears the column, after which logoAnzeigen empties the box and
    // disables the remove button.
    schreiben("LAYOUT_LOGO", QVariant());
    Aktualisieren(true, false, true);
    dm_.SetGeaendert(true);
    logoAnzeigen();
}

void TFO_BriefpapierGestaltung01::SetZoom(int prozent)
{
    // zoom_ is the value from which the buttons and the wheel compute their next step, so it is
    // stored clamped.
    zoom_ = std::clamp(prozent, int(kMinZoom), int(kMaxZoom));
    Vorschau->setZoom(zoom_);
    zoomSchalter();
}

void TFO_BriefpapierGestaltung01::ZoomRad(int schritte)
{
    if (schritte == 0)
        return;
    // Only the direction counts, not the number of steps: 100 becomes 110 or 90 even if the wheel
    // reports 3.
    const int neu = zoom_ + (schritte > 0 ? kRadSchritt : -kRadSchritt);
    // From 60, a notch down gives 50 and so the whole page. The action is triggered rather than
    // SetZoom called, because it sets the zoom mode and also resets zoom_ to 50.
    if (neu <= kRadGanzeSeite) {
        ActionGanzeSeite->trigger();
        return;
    }
    // At 150 a further notch up gives 160 and is brought back to 150.
    SetZoom(std::min(neu, kRadMax));
}

// Each way of changing the zoom ends here, so that the two step buttons are disabled at their
// limits.
void TFO_BriefpapierGestaltung01::zoomSchalter()
{
    ActionVerkleinern->setEnabled(zoom_ > kMinZoom);
    ActionVergroessern->setEnabled(zoom_ < kMaxZoom);
}

QString TFO_BriefpapierGestaltung01::iniDatei() const
{
    // Without the global paths the folder is empty and the name is relative to the working
    // directory.
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return QDir(ordner).filePath(QStringLiteral("FO_BriefpapierGestaltung01.ini"));
}

void TFO_BriefpapierGestaltung01::platzLaden()
{
    const QString datei = iniDatei();
    const QString abschnitt = QLatin1String(kIniAbschnitt);
    const QString zustand = ReadINI(datei, abschnitt, QStringLiteral("WindowState"));
    const int links = ReadINI(datei, abschnitt, QStringLiteral("Left")).toInt();
    const int oben = ReadINI(datei, abschnitt, QStringLiteral("Top")).toInt();
    const int hoehe = ReadINI(datei, abschnitt, QStringLiteral("Height")).toInt();
    const int breite = ReadINI(datei, abschnitt, QStringLiteral("width")).toInt();
    // A missing or unreadable number becomes 0, so the position is used only with a real height
    // and width. A stored 600 x 400 is raised to 750 x 500. With any other state the size from the
    // constructor stays.
    if (zustand == QLatin1String("Normal") && hoehe > 0 && breite > 0)
        setGeometry(links, oben, std::max(breite, kMinBreite), std::max(hoehe, kMinHoehe));
    else if (zustand == QLatin1String("Max"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFO_BriefpapierGestaltung01::FormShow()
{
    platzLaden();
    // the colours of the edition
    if (Global && Global->Anwendungslayout) {
        const TAnwendungslayout& a = *Global->Anwendungslayout;
        for (TBriefpapierGruppe* g : Gruppen)
            g->SetFarben(
                ui::toQColor(a.Farbe_BackgroundFrameHeaderStart), ui::toQColor(a.Farbe_BackgroundFrameHeaderEnd));
        QLinearGradient verlauf(0, 0, 0, 1);
        // In this mode the coordinates run from 0 to 1 across the painted object, so the gradient
        // goes from its top to its bottom at any size.
        verlauf.setCoordinateMode(QGradient::ObjectMode);
        verlauf.setColorAt(0, ui::toQColor(a.Farbe_ReportViewerHintergrundStart));
        verlauf.setColorAt(1, ui::toQColor(a.Farbe_ReportViewerHintergrundEnd));
        Vorschau->setBackground(QBrush(verlauf));
    }
    // The order matters: the fields set the layout combo box, LayoutWaehlen loads the layout
    // chosen there, and only then can Aktualisieren fill it and set the groups for the options.
    felderLaden();
    GruppeLayout->SetOffen(true);
    LayoutWaehlen();
    Aktualisieren(true, true, true);
    ActionSeitenbreite->trigger();
    // Comes last, so that nothing done while opening counts as a change by the user.
    dm_.SetGeaendert(false);
}

void TFO_BriefpapierGestaltung01::FormCloseQuery(int result, bool& canClose)
{
    // A confirmed window closes without a question; the code below deals with the other ways of
    // closing it.
    if (result == mrOk)
        return;
    // the fields' last input goes into the row first
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->hasFocus())
            emit e->editingFinished();
    // without changes, and on "Ja", the window closes as confirmed
    auto alsOk = [&] {
        // The current attempt to close is refused and replaced by one with mrOk, which the check
        // at the top lets through.
        canClose = false;
        setModalResult(mrOk);
    };
    if (!dm_.Geaendert()) {
        alsOk();
        return;
    }
    switch (MeldungDatensatzGeaendert(this)) {
    case mrYes:
        alsOk();
        break;
    // canClose is left untouched, so the window closes with its original result and not as
    // confirmed.
    case mrNo:
        break;
    // Any other answer keeps the window open for further editing.
    default:
        canClose = false;
        break;
    }
}

void TFO_BriefpapierGestaltung01::FormClose(int)
{
    const QString datei = iniDatei();
    const QString abschnitt = QLatin1String(kIniAbschnitt);
    // The settings folder may not exist yet, so it is created before the position is written.
    QDir().mkpath(QFileInfo(datei).absolutePath());
    FensterPlatzSchreiben(datei, abschnitt, isMaximized(), x(), geometry());
}

bool TFO_BriefpapierGestaltung01::eventFilter(QObject* watched, QEvent* event)
{
    // a footer memo left with a changed value
    if (event->type() == QEvent::FocusOut && !laedt_) {
        if (watched == MemoFusszeileLinks || watched == MemoFusszeileRechts) {
            auto* m = static_cast<QPlainTextEdit*>(watched);
            QString wert = m->toPlainText();
            // The row holds CR LF line ends. Without this step a memo of several lines would
            // differ from the stored text each time it is left, and would be written and rendered
            // for nothing.
            wert.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            if (schreiben(m == MemoFusszeileLinks ? "LAYOUT_FOOTER_LEFT" : "LAYOUT_FOOTER_RIGHT", wert))
                Aktualisieren(true, false, false);
        }
    }
    // The event is passed on in every case, so the memo still handles the loss of focus itself.
    return ui::DialogBase::eventFilter(watched, event);
}

} // namespace output
