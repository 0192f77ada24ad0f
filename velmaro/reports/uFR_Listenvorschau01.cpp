/*
 * Shows a report template filled with the caller's pipelines as a paged preview and passes the
 * result on to printer, fax, PDF, spreadsheet or mail. A caller sets the pipelines and fills the
 * template box, which also fixes the list number that loading needs, then loads a template and
 * displays it. Rendering turns liste_ and pipelines_ into doc_; the preview and the output
 * commands work from this one document, so what goes out is what was last rendered. Page set-up
 * and the designer edit a clone, save it to datei_, replace liste_ and render again. While liste_
 * is empty the commands return without doing anything.
 */
#include "velmaro/reports/uFR_Listenvorschau01.h"

#include "platform/desktop/OpenWith.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/PageSetup.h"
#include "platform/report/output/Pdf.h"
#include "platform/report/output/Print.h"
#include "platform/report/output/Sheet.h"
#include "platform/report/widgets/DesignerWindow.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/StdDialogs.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uAnwendungslayout.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uAnwendungStarten.h"
#include "velmaro/output/uFO_ReportAusgabeDM.h"
#include "velmaro/output/uUN_MAPISendMail.h"
#include "velmaro/output/uVorlagenAblage.h"
#include "velmaro/reports/uUN_Reporting.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The button takes its text, enabled state and click from the action, so the rest of the frame
// switches actions and never touches the buttons. The callers give action and button the same
// object name, so a lookup by name must also state the type.
QToolButton* knopf(QWidget* parent, QAction* a, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// the folder of a list of the current client database, with a trailing separator
QString listenOrdner(const QString& nummer)
{
    // The number is compared as an integer: "07" and "7" lead to the same folder, and text that is
    // not a number counts as 0.
    return output::ListenOrdner(nummer.toInt());
}

// the file of "<name>.<language>" in a folder (".RTM" or ".rtm", whichever exists)
QString vorlagenDatei(const QString& ordner, const QString& vorlage)
{
    // The template name already ends in its language, so "Liste.01" becomes "Liste.01.RTM" before
    // the spelling on disk is looked up.
    const QString datei = ordner + vorlage + QStringLiteral(".RTM");
    return output::DateiOhneGrossKlein(datei);
}

bool mailAdresse(const QString& a)
{
    // At least one character is needed on each side of an @, without blanks, quotes, angle
    // brackets, semicolons or commas. "a@x;b@y" is refused, while "user@host" passes, as no dot is
    // demanded. The pattern is static and so built only once.
    static const QRegularExpression muster(QStringLiteral("^[^\\s\"'<>;,]+@[^\\s\"'<>;,]+$"));
    return muster.match(a).hasMatch();
}

} // namespace

// Hands out a reference to one function shared by all frames. Assigning to it replaces how
// exported files are opened; assigning an empty function turns the opening off, which the
// spreadsheet export checks for.
std::function<bool(const QString&)>& TFR_Listenvorschau01::DateiOeffnen()
{
    static std::function<bool(const QString&)> oeffnen
        = [](const QString& datei) { return desktop::openUrl(QUrl::fromLocalFile(datei).toString()); };
    return oeffnen;
}

TFR_Listenvorschau01::TFR_Listenvorschau01(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FR_Listenvorschau01"));
    aufbauen();
}

TFR_Listenvorschau01::~TFR_Listenvorschau01() = default;

