/*
 * Runs the modal editor window for invoices, quotes, orders, delivery notes and letters. A shared
 * routine builds the form, lays it out for the kind of document, runs it and hands its result back
 * to the caller. The window has a print preview, an input tab and an extended tab; going to a tab
 * first posts and releases what the tab being left had bound, then activates its own frames or
 * refreshes the preview. All tabs work on the data module's current header record and the editor's
 * transaction, and flags remember which tab is bound and whether the preview is stale. For
 * invoices the header's lock level decides which controls stay usable, so it is applied after the
 * frames are activated. Closing checks the record first, then stores the window settings and
 * releases the frames.
 */
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/ActionButton.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/editor/uFormVorgangsTexte.h"
#include "velmaro/documents/editor/uFrameBriefText.h"
#include "velmaro/documents/editor/uSeitenansicht.h"
#include "velmaro/documents/editor/uSperrStatus.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/documents/header/uFormAdresseAendern.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/header/uFrameVorgangLastschrift.h"
#include "velmaro/documents/header/uFrameVorgangsKopfDaten.h"
#include "velmaro/documents/lines/uFormVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"
#include "velmaro/documents/partial/uFormLieferscheinerstellung.h"
#include "velmaro/documents/partial/uFormRechnungserstellung.h"
#include "velmaro/documents/partial/uFramePositionenAnzeigen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

#include <memory>

namespace {

// Key prefix in the ini file. The slash makes a section, so the key "FormVorgang/Tab" is the entry
// Tab under [FormVorgang].
const QString Gruppe = QStringLiteral("FormVorgang/");

// Dereferences the global module without a test, so the module must exist before the editor is
// used. Code that can run without it goes through kopf(), which returns null instead.
TDataModuleVorgaenge& e()
{
    return *DataModuleVorgaenge;
}

// The header is whatever data set the data source currently points at, which lets the same code
// serve every kind of document. Callers must expect null.
fb::Query* kopf()
{
    return DataModuleVorgaenge ? e().wwDataSourceAktuellerVorgangskopf.DataSet() : nullptr;
}

bool inBearbeitung(const fb::Query* q)
{
    return q && q->active() && (q->state() == fb::DataSetState::Edit || q->state() == fb::DataSetState::Insert);
}

// Does nothing for a null, closed or merely browsing query, so callers need no test of their own
// before posting.
void posten(fb::Query* q)
{
    if (inBearbeitung(q))
        q->post();
}

// the user-field numbers of the kind (SYS_INDIVIDUAL_FIELDS), the first of five
int ersteIndividuelleFeldnummer(int textart)
{
    // Option 120 is compared as text, trimmed and without regard to case, so " True " switches it
    // on. Delivery notes and invoices then share the numbers from 26 with the default kinds.
    const bool gemeinsam = DataModuleMain
        && DataModuleMain->HoleOptionsWert(120).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // Each kind uses five consecutive numbers: letters 21 to 25, the default 26 to 30, delivery
    // notes 31 to 35 and invoices 36 to 40 when the numbers are not shared.
    switch (textart) {
    case tbLieferschein:
        return gemeinsam ? 26 : 31;
    case tbRechnung:
        return gemeinsam ? 26 : 36;
    case tbBrief:
        return 21;
    default:
        return 26;
    }
}

// the currency format of the settings, "#,##0.00" before one was read
QString waehrungsformat()
{
    return Global && Global->Anwendungsparameter && !Global->Anwendungsparameter->Preisformat.isEmpty()
        ? Global->Anwendungsparameter->Preisformat
        : QStringLiteral("#,##0.00");
}

// the lines of a collective invoice print their prices in the currency format of the
// settings, every other document in the record's own
void preisformateSetzen(TDataModuleVorgaenge& m, bool sammelrechnung)
{
    memtable::Table& report = m.dxMemDataReport;
    // A column that the report table does not have gives a negative index and is skipped.
    for (const char* feld : { "P_PRICENET", "P_TOTALNET" })
        if (const int i = report.fieldIndex(QLatin1String(feld)); i >= 0)
            report.fieldDef(i).displayFormat = sammelrechnung ? waehrungsformat() : QStringLiteral("#,##0.00");
}

// The order matters: LayoutSetzen() sets the kind and the visibility of the frames, and activating
// a tab reads both. The stored tab can therefore be chosen only after the layout is done.
int zeigen(TVorgangsart art, const QString& caption)
{
    ui::WaitCursor warten;
    auto form = std::make_unique<TFormRechnungBearbeiten>(ui::mainWindow());
    form->setWindowTitle(caption);
    form->LayoutSetzen(art);
    if (form->GespeicherterTab != TFormRechnungBearbeiten::Druckansicht)
        form->PageControl->setCurrentIndex(form->GespeicherterTab);
    if (art == vaRechnung)
        form->RechnungszustandsAnzeige();
    // When the window opens on another tab the preview counts as stale and is loaded again on the
    // first change to it.
    form->DruckansichtVeraltet = form->PageControl->currentIndex() != TFormRechnungBearbeiten::Druckansicht;
    if (art != vaRechnung) {
        if (art == vaAuftrag)
            form->setResult(0);
        form->FrameVorgangsKopfDaten1->Aktivieren();
    }
    if (art == vaBrief) {
        // the texts the engine compares with before another template replaces them
        fb::Query& modul = e().IBOQuerySYS_TEXTMODULES;
        e().BriefTextAnfang = feldwerte::wert(modul, "TEXTMODULE_INTRO");
        e().BriefTextEnde = feldwerte::wert(modul, "TEXTMODULE_END");
    }
    // The wait cursor object lives until this function returns, so the normal cursor has to be set
    // by hand or the hourglass would stay for as long as the window is open.
    ui::ScreenCursor::set(ui::ScreenCursor::Default);
    const int ergebnis = ui::execModal(*form);
    // posts the header and unbinds the frame's controls
    form->FrameVorgangsKopfDaten1->Deaktivieren();
    return ergebnis;
}

} // namespace

