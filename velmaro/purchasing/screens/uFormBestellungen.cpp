/*
 * Builds and runs the modal window for one purchase order, with a preview, an input and an
 * extended tab that share the order record held by DataModuleVorgaenge. A tab switch first writes
 * back and releases what the old tab was editing, then activates the new one; eingabe_ and
 * erweitert_ tell which editing tab is live, vorschauLaden_ whether the preview still has to be
 * loaded. Clicks in the preview open the matching mask and redraw the report. Closing passes
 * through FormCloseQuery, which settles the result, and FormClose, which stores the window's place
 * and releases the tabs. BestellungZeigen returns that result to its caller.
 */
#include "velmaro/purchasing/screens/uFormBestellungen.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/ChangeWatch.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/widgets/LinkLabel.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/editor/uFormVorgangsTexte.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uReportDatensatz.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/output/uFrameSeitenansicht.h"
#ifdef VELMARO_BESTELLAUSGABE
#include "velmaro/output/uDokumentAusgabe.h"
#endif
#include "velmaro/purchasing/screens/uFrameBestellungAdresseingabe.h"
#include "velmaro/purchasing/screens/uFrameBestellungKopfDaten.h"
#include "velmaro/purchasing/screens/uFrameBestellungPositionenBearbeiten.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString S(const char* t)
{
    return QString::fromUtf8(t);
}

// Number of the first of five consecutive field definitions: input row i uses 46 + i, so 46 to 50
// belong to INDIVIDUAL1 to INDIVIDUAL5.
constexpr int kErstesIndividuellesFeld = 46;

// the page view of the output layer
class Seitenansicht : public TBestellVorschau
{
public:
    explicit Seitenansicht(QWidget* parent)
        : frame_(new output::TFrameSeitenansicht(*DataModuleVorgaenge, parent))
    {
        frame_->setObjectName(S("FrameSeitenansicht1"));
#ifdef VELMARO_BESTELLAUSGABE
        // print, PDF, fax and mail of the order shown (owned by the page view)
        new output::TDokumentAusgabe(*frame_, *DataModuleVorgaenge);
#endif
        QObject::connect(frame_, &output::TFrameSeitenansicht::reportKlick, frame_, [this](const QString& feld) {
            // Tested at each click because the window assigns Klick only after this object has
            // been constructed.
            if (Klick)
                Klick(feld);
        });
    }
    QWidget* widget() override
    {
        return frame_;
    }
    void BestellungAnzeigen(int id, bool bearbeitbar, const QString& modus, fb::Transaction* t) override
    {
        frame_->BestellungAnzeigen(id, bearbeitbar, modus, t);
    }
    void RechnungReportAktualisieren() override
    {
        frame_->RechnungReportAktualisieren();
    }
    void Drucken() override
    {
        // The print action is found by its object name. Without an action of that name in the page
        // view the call does nothing, so the name must stay in step with the view.
        if (auto* drucken = frame_->findChild<QAction*>(S("ActionDrucken")))
            drucken->trigger();
    }

private:
    // Not owned here: the frame belongs to its parent widget, which deletes it.
    output::TFrameSeitenansicht* frame_;
};

// the region a field of the report record belongs to
QString region(const QString& feld)
{
    // Upper and lower case do not matter and the first match wins. An unknown field gives an empty
    // string, which ReportKlickVerarbeiten treats as a click without effect.
    for (const Reportfeld& f : ReportFelder())
        if (feld.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(f.gruppe);
    return {};
}

// Tells whether the record has an open edit. Callers ask this before post or cancel, which make
// sense only in these two states.
bool bearbeitet(fb::Query& k)
{
    return k.state() == fb::DataSetState::Edit || k.state() == fb::DataSetState::Insert;
}

} // namespace

namespace uFormBestellungen {

// Place for another preview, returned by reference so that it can be filled before a window is
// built. While it is empty the constructor uses Seitenansicht.
std::function<std::unique_ptr<TBestellVorschau>(QWidget* parent)>& VorschauErzeugen()
{
    static std::function<std::unique_ptr<TBestellVorschau>(QWidget * parent)> erzeugen;
    return erzeugen;
}

// Place for the dialog that defines the individual fields. Its function returns true when the
// settings have to be read again; while the place is empty the link does nothing.
std::function<bool()>& IndividuelleFelderDefinieren()
{
    static std::function<bool()> definieren;
    return definieren;
}
VELMARO_PLATZ_VERZEICHNEN(BestellungIndividuelleFelderDefinieren, bool(IndividuelleFelderDefinieren()))

} // namespace uFormBestellungen