// Builds side bar, zoom bar, preview and footer and connects their commands. The enabled and
// visible states are set at the end, because the actions and the link must exist by then.
void TFR_Listenvorschau01::aufbauen()
{
    auto* haupt = new QHBoxLayout(this);
    haupt->setContentsMargins(0, 0, 0, 0);

    // the side bar with the commands
    auto* seite = new QWidget(this);
    seite->setObjectName(QStringLiteral("RzGroupBarDruckbefehle"));
    auto* sv = new QVBoxLayout(seite);
    // The action is passed as a reference to the member pointer, so the helper both creates it and
    // stores it in the frame. With the frame as parent and as context of the connection, action
    // and connection end together with it.
    const auto befehl = [&](QAction*& a, const QString& text, const char* name, auto fn) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, fn);
        auto* b = knopf(seite, a, name);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        sv->addWidget(b);
    };
    befehl(ActionDrucken, QStringLiteral("Drucken..."), "ActionDrucken", [this] { VorlageDrucken(); });
    befehl(ActionFaxen, QStringLiteral("Faxen..."), "ActionFaxen", [this] { VorlageFaxen(); });
    befehl(ActionEMail, QStringLiteral("E-Mail..."), "ActionEMail", [this] { ListeAlsEMailSenden(); });
    befehl(ActionPDF, QStringLiteral("PDF-Export"), "ActionPDF", [this] { VorlageAlsPDFExportieren(); });
    befehl(ActionExcel, QStringLiteral("Excel-Export"), "ActionExcel", [this] { VorlageAlsXLSExportieren(); });
    befehl(ActionSeiteEinrichten, QStringLiteral("Seite einrichten..."), "ActionSeiteEinrichten",
        [this] { ZeigeSeiteEinrichtenDialog(); });
    sv->addStretch();
    seite->installEventFilter(this); // wheel turns over the side bar are swallowed
    haupt->addWidget(seite);

    auto* rechts = new QVBoxLayout();
    haupt->addLayout(rechts, 1);

    // zoom tool bar
    auto* zoom = new QHBoxLayout();
    const auto zoomBefehl = [&](QAction*& a, const QString& text, const char* name, auto fn) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, fn);
        zoom->addWidget(knopf(this, a, name));
    };
    zoomBefehl(ActionZoomMinus, QStringLiteral("Anzeige verkleinern"), "ActionZoomMinus", [this] { ZoomMinus(); });
    zoomBefehl(ActionZoomPlus, QStringLiteral("Anzeige vergrößern"), "ActionZoomPlus", [this] { ZoomPlus(); });
    zoomBefehl(ActionGanzeSeite, QStringLiteral("Ganze Seite"), "ActionGanzeSeite",
        [this] { VorlageAnzeigenAufGanzerSeite(); });
    zoomBefehl(ActionSeitenbreite, QStringLiteral("Seitenbreite"), "ActionSeitenbreite",
        [this] { VorlageAnzeigenAufSeitenBreite(); });
    zoomBefehl(Action100Prozent, QStringLiteral("100 %"), "Action100Prozent", [this] { VorlageAnzeigen100Prozent(); });
    zoom->addStretch();
    LabelVorlage = new QLabel(QStringLiteral("Vorlage:"), this);
    LabelVorlage->setObjectName(QStringLiteral("LabelVorlage"));
    cxComboBoxVorlage = new QComboBox(this);
    cxComboBoxVorlage->setObjectName(QStringLiteral("cxComboBoxVorlage"));
    cxComboBoxVorlage->setMinimumWidth(200);
    zoom->addWidget(LabelVorlage);
    zoom->addWidget(cxComboBoxVorlage);
    // activated is sent only for a choice by the user. The setCurrentIndex calls in this class
    // therefore do not load a template a second time.
    connect(cxComboBoxVorlage, &QComboBox::activated, this, [this](int i) { vorlageGewaehlt(i); });
    rechts->addLayout(zoom);

    ppViewerListenvorschau = new report::PreviewWidget(this);
    ppViewerListenvorschau->setObjectName(QStringLiteral("ppViewerListenvorschau"));
    ppViewerListenvorschau->setMinimumSize(200, 200);
    // With the width ignored, the preview's own size hint cannot widen the frame; it takes the
    // space that the layout has left.
    ppViewerListenvorschau->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    rechts->addWidget(ppViewerListenvorschau, 1);
    connect(ppViewerListenvorschau, &report::PreviewWidget::ctrlWheel, this, [this](int schritte) {
        // Ctrl and the wheel: down to 50 % and then the whole page, up to 150 %
        for (int i = 0; i < std::abs(schritte); ++i) {
            // From 60 % three steps down give 50 %, then the whole page, then the whole page
            // again. prozent_ stays at 50 meanwhile, so the next step up shows 60 %.
            if (schritte < 0) {
                if (prozent_ > 50) {
                    prozent_ -= 10;
                    ppViewerListenvorschau->setZoom(prozent_);
                } else if (prozent_ == 50) {
                    ppViewerListenvorschau->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
                }
            } else if (prozent_ < 150) {
                prozent_ += 10;
                ppViewerListenvorschau->setZoom(prozent_);
            }
        }
    });

    // navigation and the footer
    auto* fuss = new QHBoxLayout();
    fuss->addStretch();
    const auto nav = [&](QAction*& a, const QString& text, const char* name, auto fn) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, fn);
        fuss->addWidget(knopf(this, a, name));
    };
    nav(ActionErsteSeite, QStringLiteral("Erste Seite"), "ActionErsteSeite", [this] { ZurErstenSeiteGehen(); });
    nav(ActionVorherigeSeite, QStringLiteral("Vorherige Seite"), "ActionVorherigeSeite",
        [this] { ZurVorherigenSeiteGehen(); });
    edtReportPageNumber = new QLineEdit(this);
    edtReportPageNumber->setObjectName(QStringLiteral("edtReportPageNumber"));
    edtReportPageNumber->setMaximumWidth(50);
    edtReportPageNumber->setAlignment(Qt::AlignCenter);
    // digits only; Enter jumps
    edtReportPageNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtReportPageNumber));
    connect(edtReportPageNumber, &QLineEdit::returnPressed, this, [this] { ZuSeitenNummerSpringen(); });
    fuss->addWidget(edtReportPageNumber);
    nav(ActionNaechsteSeite, QStringLiteral("Nächste Seite"), "ActionNaechsteSeite",
        [this] { ZurNaechstenSeiteGehen(); });
    nav(ActionLetzteSeite, QStringLiteral("Letzte Seite"), "ActionLetzteSeite", [this] { ZurLetztenSeiteGehen(); });
    RzLabelAnzahlSeitenCaption = new QLabel(this);
    RzLabelAnzahlSeitenCaption->setObjectName(QStringLiteral("RzLabelAnzahlSeitenCaption"));
    // Room for the longest expected text is reserved, so that the centred footer does not shift
    // when the page number gains a digit.
    RzLabelAnzahlSeitenCaption->setMinimumWidth(
        RzLabelAnzahlSeitenCaption->fontMetrics().horizontalAdvance(QStringLiteral("Seite 9999 von 9999")));
    fuss->addWidget(RzLabelAnzahlSeitenCaption);
    fuss->addStretch();
    RzURLLabelVorlageBearbeiten = ui::make<ui::LinkLabel>(
        this, QStringLiteral("RzURLLabelVorlageBearbeiten"), QStringLiteral("Vorlage bearbeiten..."));
    connect(RzURLLabelVorlageBearbeiten, &QLabel::linkActivated, this, [this] { VorlageBearbeiten(); });
    fuss->addWidget(RzURLLabelVorlageBearbeiten);
    rechts->addLayout(fuss);

    // The parameters are read once, while the frame is built; a later change does not show or hide
    // the link of an existing frame. Without Global the link stays hidden.
    const TAnwendungsparameter* ap = Global ? Global->Anwendungsparameter.get() : nullptr;
    RzURLLabelVorlageBearbeiten->setVisible(ap && ap->ListenReportsBearbeiten());
    // the distributor edition keeps its page set-up
    const bool edition3 = Global && Global->Frontend && Global->Frontend->Edition == 3;
    ActionSeiteEinrichten->setEnabled(!edition3);
    ActionSeiteEinrichten->setVisible(!edition3);
    // Nothing is displayed yet, so page navigation stays locked until AktiviereNavigation runs
    // after the first rendering.
    for (QAction* a : { ActionErsteSeite, ActionVorherigeSeite, ActionNaechsteSeite, ActionLetzteSeite })
        a->setEnabled(false);
    edtReportPageNumber->setEnabled(false);
}

