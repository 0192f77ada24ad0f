/*
 * Lets the user look after the document templates of one category at a time: it lists them,
 * renders the chosen one with sample rows and offers to create, edit, rename, delete or restore
 * it. Choosing a category sets the category and its default template, then rebuilds the sample
 * table and the list, and finally loads and renders one template. File paths come from the current
 * category and a template name, so the category has to be set before anything is loaded. The
 * designer works on the template file itself, and the preview picks up its result by loading that
 * file again. Loading and rendering can throw report::Error, which several of the callers turn
 * into a message box. Window geometry is restored on show and written back on close.
 */
#include "velmaro/output/uFormReportVorlagen.h"

#include "platform/report/Error.h"
#include "platform/report/data/MemTablePipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Print.h"
#include "platform/report/widgets/DesignerWindow.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFussBereich.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/output/uFormNewReportName.h"
#include "velmaro/output/uReportVorlagenLader.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace output {

namespace {

// Limits in percent for the zoom buttons and Zoom(). The Ctrl+wheel handler keeps its own upper
// limit of 150.
constexpr int kZoomMin = 50;
constexpr int kZoomMax = 100;

// Indexed by category value minus one: index 3, "Rechnungen", belongs to category value 4. The
// umlauts are UTF-8 bytes, so the texts have to be read with fromUtf8, not fromLatin1.
const char* const kKategorieTexte[7]
    = { "Angebote", "Aufträge", "Lieferscheine", "Rechnungen", "Mahnungen", "Briefe", "Bestellungen" };

// the employee fields that are offered only with the contact-data switch
const char* const kKontaktFelder[] = { "M_EMPLOYEE_PHONE", "M_EMPLOYEE_FAX", "M_EMPLOYEE_EMAIL",
    "M_EMPLOYEE_DEPARTMENT", "M_EMPLOYEE_EMPLPOS", "M_EMPLOYEE_OTHERS" };

// Shows a message without setting any buttons, for notices where the answer does not matter.
void meldung(ui::Icon icon, const QString& caption, const QString& text)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.caption = caption;
    r.text = text;
    ui::showMessage(r);
}

// Converts by the type of the target column, not by the JSON type, because JSON has no dates and
// only one number type. Dates are expected as ISO text such as "2024-03-31".
QVariant jsonWert(const QJsonValue& v, memtable::FieldType typ)
{
    // Without this test a null would turn into 0, false or an empty text in the typed branches
    // below. The empty QVariant keeps "no value" apart from those.
    if (v.isNull() || v.isUndefined())
        return {};
    switch (typ) {
    case memtable::FieldType::Date:
        return QDate::fromString(v.toString(), Qt::ISODate);
    case memtable::FieldType::DateTime:
        return QDateTime::fromString(v.toString(), Qt::ISODate);
    case memtable::FieldType::Integer:
        // Only whole numbers pass: 12 stays 12, while 2.5 or a quoted "12" gives the default 0.
        return v.toInteger();
    case memtable::FieldType::Float:
    case memtable::FieldType::Currency:
        return v.toDouble();
    case memtable::FieldType::Boolean:
        return v.toBool();
    default:
        // Strings are kept as text; numbers, booleans and nested values keep the variant type Qt
        // gives them.
        return v.isString() ? QVariant(v.toString()) : v.toVariant();
    }
}

} // namespace