// The slot is created on the first call, so it can be filled from any other source file regardless
// of the order in which statics are initialised. It is empty until then, and calling an empty
// std::function throws, so test it first.
std::function<bool(int unterseite)>& IndividuelleFelderDefinieren()
{
    static std::function<bool(int)> slot;
    return slot;
}
// The second argument is true once a function has been stored in the slot.
VELMARO_PLATZ_VERZEICHNEN(VorgangIndividuelleFelderDefinieren, bool(IndividuelleFelderDefinieren()))

TFormRechnungBearbeiten::~TFormRechnungBearbeiten()
{
    // Repeats what FormClose() does, for a window that is destroyed without having been closed
    // through it. An empty key sequence removes the shortcut.
    ActionMR20->setShortcut(QKeySequence());
    ActionMR21->setShortcut(QKeySequence());
}

QString TFormRechnungBearbeiten::Einstellungsdatei()
{
    // Without a settings path the folder is empty, and QDir then takes the working directory of
    // the program.
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return QDir(ordner).filePath(QStringLiteral("FormVorgang.ini"));
}

// Finds the region by an exact, case-sensitive comparison with the field table. An unknown field
// gives an empty string, which ReportKlickVerarbeiten() takes as nothing to open.
QString TFormRechnungBearbeiten::Region(const QString& feld)
{
    for (const Reportfeld& f : ReportFelder())
        if (feld == QLatin1String(f.name))
            return QString::fromUtf8(f.gruppe);
    return QString();
}

bool TFormRechnungBearbeiten::istRechnung() const
{
    return art_ == vaRechnung;
}

// Without a header the level is 0, which the callers treat as not locked. Higher values lock more,
// which is why the callers compare with < and >= and not for equality.
int TFormRechnungBearbeiten::gesperrt() const
{
    return kopf() ? feldwerte::ganz(*kopf(), "LOCKED") : 0;
}

void TFormRechnungBearbeiten::kopfPosten()
{
    posten(kopf());
}

void TFormRechnungBearbeiten::LayoutSetzen(TVorgangsart art)
{
    art_ = art;
    TDataModuleVorgaenge& m = e();
    // An invoice made from one order edits that order's lines directly. With AuftragID 512 the
    // line editor is shown and the assigned positions are hidden; with AuftragID 0 it is a
    // collective invoice and the two are the other way round.
    einsZuEins_ = art == vaRechnung && m.AuftragID > 0;
    const bool zeilen = art == vaAngebot || art == vaAuftrag || einsZuEins_;
    FrameVorgangsPositionenBearbeiten1->setVisible(zeilen);
    FrameRechnungsPositionenAnzeigen1->setVisible(art == vaRechnung && !einsZuEins_);
    preisformateSetzen(m, art == vaRechnung && !einsZuEins_);
    FrameLieferscheinPositionenAnzeigen1->setVisible(art == vaLieferschein);
    FrameBriefText1->setVisible(art == vaBrief);
    SektionTexte->setVisible(art != vaBrief);
    if (FrameSeitenansicht)
        FrameSeitenansicht->TextvorlageZeigen(art == vaBrief);
    PanelMeldungen->setVisible(art == vaRechnung);
    RzBitBtnVorgangsFunktion1->setVisible(art == vaAngebot || art == vaAuftrag);
    // Hidden for every kind first; only quotes and orders that are not completely delivered show
    // it again below.
    RzBitBtnVorgangsFunktion2->setVisible(false);
    switch (art) {
    case vaAngebot:
        ActionMR20->setText(QStringLiteral("&In Auftrag umwandeln..."));
        ActionMR20->setShortcut(QKeySequence(Qt::Key_F2));
        ActionMR21->setShortcut(QKeySequence(Qt::Key_F3));
        RzBitBtnVorgangsFunktion2->setMinimumWidth(220);
        RzBitBtnVorgangsFunktion2->show();
        break;
    case vaAuftrag:
        ActionMR20->setText(QStringLiteral("Laufzettel drucken..."));
        ActionMR20->setShortcut(QKeySequence(Qt::Key_F2));
        ActionMR21->setShortcut(QKeySequence(Qt::Key_F3));
        RzBitBtnVorgangsFunktion2->setMinimumWidth(220);
        // only while the order is not completely delivered
        RzBitBtnVorgangsFunktion2->setVisible(kopf() && feldwerte::ganz(*kopf(), "ORDERDELSTATE") < 2);
        break;
    case vaRechnung:
        // the first function button carries the release of an issued invoice (by the lock)
        ActionMR20->setShortcut(QKeySequence());
        ActionMR21->setShortcut(QKeySequence());
        RzBitBtnVorgangsFunktion1->hide();
        RzBitBtnEntsperren->hide();
        // prices of a collective invoice's record in the currency display format
        break;
    default:
        break;
    }
}