TFormBestellungen::TFormBestellungen(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(S("FormBestellungen"));
    setWindowTitle(S("Bestellungen erfassen / bearbeiten"));
    setMinimumSize(796, 555);
    setSizeGripEnabled(true);
    // Has no data set yet. TabSheetAktivieren attaches the order's header for the extended tab
    // only and detaches it on leaving, so the fields bound below are live just there.
    DataSourceKopf = new ui::DataSource(this);
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = ui::make<QTabWidget>(clientArea(), S("PageControl"));
    layout->addWidget(PageControl);

    // preview
    auto* vorschau = ui::make<QWidget>(PageControl, S("TabSheetDruckansicht"));
    auto* vl = new QVBoxLayout(vorschau);
    vl->setContentsMargins(0, 0, 0, 0);
    const auto& erzeugen = uFormBestellungen::VorschauErzeugen();
    // The factory is asked once per window, so changing it later does not affect a window already
    // open.
    FrameSeitenansicht1 = erzeugen ? erzeugen(vorschau) : std::make_unique<Seitenansicht>(vorschau);
    FrameSeitenansicht1->Klick = [this](const QString& feld) { ReportKlickVerarbeiten(feld); };
    vl->addWidget(FrameSeitenansicht1->widget());
    PageControl->addTab(vorschau, S("Druckansicht"));

    // input
    auto* eingabe = ui::make<QWidget>(PageControl, S("TabSheetEingabemaske"));
    auto* el = new QVBoxLayout(eingabe);
    auto* oben = new QHBoxLayout;
    FrameBestellungAdresseingabe1 = new TFrameBestellungAdresseingabe(eingabe);
    FrameBestellungKopfDaten1 = new TFrameBestellungKopfDaten(eingabe);
    oben->addWidget(FrameBestellungAdresseingabe1, 3);
    oben->addWidget(FrameBestellungKopfDaten1, 2);
    el->addLayout(oben);
    FrameBestellungPositionenBearbeiten1 = new TFrameBestellungPositionenBearbeiten(eingabe);
    el->addWidget(FrameBestellungPositionenBearbeiten1, 1);
    // The order of the addTab calls is fixed: TabSheetAktivieren, FormShow and FormClose work with
    // the bare indexes 0 preview, 1 input and 2 extended.
    PageControl->addTab(eingabe, S("Eingabemaske"));

    // extended
    auto* erweitert = ui::make<QWidget>(PageControl, S("TabSheetErweitert"));
    auto* xl = new QGridLayout(erweitert);
    auto* individuell = ui::make<QGroupBox>(erweitert, S("GroupBoxIndividuell"), S("Individuelle Felder"));
    auto* il = new QGridLayout(individuell);
    for (int i = 0; i < 5; ++i) {
        LabelIndividuell[i]
            = ui::make<QLabel>(individuell, S("LabelIndividuell%1").arg(i + 1), S("Individuelles Feld"));
        EditIndividuell[i] = ui::make<QLineEdit>(individuell, S("EditIndividuell%1").arg(i + 1));
        ui::bind(EditIndividuell[i], DataSourceKopf, S("INDIVIDUAL%1").arg(i + 1));
        il->addWidget(LabelIndividuell[i], i, 0);
        il->addWidget(EditIndividuell[i], i, 1);
    }
    LinkIndividuelleFelder = new ui::LinkLabel(S("Individuelle Felder definieren..."), individuell);
    LinkIndividuelleFelder->setObjectName(S("LinkIndividuelleFelder"));
    il->addWidget(LinkIndividuelleFelder, 5, 1);
    xl->addWidget(individuell, 0, 0, 2, 1);
    // Builds one group box with a bound memo and returns the memo. The box is named after it, for
    // example MemoAnmerkungenGruppe.
    const auto memo = [&](const char* name, const char* titel, const char* feld, int zeile, int spalte) {
        auto* gruppe = ui::make<QGroupBox>(erweitert, S(name) + S("Gruppe"), S(titel));
        auto* gl = new QVBoxLayout(gruppe);
        auto* m = ui::make<QPlainTextEdit>(gruppe, S(name));
        ui::bind(m, DataSourceKopf, S(feld));
        gl->addWidget(m);
        xl->addWidget(gruppe, zeile, spalte);
        return m;
    };
    MemoEinleitungstext = memo("MemoEinleitungstext", "Einleitungstext", "TEXT1", 0, 1);
    MemoSchlusstext = memo("MemoSchlusstext", "Schlusstext", "TEXT2", 1, 1);
    LinkTextbaustein = new ui::LinkLabel(S("Anderen Textbaustein verwenden..."), erweitert);
    LinkTextbaustein->setObjectName(S("LinkTextbaustein"));
    xl->addWidget(LinkTextbaustein, 2, 1);
    MemoAnmerkungen = memo("MemoAnmerkungen", "Anmerkungen", "NOTES", 3, 0);
    xl->setRowStretch(3, 1);
    PageControl->addTab(erweitert, S("Erweitert"));

    // footer
    ActionDrucken = actions().add(S("ActionDrucken"), S("&Drucken..."), QKeySequence(Qt::Key_F8), [this] {
        // Printing goes through the preview tab. Switching to it runs TabSheetAktivieren, which
        // posts the open input and refreshes the report before the print action is triggered. If
        // the check fails, only the report is refreshed.
        if (DataModuleVorgaenge->CheckRecord() == 1) {
            if (PageControl->currentIndex() != 0)
                PageControl->setCurrentIndex(0);
            FrameSeitenansicht1->Drucken();
        } else {
            zeigen();
        }
    });
    ActionOK = actions().add(S("ActionOK"), S("&OK"), QKeySequence(Qt::Key_F11), [this] {
        ui::WaitCursor sanduhr;
        // The line still being edited is posted before CheckRecord, so the check runs on the order
        // as it stands on the screen. If the check fails, the window stays open with the lines
        // still active.
        if (eingabe_ && DataModuleVorgaenge->BestellungID > 0)
            if (fb::Query* q = FrameBestellungPositionenBearbeiten1->IBOQueryMOV_PURCHASE_POSITIONS;
                q->active() && bearbeitet(*q))
                q->post();
        if (DataModuleVorgaenge->CheckRecord() != 1)
            return;
        positionenBeenden();
        setModalResult(Speichern);
    });
    // as every way of closing without OK: a question only when something was changed
    ActionAbbrechen = actions().add(
        S("ActionAbbrechen"), S("&Abbrechen"), QKeySequence(Qt::Key_F12), [this] { setModalResult(mrCancel); });
    ActionKomplettlieferung = actions().add(S("ActionKomplettlieferung"), S("Komplettlieferung"),
        QKeySequence(Qt::Key_F9), [this] { lieferung(Komplettlieferung); });
    ActionTeillieferung = actions().add(S("ActionTeillieferung"), S("Teillieferung..."), QKeySequence(Qt::Key_F10),
        [this] { lieferung(Teillieferung); });
    addFooterButton(ActionDrucken, S("ButtonDrucken"));
    addFooterButton(ActionKomplettlieferung, S("ButtonKomplettlieferung"));
    addFooterButton(ActionTeillieferung, S("ButtonTeillieferung"));
    addFooterButton(ActionOK, S("ButtonOK"), true);
    addFooterButton(ActionAbbrechen, S("ButtonAbbrechen"));
    // while the window is open the engine tells it when goods can be received (the order
    // issued or its delivery state changed)
    VorgaengeDienste().BestellungLieferaktionenFreigeben = [this](bool moeglich) {
        // Changes the buttons directly, while lieferaktionenSetzen works the same state out from
        // the header at each tab change.
        ActionKomplettlieferung->setEnabled(moeglich);
        ActionTeillieferung->setEnabled(moeglich);
    };

    connect(LinkTextbaustein, &QLabel::linkActivated, this, [this] { TextbausteinWechseln(); });
    connect(LinkIndividuelleFelder, &QLabel::linkActivated, this, [this] {
        // Labels are rebuilt only after a confirmed definition, and the settings are loaded first
        // so that the new names are the ones shown.
        const auto& definieren = uFormBestellungen::IndividuelleFelderDefinieren();
        if (!definieren || !definieren())
            return;
        TGlobal::EinstellungenLaden();
        IndividuelleFelderAnzeigen();
    });

    // typed into the fields, or into the order's lines and texts
    ui::ChangeWatch::of(*this).alsoChangedWhen(
        [] { return DataModuleVorgaenge && DataModuleVorgaenge->VorgangGeaendert; });

    // opening: the designed page is the input tab, so the first switch goes to the preview
    vorschauLaden_ = true;
    resize(1000, 700);
}

