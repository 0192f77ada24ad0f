/*
 * Drives the page view of a document: picks a template, builds a report over the engine's record,
 * renders it and hands the pages to the viewer or the printer. A show routine fills an Anzeige,
 * anzeigen resets the frame's state, and GetTemplates and ShowSelectedReport load the template,
 * set sorting, letter paper and click rules, then print or preview. The engine must hold the
 * document before a show routine is called, because the head row and the report record are read
 * from it. Toggles change the report's options or overlay first; the pages follow when erzeugen
 * renders again.
 */
#include "velmaro/output/uFrameSeitenansicht.h"

#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/report/Error.h"
#include "platform/report/data/MemTablePipeline.h"
#include "platform/report/layout/Report.h"
#include "platform/report/output/Print.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/output/uFO_BriefpapierGestaltungDM.h"
#include "velmaro/output/uPortoDienst.h"
#include "velmaro/output/uUN_MAPISendMail.h"
#include "velmaro/output/uVorlagenAblage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace output {

namespace {

// Section and key of the letter paper switch; the constructor reads and the destructor writes
// under the same pair, so a change here drops the choice already saved.
constexpr const char* kAbschnitt = "Last Values";
constexpr const char* kSchluessel = "LoadLayout";
// Text colour of a tool button whose toggle is on; when off, the button takes the palette's normal
// window text colour.
const QColor kBlau(0, 0, 255);
// editable data on screen: a light blue ground under the printed value
const QColor kEinfaerbung(205, 220, 255);

// the report-engine dialog language of an interface language number; C for none
QLocale dialogSprache(int nummer)
{
    switch (nummer) {
    case 1:
        return QLocale(QLocale::German);
    case 2:
        return QLocale(QLocale::English);
    case 3:
        return QLocale(QLocale::French);
    case 4:
        return QLocale(QLocale::Portuguese);
    case 5:
        return QLocale(QLocale::Spanish);
    case 6:
        return QLocale(QLocale::Danish);
    case 7:
        return QLocale(QLocale::Dutch);
    default:
        return QLocale::c();
    }
}

// Reads a copy count from the system settings. Text that is no whole number, an empty value
// included, gives 1; a number is passed on unchecked, so "3" gives 3 and "0" gives 0.
int kopienEinstellung(const char* schluessel)
{
    bool ok = false;
    const int n
        = ReadINI(TPfade::EinstellungsDatei(), kSystemKonfiguration, QLatin1String(schluessel)).trimmed().toInt(&ok);
    return ok ? n : 1;
}

// The folder name is the category's number: "04" becomes 4, since toInt reads base 10 despite the
// leading zero. Text that is no number becomes 0.
TVorlagenKategorie kategorieVonOrdner(const QString& ordner)
{
    return static_cast<TVorlagenKategorie>(ordner.toInt());
}

// the label calls the report-language action routine: shown only while colouring is on
bool istSonderaktion(const report::Template& t, const report::Component& c)
{
    if (c.kind() != report::ComponentKind::Label || c.onClick.isEmpty())
        return false;
    // The search is case-sensitive but leaves out the first letter, so the call is found whether
    // that letter is written large or small.
    static const QString kAufruf = QStringLiteral("onderaktionStarten");
    if (c.onClick.contains(kAufruf))
        return true;
    // onClick may also hold just the name of a template program; then the call is looked for in
    // that program's text, with the name matched regardless of case.
    for (const auto* p : t.programs())
        if (p->name().compare(c.onClick, Qt::CaseInsensitive) == 0 && p->text.contains(kAufruf))
            return true;
    return false;
}

// Shows the wait cursor for the lifetime of the object, so early returns and exceptions restore it
// too.
class Sanduhr
{
public:
    Sanduhr()
        : an_(!QApplication::overrideCursor())
    {
        // Qt stacks override cursors. If one is already set, this object adds none and an_ stays
        // false, so the destructor does not take away a cursor that belongs to an outer caller.
        if (an_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Sanduhr()
    {
        if (an_)
            QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time, hence neither copying nor assignment.
    Sanduhr(const Sanduhr&) = delete;
    Sanduhr& operator=(const Sanduhr&) = delete;

private:
    bool an_;
};

} // namespace

// --- creation ------------------------------------------------------------------------------------

TFrameSeitenansicht::TFrameSeitenansicht(TDataModuleVorgaenge& engine, QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
{
    setObjectName(QStringLiteral("FrameSeitenansicht"));
    // Has to come first: the settings below are applied to a button that does not exist before
    // this call.
    aufbauen();
    // the letter paper as the user left it; shown when the settings file is missing
    const QString datei = EinstellungsDatei();
    // True if the file is missing or the value is "true" in either case, as the destructor writes
    // "True"; another value in an existing file means off.
    const bool laden = !QFile::exists(datei)
        || ReadINI(datei, QLatin1String(kAbschnitt), QLatin1String(kSchluessel))
                .compare(QLatin1String("true"), Qt::CaseInsensitive)
            == 0;
    RzToolButtonBriefpapier->setChecked(laden);
    const QPalette pal = palette();
    QPalette p = RzToolButtonBriefpapier->palette();
    p.setColor(QPalette::ButtonText, laden ? kBlau : pal.color(QPalette::WindowText));
    RzToolButtonBriefpapier->setPalette(p);
}

TFrameSeitenansicht::~TFrameSeitenansicht()
{
    // Members are destroyed after this body, so the report is still alive while the postage
    // service is told to let go of it.
    if (ppReportMain && PortoDienst().BerichtFreigegeben)
        PortoDienst().BerichtFreigegeben(ppReportMain.get());
    // The button's state at the end of the frame's life is what the next frame starts with.
    WriteINI(EinstellungsDatei(), QLatin1String(kAbschnitt), QLatin1String(kSchluessel),
        MitBriefpapier() ? QStringLiteral("True") : QStringLiteral("False"));
}

QString TFrameSeitenansicht::EinstellungsDatei()
{
    // The folder is joined without a separator, so Settings has to end with one.
    return Global->Pfade->Settings + QStringLiteral("FrameSeitenansicht.ini");
}

bool TFrameSeitenansicht::MitBriefpapier() const
{
    return RzToolButtonBriefpapier->isChecked();
}

bool TFrameSeitenansicht::eventFilter(QObject* objekt, QEvent* ereignis)
{
    // Watches the viewer's viewport and leaves other objects to the base class. Returning true
    // swallows an event, which happens just for the plain wheel.
    if (objekt == ppViewer->viewport()) {
        if (ereignis->type() == QEvent::MouseMove || ereignis->type() == QEvent::Enter) {
            ppViewer->setFocus(); // moving the mouse over the pages focuses them
        } else if (ereignis->type() == QEvent::Wheel) {
            auto* rad = static_cast<QWheelEvent*>(ereignis);
            // With Ctrl held the event passes on unchanged, so the viewer receives it itself.
            if (!(rad->modifiers() & Qt::ControlModifier)) {
                // a hundredth of the scroll range per notch
                QScrollBar* leiste = ppViewer->verticalScrollBar();
                const int raster = rad->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
                // Turning up lowers the value: with a range of 0 to 2000, one notch up (raster 1)
                // takes off 20 and one notch down (raster -1) adds 20. QScrollBar clamps the
                // result to its range.
                leiste->setValue(leiste->value() - raster * (leiste->maximum() - leiste->minimum()) / 100);
                return true;
            }
        }
    }
    return QWidget::eventFilter(objekt, ereignis);
}

// --- show routines -------------------------------------------------------------------------------

void TFrameSeitenansicht::anzeigen(const Anzeige& a, bool bearbeitbar, const QString& modus)
{
    // Stays false until the template list is filled and the report has been shown or printed, and
    // turns true at the end of this method.
    FVorlagenGeladen = false;
    FKategorie = QLatin1String(a.kategorie);
    FKopien = a.kopien;
    FMailGeraet = QStringLiteral("PDFFile");
    FMailEmpfaenger.clear();
    RzURLLabelVorlagenDesigner->setEnabled(BenutzerRecht03);
    RzToolbarButtonSiteWidth->setChecked(true);
    ppViewer->setZoom(kZoomMax);
    ppViewer->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
    zoomKnoepfe();
    // Must be set before GetTemplates below: loading the report reads it to decide on the address
    // callback, the colouring and the clickable fields.
    FBearbeitbar = bearbeitbar;
    PanelBearbeitung->setVisible(bearbeitbar);
    RzToolButtonEinfaerben->setChecked(bearbeitbar);
    QPalette p = RzToolButtonEinfaerben->palette();
    p.setColor(QPalette::ButtonText, bearbeitbar ? kBlau : palette().color(QPalette::WindowText));
    RzToolButtonEinfaerben->setPalette(p);
    PanelTextVorlage->setVisible(a.textauswahl);
    // Called for every kind of document, since a false argument empties a list left from an
    // earlier letter.
    textvorlagenFuellen(a.textauswahl);
    // the report engine's dialogs in the interface language (its translations are loaded once)
    static QLocale geladen = QLocale::c();
    const QLocale sprache = dialogSprache(OberflaechenSprachNummer());
    // The static value is shared by all frames, so the translation is loaded again just when the
    // language differs from the last one loaded. A failed load leaves it unchanged and the next
    // show tries again.
    if (sprache != QLocale::c() && sprache != geladen && report::setDialogLanguage(sprache))
        geladen = sprache;
    FVorlage = a.vorlage;
    if (FVorlage.isEmpty()) // no default named in the options: the shipped one
        FVorlage = GelieferterName(a.standard);
    // Loads and shows or prints within this call, so copies, category and editability have to be
    // in place by now.
    GetTemplates(FKategorie, FVorlage, modus);
    DeleteTempDir();
    FVorlagenGeladen = true;
}

fb::Query* TFrameSeitenansicht::kopfAbfrage() const
{
    // Offers and orders share one query. A kind without a head row of its own, such as dunning,
    // gives null, so callers test for null, then for an open query, then for a row.
    switch (engine_.Vorgangsart) {
    case vaAngebot:
    case vaAuftrag:
        return &engine_.IBOQueryMOV_ORDERS;
    case vaLieferschein:
        return &engine_.IBOQueryDELIVERIES;
    case vaRechnung:
        return &engine_.IBOQueryMOV_INVOICES;
    case vaBrief:
        return &engine_.IBOQueryMOV_LETTERS;
    case vaBestellung:
        return &engine_.IBOQueryMOV_PURCHASE;
    default:
        return nullptr;
    }
}

// Name of the template stored with the document by vorlageMerken. Empty when there is no open head
// row, no such field or a null value.
QString TFrameSeitenansicht::letzteVorlage() const
{
    fb::Query* kopf = kopfAbfrage();
    if (!kopf || !kopf->active() || kopf->isEmpty())
        return QString();
    const fb::Field f = kopf->findField(QStringLiteral("LASTPRINTTEMPLATE"));
    return f.isValid() && !f.isNull() ? f.asString() : QString();
}

// Gross total of the head row, used to choose an invoice's template; 0 also stands for no open
// row, a missing field or null.
double TFrameSeitenansicht::bruttoGesamt() const
{
    fb::Query* kopf = kopfAbfrage();
    if (!kopf || !kopf->active() || kopf->isEmpty())
        return 0;
    const fb::Field f = kopf->findField(QStringLiteral("TOTALGROSS"));
    return f.isValid() && !f.isNull() ? f.asDouble() : 0;
}

// The braces fill Anzeige in order: category folder, copies, template, text module choice, and the
// standard whose shipped template is taken if the template name is empty. The other show routines
// follow the same pattern.
void TFrameSeitenansicht::AngebotAnzeigen(int, bool bearbeitbar, const QString& modus, fb::Transaction*)
{
    anzeigen({ "01", kopienEinstellung("CopiesOffer"), VorlageEinesDokuments(TDruckArt::Angebot, letzteVorlage(), 0),
                 false, TStandardVorlage::Angebot },
        bearbeitbar, modus);
}

void TFrameSeitenansicht::AuftragAnzeigen(int, bool bearbeitbar, const QString& modus, fb::Transaction*)
{
    anzeigen({ "02", kopienEinstellung("CopiesOrder"), VorlageEinesDokuments(TDruckArt::Auftrag, letzteVorlage(), 0),
                 false, TStandardVorlage::Auftrag },
        bearbeitbar, modus);
}

void TFrameSeitenansicht::LieferscheinAnzeigen(int, bool bearbeitbar, const QString& modus, fb::Transaction*)
{
    anzeigen(
        { "03", kopienEinstellung("CopiesDelivery"), VorlageEinesDokuments(TDruckArt::Lieferschein, letzteVorlage(), 0),
            false, TStandardVorlage::Lieferschein },
        bearbeitbar, modus);
}

void TFrameSeitenansicht::RechnungAnzeigen(int, bool bearbeitbar, const QString& modus, fb::Transaction*)
{
    // The gross total goes into both the named template and the fallback, so the two are chosen on
    // the same amount.
    anzeigen({ "04", kopienEinstellung("CopiesInvoice"),
                 VorlageEinesDokuments(TDruckArt::Rechnung, letzteVorlage(), bruttoGesamt()), false,
                 StandardVorlageVon(TDruckArt::Rechnung, bruttoGesamt()) },
        bearbeitbar, modus);
}

void TFrameSeitenansicht::RechnungAlsLieferscheinAnzeigen(int, bool bearbeitbar, const QString& modus, fb::Transaction*)
{
    // Set before anzeigen, because vorlageMerken reads it during loading and must not store a
    // delivery note template in the invoice's head row.
    FRechnungAlsLieferschein = true;
    // The last template is passed as empty because the one in the head row belongs to the invoice.
    // Copies are fixed at 1 instead of following the delivery note setting.
    anzeigen({ "03", 1, VorlageEinesDokuments(TDruckArt::LieferscheinAusRechnung, QString(), 0), false,
                 TStandardVorlage::Lieferschein },
        bearbeitbar, modus);
}

void TFrameSeitenansicht::BriefAnzeigen(int, bool bearbeitbar, const QString& modus, fb::Transaction*)
{
    // The one show routine that asks for the text module choice; copies are fixed at 1.
    anzeigen({ "06", 1, VorlageEinesDokuments(TDruckArt::Brief, letzteVorlage(), 0), true, TStandardVorlage::Brief },
        bearbeitbar, modus);
}

void TFrameSeitenansicht::BestellungAnzeigen(int, bool bearbeitbar, const QString& modus, fb::Transaction*)
{
    anzeigen(
        { "07", kopienEinstellung("CopiesPurchase"), VorlageEinesDokuments(TDruckArt::Bestellung, letzteVorlage(), 0),
            false, TStandardVorlage::Bestellung },
        bearbeitbar, modus);
}

void TFrameSeitenansicht::MahnungenOffeneRechnungenAnzeigen(fb::Transaction*, const QString& modus)
{
    // 0 marks dunning by open invoices, 1 dunning by customer accounts. Both use category "05" and
    // pass false for editable, so nothing is coloured or clickable whatever the engine's switch
    // says.
    FMahnungsart = 0;
    anzeigen({ "05", 1, VorlageEinesDokuments(TDruckArt::MahnungEinzeln, QString(), 0), false,
                 TStandardVorlage::MahnungEinzeln },
        false, modus);
}

void TFrameSeitenansicht::MahnungenKundenKontenAnzeigen(fb::Transaction*, const QString& modus)
{
    FMahnungsart = 1;
    anzeigen({ "05", 1, VorlageEinesDokuments(TDruckArt::MahnungKundenkonten, QString(), 0), false,
                 TStandardVorlage::MahnungKundenkonten },
        false, modus);
}

void TFrameSeitenansicht::textvorlagenFuellen(bool binden)
{
    // Cleared before the early return, so documents without a text choice are left with an empty
    // list.
    RzDBLookupComboBoxTextvorlage->clear();
    if (!binden)
        return;
    try {
        fb::Query& q = engine_.IBOQuerySYS_TEXTMODULES;
        fb::Query* kopf = kopfAbfrage();
        // Text module stored in the letter's head row, or 0 if there is no open row or no such
        // field.
        const int gewaehlt
            = kopf && kopf->active() && !kopf->isEmpty() && kopf->findField(QStringLiteral("TEXTID")).isValid()
            ? kopf->fieldByName(QStringLiteral("TEXTID")).asInteger()
            : 0;
        if (!q.active())
            return;
        // read from the fetched rows: the engine's current text module stays where it is
        q.fetchAll();
        const int idSpalte = q.fieldIndex(QStringLiteral("ID"));
        const int labelSpalte = q.fieldIndex(QStringLiteral("LABEL"));
        for (int zeile = 0; zeile < q.rowCount(); ++zeile) {
            const int id = q.value(zeile, idSpalte).toInt();
            RzDBLookupComboBoxTextvorlage->addItem(q.text(zeile, labelSpalte), id);
            // The entry just appended sits at count() - 1: if the third row matches, index 2 is
            // selected.
            if (id == gewaehlt)
                RzDBLookupComboBoxTextvorlage->setCurrentIndex(RzDBLookupComboBoxTextvorlage->count() - 1);
        }
    } catch (const fb::Error&) {
        // the list stays empty; the letter is shown with its stored text module
    }
}

// --- templates -----------------------------------------------------------------------------------

void TFrameSeitenansicht::GetTemplates(const QString& ordner, const QString& vorlage, const QString& modus)
{
    ComboBoxTemplates->clear();
    for (const VorlagenEintrag& e : VorlagenListe(KategorieOrdner(kategorieVonOrdner(ordner))))
        ComboBoxTemplates->addItem(e.text, e.wert);
    // findData gives -1 for a template missing from the list, which leaves the box without a
    // selection; the template is still tried below.
    ComboBoxTemplates->setCurrentIndex(ComboBoxTemplates->findData(vorlage));
    // The category is taken from FKategorie there, not from ordner, so callers have to pass the
    // same folder for list and report to agree.
    ShowSelectedReport(vorlage, modus);
}

// Replaces the shown report with one built from the file. An exception while loading or building
// leaves ppReportMain and datei_ as they were; the callers catch it.
int TFrameSeitenansicht::ladenUndPruefen(const QString& datei)
{
    report::Template t = report::Template::load(datei);
    const QStringList fehlerhaft = FehlerhafteProgrammeDeaktivieren(t, false);
    if (!fehlerhaft.isEmpty()) {
        for (const QString& name : fehlerhaft) {
            ui::MessageRequest r;
            r.icon = ui::Icon::Information;
            r.text = QStringLiteral("Das Programm ") + name
                + QStringLiteral(" des Reports ist fehlerhaft und wurde auskommentiert.\r\n"
                                 "Entfernen Sie nach der Korrektur im Vorlagendesigner die geschweiften Klammern um "
                                 "es wieder zu aktivieren.");
            ui::showMessage(r);
        }
        // The template file itself is rewritten with the programs commented out, so the same
        // messages do not come up at the next load. The reload then builds the report from what is
        // on disk.
        t.save(datei);
        t = report::Template::load(datei);
    }
    report::PipelineSet pipelines;
    // Gives the template access to the engine's record. SetReportEvents uses the same pipeline
    // name to match fields, so the two have to stay equal.
    pipelines.add(std::make_shared<report::MemTablePipeline>(QLatin1String(kPipelineKrel), engine_.dxMemDataReport));
    // the postage mark lives in the shown report: it lets go of the old one first
    if (PortoDienst().SetView)
        PortoDienst().SetView(nullptr, {}, {});
    // The old report ends here, and with it the pointer to its template held by the visibility
    // rule. The new report has its own options, so SetReportEvents has to run after each load.
    ppReportMain = std::make_unique<report::Report>(std::move(t), pipelines);
    datei_ = datei;
    if (PortoDienst().SetView) {
        // the editable address is edited from the mark as from the address itself
        std::function<void()> adresse;
        if (FBearbeitbar)
            adresse = [this] { feldWeitergeben(QStringLiteral("M_ADDRESSCOMPLETE")); };
        // The first callback renders the pages again when the mark needs it; the second stays
        // empty for a document that cannot be edited.
        PortoDienst().SetView(
            ppReportMain.get(), [this] { erzeugen(); }, adresse);
    }
    return 1;
}

void TFrameSeitenansicht::vorlageMerken(const QString& vorlage)
{
    fb::Query* kopf = nullptr;
    // Picks the head row that gets the template name; a null kopf, as for dunning, means nothing
    // is stored.
    switch (engine_.Vorgangsart) {
    case vaAngebot:
    case vaAuftrag:
    case vaLieferschein:
    case vaBrief:
    case vaBestellung:
        kopf = kopfAbfrage();
        break;
    case vaRechnung:
        // an invoice shown as delivery note keeps its own template
        if (!FRechnungAlsLieferschein) {
            kopf = kopfAbfrage();
            const fb::Field netto = kopf->findField(QStringLiteral("TOTALNET"));
            // An invoice with a net total of exactly 0 does not store its template.
            if (kopf->active() && !kopf->isEmpty() && netto.isValid() && netto.asDouble() == 0)
                kopf = nullptr;
        }
        break;
    default:
        break;
    }
    if (!kopf || !kopf->active() || kopf->isEmpty())
        return;
    const fb::Field feld = kopf->findField(QStringLiteral("LASTPRINTTEMPLATE"));
    // An unchanged name is not written, which spares the row an edit and a post.
    if (!feld.isValid() || feld.asString() == vorlage)
        return;
    // A row at rest is edited and posted here at once.
    if (kopf->state() == fb::DataSetState::Browse) {
        kopf->edit();
        kopf->fieldByName(QStringLiteral("LASTPRINTTEMPLATE")).setString(vorlage);
        kopf->post();
    } else {
        // The row is already being edited, so just the field is set. Posting here would save the
        // user's unfinished changes; the name is saved along with them instead.
        kopf->fieldByName(QStringLiteral("LASTPRINTTEMPLATE")).setString(vorlage);
    }
}

int TFrameSeitenansicht::ShowSelectedReport(const QString& vorlage, const QString& modus)
{
    const TVorlagenKategorie k = kategorieVonOrdner(FKategorie);
    const QString datei = VorlagenDatei(k, vorlage);
    if (!QFile::exists(datei)) {
        ui::MessageRequest r;
        r.icon = ui::Icon::Error;
        r.caption = QStringLiteral("Fehler");
        r.text = QStringLiteral("Die Standardvorlage konnte nicht gefunden werden:\n\r\n\r(") + datei
            + QStringLiteral(")\n\r\n\rÜberprüfen Sie die Einstellungen.");
        ui::showMessage(r);
        // Returns before anything is loaded, so the preview and the stored template name stay as
        // they were.
        return -1;
    }
    try {
        ladenUndPruefen(datei);
        // Follows the load, so a template that fails to load is not stored in the document.
        FVorlage = vorlage;
        vorlageMerken(vorlage);
        // Needs the loaded template, which names the sort field, and has to precede rendering,
        // which reads the record in that order.
        ReportSortierungSetzen();
        LadeBriefpapier();
        if (modus != QLatin1String(kVorschau)) {
            report::PrintOptions o;
            o.copies = FKopien;
            o.jobName = FDokumentname;
            report::RenderOptions nurDruck; // no colouring on paper
            // A copy, not a reference, since the next line overwrites the original; it is put back
            // once the pages are rendered.
            const report::RenderOptions alt = ppReportMain->options();
            ppReportMain->options() = nurDruck;
            const report::RenderedDocument doc = ppReportMain->render();
            ppReportMain->options() = alt;
            report::printDocument(doc, o);
            // Printing ends here without touching the pages in the viewer.
            return 1;
        }
        SetReportEvents();
        erzeugen();
        ppViewer->firstPage();
        seitenKnoepfe(true);
        return 1;
    } catch (const std::exception&) {
        return -1; // the preview keeps what it showed
    }
}

void TFrameSeitenansicht::ReportSortierungSetzen()
{
    if (!ppReportMain)
        return;
    memtable::Table& r = engine_.dxMemDataReport;
    const QString feld = Sortierfeld(ppReportMain->templ());
    // A field the record does not have leaves the current sort order in place.
    if (r.fieldIndex(feld) >= 0)
        r.setSortField(feld);
}

// --- letter paper --------------------------------------------------------------------------------

void TFrameSeitenansicht::LadeBriefpapier()
{
    if (!ppReportMain)
        return;
    setUpdatesEnabled(false);
    // Taken away first, so a changed choice does not meet an old overlay, and so the pages end up
    // bare if the condition below fails.
    ppReportMain->clearOverlay();
    // A template with a page style of its own gets no letter paper, even with the button on.
    if (!ppReportMain->templ().hasPageStyle() && MitBriefpapier()) {
        // Each dunning page carries the paper; for other documents it is the first page alone, so
        // a three-page invoice has it on page 1 and not on 2 and 3.
        const auto seiten = engine_.Vorgangsart == vaMahnung || FKategorie == QLatin1String("05")
            ? report::OverlayPages::All
            : report::OverlayPages::FirstOnly;
        ppReportBriefpapier.Unterlegen(*ppReportMain, seiten, Global->Reportvorlagen->BriefpapierIndex);
    }
    SetReportEvents();
    setUpdatesEnabled(true);
    update();
}

void TFrameSeitenansicht::EntferneBriefpapier()
{
    if (ppReportMain)
        ppReportMain->clearOverlay();
    SetReportEvents();
}

void TFrameSeitenansicht::briefpapierUmschalten(bool an)
{
    QPalette p = RzToolButtonBriefpapier->palette();
    p.setColor(QPalette::ButtonText, an ? kBlau : palette().color(QPalette::WindowText));
    RzToolButtonBriefpapier->setPalette(p);
    // Without a report just the button's colour changes; the next load reads the button's state in
    // LadeBriefpapier.
    if (!ppReportMain)
        return;
    if (an)
        LadeBriefpapier();
    else
        EntferneBriefpapier();
    // The overlay belongs to the report, so the viewer shows the change only after rendering
    // again.
    erzeugen();
}

// --- clickable data ------------------------------------------------------------------------------

void TFrameSeitenansicht::SetReportEvents()
{
    if (!ppReportMain)
        return;
    // These options take effect at the next render, whereas the click rule below goes straight to
    // the viewer. A caller that wants both in step calls erzeugen afterwards.
    report::RenderOptions& o = ppReportMain->options();
    // Both are needed: the document must be editable and the colouring switched on.
    const bool an = FBearbeitbar && engine_.DatenEinfaerben;
    // Starts from an empty highlight, so fields from an earlier call do not pile up.
    o.highlight = report::Highlight {};
    o.highlight.colour = kEinfaerbung;
    if (an) {
        // the fields of the record the editor can change carry an origin
        const report::MemTablePipeline krel(QLatin1String(kPipelineKrel), engine_.dxMemDataReport);
        for (const report::FieldDef& f : krel.fields())
            if (!f.origin.isEmpty())
                o.highlight.fields.append({ QLatin1String(kPipelineKrel), f.name });
    }
    // Points into the current report and is kept by the visibility rule, so it is valid just as
    // long as that report is.
    const report::Template* t = &ppReportMain->templ();
    // With colouring on every component shows; with it off, labels that call the action routine
    // are left out.
    o.isVisible = [t, an](const report::Component& c) { return an || !istSonderaktion(*t, c); };
    // A region is clickable if it shows a record field with an origin, has a click program, or is
    // the live component. With colouring off an empty rule is set instead.
    if (an)
        ppViewer->setClickable([](const report::HitRegion& r) {
            // editable data of the record, and the template's own click programs (actions)
            return (r.pipeline.compare(QLatin1String(kPipelineKrel), Qt::CaseInsensitive) == 0 && !r.origin.isEmpty()
                       && !r.field.isEmpty())
                || !r.onClick.isEmpty() || r.component == QLatin1String(report::kLiveComponent);
        });
    else
        ppViewer->setClickable({});
}

void TFrameSeitenansicht::klick(const report::HitRegion& region)
{
    if (region.field.isEmpty() || region.origin.isEmpty())
        return; // an action label: its program has run
    FKlickFeld = region.field;
    // the viewer's click that follows hands the field on
    feldWeitergeben(FKlickFeld);
}

// Takes the name by value on purpose: klick passes FKlickFeld itself, and a reference would be
// emptied by the clear before the signal is sent.
void TFrameSeitenansicht::feldWeitergeben(QString feld)
{
    FKlickFeld.clear();
    emit reportKlick(feld);
}

void TFrameSeitenansicht::Schlutext1Click()
{
    // Emits the same signal as a click on that field in the page, so receivers need no separate
    // path for the menu.
    feldWeitergeben(QStringLiteral("M_TEXT2"));
}

void TFrameSeitenansicht::popupVorbereiten()
{
    const bool brief = engine_.Vorgangsart == vaBrief;
    // Asks whether the panel is shown within the frame, which holds even while the frame itself is
    // hidden.
    const bool bearbeitbar = PanelBearbeitung->isVisibleTo(this);
    // A letter offers its letter text; other documents offer articles, opening text and closing
    // text instead.
    Brieftext1->setVisible(brief);
    for (QAction* a : { Artikel1, Einleitungstext1, Schlutext1 })
        a->setVisible(!brief);
    for (QAction* a : { Brieftext1, Artikel1, Einleitungstext1, Schlutext1, Adresse1, WeitereDaten1 })
        a->setEnabled(bearbeitbar);
    fb::Query* kopf = kopfAbfrage();
    // Leaves just the call and mail menus untouched; the entries above are already set.
    if (!kopf || !kopf->active() || kopf->isEmpty())
        return;
    // A purchase order addresses a supplier (kind 1, SUPPLIERID), other documents a customer (kind
    // 0, CUSTID).
    const bool bestellung = engine_.Vorgangsart == vaBestellung;
    const QString idFeld = bestellung ? QStringLiteral("SUPPLIERID") : QStringLiteral("CUSTID");
    if (!kopf->findField(idFeld).isValid())
        return;
    const QString name = kopf->findField(QStringLiteral("NAME1")).isValid()
        ? kopf->fieldByName(QStringLiteral("NAME1")).asString()
        : QString();
    try {
        AnwendungsFunktionen().AnrufMenusAnpassen(bestellung ? 1 : 0, name, KundenAnrufen1, *kopf, idFeld);
        AnwendungsFunktionen().EmailMenusAnpassen(bestellung ? 1 : 0, name, EMailSenden1, *kopf, idFeld);
    } catch (const std::exception&) {
        // the two sub-menus stay as they were; the rest of the popup works
    }
}

void TFrameSeitenansicht::einfaerbenUmschalten(bool an)
{
    Sanduhr sanduhr;
    // Set before the record is refilled and before SetReportEvents, which reads it to choose
    // colours and click rules.
    engine_.DatenEinfaerben = an;
    QPalette p = RzToolButtonEinfaerben->palette();
    p.setColor(QPalette::ButtonText, an ? kBlau : palette().color(QPalette::WindowText));
    RzToolButtonEinfaerben->setPalette(p);
    engine_.Report_DatenFuellen();
    // Empty until a first template has loaded; then there is nothing to reload.
    if (!datei_.isEmpty()) {
        try {
            ladenUndPruefen(datei_);
        } catch (const std::exception&) {
            // the loaded report stays
        }
    }
    // Sorting, paper and click rules are applied again because the record was refilled and the
    // report replaced; rendering comes last to show them together.
    ReportSortierungSetzen();
    LadeBriefpapier();
    SetReportEvents();
    erzeugen();
    if (PortoDienst().AdresseAktualisieren)
        PortoDienst().AdresseAktualisieren();
}

// --- preview -------------------------------------------------------------------------------------

void TFrameSeitenansicht::erzeugen()
{
    if (!ppReportMain)
        return;
    // Read before the new document replaces the old one, so a reader on page 3 is taken back to
    // page 3 after a refresh.
    const int seite = ppViewer->currentPage();
    ppViewer->setDocument(ppReportMain->render());
    if (seite > 1)
        ppViewer->goToPage(seite);
    // False keeps the page just restored; callers that want the start go to the first page
    // themselves.
    seitenKnoepfe(false);
}

void TFrameSeitenansicht::RechnungReportAktualisieren()
{
    Sanduhr sanduhr;
    // After a change of sign the invoice needs another default template. An invoice shown as a
    // delivery note is left out, as its template does not depend on the total.
    if (engine_.Vorgangsart == vaRechnung && engine_.VorzeichenGewechselt && !FRechnungAlsLieferschein) {
        // Cleared before the reload, so the next refresh takes the ordinary path below.
        engine_.VorzeichenGewechselt = false;
        const TStandardVorlage s = StandardVorlageVon(TDruckArt::Rechnung, bruttoGesamt());
        // The template named in the options wins; the shipped one fills in if none is named.
        QString name = StandardName(s);
        if (name.isEmpty())
            name = GelieferterName(s);
        FVorlage = name;
        // Refills the list and shows the new template from page 1, so the plain render below is
        // skipped.
        GetTemplates(FKategorie, FVorlage, QLatin1String(kVorschau));
        return;
    }
    try {
        erzeugen();
    } catch (const std::exception&) {
        // one more try after the pending events are handled
        QApplication::processEvents();
        // Holds up the interface for half a second before the second try; if that fails too, the
        // pages and buttons stay as they are.
        QThread::msleep(500);
        try {
            erzeugen();
        } catch (const std::exception&) {
            return;
        }
    }
    ppViewer->firstPage();
    seitenKnoepfe(true);
}

// --- zoom and pages ------------------------------------------------------------------------------

void TFrameSeitenansicht::zoomSetzen(int prozent)
{
    // Clamped to 50 to 100 percent: 130 becomes 100 and 20 becomes 50. The buttons are then set
    // from the viewer's actual zoom.
    ppViewer->setZoom(std::clamp(prozent, kZoomMin, kZoomMax));
    zoomKnoepfe();
}

void TFrameSeitenansicht::zoomKnoepfe()
{
    const int z = ppViewer->zoom();
    // Each button is switched off at its own end of the range: at 100 plus is off and minus is on.
    RzToolbarButtonZoomMinus->setEnabled(z > kZoomMin);
    RzToolbarButtonZommPlus->setEnabled(z < kZoomMax);
}

void TFrameSeitenansicht::seitenKnoepfe(bool ersteSeite)
{
    if (ersteSeite && ppViewer->pageCount() > 0)
        ppViewer->firstPage();
    // Counts from 1 even if the viewer reports less. Without pages this gives page 1 of 0, and all
    // four buttons are off; on page 2 of 3 all four are on.
    const int seite = std::max(ppViewer->currentPage(), 1);
    const int anzahl = ppViewer->pageCount();
    edtReportPageNumber->setText(QString::number(seite));
    RzToolbarButtonMoveFirst->setEnabled(seite > 1);
    RzToolbarButtonMoveBack->setEnabled(seite > 1);
    RzToolbarButtonMoveFor->setEnabled(seite < anzahl);
    RzToolbarButtonMoveLast->setEnabled(seite < anzahl);
}

void TFrameSeitenansicht::RzToolbarButtonMoveLastClick()
{
    ppViewer->lastPage();
    // False, because true would jump back to the first page.
    seitenKnoepfe(false);
}

} // namespace output