void TFormRechnungBearbeiten::tabGewechselt(int index)
{
    // Set while the code itself moves the tab, so that the change does not activate or release
    // anything.
    if (tabWechsel_)
        return;
    const bool geaendert = e().VorgangGeaendert;
    // tab_ moves on only after a successful activation, so it still names the tab to go back to
    // when the activation throws.
    const int vorher = tab_;
    setUpdatesEnabled(false);
    try {
        TabSheetAktivieren(index);
        tab_ = index;
    } catch (const std::exception& fehler) {
        // a failed activation (a header that cannot be posted) is shown, the tab stays
        setUpdatesEnabled(true);
        // Painting is switched on again before the message, or the window would not be redrawn
        // while the message is open.
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Fehler"), QString::fromUtf8(fehler.what()), ui::buttons(ui::Ok) });
        tabWechsel_ = true;
        PageControl->setCurrentIndex(vorher);
        tabWechsel_ = false;
    }
    // switching tabs never counts as a change
    if (!geaendert)
        e().VorgangGeaendert = false;
    setUpdatesEnabled(true);
    update();
}

// speichern reaches only the address frame; the header is posted in both cases. A second call
// returns at once because the flag is cleared at the end.
void TFormRechnungBearbeiten::eingabemaskeVerlassen(bool speichern)
{
    if (!EingabemaskeAktiv)
        return;
    TDataModuleVorgaenge& m = e();
    // Posted before any frame is released. If the post throws, all frames are still bound and
    // EingabemaskeAktiv is still set, so tabGewechselt() can return to a working input tab.
    kopfPosten();
    FrameVorgangAdresseingabe1->Deaktivieren(speichern);
    // The line editor is activated only when the positions may be edited, so it can be inactive
    // here even for a document with an order.
    if (m.AuftragID > 0 && FrameVorgangsPositionenBearbeiten1->Aktiv())
        FrameVorgangsPositionenBearbeiten1->Deaktivieren();
    if (!FrameRechnungsPositionenAnzeigen1->isHidden())
        FrameRechnungsPositionenAnzeigen1->Deaktivieren();
    FrameVorgangsKopfDaten1->Deaktivieren();
    if (art_ == vaBrief)
        FrameBriefText1->Deaktivieren();
    EingabemaskeAktiv = false;
}

void TFormRechnungBearbeiten::erweitertVerlassen()
{
    if (!ErweitertAktiv)
        return;
    TDataModuleVorgaenge& m = e();
    kopfPosten();
    if (einsZuEins_) {
        // the project data of a 1:1 invoice belong to its order and all its positions
        posten(&m.IBOQueryMOV_ORDERS);
        // Follows the post of the order, so the notes copied to the positions are the ones just
        // stored with it.
        m.MOV_ORDER_ProjektNotesinPositionenSchreiben(
            m.AuftragID, feldwerte::wert(m.IBOQueryMOV_ORDERS, "PROJECTNOTES"));
    }
    FrameVorgangLastschrift1->Deaktivieren();
    ErweitertAktiv = false;
}

// The display formats are set between filling and redrawing, so the new page already prints with
// them.
void TFormRechnungBearbeiten::vorschauErneuern()
{
    e().Report_DatenFuellen();
    preisformateSetzen(e(), art_ == vaRechnung && !einsZuEins_);
    if (FrameSeitenansicht)
        FrameSeitenansicht->ReportAktualisieren();
}