// Builds the toolbars from top to bottom, then the preview and the footer. No template is loaded
// here: the caller still has to set a category and call GetTemplates.
TFormReportVorlagen::TFormReportVorlagen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FormReportVorlagen"));
    setWindowTitle(QStringLiteral("Report Vorlagen"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1000, 760);
    // Offers the contact fields when the application parameters are not available, so the window
    // also works without the global objects. The function is evaluated anew each time the sample
    // data is built.
    MitarbeiterKontaktdatenAnbieten = [] {
        return !Global || !Global->Anwendungsparameter || Global->Anwendungsparameter->MitarbeiterKontaktdaten();
    };

    auto* l = new QVBoxLayout(clientArea());
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto leiste = [&](const char* name) {
        auto* b = new QToolBar(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        l->addWidget(b);
        return b;
    };
    auto aktion = [this](QToolBar* b, const char* name, const QString& text, const QString& hinweis = QString()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hinweis.isEmpty() ? text : hinweis);
        b->addAction(a);
        // mid(6) cuts off the prefix "Action", so "ActionNeu" gives the button "KnopfNeu". Names
        // passed to this helper must therefore start with "Action". The button exists only once
        // addAction has run.
        b->widgetForAction(a)->setObjectName(QStringLiteral("Knopf") + a->objectName().mid(6));
        return a;
    };

    // categories
    ToolbarKategorien = leiste("ToolbarKategorien");
    auto* gruppe = new QActionGroup(this);
    for (int i = 0; i < 7; ++i) {
        QAction* a = aktion(ToolbarKategorien, "ActionKategorie", QString::fromUtf8(kKategorieTexte[i]),
            QStringLiteral("Zeigt die Vorlagen der ") + QString::fromUtf8(kKategorieTexte[i]));
        // The helper gave all seven actions the same name; here they become ActionKategorie01 to
        // ActionKategorie07. The buttons need the same step below, since theirs was derived from
        // the shared name.
        a->setObjectName(QStringLiteral("ActionKategorie%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        a->setCheckable(true);
        gruppe->addAction(a);
        KategorieKnopf[i] = qobject_cast<QToolButton*>(ToolbarKategorien->widgetForAction(a));
        KategorieKnopf[i]->setObjectName(QStringLiteral("KnopfKategorie%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        // triggered comes from a click but not from setChecked. SetKategorie can therefore check
        // the matching button without starting this handler again.
        connect(a, &QAction::triggered, this, [this, i] { KategorieWaehlen(static_cast<TVorlagenKategorie>(i + 1)); });
    }

    // editing
    ToolbarBearbeiten = leiste("ToolbarBearbeiten");
    ActionNeu = aktion(ToolbarBearbeiten, "ActionNeu", QStringLiteral("Neue Vorlage"),
        QStringLiteral("Legt eine neue Vorlage als Kopie einer vorhandenen an"));
    ActionBearbeiten = aktion(ToolbarBearbeiten, "ActionBearbeiten", QStringLiteral("Vorlage bearbeiten"),
        QStringLiteral("Öffnet die angezeigte Vorlage im Designer"));
    ActionLoeschen = aktion(ToolbarBearbeiten, "ActionLoeschen", QStringLiteral("Vorlage löschen"),
        QStringLiteral("Löscht die angezeigte Vorlage"));
    ActionWiederherstellen
        = aktion(ToolbarBearbeiten, "ActionWiederherstellen", QStringLiteral("Ausgewählte Vorlage wiederherstellen"),
            QStringLiteral("Stellt die mitgelieferte Fassung der angezeigten Vorlage wieder her"));
    ActionUmbenennen = aktion(ToolbarBearbeiten, "ActionUmbenennen", QStringLiteral("Vorlage umbenennen"),
        QStringLiteral("Gibt der angezeigten Vorlage einen neuen Namen"));
    ToolbarBearbeiten->addSeparator();
    ToolbarBearbeiten->addWidget(new QLabel(QStringLiteral(" Vorlage: "), this));
    ComboVorlagen = new QComboBox(this);
    ComboVorlagen->setObjectName(QStringLiteral("ComboVorlagen"));
    ComboVorlagen->setMinimumWidth(280);
    ComboVorlagen->setToolTip(QStringLiteral("Wählen Sie die anzuzeigende Vorlage"));
    ToolbarBearbeiten->addWidget(ComboVorlagen);
    connect(ActionNeu, &QAction::triggered, this, &TFormReportVorlagen::NeueVorlage);
    connect(ActionBearbeiten, &QAction::triggered, this, &TFormReportVorlagen::VorlageBearbeiten);
    connect(ActionLoeschen, &QAction::triggered, this, &TFormReportVorlagen::VorlageLoeschen);
    connect(ActionWiederherstellen, &QAction::triggered, this, &TFormReportVorlagen::VorlageWiederherstellen);
    connect(ActionUmbenennen, &QAction::triggered, this, &TFormReportVorlagen::VorlageUmbenennen);
    connect(ComboVorlagen, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index -1 arrives when the list is emptied or nothing is selected; there is no template
        // to load then.
        if (!listeAktiv_ || i < 0)
            return;
        ShowSelectedReport(ComboVorlagen->itemData(i).toString());
        // Takes the focus off the combo box, where arrow keys would otherwise go on switching
        // templates.
        ppViewer->setFocus();
    });

    // view
    ToolbarAnsicht = leiste("ToolbarAnsicht");
    ActionGanzeSeite = aktion(ToolbarAnsicht, "ActionGanzeSeite", QStringLiteral("Ganze Seite"));
    ActionSeitenbreite = aktion(ToolbarAnsicht, "ActionSeitenbreite", QStringLiteral("Seitenbreite"));
    Action100 = aktion(ToolbarAnsicht, "Action100", QStringLiteral("100 %"));
    ActionVerkleinern = aktion(ToolbarAnsicht, "ActionVerkleinern", QStringLiteral("Ansicht verkleinern"));
    ActionVergroessern = aktion(ToolbarAnsicht, "ActionVergroessern", QStringLiteral("Ansicht vergrößern"));
    ToolbarAnsicht->addSeparator();
    ActionErsteSeite = aktion(ToolbarAnsicht, "ActionErsteSeite", QStringLiteral("Erste Seite"));
    ActionSeiteZurueck = aktion(ToolbarAnsicht, "ActionSeiteZurueck", QStringLiteral("Seite zurück"));
    EditSeite = new QLineEdit(QStringLiteral("1"), this);
    EditSeite->setObjectName(QStringLiteral("EditSeite"));
    EditSeite->setMaximumWidth(40);
    EditSeite->setAlignment(Qt::AlignCenter);
    ToolbarAnsicht->addWidget(EditSeite);
    ActionSeiteVor = aktion(ToolbarAnsicht, "ActionSeiteVor", QStringLiteral("Seite vor"));
    ActionLetzteSeite = aktion(ToolbarAnsicht, "ActionLetzteSeite", QStringLiteral("Letzte Seite"));

    ppViewer = new report::PreviewWidget(this);
    ppViewer->setObjectName(QStringLiteral("ppViewer"));
    // The filter sits on the viewport because that is the widget of a scroll area that receives
    // the wheel events.
    ppViewer->viewport()->installEventFilter(this);
    l->addWidget(ppViewer, 1);

    connect(ActionGanzeSeite, &QAction::triggered, this, [this] {
        // The whole-page mode sets the real scale itself. zoom_ only gets the value from which the
        // step buttons continue, so the next enlargement goes to 60.
        zoom_ = kZoomMin;
        ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
        zoomKnoepfe();
    });
    connect(ActionSeitenbreite, &QAction::triggered, this, [this] {
        // Counts as 100 for the step buttons: enlarging is switched off and the next reduction
        // goes to 90.
        zoom_ = kZoomMax;
        ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
        zoomKnoepfe();
    });
    connect(Action100, &QAction::triggered, this, [this] { Zoom(kZoomMax); });
    connect(ActionVerkleinern, &QAction::triggered, this, [this] { Zoom(zoom_ - 10); });
    connect(ActionVergroessern, &QAction::triggered, this, [this] { Zoom(zoom_ + 10); });
    connect(ActionErsteSeite, &QAction::triggered, ppViewer, &report::PreviewWidget::firstPage);
    connect(ActionSeiteZurueck, &QAction::triggered, ppViewer, &report::PreviewWidget::prevPage);
    connect(ActionSeiteVor, &QAction::triggered, ppViewer, &report::PreviewWidget::nextPage);
    connect(ActionLetzteSeite, &QAction::triggered, ppViewer, &report::PreviewWidget::lastPage);
    // Text that is not a number reaches goToPage as 0.
    connect(EditSeite, &QLineEdit::returnPressed, this, [this] { ppViewer->goToPage(EditSeite->text().toInt()); });
    connect(ppViewer, &report::PreviewWidget::pageChanged, this, [this](int, int) { seitenKnoepfe(); });
    // Handles the wheel with Ctrl held, in steps of 10 per event whatever the size of `raster`. It
    // sets the zoom directly instead of through Zoom(), whose upper limit of 100 would block the
    // range up to 150.
    connect(ppViewer, &report::PreviewWidget::ctrlWheel, this, [this](int raster) {
        if (raster < 0) {
            if (zoom_ > kZoomMin) {
                zoom_ -= 10;
                ppViewer->setZoom(zoom_);
                zoomKnoepfe();
            } else
                ActionGanzeSeite->trigger();
        } else if (raster > 0 && zoom_ < 150) {
            zoom_ += 10;
            ppViewer->setZoom(zoom_);
            zoomKnoepfe();
        }
    });

    FussBereichAnlegen(*this, RzBackgroundFrameFooter, ImageFooter);
    ActionSchliessen = new QAction(QStringLiteral("Schließen"), this);
    ActionSchliessen->setObjectName(QStringLiteral("ActionSchliessen"));
    connect(ActionSchliessen, &QAction::triggered, this, [this] { setModalResult(mrOk); });
    addFooterButton(ActionSchliessen, QStringLiteral("ButtonSchliessen"), true);

    // Matches the initial zoom_ of 50, so buttons and view agree before a document is set.
    ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
    zoomKnoepfe();
    seitenKnoepfe();
}

TFormReportVorlagen::~TFormReportVorlagen() = default;

// Takes over the plain wheel on the preview. With Ctrl held the event passes on, so that the
// preview can report it through ctrlWheel.
bool TFormReportVorlagen::eventFilter(QObject* objekt, QEvent* ereignis)
{
    if (objekt == ppViewer->viewport() && ereignis->type() == QEvent::Wheel) {
        auto* rad = static_cast<QWheelEvent*>(ereignis);
        if (!(rad->modifiers() & Qt::ControlModifier)) {
            // a hundredth of the scroll range per notch
            QScrollBar* leiste = ppViewer->verticalScrollBar();
            // A step is 120 units, so a delta of 240 gives 2. With a scroll range of 0 to 3000 the
            // bar then moves by 2 * 3000 / 100 = 60, towards the top because the delta is
            // positive.
            const int raster = rad->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
            leiste->setValue(leiste->value() - raster * (leiste->maximum() - leiste->minimum()) / 100);
            // Marks the event as handled; otherwise the viewport would scroll a second time by its
            // own step.
            return true;
        }
    }
    return ui::DialogBase::eventFilter(objekt, ereignis);
}

// Returns a reference to one function shared by all windows. An assigned replacement stays in
// force until another is assigned.
std::function<void(report::DesignerWindow&)>& TFormReportVorlagen::DesignerAusfuehren()
{
    static std::function<void(report::DesignerWindow&)> f = [](report::DesignerWindow& w) { w.exec(); };
    return f;
}

// The file name is appended directly, so the configured settings path has to end with a separator.
// Without global paths the folder "Settings/" below the program folder is used.
QString TFormReportVorlagen::DesignerEinstellungsDatei()
{
    const QString ordner = Global && Global->Pfade && !Global->Pfade->Settings.isEmpty()
        ? Global->Pfade->Settings
        : ProgrammOrdner() + QStringLiteral("Settings/");
    return ordner + QStringLiteral("Vorlagendesigner.ini");
}

// Picks the folder by the same rule as DesignerEinstellungsDatei, so both files lie side by side.
QString TFormReportVorlagen::EinstellungsDatei()
{
    const QString ordner = Global && Global->Pfade && !Global->Pfade->Settings.isEmpty()
        ? Global->Pfade->Settings
        : ProgrammOrdner() + QStringLiteral("Settings/");
    return ordner + QStringLiteral("FormReportVorlagen.ini");
}

// The same template name leads to a different file in each category, so the result holds only
// while kategorie_ is unchanged.
QString TFormReportVorlagen::vorlagenDatei(const QString& vorlage) const
{
    return VorlagenDatei(kategorie_, vorlage);
}

void TFormReportVorlagen::SetKategorie(TVorlagenKategorie k)
{
    kategorie_ = k;
    standard_ = KategorieStandardVorlage(k);
    // Relies on the constructor adding the category actions first and in category order: value 4
    // reads index 3. value() returns null for an index outside the list, which the test below
    // catches.
    QAction* a = ToolbarKategorien->actions().value(static_cast<int>(k) - 1);
    if (a)
        a->setChecked(true);
}

// Keeps the user from starting another action while a category is still loading.
void TFormReportVorlagen::leistenAktiv(bool an)
{
    ToolbarKategorien->setEnabled(an);
    ToolbarBearbeiten->setEnabled(an);
    ToolbarAnsicht->setEnabled(an);
}

// The bars are locked before the state changes and released after the catch block, so a template
// that raises report::Error does not leave them disabled.
void TFormReportVorlagen::KategorieWaehlen(TVorlagenKategorie k)
{
    leistenAktiv(false);
    SetKategorie(k);
    try {
        GetTemplates(standard_);
    } catch (const report::Error& e) {
        meldung(ui::Icon::Error, QStringLiteral("Fehler"), e.text());
    }
    leistenAktiv(true);
}

// --- sample data ---------------------------------------------------------------------------------

void TFormReportVorlagen::musterdatenLaden()
{
    // The order matters: the columns must exist before their visibility can be set, and the table
    // must be open before rows are appended.
    ReportTabelleAnlegen(krel_);
    // the field offer of the designer: the record number never, the employee's contact
    // data only with the switch
    const bool kontakt = MitarbeiterKontaktdatenAnbieten && MitarbeiterKontaktdatenAnbieten();
    // Columns missing from the record are skipped. Only the visibility changes here; the sample
    // rows below receive contact values in either case.
    for (const char* f : kKontaktFelder) {
        const int i = krel_.fieldIndex(QString::fromLatin1(f));
        if (i >= 0)
            krel_.fieldDef(i).visible = kontakt;
    }
    // Opened before the sample file is looked for, so that the early return leaves an open table
    // without rows for the report.
    krel_.open();
    QFile datei(ProgrammOrdner() + QStringLiteral("Samples/SYSREP") + KategorieOrdnerName(kategorie_)
        + QStringLiteral(".json"));
    if (!datei.open(QIODevice::ReadOnly))
        return; // no sample rows: a blank form
    // Content that is not valid JSON, or whose top level is not an array, gives an empty array and
    // so no rows.
    const QJsonArray zeilen = QJsonDocument::fromJson(datei.readAll()).array();
    for (const QJsonValue& z : zeilen) {
        const QJsonObject o = z.toObject();
        krel_.append();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // A key without a matching column is ignored, so a sample file may hold more fields
            // than the record.
            const int i = krel_.fieldIndex(it.key());
            if (i >= 0)
                krel_.setValue(i, jsonWert(it.value(), krel_.field(i).type));
        }
        // First name before surname: "Muster" in NAME1 and "Eva" in NAME2 give "Eva Muster". With
        // an empty NAME2 only NAME1 is used, which avoids a leading blank.
        const QString name1 = krel_.value(QStringLiteral("M_EMPLOYEE_NAME1")).toString();
        const QString name2 = krel_.value(QStringLiteral("M_EMPLOYEE_NAME2")).toString();
        krel_.setValue(
            QStringLiteral("M_EMPLOYEE_NAMECOMPLETE"), name2.isEmpty() ? name1 : name2 + QLatin1Char(' ') + name1);
        // Set after the fields of the file, so these fixed contact values replace any that the
        // file supplies.
        krel_.setValue(QStringLiteral("M_EMPLOYEE_PHONE"), QStringLiteral("0561 123450-12"));
        krel_.setValue(QStringLiteral("M_EMPLOYEE_FAX"), QStringLiteral("0561 123450-99"));
        krel_.setValue(QStringLiteral("M_EMPLOYEE_EMAIL"), QStringLiteral("m.beispiel@musterfirma.example"));
        krel_.setValue(QStringLiteral("M_EMPLOYEE_DEPARTMENT"), QStringLiteral("Verkauf"));
        krel_.setValue(QStringLiteral("M_EMPLOYEE_EMPLPOS"), QStringLiteral("Kundenbetreuer"));
        krel_.setValue(QStringLiteral("M_EMPLOYEE_OTHERS"), QStringLiteral("Sonstige Daten"));
        krel_.post();
    }
    // Appending leaves the table on the last row; go back so that reading starts at the first.
    krel_.first();
}

// --- the list and the preview --------------------------------------------------------------------

void TFormReportVorlagen::GetTemplates(const QString& vorlage, const QString& modus)
{
    // Runs before the template is shown, because rendering reads its rows from krel_.
    musterdatenLaden();
    // Clearing the combo box, adding the first entry and selecting an index each emit
    // currentIndexChanged. Without this flag every one of them could load and render a template
    // halfway through the rebuild.
    listeAktiv_ = false;
    ComboVorlagen->clear();
    const std::vector<VorlagenEintrag> liste = VorlagenListe(KategorieOrdner(kategorie_));
    for (const VorlagenEintrag& e : liste)
        ComboVorlagen->addItem(e.text, e.wert);
    ComboVorlagen->setCurrentIndex(EintragIndex(liste, vorlage));
    listeAktiv_ = true;
    // Loads by name rather than through the combo box, so the template is rendered exactly once,
    // whatever index was selected before.
    ShowSelectedReport(vorlage, modus);
}

void TFormReportVorlagen::ShowSelectedReport(const QString& vorlage, const QString& modus)
{
    const QString datei = vorlagenDatei(vorlage);
    // a faulty program is switched off and written back; the page view's click marks and
    // colours are never stored in a template, so there is nothing else to clean
    vorlage_ = TReportVorlagenLader::Laden(datei);
    // Set only after loading has succeeded. If Laden throws, the previous template and its name
    // both stay in place and still belong together.
    vorlagenName_ = vorlage;
    // The tag of the first band decides what may be done with the template: 0 allows restoring
    // only, 1 allows deleting and renaming but not restoring. With another value, or without a
    // band, the three buttons keep their state.
    if (const report::Band* b = vorlage_.firstBand()) {
        if (b->tagValue == 0) {
            ActionWiederherstellen->setEnabled(true);
            ActionLoeschen->setEnabled(false);
            ActionUmbenennen->setEnabled(false);
        } else if (b->tagValue == 1) {
            ActionWiederherstellen->setEnabled(false);
            ActionLoeschen->setEnabled(true);
            ActionUmbenennen->setEnabled(true);
        }
    }
    report::PipelineSet pipelines;
    pipelines.add(std::make_shared<report::MemTablePipeline>(QLatin1String(kPipelineKrel), krel_));
    // The report gets a clone, so rendering cannot change the template that Vorlage() hands out.
    report::Report r(vorlage_.clone(), pipelines);
    if (modus == QLatin1String("PREVIEW")) {
        ppViewer->setDocument(r.render());
        ppViewer->firstPage();
        EditSeite->setText(QStringLiteral("1"));
        // Called directly as well, so the page buttons fit the new document even if no pageChanged
        // arrives.
        seitenKnoepfe();
    } else {
        // Any mode other than "PREVIEW" prints a single copy under the template's name and leaves
        // the preview as it is.
        report::PrintOptions o;
        o.copies = 1;
        o.jobName = vorlage;
        report::printDocument(r.render(), o);
    }
}

void TFormReportVorlagen::seitenKnoepfe()
{
    // On page 1 of 3 only the forward buttons are enabled, on page 2 all four, on page 3 only the
    // backward ones. With one page or none all are off, and without pages the edit field keeps its
    // text.
    const int seite = ppViewer->currentPage(), anzahl = ppViewer->pageCount();
    if (anzahl > 0)
        EditSeite->setText(QString::number(seite));
    const bool mehrere = anzahl >= 2;
    ActionErsteSeite->setEnabled(mehrere && seite > 1);
    ActionSeiteZurueck->setEnabled(mehrere && seite > 1);
    ActionSeiteVor->setEnabled(mehrere && seite < anzahl);
    ActionLetzteSeite->setEnabled(mehrere && seite < anzahl);
}

// Clamps to 50 to 100. If the wheel has set 150, the reduce button asks for 140 and lands on 100.
void TFormReportVorlagen::Zoom(int prozent)
{
    zoom_ = std::clamp(prozent, kZoomMin, kZoomMax);
    ppViewer->setZoom(zoom_);
    zoomKnoepfe();
}

// Compares instead of testing for equality, so enlarging also stays off at wheel values above 100.
void TFormReportVorlagen::zoomKnoepfe()
{
    ActionVerkleinern->setEnabled(zoom_ > kZoomMin);
    ActionVergroessern->setEnabled(zoom_ < kZoomMax);
}

// --- template actions ----------------------------------------------------------------------------

void TFormReportVorlagen::NeueVorlage()
{
    // An empty name means no template was created. Otherwise the file is loaded under the new name
    // at once, so it has to exist when this call returns.
    const QString neu = GetNewReportName(kategorie_, vorlagenName_, this);
    if (neu.isEmpty())
        return;
    const QString datei = vorlagenDatei(neu);
    try {
        // Marks and saves the file first and takes it over as the current template only
        // afterwards. After an error the window still refers to the template shown before.
        report::Template t = TReportVorlagenLader::Laden(datei);
        AlsEigeneVorlageMarkieren(t);
        TReportVorlagenLader::Speichern(t, datei);
        vorlage_ = std::move(t);
        // Must be set before VorlageBearbeiten, which derives the file to open from this name.
        vorlagenName_ = neu;
    } catch (const report::Error& e) {
        meldung(ui::Icon::Error, QStringLiteral("Fehler..."), e.text());
        return;
    }
    VorlageBearbeiten();
    // The list is rebuilt after the designer has closed, so it contains the new template and
    // selects it.
    GetTemplates(neu);
}

bool TFormReportVorlagen::CheckTemplate(report::Template& t)
{
    return TReportVorlagenLader::CheckTemplate(t);
}

// Returns whether the designer may close.
bool TFormReportVorlagen::designerSchliessenFrage(report::DesignerWindow& w)
{
    if (!w.isModified())
        return true;
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.caption = QStringLiteral("Speichern...");
    r.text = QStringLiteral("Möchten Sie die aktuelle Vorlage speichern ?");
    r.buttons = ui::buttons(ui::Yes, ui::No, ui::Cancel);
    switch (ui::showMessage(r)) {
    case ui::Yes:
        // If saving fails, its false result keeps the designer open and the changes are not lost.
        return w.save();
    case ui::No:
        return true; // the window loads the file again: the changes are dropped
    default:
        return false;
    }
}

void TFormReportVorlagen::VorlageBearbeiten()
{
    // The designer loads its own template from the file and does not share vorlage_, so edits
    // reach this window only through a save.
    const QString datei = vorlagenDatei(vorlagenName_);
    report::PipelineSet muster;
    muster.add(std::make_shared<report::MemTablePipeline>(QLatin1String(kPipelineKrel), krel_));
    report::DesignerWindow w(report::Template::load(datei), muster, datei, this);
    w.setWindowModality(Qt::ApplicationModal);
    // CheckTemplate runs before a save; when it returns false the file stays as it was.
    w.setSaveGuard([this](report::Template& t) { return CheckTemplate(t); });
    w.setCloseQuestion([this, &w] { return designerSchliessenFrage(w); });
    // Hides the commands that would lead away from this one template file, to which the later
    // reload is tied.
    for (auto c : { report::DesignerWindow::Command::New, report::DesignerWindow::Command::Open,
             report::DesignerWindow::Command::SaveAs, report::DesignerWindow::Command::Help })
        w.setCommandVisible(c, false);
    const QString ini = DesignerEinstellungsDatei();
    // Without stored window settings the designer starts maximized.
    if (!QFile::exists(ini))
        w.setWindowState(Qt::WindowMaximized);
    QDir().mkpath(QFileInfo(ini).absolutePath());
    w.setSettingsFile(ini);
    // Has to return only after the designer is finished: `w` is a local object, and the file is
    // read again right below.
    DesignerAusfuehren()(w);
    try {
        // Reloads whether or not anything was saved, so preview and buttons match the file on
        // disk.
        ShowSelectedReport(vorlagenName_);
    } catch (const report::Error& e) {
        meldung(ui::Icon::Error, QStringLiteral("Fehler"), e.text());
    }
}

void TFormReportVorlagen::VorlageUmbenennen()
{
    // An invalid name leads to a message and a new, empty prompt. The loop ends on cancel or after
    // one attempt to rename.
    for (;;) {
        bool ok = false;
        const QString name = ui::inputBox(QStringLiteral("Vorlage umbenennen..."),
            QStringLiteral("Bitte geben Sie einen neuen Namen für die Vorlage ein:"), QString(), &ok);
        if (!ok)
            return;
        if (name.trimmed().isEmpty()) {
            meldung(ui::Icon::Warning, QStringLiteral("Ungültiger Name..."),
                QStringLiteral("Bitte geben Sie den neuen Namen für diese Vorlage ein!"));
            continue;
        }
        // The dot separates the name from the language number in the template's file name, so the
        // name itself must not contain one.
        if (name.contains(QLatin1Char('.'))) {
            meldung(ui::Icon::Warning, QStringLiteral("Ungültiger Name..."),
                QStringLiteral("Der Name der Vorlage darf keinen Punkt enthalten!\n\r\n\rBitte geben Sie einen "
                               "anderen Namen für die neue Vorlage ein."));
            continue;
        }
        // An empty result means the name is acceptable. The message lists the whole forbidden set,
        // not just the characters that were found.
        const QString zeichen = CheckReportName(name);
        if (!zeichen.isEmpty()) {
            // a separator would move the file out of its folder
            meldung(ui::Icon::Warning, QStringLiteral("Ungültiger Name..."),
                QStringLiteral("Der Name der Vorlage darf keines der Zeichen %1 enthalten!\n\r\n\rBitte geben Sie "
                               "einen anderen Namen für die neue Vorlage ein.")
                    .arg(QString::fromLatin1(kVerboteneZeichen)));
            continue;
        }
        // The language number is carried over from the old name: if it is "1", the input "Angebot"
        // becomes "Angebot.1".
        const QString neu = name + QLatin1Char('.') + SprachNummer(vorlagenName_);
        // The qualifier output:: is required, because the member function of the same name hides
        // the free function.
        switch (output::VorlageUmbenennen(kategorie_, vorlagenName_, name)) {
        case TUmbenennen::Ok:
            GetTemplates(neu);
            return;
        case TUmbenennen::Vorhanden:
            // Nothing was renamed, so the list and the shown template stay as they are.
            meldung(ui::Icon::Error, QStringLiteral("Fehler..."),
                QStringLiteral("Es existiert bereits eine Vorlage mit diesem Namen."));
            return;
        default:
            meldung(ui::Icon::Error, QStringLiteral(" Fehler..."),
                QStringLiteral("Die Quelldatei für die neuen Vorlage konnte nicht kopiert werden."));
            // Rebuilds the list from the folder after the failure and shows the template under its
            // old name.
            GetTemplates(vorlagenName_);
            return;
        }
    }
}

void TFormReportVorlagen::VorlageLoeschen()
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.caption = QStringLiteral("Vorlage löschen...");
    r.text = QStringLiteral("Soll die angezeigte Vorlage wirklich gelöscht werden?");
    r.buttons = ui::buttons(ui::Yes, ui::No);
    if (ui::showMessage(r) != ui::Yes)
        return;
    if (!output::VorlageLoeschen(kategorie_, vorlagenName_))
        meldung(
            ui::Icon::Error, QStringLiteral("Fehler..."), QStringLiteral("Die Vorlage konnte nicht gelöscht werden."));
    // Goes to the category's default in either case, since the deleted template can no longer be
    // shown.
    GetTemplates(standard_);
}

void TFormReportVorlagen::VorlageWiederherstellen()
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Question;
    r.caption = QStringLiteral("Vorlage wiederherstellen");
    r.text = QStringLiteral("Möchten Sie wirklich die Original-Vorlage wiederherstellen?\n\r\n\rACHTUNG: Ihre "
                            "bisherigen Änderungen an dieser Vorlage gehen durch die Wiederherstellung verloren.");
    r.buttons = ui::buttons(ui::Yes, ui::No);
    if (ui::showMessage(r) == ui::Yes)
        output::VorlageWiederherstellen(kategorie_, vorlagenName_);
    // The file is loaded again after either answer. The list needs no rebuild, because restoring
    // keeps the template's name.
    ShowSelectedReport(vorlagenName_);
}