TFormBestellungen::~TFormBestellungen()
{
    // The callback set in the constructor captures this window. Left in place, it would reach into
    // a destroyed object at the next change of the delivery state.
    VorgaengeDienste().BestellungLieferaktionenFreigeben = nullptr;
    DataSourceKopf->clearDataSet();
}

QString TFormBestellungen::einstellungsDatei() const
{
    QString ordner = Global->Pfade->Settings;
    // A slash is added only when the folder is not empty and does not end in one. With an empty
    // folder the bare file name remains, which is relative to the working directory.
    if (!ordner.isEmpty() && !ordner.endsWith(QLatin1Char('/')))
        ordner += QLatin1Char('/');
    return ordner + S("FormVorgang.ini");
}

void TFormBestellungen::FormShow()
{
    // the tab change below is the first activation; the stored tab follows
    const QString ini = einstellungsDatei();
    const QString abschnitt = S("FormBestellungen\\");
    bool ok = false;
    int tab = ReadINI(ini, abschnitt, S("Tab")).toInt(&ok);
    // A missing or unreadable entry, or a number outside 0 to 2, falls back to the preview.
    if (!ok || tab < 0 || tab > 2)
        tab = 0;
    const int breite = ReadINI(ini, abschnitt, S("Width")).toInt(),
              hoehe = ReadINI(ini, abschnitt, S("Height")).toInt();
    // Both sizes must reach the minimum. A missing entry reads as 0, so the 1000 x 700 of the
    // constructor stays.
    if (breite >= 796 && hoehe >= 555)
        resize(breite, hoehe);
    // the stored place, unless it lies off every screen now
    bool links = false, oben = false;
    const QPoint platz(
        ReadINI(ini, abschnitt, S("Left")).toInt(&links), ReadINI(ini, abschnitt, S("Top")).toInt(&oben));
    // Only the upper left corner is tested. If either coordinate is missing, the window keeps the
    // place given by BestellungZeigen.
    if (links && oben && QGuiApplication::screenAt(platz))
        move(platz);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) {
        // what is still typed in the tab being left counts before the switch
        for (QWidget* w : PageControl->findChildren<QWidget*>())
            if (ui::FieldLink* l = ui::FieldLink::of(w); l && l->pending())
                l->write();
        // Taken after the pending texts have been written, so a change made by typing is already
        // in the flag and survives. Only what activating the tab itself sets is taken back below.
        const bool vorher = DataModuleVorgaenge->VorgangGeaendert;
        ui::WaitCursor sanduhr;
        TabSheetAktivieren(index);
        // switching tabs alone is no change
        if (!vorher)
            DataModuleVorgaenge->VorgangGeaendert = false;
        update();
    });
    {
        // The signal is blocked because the tab is activated by hand below. Otherwise a stored tab
        // 1 would be activated twice, while tab 0, already current, would send no signal at all.
        const QSignalBlocker still(PageControl);
        PageControl->setCurrentIndex(tab);
    }
    TabSheetAktivieren(tab);
    // Loading the first tab may mark the order as changed. Without this reset, closing at once
    // could ask whether to save.
    DataModuleVorgaenge->VorgangGeaendert = false;
}