bool TFR_Listenvorschau01::eventFilter(QObject* watched, QEvent* event)
{
    // The side bar is recognised by the object name given to it in aufbauen, so both places must
    // be changed together. Returning true ends the wheel event here.
    if (event->type() == QEvent::Wheel && watched->objectName() == QLatin1String("RzGroupBarDruckbefehle"))
        return true;
    return QWidget::eventFilter(watched, event);
}

// --- templates ----------------------------------------------------------------------------------

void TFR_Listenvorschau01::FuelleVorlagenComboBox(const QString& listenNummer)
{
    // Must be set before LadeVorlage is called, since the template's folder is worked out from
    // this number.
    listenNummer_ = listenNummer;
    cxComboBoxVorlage->clear();
    // The entries are cleared and filled in step with the box, so a box index is also the index
    // into eintraege_. vorlageGewaehlt depends on this.
    eintraege_.clear();
    QStringList dateien;
    SucheAlleDateiNamenDerVorlagen(listenOrdner(listenNummer), dateien);
    for (const QString& datei : dateien) {
        // each entry keeps its own file: its name and language number
        const QString name = QFileInfo(datei).completeBaseName();
        const int sprache = HoleSpracheAusVorlagenName(datei);
        const QString anzeige = VorlagenAnzeigeName(name);
        // Pairs the shown text with the name to load. A display name of "Liste" and language 1
        // give "Liste.01"; the language is padded to two digits.
        eintraege_.append(
            { anzeige, anzeige + QLatin1Char('.') + QStringLiteral("%1").arg(sprache, 2, 10, QLatin1Char('0')) });
        cxComboBoxVorlage->addItem(anzeige);
    }
    // With exactly one template there is nothing to choose, so box and label disappear. An empty
    // folder leaves the empty box visible.
    const bool eine = dateien.size() == 1;
    cxComboBoxVorlage->setVisible(!eine);
    LabelVorlage->setVisible(!eine);
}