// --- lifecycle -----------------------------------------------------------------------------------

void TFormReportVorlagen::FormShow()
{
    try {
        FussBereichGestalten(RzBackgroundFrameFooter, ImageFooter);
    } catch (const std::runtime_error&) {
        // a footer picture that cannot be read leaves the gradient
    }
    const QString ini = EinstellungsDatei();
    // On the first start the size set in the constructor stays in force.
    if (!QFile::exists(ini))
        return;
    const int x = ReadINI(ini, QStringLiteral("Form"), QStringLiteral("Left")).toInt();
    const int y = ReadINI(ini, QStringLiteral("Form"), QStringLiteral("Top")).toInt();
    const int b = ReadINI(ini, QStringLiteral("Form"), QStringLiteral("Width")).toInt();
    const int h = ReadINI(ini, QStringLiteral("Form"), QStringLiteral("Height")).toInt();
    // A missing or unreadable entry reads as 0, so incomplete size data is rejected and the stored
    // position is dropped with it. Negative positions are accepted, as they occur with a screen to
    // the left of the main one.
    if (b > 100 && h > 100)
        setGeometry(x, y, b, h);
}

void TFormReportVorlagen::FormClose(int)
{
    const QString ini = EinstellungsDatei();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    // geometry() excludes the window frame, just as setGeometry in FormShow expects. Mixing it
    // with a frame position would shift the window a little on every opening.
    const QRect g = geometry();
    WriteINI(ini, QStringLiteral("Form"), QStringLiteral("Left"), QString::number(g.x()));
    WriteINI(ini, QStringLiteral("Form"), QStringLiteral("Top"), QString::number(g.y()));
    WriteINI(ini, QStringLiteral("Form"), QStringLiteral("Width"), QString::number(g.width()));
    WriteINI(ini, QStringLiteral("Form"), QStringLiteral("Height"), QString::number(g.height()));
    krel_.close();
}

// A category that cannot be resolved falls back to invoices.
void ReportVorlagenZeigen(const QString& vorlage, const QString& kategorie)
{
    TVorlagenKategorie k;
    if (!KategorieAusOrdner(kategorie, k))
        k = TVorlagenKategorie::Rechnungen;
    // Declared outside the block so that the window outlives the wait cursor, which ends with the
    // block and is gone before the modal loop starts.
    std::unique_ptr<TFormReportVorlagen> f;
    {
        ui::WaitCursor warten;
        f = std::make_unique<TFormReportVorlagen>();
        f->ActionGanzeSeite->trigger();
        // Must come before GetTemplates: it sets the default template that is read there and the
        // category from which the paths are built.
        f->SetKategorie(k);
        try {
            f->GetTemplates(vorlage.isEmpty() ? f->StandardVorlage() : vorlage);
        } catch (const report::Error& e) {
            meldung(ui::Icon::Error, QStringLiteral("Fehler"), e.text());
            // If the first template cannot be loaded, the window is discarded without being shown.
            return;
        }
    }
    ui::execModal(*f);
}

} // namespace output