void TFormBestellungen::lieferaktionenSetzen()
{
    fb::Query& k = DataModuleVorgaenge->IBOQueryMOV_PURCHASE;
    // Goods can be received only for an existing order with a state below 30 and LOCKED set: state
    // 29 with LOCKED 1 enables both buttons, state 30 or LOCKED 0 disables them.
    const bool moeglich = k.active() && !k.isEmpty() && k.fieldByName(S("PURCHASESTATE")).asInteger() < 30
        && k.fieldByName(S("LOCKED")).asInteger() > 0;
    ActionKomplettlieferung->setEnabled(moeglich);
    ActionTeillieferung->setEnabled(moeglich);
}

// Writes what is still typed in the bound fields of the extended tab into the header record, then
// posts it. Posting first would leave the last typed text out. A header without an open edit is
// not posted.
void TFormBestellungen::kopfBuchen()
{
    for (QWidget* w : std::initializer_list<QWidget*> { EditIndividuell[0], EditIndividuell[1], EditIndividuell[2],
             EditIndividuell[3], EditIndividuell[4], MemoEinleitungstext, MemoSchlusstext, MemoAnmerkungen })
        if (ui::FieldLink* l = ui::FieldLink::of(w); l && l->pending())
            l->write();
    fb::Query& k = DataModuleVorgaenge->IBOQueryMOV_PURCHASE;
    if (bearbeitet(k))
        k.post();
}