// Loads a template of the current list without rendering it; Anzeigen has to follow. If the file
// is missing or cannot be read it returns false, and the previous template, file and document name
// stay in force.
bool TFR_Listenvorschau01::LadeVorlage(const QString& vorlage)
{
    const QString datei = vorlagenDatei(listenOrdner(listenNummer_), vorlage);
    if (!QFileInfo::exists(datei))
        return false;
    try {
        liste_ = report::Template::load(datei);
    } catch (const std::exception&) {
        return false;
    }
    // Remembered because page set-up and the designer save back to exactly this file. It is set
    // only after a successful load, so it always belongs to liste_.
    datei_ = datei;
    dokumentname_ = VorlagenAnzeigeName(vorlage);
    zeigtNoData_ = false;
    // Keeps the box silent while its selection follows the loaded template. A name that is not in
    // the box gives index -1 and clears the selection, which is why the exports can fall back to
    // dokumentname_.
    const QSignalBlocker still(cxComboBoxVorlage);
    cxComboBoxVorlage->setCurrentIndex(cxComboBoxVorlage->findText(dokumentname_));
    return true;
}

// Provides the page shown when there are no rows, from list folder 00. It always succeeds: a
// missing or unreadable file is replaced by the built-in page. noData_ is kept apart from liste_,
// so the chosen template survives until data arrives.
bool TFR_Listenvorschau01::LadeVorlageNoData(const QString& vorlage)
{
    const QString datei = vorlagenDatei(listenOrdner(QStringLiteral("00")), vorlage);
    try {
        noData_ = QFileInfo::exists(datei) ? report::Template::load(datei) : report::Template::noDataPage();
    } catch (const std::exception&) {
        noData_ = report::Template::noDataPage();
    }
    // The element is optional. Its text is filled in here because this page is rendered without
    // pipelines; without an application layout it is emptied.
    if (auto* anwendung = noData_->findByName(QStringLiteral("Anwendung")))
        anwendung->setAttr(QStringLiteral("text"),
            Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameLang : QString());
    zeigtNoData_ = true;
    return true;
}

void TFR_Listenvorschau01::vorlageGewaehlt(int index)
{
    // An index without an entry, such as -1 for no selection, is ignored.
    if (index < 0 || index >= eintraege_.size())
        return;
    if (LadeVorlage(eintraege_[index].vorlage))
        Anzeigen(false);
    else
        cxComboBoxVorlage->setCurrentIndex(cxComboBoxVorlage->findText(dokumentname_));
}

// Only stores the data. The preview changes with the next Anzeigen or FrameAktualisieren.
void TFR_Listenvorschau01::PipelinesSetzen(report::PipelineSet pipelines)
{
    pipelines_ = std::move(pipelines);
}

// Only the first pipeline decides. If it is missing, null or without rows, the no-data page is
// shown, even when later pipelines do have rows.
bool TFR_Listenvorschau01::HatDaten() const
{
    return !pipelines_.all().empty() && pipelines_.all().front() && pipelines_.all().front()->rowCount() > 0;
}

