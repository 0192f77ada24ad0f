/*
 * Shows a tax form as a rendered report page whose values can be edited in place, and sends it to
 * the printer, a PDF file, fax, e-mail or the ELSTER wizard. The report reads the current row of
 * the same query that the window edits, so a saved change is followed by a new rendering. A click
 * on a value lays one of three editors over it, toggles a check box or opens the advisor dialog.
 * VorlageLaden has to run before the window is shown, because clicks and outputs work on the
 * report it creates.
 */
#include "velmaro/bookkeeping/taxforms/uFormSteuerVordruckAnzeigen.h"

#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/PageSetup.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/widgets/GradientPanel.h"
#include "velmaro/bookkeeping/taxforms/uFO_SteuerVordruckeMitwirkendePerson01.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/output/uFO_ReportAusgabeDM.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

// the tax-form folder of the list templates
constexpr int kListeSteuervordrucke = 46;
// the result of a window that closed itself after the ELSTER wizard updated the program
constexpr int kErgebnisOnlineUpdate = 20;
// print levels of the form's background components
constexpr int kStufeHintergrund = 1, kStufeVordruck = 2;
// The toolbar buttons work between 50 and 100 percent, while the mouse wheel may go up to 150;
// both move in steps of 10.
constexpr int kZoomMin = 50, kZoomMax = 100, kZoomRadMax = 150, kZoomSchritt = 10;

// Ties together the name callers pass in, the table, the window title and the kind handed to the
// ELSTER wizard, so a form is described in one place.
struct TFormArt
{
    const char* name;
    TSteuerTabelle art;
    const char* titel;
    int elsterArt; // -1: no ELSTER hand-over
};

// A kind of 0 is valid for the wizard, so tests have to ask for >= 0 and not for a non-zero value.
constexpr TFormArt kFormArten[] = {
    { "EUER", TSteuerTabelle::EUER, "Einnahmen-Überschussrechnung", -1 },
    { "USTVA", TSteuerTabelle::USTVA, "Umsatzsteuervoranmeldung", 1 },
    { "USTEKL", TSteuerTabelle::USTEKL, "Umsatzsteuererklärung", 0 },
};

// An unknown table falls back to the first entry, so the returned reference is always valid.
const TFormArt& formArt(TSteuerTabelle t)
{
    for (const TFormArt& a : kFormArten)
        if (a.art == t)
            return a;
    return kFormArten[0];
}

// Used both to declare the fields and to read their values, which keeps the declared type and the
// delivered value in step.
report::FieldType feldTyp(const fb::Column& c)
{
    switch (c.type) {
    case fb::FieldType::SmallInt:
    case fb::FieldType::Integer:
    case fb::FieldType::BigInt:
        return report::FieldType::Integer;
    case fb::FieldType::Numeric:
    case fb::FieldType::Float:
    case fb::FieldType::Double:
        // A NUMERIC column without decimals is passed on as a whole number, one with a scale as a
        // float; FLOAT and DOUBLE are floats whatever their scale.
        return c.scale == 0 && c.type == fb::FieldType::Numeric ? report::FieldType::Integer : report::FieldType::Float;
    case fb::FieldType::Date:
        return report::FieldType::Date;
    case fb::FieldType::TimeStamp:
        return report::FieldType::DateTime;
    default:
        return report::FieldType::String;
    }
}

QToolButton* knopf(QWidget* parent, QAction* a)
{
    auto* b = new QToolButton(parent);
    // Drops the six letters of "Action", so "ActionDrucken" gives "ButtonDrucken".
    b->setObjectName(QStringLiteral("Button") + a->objectName().mid(6));
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// True while the row has changes that are not posted yet. Callers ask this before post or cancel,
// which make sense only in these two states.
bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Edit || q.state() == fb::DataSetState::Insert;
}

} // namespace

// --- the pipeline --------------------------------------------------------------------------------

TSteuerVordruckDaten::TSteuerVordruckDaten(TSteuerTabelle art, fb::Query& q)
    : report::Pipeline(QStringLiteral("Daten"))
    , art_(art)
    , q_(q)
{
    // One form is one table row, so the report stays on the query's current record; this is also
    // why value ignores its row number.
    setRange(report::Range::Current);
    setBlankWhenEmpty(true);
}

QList<report::FieldDef> TSteuerVordruckDaten::fields() const
{
    QList<report::FieldDef> liste;
    for (const fb::Column& c : q_.columns()) {
        report::FieldDef f;
        f.name = c.name;
        f.type = feldTyp(c);
        f.origin = IstDatenFeld(art_, c.name) ? QStringLiteral("Daten") : c.name;
        liste << f;
    }
    // The combined advisor text is no table column. It is declared here and put together in value;
    // the profit statement has none.
    if (art_ != TSteuerTabelle::EUER) {
        report::FieldDef f;
        f.name = kAdvisorKomplett;
        f.type = report::FieldType::Memo;
        f.size = 1024;
        f.origin = QStringLiteral("Daten");
        liste << f;
    }
    return liste;
}