// Each case first releases the tab being left, which posts its data, and then activates its own
// controls. An exception from a failed post passes to the caller: tabGewechselt() moves the tab
// back, einstellungenLesen() marks the preview as stale.
void TFormRechnungBearbeiten::TabSheetAktivieren(int index)
{
    ui::WaitCursor warten;
    TDataModuleVorgaenge& m = e();
    switch (index) {
    case Druckansicht: {
        if (EingabemaskeAktiv) {
            eingabemaskeVerlassen(true);
            vorschauErneuern();
        }
        if (ErweitertAktiv) {
            erweitertVerlassen();
            vorschauErneuern();
        }
        // Only a stale preview is loaded completely by document number. Otherwise the refills
        // above are enough, and a preview without changes is left as it is.
        if (DruckansichtVeraltet && FrameSeitenansicht) {
            using B = TSeitenansicht::Beleg;
            const B beleg = art_ == vaAngebot ? B::Angebot
                : art_ == vaAuftrag           ? B::Auftrag
                : art_ == vaLieferschein      ? B::Lieferschein
                : art_ == vaBrief             ? B::Brief
                                              : B::Rechnung;
            // Quotes and orders are both found by AuftragID; the kind chosen above tells the
            // preview which of the two to print.
            const int id = art_ == vaAngebot || art_ == vaAuftrag ? m.AuftragID
                : art_ == vaLieferschein                          ? m.LieferscheinID
                : art_ == vaBrief                                 ? m.BriefID
                                                                  : m.RechnungID;
            // Uncommitted changes can be read only inside their own transaction, so the editor's
            // transaction is handed to the preview.
            FrameSeitenansicht->Anzeigen(beleg, id, true, QStringLiteral("PREVIEW"), &m.IB_TransactionVorgang);
            DruckansichtVeraltet = false;
        }
        if (istRechnung())
            SperrStatusVerarbeiten(Druckansicht, false);
        break;
    }
    case Eingabemaske:
        erweitertVerlassen();
        // isHidden() reports what LayoutSetzen() chose. isVisible() would be false as long as the
        // tab page itself is not on screen, whatever the layout.
        if (m.PositionenBearbeitbar && !FrameVorgangsPositionenBearbeiten1->isHidden())
            FrameVorgangsPositionenBearbeiten1->Aktivieren();
        if (!FrameRechnungsPositionenAnzeigen1->isHidden())
            FrameRechnungsPositionenAnzeigen1->Aktivieren();
        FrameVorgangAdresseingabe1->Aktivieren(0);
        FrameVorgangsKopfDaten1->Aktivieren();
        if (art_ == vaBrief)
            FrameBriefText1->Aktivieren();
        EingabemaskeAktiv = true;
        // Comes after the frames have been activated, so the lock has the last word on which
        // controls are usable.
        if (istRechnung())
            SperrStatusVerarbeiten(Eingabemaske, false);
        break;
    case Erweitert: {
        eingabemaskeVerlassen(true);
        // project data: of the order for a 1:1 invoice, of the header for quotes and orders
        delete projektQuelle_;
        // Cleared because the branch below may not create a new source, when the kind has no
        // project data or the query is closed; a pointer to the deleted object would otherwise
        // remain.
        projektQuelle_ = nullptr;
        const bool projekt = art_ == vaAngebot || art_ == vaAuftrag || einsZuEins_;
        MemoProjekt->setVisible(projekt);
        LabelProjekt->setVisible(projekt);
        if (projekt) {
            fb::Query* quelle = einsZuEins_ ? &m.IBOQueryMOV_ORDERS : kopf();
            if (quelle && quelle->active()) {
                projektQuelle_ = new ui::DataSource(*quelle, this);
                ui::bind(MemoProjekt, projektQuelle_, QStringLiteral("PROJECTNOTES"));
            }
        }
        const bool bearbeitbar = !istRechnung() || gesperrt() < sperrstatus::Benutzerfelder;
        // direct-debit data for orders and invoices with a direct-debit term
        bool lastschrift = false;
        // The section needs four things: an order or an invoice, direct debits switched on in the
        // settings, a customer in the header and an open payment condition of kind 3. If one is
        // missing it stays hidden.
        if ((art_ == vaAuftrag || art_ == vaRechnung) && Global && Global->Anwendungsparameter
            && Global->Anwendungsparameter->Lastschriften() && kopf() && feldwerte::ganz(*kopf(), "CUSTID") > 0) {
            fb::Table& bedingung = m.IBOTableSUP_PAYCONDITIONS;
            if (bedingung.active())
                lastschrift = feldwerte::ganz(bedingung, "KIND") == 3;
        }
        SektionLastschrift->setVisible(lastschrift);
        if (lastschrift)
            FrameVorgangLastschrift1->Aktivieren();
        SektionTexte->setVisible(art_ != vaBrief);
        // For an invoice this is only the first step: SperrStatusVerarbeiten() below disables all
        // five fields from NichtAusgegeben on and sets them again for a lower level.
        IndividuelleFelderBeschriften(bearbeitbar);
        if (istRechnung())
            SperrStatusVerarbeiten(Erweitert, false);
        ErweitertAktiv = true;
        break;
    }
    default:
        break;
    }
}

void TFormRechnungBearbeiten::IndividuelleFelderBeschriften(bool bearbeitbar)
{
    if (!DataModuleMain)
        return;
    // The five boxes follow the numbers in order: for a letter, box 0 shows field 21 and box 4
    // shows field 25.
    const int erste = ersteIndividuelleFeldnummer(e().AktuelleTextbausteinArt);
    for (int i = 0; i < 5; ++i) {
        QString bezeichnung;
        bool aktiv = false;
        // A field that is not found leaves its label and edit box as they were.
        if (DataModuleMain->HoleIndividuellesFeld(erste + i, bezeichnung, aktiv) < 1)
            continue;
        LabelIndFeld[i]->setText(aktiv ? bezeichnung + QLatin1Char(':') : QStringLiteral("(inaktiv)"));
        LabelIndFeld[i]->setEnabled(aktiv && bearbeitbar);
        EditIndFeld[i]->setEnabled(aktiv && bearbeitbar);
        QPalette p = EditIndFeld[i]->palette();
        // The background depends only on whether the field is in use, not on the lock. A locked
        // field keeps the normal colour and only an unused one turns darker.
        p.setColor(QPalette::Base, aktiv ? palette().color(QPalette::Base) : palette().color(QPalette::Mid));
        EditIndFeld[i]->setPalette(p);
    }
}