void TFR_Listenvorschau01::rendern()
{
    if (!HatDaten()) {
        // The no-data page follows the orientation of the chosen template, so the preview keeps
        // its page format.
        const bool quer = liste_ && liste_->pageSetup().landscape;
        LadeVorlageNoData(quer ? QStringLiteral("No Data Landscape.01") : QStringLiteral("No Data Portrait.01"));
        report::Report r(noData_->clone());
        doc_ = r.render();
    } else {
        zeigtNoData_ = false;
        // The report gets a clone, so rendering cannot alter liste_, which is edited and rendered
        // again later. doc_ is assigned only once render has returned; an exception leaves the old
        // document in place.
        report::Report r(liste_->clone(), pipelines_);
        doc_ = r.render();
    }
    // The no-data page carries the name of the chosen list as well.
    doc_.name = dokumentname_;
}

// Renders and shows the document from its first page. Returns false when no template is loaded or
// rendering throws; the viewer is then not touched.
bool TFR_Listenvorschau01::Anzeigen(bool ersteAnzeige)
{
    if (!liste_)
        return false;
    try {
        rendern();
    } catch (const std::exception&) {
        return false; // the frame keeps what it had
    }
    ppViewerListenvorschau->setDocument(doc_);
    ppViewerListenvorschau->firstPage();
    AktiviereNavigation();
    // Only the first display picks a zoom to suit the page. Later template changes keep the
    // current one.
    if (ersteAnzeige)
        VorlageZoomAnpassen();
    return true;
}

// Renders again with the current template and data, but unlike Anzeigen returns to the page that
// was being read. It is also the last step of the page set-up.
void TFR_Listenvorschau01::FrameAktualisieren()
{
    if (!liste_)
        return;
    // Has to be read before setDocument replaces the document the page belongs to.
    const int seite = ppViewerListenvorschau->currentPage();
    try {
        rendern();
    } catch (const std::exception&) {
        return;
    }
    ppViewerListenvorschau->setDocument(doc_);
    ppViewerListenvorschau->goToPage(std::max(1, seite));
    AktiviereNavigation();
}

// --- navigation and zoom ------------------------------------------------------------------------

void TFR_Listenvorschau01::AktiviereNavigation()
{
    // The forward buttons and the page field need at least two pages, the back buttons a current
    // page past the first. They start disabled and are switched on again below if needed.
    const int seiten = ppViewerListenvorschau->pageCount();
    const bool mehrere = seiten >= 2;
    ActionErsteSeite->setEnabled(false);
    ActionVorherigeSeite->setEnabled(false);
    ActionNaechsteSeite->setEnabled(mehrere);
    ActionLetzteSeite->setEnabled(mehrere);
    edtReportPageNumber->setEnabled(mehrere);
    edtReportPageNumber->setReadOnly(!mehrere);
    if (ppViewerListenvorschau->currentPage() > 1) {
        ActionErsteSeite->setEnabled(true);
        ActionVorherigeSeite->setEnabled(true);
    }
    navigationNachSeite();
}

void TFR_Listenvorschau01::navigationNachSeite()
{
    const int seite = ppViewerListenvorschau->currentPage();
    RzLabelAnzahlSeitenCaption->setText(
        QStringLiteral("Seite %1 von %2").arg(seite).arg(ppViewerListenvorschau->pageCount()));
    // The field is overwritten from the viewer, so a rejected or corrected entry does not stay
    // there.
    edtReportPageNumber->setText(QString::number(seite));
}

void TFR_Listenvorschau01::VorlageZoomAnpassen()
{
    // Reads the rendered page, so rendern must have run. Landscape always gets the whole page;
    // portrait gets the page width in a 760 pixel viewer and 100 % from 800 pixels on.
    const bool quer = doc_.page.landscape;
    if (quer) {
        VorlageAnzeigenAufGanzerSeite();
    } else if (ppViewerListenvorschau->width() < 800) {
        VorlageAnzeigenAufSeitenBreite();
    } else {
        VorlageAnzeigen100Prozent();
    }
}

void TFR_Listenvorschau01::ZoomMinus()
{
    // The limit is checked after the step: a click at 60 % shows 50 % and switches this button
    // off.
    prozent_ -= 10;
    ppViewerListenvorschau->setZoom(prozent_);
    ActionZoomMinus->setEnabled(prozent_ > 50);
    ActionZoomPlus->setEnabled(true);
}