QVariant TSteuerVordruckDaten::value(int row, const QString& field) const
{
    (void)row;
    if (!q_.active() || q_.isEmpty())
        return {};
    if (field.compare(kAdvisorKomplett, Qt::CaseInsensitive) == 0)
        return art_ == TSteuerTabelle::EUER ? QVariant() : QVariant(AdvisorKomplett(q_));
    const fb::Field f = q_.findField(field);
    // An unknown field and a NULL both give an invalid QVariant, so a missing amount does not
    // reach the report as 0.
    if (!f.isValid() || f.isNull())
        return {};
    switch (feldTyp(f.column())) {
    case report::FieldType::Integer:
        return f.asInt64();
    case report::FieldType::Float:
        return f.asDouble();
    case report::FieldType::Date:
        return f.asDate();
    case report::FieldType::DateTime:
        return f.asDateTime();
    default:
        return f.asString();
    }
}

// --- the window ----------------------------------------------------------------------------------

TFormSteuerVordruckAnzeigen::TFormSteuerVordruckAnzeigen(
    TDataModuleSteuerVordrucke& dm, TSteuerTabelle art, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
    , art_(art)
    , q_(dm.Abfrage(art))
    , titel_(QString::fromUtf8(formArt(art).titel))
{
    setObjectName(QStringLiteral("FormSteuerVordruckAnzeigen"));
    setWindowTitle(QStringLiteral("Vordruckausgabe"));
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    spalte->setContentsMargins(0, 0, 0, 0);
    auto* ueberschrift = new QLabel(titel_, client);
    ueberschrift->setObjectName(QStringLiteral("LabelUeberschrift"));
    QFont gross = ueberschrift->font();
    gross.setBold(true);
    gross.setPointSizeF(gross.pointSizeF() * 1.4);
    ueberschrift->setFont(gross);
    ueberschrift->setContentsMargins(8, 4, 8, 4);
    spalte->addWidget(ueberschrift);

    ui::GradientPanel* leiste = werkzeugleisteBauen(client, spalte);

    // the side bar with the outputs, and the page
    auto* mitte = new QHBoxLayout;
    spalte->addLayout(mitte, 1);
    auto* seitenleiste = new ui::GradientPanel(client);
    seitenleiste->setObjectName(QStringLiteral("SideBar"));
    auto* s = new QVBoxLayout(seitenleiste);
    ActionDrucken = aktion("ActionDrucken", QStringLiteral("Drucken..."), [this] { DokumentAusgeben(0); });
    ActionPDFExport = aktion("ActionPDFExport", QStringLiteral("PDF-Export..."), [this] { DokumentAusgeben(2); });
    ActionFaxen = aktion("ActionFaxen", QStringLiteral("Faxen..."), [this] { DokumentAusgeben(3); });
    ActionEMail = aktion("ActionEMail", QStringLiteral("E-Mail..."), [this] { DokumentAusgeben(4); });
    ActionElster = aktion("ActionElster", QStringLiteral("Elster-Versand"), [this] { ElsterVersandExecute(); });
    ActionSeiteEinrichten
        = aktion("ActionSeiteEinrichten", QStringLiteral("Seite einrichten..."), [this] { SeiteEinrichtenExecute(); });
    for (QAction* a :
        { ActionDrucken, ActionPDFExport, ActionFaxen, ActionEMail, ActionElster, ActionSeiteEinrichten }) {
        QToolButton* b = knopf(seitenleiste, a);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        s->addWidget(b);
    }
    s->addStretch(1);
    mitte->addWidget(seitenleiste);
    ppViewer = new report::PreviewWidget(client);
    ppViewer->setObjectName(QStringLiteral("ppViewer"));
    // the bars and the page's surroundings in the colours of the current layout
    TAnwendungslayout standard;
    // The reference may point to the local default object, which therefore has to stay alive until
    // the colours are set.
    const TAnwendungslayout& layout = Global && Global->Anwendungslayout ? *Global->Anwendungslayout : standard;
    const auto richtung = static_cast<ui::GradientDirection>(layout.GradientDirection);
    for (ui::GradientPanel* p : { leiste, seitenleiste })
        p->setGradient(
            ui::toQColor(layout.Farbe_BackgroundFrameHeaderEnd), ui::toQColor(layout.Farbe_Panels), richtung);
    // Object coordinates run from 0 to 1, so the gradient spans the full height at any window
    // size.
    QLinearGradient verlauf(0, 0, 0, 1);
    verlauf.setCoordinateMode(QGradient::ObjectMode);
    verlauf.setColorAt(0, ui::toQColor(layout.Farbe_ReportViewerHintergrundStart));
    verlauf.setColorAt(1, ui::toQColor(layout.Farbe_ReportViewerHintergrundEnd));
    ppViewer->setBackground(QBrush(verlauf));
    mitte->addWidget(ppViewer, 1);

    eingabefelderBauen();

    connect(ppViewer, &report::PreviewWidget::regionClicked, this,
        [this](const report::HitRegion& r, const QRect& rect) { ReportElementClick(r, rect); });
    // The editors sit at fixed pixel positions on the page. A page change, zoom or scroll would
    // leave them over the wrong value, so each of these events first saves and closes an open
    // editor.
    connect(ppViewer, &report::PreviewWidget::pageChanged, this, [this] {
        EditorVerlassen();
        SeitenStand();
    });
    connect(ppViewer, &report::PreviewWidget::zoomChanged, this, [this] { EditorVerlassen(); });
    connect(ppViewer->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { EditorVerlassen(); });
    connect(ppViewer->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { EditorVerlassen(); });
    connect(ppViewer, &report::PreviewWidget::ctrlWheel, this, [this](int schritte) {
        const int zoom = ppViewer->zoom();
        // Only the sign of the wheel movement counts. From 60 it goes down to 50, and the next
        // turn down switches to the whole page; upwards it stops once 150 is reached.
        if (schritte < 0) {
            if (zoom > kZoomMin)
                Zoomen(zoom - kZoomSchritt);
            else
                ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
        } else if (zoom < kZoomRadMax) {
            Zoomen(zoom + kZoomSchritt);
        }
    });

    ActionOK = aktion(
        "ActionOK", QStringLiteral("&OK"),
        [this] {
            EditorVerlassen(); // a value still in its editor is kept
            setModalResult(mrOk);
        },
        Qt::Key_F11);
    ActionAbbrechen = aktion(
        "ActionAbbrechen", QStringLiteral("&Abbrechen"), [this] { setModalResult(mrCancel); }, Qt::Key_F12);
    addFooterButton(ActionOK, QStringLiteral("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));

    // the ELSTER hand-over exists for the two VAT forms when the wizard is part of the program
    ActionElster->setVisible(formArt(art).elsterArt >= 0);
    // Visibility depends on the form, enabling on the program: a VAT form without a registered
    // wizard shows a greyed button.
    ActionElster->setEnabled(bool(SteuerVordruckeDienste().ElsterExport));
    // Without loaded front-end settings the page set-up stays available.
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    ActionSeiteEinrichten->setVisible(!edition3);
    ActionSeiteEinrichten->setEnabled(!edition3);
    resize(980, 760);
    // the size and position of the last time
    const QString ini = EinstellungsDatei();
    if (!ini.isEmpty() && QFileInfo::exists(ini)) {
        const rtl::IniFile datei(ini);
        const QString sektion = objectName();
        const int b = datei.readString(sektion, QStringLiteral("Width")).toInt();
        const int h = datei.readString(sektion, QStringLiteral("Height")).toInt();
        // A missing or unreadable entry converts to 0. Any size of 200 or less is ignored together
        // with the stored position, and the window keeps 980 by 760.
        if (b > 200 && h > 200) {
            resize(b, h);
            move(datei.readString(sektion, QStringLiteral("Left")).toInt(),
                datei.readString(sektion, QStringLiteral("Top")).toInt());
        }
    }
}

// an action of the window with its name for the tests
QAction* TFormSteuerVordruckAnzeigen::aktion(
    const char* name, const QString& text, std::function<void()> fn, const QKeySequence& key)
{
    return actions().add(QLatin1String(name), text, key, std::move(fn));
}

// the toolbar: zoom, pages, background
ui::GradientPanel* TFormSteuerVordruckAnzeigen::werkzeugleisteBauen(QWidget* client, QVBoxLayout* spalte)
{
    // ppViewer does not exist yet while the toolbar is built. The lambdas below read the member
    // only when they are triggered, and they must not be called from here.
    auto* leiste = new ui::GradientPanel(client);
    leiste->setObjectName(QStringLiteral("ToolBar"));
    auto* l = new QHBoxLayout(leiste);
    l->setContentsMargins(4, 0, 4, 0);
    ActionVerkleinern = aktion("ActionVerkleinern", QStringLiteral("Ansicht verkleinern"),
        [this] { Zoomen(ppViewer->zoom() - kZoomSchritt); });
    ActionVergroessern = aktion("ActionVergroessern", QStringLiteral("Ansicht vergrößern"),
        [this] { Zoomen(ppViewer->zoom() + kZoomSchritt); });
    ActionGanzeSeite = aktion("ActionGanzeSeite", QStringLiteral("Ganze Seite"), [this] {
        // Zoomen closes an open editor and sets the state of the zoom buttons. The page mode has
        // to come after it, otherwise the fixed percentage would have the last word.
        Zoomen(kZoomMin);
        ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
    });
    ActionSeitenbreite = aktion("ActionSeitenbreite", QStringLiteral("Seitenbreite"), [this] {
        Zoomen(kZoomMax);
        ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
    });
    Action100 = aktion("Action100", QStringLiteral("100 %"), [this] { Zoomen(kZoomMax); });
    ActionErsteSeite = aktion("ActionErsteSeite", QStringLiteral("Erste Seite"), [this] { ppViewer->firstPage(); });
    ActionSeiteZurueck = aktion("ActionSeiteZurueck", QStringLiteral("Seite zurück"), [this] { ppViewer->prevPage(); });
    ActionSeiteVor = aktion("ActionSeiteVor", QStringLiteral("Seite vor"), [this] {
        if (ppViewer->currentPage() < ppViewer->pageCount())
            ppViewer->nextPage();
    });
    ActionLetzteSeite = aktion("ActionLetzteSeite", QStringLiteral("Letzte Seite"), [this] { ppViewer->lastPage(); });
    for (QAction* a : { ActionVerkleinern, ActionVergroessern, ActionGanzeSeite, ActionSeitenbreite, Action100 })
        l->addWidget(knopf(leiste, a));
    l->addSpacing(12);
    for (QAction* a : { ActionErsteSeite, ActionSeiteZurueck })
        l->addWidget(knopf(leiste, a));
    EditSeite = new QLineEdit(leiste);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setReadOnly(true);
    EditSeite->setFixedWidth(40);
    EditSeite->setAlignment(Qt::AlignCenter);
    l->addWidget(EditSeite);
    for (QAction* a : { ActionSeiteVor, ActionLetzteSeite })
        l->addWidget(knopf(leiste, a));
    l->addSpacing(12);
    ComboBoxHintergrund = new QComboBox(leiste);
    ComboBoxHintergrund->setObjectName(QStringLiteral("ComboBoxHintergrund"));
    // The second argument goes into hintergrund_ and is compared with the print levels. The
    // handler reads this data and not the index, so the entries could be reordered.
    ComboBoxHintergrund->addItem(QStringLiteral("mit Hintergrund"), 0);
    ComboBoxHintergrund->addItem(QStringLiteral("ohne Hintergrund"), 1);
    ComboBoxHintergrund->addItem(QStringLiteral("nur Werte"), 2);
    connect(ComboBoxHintergrund, &QComboBox::activated, this,
        [this](int index) { HintergrundGewaehlt(ComboBoxHintergrund->itemData(index).toInt()); });
    l->addWidget(ComboBoxHintergrund);
    l->addStretch(1);
    spalte->addWidget(leiste);
    return leiste;
}

// the three in-place editors, hidden until a value is clicked
void TFormSteuerVordruckAnzeigen::eingabefelderBauen()
{
    // The editors are children of the viewport, so the rectangle of a value on the page can serve
    // directly as their geometry.
    QWidget* seite = ppViewer->viewport();
    RzDBEditEingabe = new QLineEdit(seite);
    RzDBEditEingabe->setObjectName(QStringLiteral("RzDBEditEingabe"));
    RzDBNumericEditEingabe = new QLineEdit(seite);
    RzDBNumericEditEingabe->setObjectName(QStringLiteral("RzDBNumericEditEingabe"));
    RzDBNumericEditEingabe->setAlignment(Qt::AlignRight);
    RzDBDateTimeEditEingabe = new QDateEdit(seite);
    RzDBDateTimeEditEingabe->setObjectName(QStringLiteral("RzDBDateTimeEditEingabe"));
    RzDBDateTimeEditEingabe->setCalendarPopup(true);
    RzDBDateTimeEditEingabe->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    for (QWidget* e :
        std::initializer_list<QWidget*> { RzDBEditEingabe, RzDBNumericEditEingabe, RzDBDateTimeEditEingabe }) {
        e->hide();
        e->installEventFilter(this);
    }
    connect(RzDBEditEingabe, &QLineEdit::returnPressed, this, [this] { EditorVerlassen(); });
    connect(RzDBNumericEditEingabe, &QLineEdit::returnPressed, this, [this] { EditorVerlassen(); });
    // The viewport is watched as well, because a press on an empty part of the page has to end the
    // editing too.
    seite->installEventFilter(this);
}

QString TFormSteuerVordruckAnzeigen::EinstellungsDatei()
{
    // Without the global paths the name is empty, and both the constructor and FormClose then
    // leave the settings alone.
    return Global && Global->Pfade ? Global->Pfade->Settings + QStringLiteral("FormSteuerVordruckAnzeigen.ini")
                                   : QString();
}

TFormSteuerVordruckAnzeigen::~TFormSteuerVordruckAnzeigen()
{
    // the editors and the page go with their parents; their focus changes no longer save
    klickLaeuft_ = true;
    // eventFilter reads ppViewer and the editors, so the filters are taken off while these still
    // exist.
    for (QWidget* w : std::initializer_list<QWidget*> {
             RzDBEditEingabe, RzDBNumericEditEingabe, RzDBDateTimeEditEingabe, ppViewer->viewport() })
        w->removeEventFilter(this);
}

QString TFormSteuerVordruckAnzeigen::VorlagenDatei(TSteuerTabelle art)
{
    const TFormularJahr& jahr = NeuestesFormularJahr();
    // Any table other than the pre-return and the profit statement gets the template of the annual
    // return.
    const char* datei = art == TSteuerTabelle::USTVA ? jahr.VorlageUSTVA
        : art == TSteuerTabelle::EUER                ? jahr.VorlageEUER
                                                     : jahr.VorlageUSTEKL;
    return output::DateiOhneGrossKlein(output::ListenOrdner(kListeSteuervordrucke) + QLatin1String(datei));
}

void TFormSteuerVordruckAnzeigen::VorlageLaden()
{
    // The template is loaded before report_ is replaced, so a file that cannot be read leaves the
    // previous report in place.
    report::Template t = report::Template::load(VorlagenDatei(art_));
    report_ = std::make_unique<report::Report>(std::move(t));
    report_->pipelines().add(std::make_shared<TSteuerVordruckDaten>(art_, q_));
    // the form's print levels in the tags of its background pictures (and of its printed
    // texts): level 1 goes with "ohne Hintergrund", levels 1 and 2 with "nur Werte"
    report_->options().isVisible = [this](const report::Component& c) {
        // With hintergrund_ at 1, a component tagged 1 is hidden (1 < 1 is false) and one tagged 2
        // stays (1 < 2). Tags outside 1 and 2 are visible at any setting.
        return c.tagValue < kStufeHintergrund || c.tagValue > kStufeVordruck || hintergrund_ < c.tagValue;
    };
    ppViewer->setClickable([this](const report::HitRegion& r) { return editierbar(r); });
    ppViewer->setDocument(report_->render());
    ppViewer->firstPage();
    SeitenStand();
}

void TFormSteuerVordruckAnzeigen::NeuZeichnen()
{
    if (!report_)
        return;
    // The page number is taken before the new document is set, so that the user stays on the page
    // after an edit.
    const int seite = ppViewer->currentPage();
    ppViewer->setDocument(report_->render());
    ppViewer->goToPage(seite);
    SeitenStand();
}

bool TFormSteuerVordruckAnzeigen::editierbar(const report::HitRegion& r) const
{
    // A region can be clicked only if it comes from the form's pipeline and its field belongs to
    // the form's own data; other printed columns are display only.
    if (r.pipeline.compare(QLatin1String("Daten"), Qt::CaseInsensitive) != 0 || !IstDatenFeld(art_, r.field))
        return false;
    const report::Component* c = report_ ? report_->templ().findByName(r.component) : nullptr;
    if (!c)
        return false;
    // A memo is accepted without looking for a column, because a click on it opens the advisor
    // dialog. Texts and check boxes need a real column to write to.
    switch (c->kind()) {
    case report::ComponentKind::Memo:
        return true;
    case report::ComponentKind::Text:
    case report::ComponentKind::CheckBox:
        return q_.findField(r.field).isValid();
    default:
        return false;
    }
}

void TFormSteuerVordruckAnzeigen::SeitenStand()
{
    const int seite = ppViewer->currentPage(), anzahl = ppViewer->pageCount();
    EditSeite->setText(QString::number(seite));
    ActionErsteSeite->setEnabled(seite > 1);
    ActionSeiteZurueck->setEnabled(seite > 1);
    ActionSeiteVor->setEnabled(seite < anzahl);
    ActionLetzteSeite->setEnabled(seite < anzahl);
}

void TFormSteuerVordruckAnzeigen::Zoomen(int prozent)
{
    EditorVerlassen();
    ppViewer->setZoom(prozent);
    // The buttons follow the zoom that the viewer reports, not the one asked for. At 100 only
    // reducing remains enabled, at 50 only enlarging.
    const int z = ppViewer->zoom();
    ActionVerkleinern->setEnabled(z > kZoomMin);
    ActionVergroessern->setEnabled(z < kZoomMax);
}

void TFormSteuerVordruckAnzeigen::HintergrundGewaehlt(int wert)
{
    // A pending entry is saved under the old setting first, and then the page is drawn once more
    // with the new one.
    EditorVerlassen();
    hintergrund_ = wert;
    NeuZeichnen();
}

// --- editing -------------------------------------------------------------------------------------

void TFormSteuerVordruckAnzeigen::editorenVerstecken()
{
    for (QWidget* e :
        std::initializer_list<QWidget*> { RzDBEditEingabe, RzDBNumericEditEingabe, RzDBDateTimeEditEingabe })
        e->hide();
    // An empty editorFeld_ means that no editor is open; EditorVerlassen and eingabeUebernehmen
    // rely on it.
    editorFeld_.clear();
}

// Moves the text of the visible editor into the row without posting it. False means nothing was
// changed and the row was not touched; an amount that cannot be read throws.
bool TFormSteuerVordruckAnzeigen::eingabeUebernehmen()
{
    if (editorFeld_.isEmpty())
        return false;
    fb::Field f = q_.fieldByName(editorFeld_);
    // Stays invalid when the user has emptied the field, so clearing an amount is told apart from
    // entering 0.
    QVariant neu;
    if (RzDBNumericEditEingabe->isVisible()) {
        // The text is compared with the one shown at opening, not with the stored number. An
        // amount that the format displays with fewer decimals is thus not overwritten by its
        // rounded form when the user only looks at it.
        if (RzDBNumericEditEingabe->text() == editorStart_)
            return false;
        const QString text = RzDBNumericEditEingabe->text().trimmed();
        if (!text.isEmpty()) {
            // The check comes before edit, so a wrong entry leaves the row as it was.
            const std::optional<double> wert = rtl::StrToFloatGerman(text);
            if (!wert)
                throw std::runtime_error(
                    QStringLiteral("'%1' ist kein gültiger Betrag.").arg(RzDBNumericEditEingabe->text()).toStdString());
            neu = *wert;
        }
    } else if (RzDBEditEingabe->isVisible()) {
        if (RzDBEditEingabe->text() == editorStart_)
            return false;
        if (!RzDBEditEingabe->text().isEmpty())
            neu = RzDBEditEingabe->text();
    } else if (RzDBDateTimeEditEingabe->isVisible()) {
        const QString text = RzDBDateTimeEditEingabe->date().toString(Qt::ISODate);
        if (text == editorStart_)
            return false;
        neu = RzDBDateTimeEditEingabe->date();
    } else {
        return false;
    }
    // The row goes into edit state only now that a real change is certain. If it is already being
    // edited, the value joins the pending changes.
    if (q_.state() == fb::DataSetState::Browse)
        q_.edit();
    f.setValue(neu);
    return true;
}

void TFormSteuerVordruckAnzeigen::speichernUndZeichnen()
{
    if (bearbeitet(q_))
        q_.post(); // the save rule recomputes the totals
    // Drawing has to follow the post, since the report reads the same row and would otherwise show
    // the old totals.
    NeuZeichnen();
}

void TFormSteuerVordruckAnzeigen::EditorVerlassen()
{
    // The flag blocks this method while a click is being handled or the window closes. Hiding and
    // focusing editors moves the focus, and each move would try to save again.
    if (klickLaeuft_ || editorFeld_.isEmpty())
        return;
    try {
        const bool geaendert = eingabeUebernehmen();
        editorenVerstecken();
        // The row can also be in edit state without a new entry from this editor; it is then
        // posted here too.
        if (geaendert || bearbeitet(q_))
            speichernUndZeichnen();
    } catch (const std::exception& e) {
        // After a failed save the row is rolled back to its stored values and the page redrawn, so
        // the rejected entry does not stay visible.
        editorenVerstecken();
        if (bearbeitet(q_))
            q_.cancel();
        MeldungAnzeigen(QString::fromStdString(e.what()));
        NeuZeichnen();
    }
}

void TFormSteuerVordruckAnzeigen::ReportElementClick(const report::HitRegion& region, const QRect& rechteck)
{
    // Set for the whole handling of the click and cleared on every way out. If it stayed set,
    // later entries would no longer be saved on leaving an editor.
    klickLaeuft_ = true;
    try {
        // a pending entry is saved first
        const bool geaendert = eingabeUebernehmen();
        editorenVerstecken();
        if (geaendert || bearbeitet(q_))
            speichernUndZeichnen();
        const report::Component* c = report_->templ().findByName(region.component);
        if (c && c->kind() == report::ComponentKind::Memo) {
            // The flag is cleared by hand before this early return, which does not reach the last
            // line of the method.
            klickLaeuft_ = false;
            advisorKlick();
            return;
        }
        if (c && c->kind() == report::ComponentKind::CheckBox) {
            klickLaeuft_ = false;
            checkboxKlick(region.field);
            return;
        }
        const fb::Field f = q_.fieldByName(region.field);
        const fb::Column& spalte = f.column();
        // the editor lies over the value as the page shows it now
        QRect r = ppViewer->mapToWidget(region.page, region.rectMm);
        // The rectangle delivered with the click dates from before a possible redraw, so it serves
        // only when the mapping gives nothing.
        if (r.isEmpty())
            r = rechteck;
        QFont schrift = region.font.toFont();
        // The font follows the height of the value: 20 pixels give a font of 16, and very small
        // boxes still get 8.
        schrift.setPixelSize(std::max(8, r.height() - 4));
        QWidget* editor = nullptr;
        if (spalte.isText()) {
            // A column without a stated length gets 32767 characters as its limit.
            RzDBEditEingabe->setMaxLength(int(spalte.length) > 0 ? int(spalte.length) : 32767);
            RzDBEditEingabe->setText(f.asString());
            // The start text is read back from the editor, because QLineEdit may shorten what it
            // is given. The later comparison then sees a difference only if the user typed
            // something.
            editorStart_ = RzDBEditEingabe->text();
            editor = RzDBEditEingabe;
        } else if (spalte.type == fb::FieldType::Date || spalte.type == fb::FieldType::TimeStamp) {
            RzDBDateTimeEditEingabe->setDate(f.isNull() ? QDate::currentDate() : f.asDate());
            // For an empty date the editor proposes today while the start text stays empty, so the
            // proposed date counts as a new entry when the editor is left.
            editorStart_ = f.isNull() ? QString() : f.asDate().toString(Qt::ISODate);
            editor = RzDBDateTimeEditEingabe;
        } else {
            // Used when the form gives no format of its own; it shows up to two decimals.
            const QString format = region.format.isEmpty() ? QStringLiteral("0.##") : region.format;
            RzDBNumericEditEingabe->setText(f.isNull() ? QString() : rtl::FormatFloatForEdit(format, f.asDouble()));
            editorStart_ = RzDBNumericEditEingabe->text();
            editor = RzDBNumericEditEingabe;
        }
        // From this assignment on the editor counts as open. It comes after the field has been
        // read, so a failure there leaves no half-open editor.
        editorFeld_ = region.field;
        editor->setFont(schrift);
        editor->setGeometry(r.x(), r.y(), r.width() + 2, r.height());
        editor->show();
        editor->raise();
        editor->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(editor))
            e->selectAll();
    } catch (const std::exception& e) {
        editorenVerstecken();
        if (bearbeitet(q_))
            q_.cancel();
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
    klickLaeuft_ = false;
}

void TFormSteuerVordruckAnzeigen::checkboxKlick(const QString& feld)
{
    try {
        if (q_.state() == fb::DataSetState::Browse)
            q_.edit();
        fb::Field f = q_.fieldByName(feld);
        // Only a stored 1 becomes 0. NULL, 0 and any other number become 1, so the first click on
        // an empty box checks it.
        f.setInteger(!f.isNull() && f.asInteger() == 1 ? 0 : 1);
        speichernUndZeichnen();
    } catch (const std::exception& e) {
        if (bearbeitet(q_))
            q_.cancel();
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
}

void TFormSteuerVordruckAnzeigen::advisorKlick()
{
    try {
        TAdvisorWerte werte;
        // The array starts at 0 and the columns at ADVISOR1, hence the offset of one here and when
        // writing back.
        for (size_t i = 0; i < werte.size(); ++i)
            werte[i] = q_.fieldByName(QStringLiteral("ADVISOR%1").arg(i + 1)).asString();
        // The dialog works on the copied values. On a cancel the method leaves before edit, and
        // the row stays unchanged.
        if (!uFO_SteuerVordruckeMitwirkendePersonDM::Anzeigen(&dm_.IB_TransactionSteuerVordrucke(), werte))
            return;
        if (q_.state() == fb::DataSetState::Browse)
            q_.edit();
        for (size_t i = 0; i < werte.size(); ++i)
            q_.fieldByName(QStringLiteral("ADVISOR%1").arg(i + 1)).setString(werte[i]);
        speichernUndZeichnen();
    } catch (const std::exception& e) {
        if (bearbeitet(q_))
            q_.cancel();
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
}

bool TFormSteuerVordruckAnzeigen::eventFilter(QObject* objekt, QEvent* ereignis)
{
    const QEvent::Type typ = ereignis->type();
    // The press is used only to end the editing; the event is then passed on, so the same click
    // can open the next value.
    if (objekt == ppViewer->viewport()) {
        // a click or wheel on the page takes the focus from a visible editor
        if (typ == QEvent::MouseButtonPress || typ == QEvent::MouseButtonDblClick || typ == QEvent::Wheel)
            EditorVerlassen();
    } else if (typ == QEvent::FocusOut && objekt != RzDBDateTimeEditEingabe) {
        // the date editor keeps its value while its calendar is open
        EditorVerlassen();
    }
    return ui::DialogBase::eventFilter(objekt, ereignis);
}

void TFormSteuerVordruckAnzeigen::FormClose(int result)
{
    (void)result;
    klickLaeuft_ = true; // closing takes no pending entry; the caller settles the row
    // The placement is stored after OK and after a cancel alike.
    const QString ini = EinstellungsDatei();
    if (ini.isEmpty())
        return;
    rtl::IniFile datei(ini);
    const QString sektion = objectName();
    datei.writeString(sektion, QStringLiteral("Left"), QString::number(x()));
    datei.writeString(sektion, QStringLiteral("Top"), QString::number(y()));
    datei.writeString(sektion, QStringLiteral("Width"), QString::number(width()));
    datei.writeString(sektion, QStringLiteral("Height"), QString::number(height()));
    datei.save(); // a placement that cannot be stored is simply not restored
}

// --- outputs -------------------------------------------------------------------------------------

void TFormSteuerVordruckAnzeigen::DokumentAusgeben(int art)
{
    // The flag keeps a second output from starting while one is still running; without a loaded
    // report there is nothing to send.
    if (ausgabeLaeuft_ || !report_)
        return;
    // Saves and redraws a pending entry, so the document that goes out contains it.
    EditorVerlassen();
    ausgabeLaeuft_ = true;
    const ui::WaitCursor sanduhr;
    try {
        output::TAusgabeParameter p;
        // Any result other than 1 ends the output without a message. The settings up to the switch
        // apply to every channel, and the switch adds what differs.
        if (output::AusgabeparameterInitialisieren(p) == 1) {
            p.PDFDatei = titel_ + QStringLiteral(".pdf");
            p.MailGeraet = QStringLiteral("PDFFile");
            p.MailBetreff = titel_;
            p.Kopien = 1;
            p.ArchivQualitaet = true;
            // The side bar passes plain numbers, which have to agree with these constants. PDF and
            // e-mail both write a file, printing and fax show a cancel dialog, and only printing
            // asks for the printer.
            switch (art) {
            case output::aaDruckenMitDialog:
                p.Druckdialog = true;
                p.Abbruchdialog = true;
                p.Dokumentname = titel_;
                break;
            case output::aaPDFDatei:
                p.DruckInDatei = true;
                break;
            case output::aaFax:
                p.Abbruchdialog = true;
                break;
            case output::aaEMail:
                p.DruckInDatei = true;
                p.Dokumentname = titel_;
                break;
            default:
                break;
            }
            int status = 0;
            output::ReportAusgeben(report_.get(), std::uint8_t(art), p, status);
        }
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
    // The handler above swallows the error, so this line is also reached after a failed output and
    // the buttons work again.
    ausgabeLaeuft_ = false;
}

void TFormSteuerVordruckAnzeigen::ElsterVersandExecute()
{
    const auto& elster = SteuerVordruckeDienste().ElsterExport;
    if (!elster || formArt(art_).elsterArt < 0)
        return;
    try {
        EditorVerlassen();
        // The wizard receives the row's ID and not its values, so whatever is still pending has to
        // be posted before the call.
        if (bearbeitet(q_))
            q_.post();
        const int id = q_.fieldByName(QStringLiteral("ID")).asInteger();
        // A 2 from the wizard closes the window with its own result code, which
        // SteuerVordruckAnzeigen passes to its caller as 2 again.
        if (elster(dm_.IB_TransactionSteuerVordrucke(), id, formArt(art_).elsterArt) == 2)
            setModalResult(kErgebnisOnlineUpdate);
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
}

void TFormSteuerVordruckAnzeigen::SeiteEinrichtenExecute()
{
    if (!report_)
        return;
    EditorVerlassen();
    try {
        // The dialog changes a copy freshly read from the file, so a cancel leaves the displayed
        // report as it is.
        report::Template t = report::Template::load(VorlagenDatei(art_));
        if (!report::pageSetupDialog(t, this))
            return;
        // the page set-up is kept in the template
        t.save(VorlagenDatei(art_));
        // report_ still holds the old page set-up, so the template is loaded again after saving;
        // this also returns the view to the first page.
        VorlageLaden();
    } catch (const std::exception& e) {
        MeldungAnzeigen(QString::fromStdString(e.what()));
    }
}

// Returns 1 after OK, 2 after an online update and 0 for any other way of closing. An unknown
// name, a missing data module and an error while opening all give -1, so callers can tell a cancel
// from a form that never appeared.
int SteuerVordruckAnzeigen(const QString& name)
{
    std::optional<TSteuerTabelle> art;
    for (const TFormArt& a : kFormArten)
        if (name == QLatin1String(a.name))
            art = a.art;
    if (!art || !DataModuleSteuerVordrucke)
        return -1;
    // The hourglass covers building the window and the first rendering, and is ended before the
    // modal loop or an error message.
    std::optional<ui::WaitCursor> sanduhr(std::in_place);
    try {
        TFormSteuerVordruckAnzeigen fenster(*DataModuleSteuerVordrucke, *art);
        fenster.VorlageLaden();
        sanduhr.reset();
        switch (ui::execModal(fenster)) {
        case ui::DialogBase::mrOk:
            return 1;
        case kErgebnisOnlineUpdate:
            return 2;
        default:
            return 0;
        }
    } catch (const std::exception& e) {
        sanduhr.reset();
        MeldungAnzeigen(QString::fromStdString(e.what()));
        return -1;
    }
}