// A click on a field of the preview opens the dialog of its region. The report is filled and drawn
// again only when the dialog reports a change, except after the assignment of positions, which
// always refreshes.
void TFormRechnungBearbeiten::ReportKlickVerarbeiten(const QString& feld)
{
    const QString region = Region(feld);
    if (region.isEmpty())
        return;
    TDataModuleVorgaenge& m = e();
    // Posts a pending edit of the invoice before a dialog works on the same data.
    posten(&m.IBOQueryMOV_INVOICES);
    if (region == QLatin1String("Kopfdaten")) {
        if (VorgangsKopfDatenZeigen() > 0) {
            m.Report_DatenFuellen();
            if (istRechnung())
                RechnungszustandsAnzeige();
            if (FrameSeitenansicht)
                FrameSeitenansicht->ReportAktualisieren();
        }
    } else if (region == QLatin1String("Positionen")) {
        if (art_ == vaLieferschein) {
            // the dialog works inside the editor's transaction, undone as a whole by "Abbrechen"
            m.SavepointSetzen(QStringLiteral("LPos"));
            bool behalten = false;
            try {
                behalten = Teillieferung(0, m.LieferscheinID, QStringLiteral("LieferscheinFormular"));
            } catch (...) {
                // An exception must not leave the savepoint behind: the changes are undone, the
                // savepoint is released and the error passes on to the caller.
                m.SavepointZuruecksetzen(QStringLiteral("LPos"));
                m.SavepointFreigeben(QStringLiteral("LPos"));
                throw;
            }
            if (!behalten)
                m.SavepointZuruecksetzen(QStringLiteral("LPos"));
            // Rolling back to a savepoint keeps the savepoint itself, so it is released after a
            // cancel just as after an accepted change.
            m.SavepointFreigeben(QStringLiteral("LPos"));
            m.IBOQueryDELIVERIES.refresh();
            vorschauErneuern();
        } else if (!m.PositionenBearbeitbar) {
            // The lines of such an invoice are not edited here; the dialog changes which positions
            // are assigned to it.
            PositionsZuordnungZuRechnung(m.RechnungID);
            m.IBOQueryMOV_INVOICES.refresh();
            vorschauErneuern();
        } else if (static_cast<signed char>(uFormVorgangsPositionenBearbeiten::RechnungsPositionenBearbeiten()) > 0) {
            m.Report_DatenFuellen();
            if (istRechnung())
                RechnungszustandsAnzeige();
            if (FrameSeitenansicht)
                FrameSeitenansicht->ReportAktualisieren();
        }
    } else if (region == QLatin1String("Vorgangsadresse")) {
        if (VorgangsadresseBearbeiten() > 0)
            vorschauErneuern();
    } else if (region == QLatin1String("Einleitungstext")) {
        // A letter has one dialog for its whole text, so its introduction and its closing text
        // both lead there.
        const signed char r = art_ == vaBrief ? BriefTextBearbeiten() : RechungsEinleitungstextBearbeiten();
        if (r > 0)
            vorschauErneuern();
    } else if (region == QLatin1String("Schlusstext")) {
        const signed char r = art_ == vaBrief ? BriefTextBearbeiten() : RechungsSchlusstextBearbeiten();
        if (r > 0)
            vorschauErneuern();
    }
    // Pending events run before the last post, so an edit that they start on the invoice is posted
    // as well.
    QApplication::processEvents();
    posten(&m.IBOQueryMOV_INVOICES);
}