void TFR_Listenvorschau01::ZoomPlus()
{
    // A click at 90 % shows 100 % and switches this button off, whereas Ctrl and the wheel go on
    // to 150 %.
    prozent_ += 10;
    ppViewerListenvorschau->setZoom(prozent_);
    ActionZoomPlus->setEnabled(prozent_ < 100);
    ActionZoomMinus->setEnabled(true);
}

void TFR_Listenvorschau01::VorlageAnzeigenAufGanzerSeite()
{
    // The whole page counts as the lowest step, whatever its real scale, so the next enlargement
    // goes to 60 %.
    prozent_ = 50;
    ppViewerListenvorschau->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
    ActionZoomMinus->setEnabled(false);
    ActionZoomPlus->setEnabled(true);
}

void TFR_Listenvorschau01::VorlageAnzeigenAufSeitenBreite()
{
    // The page width counts as 100 %, so the next reduction goes to 90 % even if the width was
    // shown at another scale.
    prozent_ = 100;
    ppViewerListenvorschau->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
    ActionZoomMinus->setEnabled(true);
    ActionZoomPlus->setEnabled(false);
}

void TFR_Listenvorschau01::VorlageAnzeigen100Prozent()
{
    prozent_ = 100;
    ppViewerListenvorschau->setZoom(100);
    ActionZoomMinus->setEnabled(true);
    ActionZoomPlus->setEnabled(false);
}

void TFR_Listenvorschau01::ZurErstenSeiteGehen()
{
    ppViewerListenvorschau->firstPage();
    ActionErsteSeite->setEnabled(false);
    ActionVorherigeSeite->setEnabled(false);
    const bool mehrere = ppViewerListenvorschau->pageCount() > 1;
    ActionNaechsteSeite->setEnabled(mehrere);
    ActionLetzteSeite->setEnabled(mehrere);
    navigationNachSeite();
}

void TFR_Listenvorschau01::ZurVorherigenSeiteGehen()
{
    ppViewerListenvorschau->prevPage();
    const bool ueberEins = ppViewerListenvorschau->currentPage() > 1;
    ActionErsteSeite->setEnabled(ueberEins);
    ActionVorherigeSeite->setEnabled(ueberEins);
    // No check is needed: the back button is offered only past the first page, so after going back
    // a page follows.
    ActionNaechsteSeite->setEnabled(true);
    ActionLetzteSeite->setEnabled(true);
    navigationNachSeite();
}

void TFR_Listenvorschau01::ZurNaechstenSeiteGehen()
{
    ppViewerListenvorschau->nextPage();
    // Compared after the move. In a document of three pages, going on from page 2 reaches page 3
    // and switches both forward buttons off.
    const bool letzte = ppViewerListenvorschau->currentPage() == ppViewerListenvorschau->pageCount();
    ActionErsteSeite->setEnabled(true);
    ActionVorherigeSeite->setEnabled(true);
    ActionNaechsteSeite->setEnabled(!letzte);
    ActionLetzteSeite->setEnabled(!letzte);
    navigationNachSeite();
}

void TFR_Listenvorschau01::ZurLetztenSeiteGehen()
{
    ppViewerListenvorschau->lastPage();
    ActionErsteSeite->setEnabled(true);
    ActionVorherigeSeite->setEnabled(true);
    ActionNaechsteSeite->setEnabled(false);
    ActionLetzteSeite->setEnabled(false);
    navigationNachSeite();
}

void TFR_Listenvorschau01::ZuSeitenNummerSpringen()
{
    bool zahl = false;
    // The validator lets an empty field through, and a long row of digits can exceed an int. In
    // both cases zahl is false, no jump takes place and the field shows the current page again.
    const int n = edtReportPageNumber->text().trimmed().toInt(&zahl);
    const int seiten = ppViewerListenvorschau->pageCount();
    // The target is limited to the existing pages: in a document of 12 pages, 0 leads to page 1
    // and 99 to page 12.
    if (zahl && n != ppViewerListenvorschau->currentPage())
        ppViewerListenvorschau->goToPage(n < 1 ? 1 : std::min(n, seiten));
    const int seite = ppViewerListenvorschau->currentPage();
    const bool erste = seite <= 1, letzte = seite >= seiten;
    ActionErsteSeite->setEnabled(!erste);
    ActionVorherigeSeite->setEnabled(!erste);
    ActionNaechsteSeite->setEnabled(!letzte);
    ActionLetzteSeite->setEnabled(!letzte);
    navigationNachSeite();
}