// Can be called more than once on the way out, by the OK action and again by FormClose, as Aktiv()
// is asked first. That also covers orders whose lines cannot be edited, where the lines frame was
// not activated. It tests eingabe_ itself, so callers must clear that flag only afterwards.
void TFormBestellungen::positionenBeenden()
{
    if (eingabe_ && DataModuleVorgaenge->BestellungID > 0 && FrameBestellungPositionenBearbeiten1->Aktiv())
        FrameBestellungPositionenBearbeiten1->Deaktivieren();
}

// Takes the input tab out of use in a fixed order: header, address, lines, header data. The
// speichern flag goes to the address frame alone. Without a live input tab the call returns at
// once, so the extended tab can call it when coming from the preview.
void TFormBestellungen::eingabeVerlassen(bool speichern)
{
    if (!eingabe_)
        return;
    kopfBuchen();
    FrameBestellungAdresseingabe1->Deaktivieren(speichern);
    positionenBeenden();
    FrameBestellungKopfDaten1->Deaktivieren();
    eingabe_ = false;
}

void TFormBestellungen::zeigen()
{
    // The report record must be filled first, since the redraw that follows is meant to show the
    // new values.
    DataModuleVorgaenge->Report_DatenFuellen();
    FrameSeitenansicht1->RechnungReportAktualisieren();
}

// Moves the window from one tab to another, and FormShow uses it for the first tab too. The flags
// tell what has to be closed, not the old index, which is why it also works when no tab was active
// before.
void TFormBestellungen::TabSheetAktivieren(int index)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    try {
        lieferaktionenSetzen();
        if (index == 0) {
            if (eingabe_) {
                eingabeVerlassen(true);
                zeigen();
            }
            if (erweitert_) {
                // Post before detaching: once the data source is cleared, the fields have no
                // record left to write their text to.
                kopfBuchen();
                DataSourceKopf->clearDataSet();
                zeigen();
                erweitert_ = false;
            }
            // BestellungAnzeigen loads the order once per opening, within the order's own
            // transaction, so the preview sees changes that are not committed yet. Later visits
            // only refresh through zeigen.
            if (vorschauLaden_) {
                FrameSeitenansicht1->BestellungAnzeigen(e.BestellungID, true, S("PREVIEW"), &e.IB_TransactionVorgang);
                vorschauLaden_ = false;
            }
        } else if (index == 1) {
            if (erweitert_) {
                kopfBuchen();
                DataSourceKopf->clearDataSet();
                erweitert_ = false;
            }
            // Lines that may not be edited stay inactive, while address and header data are
            // activated all the same.
            if (e.PositionenBearbeitbar)
                FrameBestellungPositionenBearbeiten1->Aktivieren();
            FrameBestellungAdresseingabe1->Aktivieren();
            FrameBestellungKopfDaten1->Aktivieren();
            eingabe_ = true;
        } else {
            eingabeVerlassen(true);
            // Attached only after the input tab has been left, so the two tabs do not edit the
            // header at the same time.
            DataSourceKopf->setDataSet(e.IBOQueryMOV_PURCHASE);
            IndividuelleFelderAnzeigen();
            erweitert_ = true;
        }
    } catch (const std::exception& fehler) {
        // An error is reported here instead of passing through the tab signal into Qt. The flags
        // keep the state reached so far: if activating the input fails, eingabe_ is still false.
        ui::showMessage({ ui::Icon::Error, QString(), QString::fromUtf8(fehler.what()), ui::buttons(ui::Ok) });
    }
}