// Applies the lock level to the given tab only, so it has to run again whenever a tab is activated
// or the level may have changed. neuZeichnen also refreshes the invoice state, but only in a
// visible window.
void TFormRechnungBearbeiten::SperrStatusVerarbeiten(int tab, bool neuZeichnen)
{
    if (!istRechnung())
        return;
    ui::WaitCursor warten;
    const bool zeichnen = neuZeichnen && isVisible();
    if (zeichnen)
        setUpdatesEnabled(false);
    try {
        const int l = gesperrt();
        const bool administrator = Global && Global->User && Global->User->Group == sperrstatus::Administratoren;
        // The release is offered only to members of the administrator group, and only once the
        // invoice has reached NichtAusgegeben. The button, the action and the F2 key follow the
        // same condition.
        const bool freigeben = l >= sperrstatus::NichtAusgegeben && administrator;
        ActionEntsperren->setVisible(freigeben);
        ActionEntsperren->setShortcut(freigeben ? QKeySequence(Qt::Key_F2) : QKeySequence());
        RzBitBtnEntsperren->setVisible(freigeben);
        TFrameVorgangsKopfDaten& kd = *FrameVorgangsKopfDaten1;
        switch (tab) {
        case Druckansicht:
            if (FrameSeitenansicht)
                FrameSeitenansicht->BearbeitungZeigen(l < sperrstatus::NichtAusgegeben);
            break;
        case Eingabemaske: {
            // The street box of the customer's kind serves as a probe: if it is disabled, an
            // earlier call has locked the frames and they must be enabled again. Kind 1 is a
            // private customer.
            QLineEdit* strasse = feldwerte::ganz(*kopf(), "CUSTKIND") == 1
                ? FrameVorgangAdresseingabe1->wwDBEditStrassePrivatkunde
                : FrameVorgangAdresseingabe1->wwDBEditStrasseFirma;
            if (l < sperrstatus::NichtAusgegeben) {
                if (!strasse->isEnabled()) {
                    for (QWidget* w : std::initializer_list<QWidget*> { FrameVorgangAdresseingabe1, &kd,
                             FrameVorgangsPositionenBearbeiten1, FrameRechnungsPositionenAnzeigen1 })
                        sperrstatus::ControlsEnable(w, true);
                    // Enabling the whole frame also enables this label, so it is matched to its
                    // combo box again.
                    if (kd.LabelZahlungsstatus && kd.wwDBComboBoxZahlungsstatus)
                        kd.LabelZahlungsstatus->setEnabled(
                            reinterpret_cast<QWidget*>(kd.wwDBComboBoxZahlungsstatus)->isEnabled());
                }
                FrameRechnungsPositionenAnzeigen1->RzBitBtnPositionenZuordnen->show();
                // The grid stays disabled even in an unlocked invoice; only the button for
                // assigning positions is offered.
                FrameRechnungsPositionenAnzeigen1->cxGrid->setEnabled(false);
            } else {
                // Skipped when the box is already disabled, since the frames were then locked
                // before.
                if (FrameVorgangAdresseingabe1->wwDBEditStrasseFirma->isEnabled()) {
                    sperrstatus::ControlsEnable(FrameVorgangsPositionenBearbeiten1, false, false);
                    sperrstatus::ControlsEnable(FrameRechnungsPositionenAnzeigen1, false, false);
                    sperrstatus::ControlsEnable(FrameVorgangAdresseingabe1, false);
                    sperrstatus::ControlsEnable(&kd, false);
                    if (l < sperrstatus::Zahlungsstatus) {
                        // the payment state, its links and the order category stay usable
                        QList<QWidget*> frei;
                        if (kd.wwDBComboBoxZahlungsstatus)
                            frei << reinterpret_cast<QWidget*>(kd.wwDBComboBoxZahlungsstatus);
                        if (kd.LabelZahlungsstatus)
                            frei << kd.LabelZahlungsstatus;
                        // These controls are found by object name. If one of them is renamed in
                        // the header frame, it stays disabled here without any message.
                        for (QWidget* w : kd.findChildren<QWidget*>())
                            if (w->objectName().startsWith(QLatin1String("wwDBLookupComboAuftragsart"))
                                || w->objectName() == QLatin1String("RzURLLabelGeleisteteZahlungen")
                                || w->objectName() == QLatin1String("RzURLLabelMahnhistory"))
                                frei << w;
                        // The label is found by its displayed text, so a change of that caption in
                        // the header frame has to be made here too.
                        for (QLabel* label : kd.findChildren<QLabel*>())
                            if (label->text() == QLatin1String("Auftragsart:"))
                                frei << label;
                        for (QWidget* w : frei) {
                            w->setEnabled(true);
                            ui::setTag(w, 0);
                        }
                    }
                }
                FrameRechnungsPositionenAnzeigen1->RzBitBtnPositionenZuordnen->hide();
            }
            break;
        }
        case Erweitert: {
            const bool an = l < sperrstatus::NichtAusgegeben;
            sperrstatus::ControlsEnable(FrameVorgangLastschrift1, an);
            MemoEinleitungstext->setEnabled(an);
            MemoSchlusstext->setEnabled(an);
            if (an) {
                // Goes through the labelling routine and not through a plain enable, so that
                // fields not in use stay disabled.
                IndividuelleFelderBeschriften(true);
            } else {
                for (int i = 0; i < 5; ++i) {
                    LabelIndFeld[i]->setEnabled(false);
                    EditIndFeld[i]->setEnabled(false);
                }
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& fehler) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
            QStringLiteral("In der Funktion uFormRechnungBearbeiten.SperrstatusVerarbeiten ist ein Fehler "
                           "aufgetreten\n\r\n\r(Meldung: ")
                + QString::fromUtf8(fehler.what()) + QStringLiteral(")"),
            ui::buttons(ui::Ok) });
    }
    // Stands after the catch, so that an error shown above does not leave the painting of the
    // window switched off.
    if (zeichnen) {
        RechnungszustandsAnzeige();
        setUpdatesEnabled(true);
        update();
    }
}

void TFormRechnungBearbeiten::RechnungszustandsAnzeige()
{
    if (!istRechnung() || !kopf())
        return;
    fb::Query& k = *kopf();
    const double bezahlt = e().GezahltenBetragRechnungHolen(feldwerte::ganz(k, "ID"), feldwerte::ganz(k, "CUSTID"));
    const QString format = waehrungsformat();
    // The date comes from the data module when it supplies one, otherwise from the system clock.
    const sperrstatus::Zustand z
        = sperrstatus::Rechnungszustand(k, bezahlt, e().Heute ? e().Heute() : QDate::currentDate(), format);
    LabelMeldungLinks->setText(z.links);
    QPalette p = LabelMeldungLinks->palette();
    p.setColor(QPalette::WindowText, z.farbe);
    LabelMeldungLinks->setPalette(p);
    LabelMahnstufe->setText(z.mahnstufe);
    PanelMeldungen->show();
}