// --- commands -----------------------------------------------------------------------------------

void TFR_Listenvorschau01::ZeigeSeiteEinrichtenDialog()
{
    if (!liste_)
        return;
    const ui::WaitCursor sanduhr;
    // The dialog works on a clone, so cancelling leaves the loaded template as it was.
    report::Template t = liste_->clone();
    // the template is written only when the dialog was confirmed
    if (!report::pageSetupDialog(t, this))
        return;
    // Saving comes before the takeover. If it throws, liste_ still matches what is displayed.
    t.save(datei_);
    liste_ = std::move(t);
    FrameAktualisieren();
}

// Sets the resolution and colour depth for the next PDF. The resolution is taken as given; a depth
// outside the listed values, such as 32, is ignored and the earlier one stays. Export and mail
// share both fields, so each sets them right before writing.
void TFR_Listenvorschau01::pdfQualitaet(int dpi, int format)
{
    pdfDpi_ = dpi;
    if (format == 1 || format == 4 || format == 8 || format == 16 || format == 24)
        pdfFarbtiefe_ = format;
}

void TFR_Listenvorschau01::VorlageAlsPDFExportieren()
{
    if (!liste_)
        return;
    const TAnwendungsparameter& ap = *Global->Anwendungsparameter;
    // Read from the parameters at each export, so changed settings apply at once. Global and its
    // parameters must exist here.
    pdfQualitaet(ap.PDF_DPI_Export(), ap.PDF_Format_Export());
    const QString datei = ui::saveFileName(
        { QStringLiteral("PDF-Export"), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
            cxComboBoxVorlage->currentText().isEmpty() ? dokumentname_ + QStringLiteral(".pdf")
                                                       : cxComboBoxVorlage->currentText() + QStringLiteral(".pdf"),
            { QStringLiteral("Adobe PDF-Dateien (*.pdf)") }, QStringLiteral("pdf"), true, this });
    // Without a file name nothing is written.
    if (datei.isEmpty())
        return;
    const ui::WaitCursor sanduhr;
    report::writePdf(doc_, datei, { pdfDpi_, pdfFarbtiefe_, QFileInfo(datei).fileName(), QString(), QString() });
}

void TFR_Listenvorschau01::VorlageAlsXLSExportieren()
{
    if (!liste_)
        return;
    // The spreadsheet goes to a temporary folder and is opened from there; the user is not asked
    // for a file name.
    const QString ordner = output::CreateTempDir();
    if (ordner.isEmpty())
        return;
    const QString name = cxComboBoxVorlage->currentText().isEmpty() ? dokumentname_ : cxComboBoxVorlage->currentText();
    const QString datei = ordner + QLatin1Char('/') + name + QStringLiteral(".xlsx");
    {
        // The block ends the wait cursor before the file is handed to its program.
        const ui::WaitCursor sanduhr;
        report::writeSheet(doc_, datei);
    }
    // Opened only if the file was really written and an opener is set.
    if (QFileInfo::exists(datei) && DateiOeffnen())
        DateiOeffnen()(datei);
}

void TFR_Listenvorschau01::VorlageDrucken()
{
    if (!liste_)
        return;
    const ui::WaitCursor sanduhr;
    report::printDocument(doc_, { .dialog = true, .printToFile = false, .jobName = dokumentname_ });
}

void TFR_Listenvorschau01::VorlageFaxen()
{
    if (!liste_)
        return;
    // Finding the fax printer and printing are covered together, so a failure in either gives the
    // same message.
    try {
        const QString drucker = output::FaxdruckerErmitteln();
        if (drucker.isEmpty())
            return; // cancelled, no message
        report::printDocument(doc_, { .progress = true, .jobName = dokumentname_, .printerName = drucker });
    } catch (const std::exception&) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Achtung..."),
            QStringLiteral("Der Druckerdialog konnte nicht geöffnet werden.") });
    }
}