void TFormBestellungen::IndividuelleFelderAnzeigen()
{
    for (int i = 0; i < 5; ++i) {
        QString name;
        bool verwendet = false;
        // For i = 2 definition 48 is read and labels the edit bound to INDIVIDUAL3. A field that
        // is defined but not in use shows "(inaktiv)" and its edit is disabled and greyed.
        if (DataModuleMain->HoleIndividuellesFeld(kErstesIndividuellesFeld + i, name, verwendet) != 1)
            continue; // an undefined field keeps its label
        LabelIndividuell[i]->setText(verwendet ? name + S(":") : S("(inaktiv)"));
        LabelIndividuell[i]->setEnabled(verwendet);
        EditIndividuell[i]->setEnabled(verwendet);
        EditIndividuell[i]->setStyleSheet(verwendet ? QString() : S("background: palette(button);"));
    }
}

void TFormBestellungen::TextbausteinWechseln()
{
    if (ui::showMessage({ ui::Icon::Question, S("Textbausteine..."),
            S("Das Einfügen von anderen Textbausteinen verändert Einleitungs- und Schlußtext!\n\r\n\rMöchten Sie "
              "wirklich beide Texte ersetzen?"),
            ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    // An id of 0 or less means that no text module was chosen, and both texts stay as they are.
    const int id = Auswahl_Anzeigen(DataModuleVorgaenge->AktuelleTextbausteinArt);
    if (id <= 0)
        return;
    fb::Statement s(DataModuleMain->IB_ConnectionMain);
    s.setSql(S("select ID, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where ID = :ID"));
    s.paramByName(S("ID")).setInteger(id);
    s.execute();
    if (!s.hasRow())
        return;
    fb::Query& k = DataModuleVorgaenge->IBOQueryMOV_PURCHASE;
    // Only a browsing record has to be put into edit mode; one already being edited or inserted
    // takes the values directly.
    if (k.state() == fb::DataSetState::Browse)
        k.edit();
    // Both texts are replaced together, even by an empty one from the module. The header is not
    // posted here; kopfBuchen does that when the tab is left or the window closes.
    k.fieldByName(S("TEXT1")).setValue(s.fieldByName(S("TEXTMODULE_INTRO")).value());
    k.fieldByName(S("TEXT2")).setValue(s.fieldByName(S("TEXTMODULE_END")).value());
}

// Opens the mask for the part of the report that was clicked and redraws the preview if the mask
// reports a change. Regions without a mask return early and skip the closing post.
void TFormBestellungen::ReportKlickVerarbeiten(const QString& feld)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Query& k = e.IBOQueryMOV_PURCHASE;
    // Posted before a mask opens, so that it starts from the stored header and not from a
    // half-finished edit.
    if (bearbeitet(k))
        k.post();
    const QString r = region(feld);
    const auto& masken = VorgangsMaskenDienste();
    if (r == S("Kopfdaten")) {
        if (BestellKopfDatenZeigen() == 1)
            zeigen();
    } else if (r == S("Positionen")) {
        if (!e.PositionenBearbeitbar) {
            // Without editable lines no mask opens; the header is read again and the report
            // rebuilt from it.
            k.refresh();
            zeigen();
        } else if (const unsigned char p = BestellPositionenBearbeiten(); p > 0 && p != 255) {
            // Reached only for results from 1 to 254; 0 and 255 leave the report as it is.
            zeigen();
        }
    } else if (r == S("Vorgangsadresse")) {
        // Set before the address mask, so that a failed save can be undone without losing earlier
        // changes to the order in the same transaction.
        e.SavepointSetzen(S("FormAdresse"));
        unsigned char ergebnis = 0;
        try {
            ergebnis = AdresseBearbeiten();
        } catch (const std::exception&) {
            ergebnis = 0;
        }
        if (ergebnis == 255) {
            // The order matters: first the database goes back to the savepoint, then the open edit
            // is dropped, and only then is the header read again, which now gives the values from
            // before the mask.
            e.SavepointZuruecksetzen(S("FormAdresse"));
            if (bearbeitet(k))
                k.cancel();
            k.refresh();
            ui::showMessage({ ui::Icon::Error, QString(),
                S("Beim Speichern des Lieferanten ist ein Fehler aufgetreten.\n\r\n\rLieferant wurde nicht "
                  "gespeichert."),
                ui::buttons(ui::Ok) });
            e.SavepointFreigeben(S("FormAdresse"));
            return;
        }
        e.SavepointFreigeben(S("FormAdresse"));
        if (ergebnis > 0)
            zeigen();
    } else if (r == S("Einleitungstext")) {
        // The service may be unset; the click then changes nothing and the report is not redrawn.
        if (masken.RechungsEinleitungstextBearbeiten && masken.RechungsEinleitungstextBearbeiten() > 0)
            zeigen();
    } else if (r == S("Schlusstext")) {
        if (masken.RechungsSchlusstextBearbeiten && masken.RechungsSchlusstextBearbeiten() > 0)
            zeigen();
    } else {
        return;
    }
    QApplication::processEvents();
    // Events handled just above can leave the header in edit mode again, so the state is tested
    // once more before the post.
    if (bearbeitet(k))
        k.post();
}

// Closes the window with a goods-receipt result. If the check fails it returns false and the
// window stays open with its lines active; otherwise the lines are ended before the result is set.
bool TFormBestellungen::lieferung(int ergebnis)
{
    if (DataModuleVorgaenge->CheckRecord() != 1)
        return false;
    ui::WaitCursor sanduhr;
    positionenBeenden();
    setModalResult(ergebnis);
    return true;
}

void TFormBestellungen::FormCloseQuery(int result, bool& canClose)
{
    // These results were chosen on purpose and pass without a question. What is left is a plain
    // cancel, which is first refused and then turned into Speichern or Verwerfen, both accepted by
    // this test.
    if (result == Speichern || result == Verwerfen || result == Teillieferung || result == Komplettlieferung)
        return;
    // "Abbrechen", Escape or the close box
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    canClose = false;
    const ui::CloseChoice wahl = ui::closeChoice(*this);
    if (wahl == ui::CloseChoice::Stay)
        return;
    if (wahl == ui::CloseChoice::Save) {
        // The same steps as the OK action: post the open line, check, end the lines. If the check
        // fails, canClose is still false and the window remains open.
        if (eingabe_ && e.BestellungID > 0)
            if (fb::Query* q = FrameBestellungPositionenBearbeiten1->IBOQueryMOV_PURCHASE_POSITIONS;
                q->active() && bearbeitet(*q))
                q->post();
        if (e.CheckRecord() != 1)
            return;
        positionenBeenden();
        setModalResult(Speichern);
        return;
    }
    setModalResult(Verwerfen);
}

void TFormBestellungen::FormClose(int result)
{
    // From here on a tab change must not activate a tab again, since the frames are being shut
    // down below.
    disconnect(PageControl, &QTabWidget::currentChanged, this, nullptr);
    const QString ini = einstellungsDatei();
    const QString abschnitt = S("FormBestellungen\\");
    // Closing on the extended tab stores nothing, neither the tab nor size and place, so the
    // entries of an earlier closing stay valid.
    if (PageControl->currentIndex() != 2) {
        WriteINI(ini, abschnitt, S("Tab"), QString::number(PageControl->currentIndex()));
        WriteINI(ini, abschnitt, S("Width"), QString::number(width()));
        WriteINI(ini, abschnitt, S("Height"), QString::number(height()));
        WriteINI(ini, abschnitt, S("Left"), QString::number(x()));
        WriteINI(ini, abschnitt, S("Top"), QString::number(y()));
    }
    if (eingabe_) {
        // The same order as in eingabeVerlassen. The lines are usually ended already when OK was
        // pressed, and positionenBeenden then does nothing.
        kopfBuchen();
        // the goods-receipt results save like OK, so a ticked save box writes the supplier
        FrameBestellungAdresseingabe1->Deaktivieren(result != Verwerfen);
        positionenBeenden();
        FrameBestellungKopfDaten1->Deaktivieren();
        eingabe_ = false;
    }
    if (erweitert_) {
        kopfBuchen();
        DataSourceKopf->clearDataSet();
        erweitert_ = false;
    }
    // Makes the next activation of the preview load the order again instead of only refreshing it.
    vorschauLaden_ = true;
}

// Takes no order number: DataModuleVorgaenge must already hold the order to be shown. The result
// is the one settled in FormCloseQuery, for instance Speichern or Teillieferung.
int BestellungZeigen()
{
    TFormBestellungen form(ui::mainWindow());
    // Centres the form over the main window: with the main window's centre at (960, 540) and a
    // form of 1000 x 700, whose own centre is (499, 349), the corner lands at (461, 191). A valid
    // stored place replaces this in FormShow.
    if (QWidget* haupt = ui::mainWindow())
        form.move(haupt->geometry().center() - form.rect().center());
    const int ergebnis = ui::execModal(form);
    return ergebnis;
}