// Checks and completes the document before it is saved; false means that the window must stay
// open. schliessen is true when the user chose to save while closing and false for the OK button.
bool TFormRechnungBearbeiten::bestaetigen(bool schliessen)
{
    ui::WaitCursor warten;
    TDataModuleVorgaenge& m = e();
    // An open line is posted before the check, so that CheckRecord() does not run while its edit
    // is still pending.
    if (EingabemaskeAktiv && m.AuftragID > 0 && FrameVorgangsPositionenBearbeiten1->Aktiv())
        posten(FrameVorgangsPositionenBearbeiten1->IBOQueryMOV_ORDERS_POSITIONS_Neukern);
    if (m.CheckRecord() != 1)
        return false;
    if (BearbeitungFreigegeben) {
        const QString text = schliessen
            ? QStringLiteral(
                "Durch das Freigeben der Bearbeitung wurde der Status \"nicht ausgegeben\" gesetzt.\n\r\n\rSoll "
                "der Vorgang als \"ausgegeben\" gespeichert werden?")
            : QStringLiteral("Durch das Freigeben der Bearbeitung wurde der Status \"nicht ausgedruckt\" "
                             "gesetzt.\n\r\n\rSoll der Vorgang als \"ausgedruckt\" gespeichert werden?");
        if (ui::showMessage(
                { ui::Icon::Question, QStringLiteral("Daten wurden geändert..."), text, ui::buttons(ui::Yes, ui::No) })
            == ui::Yes) {
            // Results from 128 up count as a failure: 127 goes on, 128 keeps the window open.
            if (m.VorgangSperren(&m.IB_TransactionVorgang, false, true) >= 128)
                return false;
        } else {
            ActionEntsperrenExecute();
        }
    }
    // The customer's credit is settled once per call: here when closing, and only after the line
    // editor has been released for the OK button.
    if (schliessen && istRechnung() && kopf())
        m.GuthabenDesKundenVerrechnen(feldwerte::ganz(*kopf(), "CUSTID"));
    if (EingabemaskeAktiv && m.AuftragID > 0 && FrameVorgangsPositionenBearbeiten1->Aktiv())
        FrameVorgangsPositionenBearbeiten1->Deaktivieren();
    if (!schliessen && istRechnung() && kopf())
        m.GuthabenDesKundenVerrechnen(feldwerte::ganz(*kopf(), "CUSTID"));
    return true;
}

void TFormRechnungBearbeiten::ActionOKExecute()
{
    if (bestaetigen(false))
        setModalResult(Speichern);
}

// Ends the window with the result of a function button. It makes the same record check as OK but
// neither asks about a released invoice nor settles the credit.
void TFormRechnungBearbeiten::funktion(int ergebnis, bool positionenZuerst)
{
    (void)positionenZuerst;
    TDataModuleVorgaenge& m = e();
    if (m.CheckRecord() != 1)
        return;
    ui::WaitCursor warten;
    if (EingabemaskeAktiv && m.AuftragID > 0 && FrameVorgangsPositionenBearbeiten1->Aktiv())
        FrameVorgangsPositionenBearbeiten1->Deaktivieren();
    setModalResult(ergebnis);
}

void TFormRechnungBearbeiten::ActionDruckenExecute()
{
    TDataModuleVorgaenge& m = e();
    if (m.CheckRecord() != 1) {
        // A failed check prints nothing, but the preview is still brought up to date.
        vorschauErneuern();
        return;
    }
    // Moving to the preview posts the entries of the other tabs and refills the report, so the
    // printout contains them.
    PageControl->setCurrentIndex(Druckansicht);
    if (FrameSeitenansicht)
        FrameSeitenansicht->DruckAusfuehren(TSeitenansicht::Druck::Drucken);
    // The level is read again after printing, in case the printout has changed it.
    SperrStatusVerarbeiten(PageControl->currentIndex(), true);
}

void TFormRechnungBearbeiten::ActionEntsperrenExecute()
{
    fb::Query* k = kopf();
    if (!istRechnung() || !k)
        return;
    const int gruppe = Global && Global->User ? Global->User->Group : 0;
    // A refused release changes nothing here: the flag stays as it was, and so do the controls.
    if (!sperrstatus::BearbeitungFreigeben(*k, gruppe))
        return;
    // Makes bestaetigen() ask later whether the invoice is to be stored as issued again.
    BearbeitungFreigegeben = true;
    SperrStatusVerarbeiten(PageControl->currentIndex(), true);
}

void TFormRechnungBearbeiten::AnderenTextbausteinVerwenden()
{
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Textbausteine..."),
            QStringLiteral(
                "Das Einfügen von anderen Textbausteinen verändert Einleitungs- und Schlußtext!\n\r\n\rMöchten "
                "Sie wirklich beide Texte ersetzen?"),
            ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    ui::WaitCursor warten;
    TDataModuleVorgaenge& m = e();
    // Purchase orders look up their text blocks under number 7, every other kind under its own
    // number.
    const int id = Auswahl_Anzeigen(m.AktuelleTextbausteinArt == tbBestellung ? 7 : m.AktuelleTextbausteinArt);
    fb::Query* k = kopf();
    if (id <= 0 || !k)
        return;
    // Both texts are read before the header goes into edit mode, so a failed read leaves the
    // record untouched.
    const auto [anfang, ende] = kopffelder::TextbausteinTexteLesen(m.Verbindung(), id);
    if (!inBearbeitung(k))
        k->edit();
    // posted by the next tab change or OK
    k->fieldByName(QStringLiteral("TEXT1")).setValue(anfang);
    k->fieldByName(QStringLiteral("TEXT2")).setValue(ende);
}

void TFormRechnungBearbeiten::FormShow()
{
    BearbeitungFreigegeben = false;
    // Binding the controls while the window was being prepared must not count as a change by the
    // user.
    e().VorgangGeaendert = false;
}

void TFormRechnungBearbeiten::FormCloseQuery(int result, bool& canClose)
{
    // These results come from the window's own buttons or from the end of this method. The record
    // has been checked already where that was needed, so nothing is asked again.
    if (result == Speichern || result == Verwerfen || result == Funktion1 || result == Funktion2)
        return;
    // "Abbrechen", Escape or the window's close button
    const ui::CloseChoice wahl = ui::closeChoice(*this);
    if (wahl == ui::CloseChoice::Stay || (wahl == ui::CloseChoice::Save && !bestaetigen(true))) {
        canClose = false;
        return;
    }
    // the window ends with the result the engine reads (saved or discarded)
    canClose = false;
    // Ends the window anew, this time with a result that the first test of this method lets
    // through.
    setModalResult(wahl == ui::CloseChoice::Save ? Speichern : Verwerfen);
}