// Writes the list as a PDF to a temporary folder, asks for the recipient and sends it in the way
// the EMailArt parameter selects. Returns true only if the chosen way reports success; cancelling
// gives false without a message.
bool TFR_Listenvorschau01::ListeAlsEMailSenden()
{
    if (!liste_)
        return false;
    const TAnwendungsparameter& ap = *Global->Anwendungsparameter;
    // Mail has its own resolution and colour depth, separate from those of the PDF export.
    pdfQualitaet(ap.PDF_DPI_Mail(), ap.PDF_Format_Mail());
    const QString ordner = output::CreateTempDir();
    if (ordner.isEmpty())
        return false;
    const QString anhang = ordner + QLatin1Char('/') + dokumentname_ + QStringLiteral(".pdf");
    bool ok = false;
    const QString adresse = ui::inputBox(QStringLiteral("Email-Adresse"),
        QStringLiteral("Geben sie die Email-Adresse des Empfängers ein."), QString(), &ok)
                                .trimmed();
    // Leaving here on cancel comes before the PDF is rendered, so no work is wasted.
    if (!ok)
        return false;
    {
        const ui::WaitCursor sanduhr;
        report::writePdf(doc_, anhang, { pdfDpi_, pdfFarbtiefe_, QFileInfo(anhang).fileName(), QString(), QString() });
    }
    const short art = ap.EMailArt();
    // The ways report success differently: 1 for the first call, 0 for the second and 0 as the
    // exit code of the mail program. Each branch turns its own value into true.
    switch (art) {
    case 1:
        return output::SendMailMAPI(
                   QStringLiteral("Liste"), QString(), QString(), 0, adresse, adresse, { anhang }, true)
            == 1;
    case 6:
        return output::SendEMailByMAPI(QString(), QString(), QStringLiteral("Liste"), QString(), { adresse },
                   { anhang }, { QFileInfo(anhang).fileName() }, true, false, false, 0)
            == 0;
    case 7: {
        // an argument list, never a shell; the address must be an address
        if (!mailAdresse(adresse)) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Email-Fehler..."),
                QStringLiteral("Die Email-Adresse \"") + adresse + QStringLiteral("\" ist ungültig.") });
            return false;
        }
        const QString programm = QDir(TPfade::GetFrontendPath()).filePath(output::kMailProgramm);
        // The call blocks until the program has ended, hence the wait cursor. Errors thrown on the
        // way are shown and count as not sent.
        const ui::WaitCursor sanduhr;
        try {
            return StarteAnwendungUndWarte(programm, { QStringLiteral("Liste"), QStringLiteral(" "), adresse, anhang })
                == 0;
        } catch (const std::exception& e) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Email-Fehler..."), QString::fromUtf8(e.what()) });
            return false;
        }
    }
    default:
        // kinds that are not built send nothing and say so
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Email-Fehler..."),
            QStringLiteral("Email-Art ") + QString::number(art) + QStringLiteral(" ist nicht integriert") });
        return false;
    }
}

void TFR_Listenvorschau01::VorlageBearbeiten()
{
    // The link's visibility doubles as the permission to edit, so a direct call is held back too.
    // isVisible is also false while the frame itself is hidden.
    if (!liste_ || !RzURLLabelVorlageBearbeiten->isVisible())
        return;
    // The designer gets a clone and the current data. Edits reach liste_ only through the takeover
    // at the end.
    report::DesignerWindow designer(liste_->clone(), pipelines_, datei_, window());
    designer.setWindowTitle(QStringLiteral("ReportBuilder"));
    designer.setSettingsFile(QDir(TPfade::GetFrontendPath()).filePath(QStringLiteral("Settings/RBuilder.ini")));
    bool gespeichert = false;
    // Returning false refuses the close. Yes writes the file at once and notes it; No closes
    // without writing.
    designer.setCloseQuestion([&] {
        const ui::Button antwort = ui::showMessage({ ui::Icon::Question, QStringLiteral("Speichern..."),
            QStringLiteral("Möchten Sie die aktuelle Vorlage speichern ?"), ui::buttons(ui::Yes, ui::No, ui::Cancel) });
        if (antwort == ui::Cancel)
            return false;
        if (antwort == ui::Yes) {
            designer.templ().save(datei_);
            gespeichert = true;
        }
        return true;
    });
    designer.exec();
    // Changes are taken over only if they were saved, so the preview matches the file on disk.
    // Anzeigen(false) keeps the zoom but starts at the first page again.
    if (gespeichert) {
        liste_ = designer.templ().clone();
        Anzeigen(false);
    }
}