void TFormRechnungBearbeiten::FormClose(int result)
{
    const int ergebnis = result;
    // Undoes the disabling done for a locked invoice before the frames are released.
    for (QWidget* w : std::initializer_list<QWidget*> { FrameVorgangAdresseingabe1, FrameVorgangsKopfDaten1,
             FrameVorgangsPositionenBearbeiten1, FrameRechnungsPositionenAnzeigen1, FrameVorgangLastschrift1 })
        sperrstatus::ControlsEnable(w, true);
    // Closing from the extended tab leaves the whole file as it was, so size, sections and tab
    // keep the values stored earlier.
    if (PageControl->currentIndex() != Erweitert)
        einstellungenSchreiben();
    // Stays set from here on, so a tab change during closing no longer activates anything.
    tabWechsel_ = true;
    // the function buttons save the document as OK does, with the customer typed into it
    eingabemaskeVerlassen(ergebnis == Speichern || ergebnis == Funktion1 || ergebnis == Funktion2);
    // Both calls return at once if their tab is not active, so the tab that is open needs no test
    // here.
    erweitertVerlassen();
    ActionMR20->setShortcut(QKeySequence());
    ActionMR21->setShortcut(QKeySequence());
    DruckansichtVeraltet = true;
}

void TFormRechnungBearbeiten::einstellungenLesen()
{
    DruckansichtVeraltet = true;
    GespeicherterTab = Druckansicht;
    if (QFile::exists(Einstellungsdatei())) {
        QSettings s(Einstellungsdatei(), QSettings::IniFormat);
        const QRect r = s.value(Gruppe + QStringLiteral("Geometrie")).toRect();
        // A missing entry gives a rectangle of width 0, and a stored size below the minimum is
        // refused as well; the window then keeps its default size.
        if (r.width() >= minimumWidth() && r.height() >= minimumHeight())
            setGeometry(r);
        if (s.value(Gruppe + QStringLiteral("Maximiert")).toBool())
            setWindowState(windowState() | Qt::WindowMaximized);
        // Values outside the three tabs are clamped: 7 becomes 2 and -1 becomes 0. Text that is
        // not a number reads as 0.
        GespeicherterTab = qBound(0, s.value(Gruppe + QStringLiteral("Tab"), 0).toInt(), 2);
        // The object name of each box is its key, so renaming a box loses its stored state.
        // Without an entry the box stays as it is.
        for (QGroupBox* g : { SektionIndividuell, SektionLastschrift, SektionTexte, SektionSonstiges })
            g->setChecked(s.value(Gruppe + g->objectName(), g->isChecked()).toBool());
    }
    // the preview is built at once from the document the engine prepared; the stored tab is
    // taken when the window is laid out for its kind
    tabWechsel_ = true;
    // The handler is blocked and the activation called by hand below, because QTabWidget sends no
    // change signal when this tab is already the current one.
    PageControl->setCurrentIndex(Druckansicht);
    tabWechsel_ = false;
    tab_ = Druckansicht;
    try {
        TabSheetAktivieren(Druckansicht);
    } catch (const std::exception&) {
        // the preview is built again when the tab is next chosen
        DruckansichtVeraltet = true;
    }
}

void TFormRechnungBearbeiten::einstellungenSchreiben()
{
    QSettings s(Einstellungsdatei(), QSettings::IniFormat);
    // For a maximised window this is the size it returns to, not the full screen. If there is no
    // valid normal size, the current one is stored.
    s.setValue(Gruppe + QStringLiteral("Geometrie"), normalGeometry().isValid() ? normalGeometry() : geometry());
    s.setValue(Gruppe + QStringLiteral("Maximiert"), isMaximized());
    s.setValue(Gruppe + QStringLiteral("Tab"), PageControl->currentIndex());
    for (QGroupBox* g : { SektionIndividuell, SektionLastschrift, SektionTexte, SektionSonstiges })
        s.setValue(Gruppe + g->objectName(), g->isChecked());
}

// Like the four functions below, expects the data module to hold the prepared document already,
// because the window takes the document numbers and the header from there.
int RechnungZeigen()
{
    return zeigen(vaRechnung, QStringLiteral("Rechnungen erfassen / bearbeiten"));
}

int AngebotZeigen()
{
    return zeigen(vaAngebot, QStringLiteral("Angebote erfassen / bearbeiten"));
}

int AuftragZeigen()
{
    return zeigen(vaAuftrag, QStringLiteral("Aufträge erfassen / bearbeiten"));
}

int LieferscheinZeigen()
{
    return zeigen(vaLieferschein, QStringLiteral("Lieferschein bearbeiten"));
}

int BriefZeigen()
{
    return zeigen(vaBrief, QStringLiteral("Brief verfassen"));
}

// Puts the five functions into the shared service table, so that they can be called through it
// without including this window. It has to run before a document is opened that way.
void VorgangsEditorEinrichten()
{
    TVorgaengeDienste& d = VorgaengeDienste();
    d.RechnungZeigen = RechnungZeigen;
    d.AngebotZeigen = AngebotZeigen;
    d.AuftragZeigen = AuftragZeigen;
    d.LieferscheinZeigen = LieferscheinZeigen;
    d.BriefZeigen = BriefZeigen;
}
