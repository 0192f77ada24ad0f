/*
 * Lists the recurring invoice series, shows the invoices made from the focused one in a detail
 * grid, and runs the actions on both. A status worked out from a series' next date drives the
 * status column, the bold rows and the choice of series for the bulk run. The base class supplies
 * the general list, set up through art() and the overridden methods, while DetailsLaden fills the
 * detail query by the focused series' base invoice. Generating, deleting and printing are left to
 * engine functions, and the series dialogs are reached through service slots that may be empty.
 */
#include "velmaro/documents/lists/uFrameABOVorgaenge.h"
#include "velmaro/documents/lists/uLegendenText.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/ActionList.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uRechnungSerie.h"
#include "velmaro/documents/engine/uVorgangsOperationen.h"
#include "velmaro/documents/lists/uFrameRechnungen.h"
#include "velmaro/partners/uFramePartnerListe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace {

// Describes this list to the base class: its query, the names of its views and the fields that
// play the part of number, date and amount.
TFrameVorgangsListe::Art art()
{
    TFrameVorgangsListe::Art a;
    a.Name = QStringLiteral("Abo-Rechnungen");
    a.Datei = QStringLiteral("ABOVorgaenge");
    // The outer join keeps a series in the list even if its base invoice is gone; the invoice
    // columns are then null, so code reading CUSTID or INVDATE must cope with that. The casts drop
    // the time of day, since the status compares whole days. Rows come sorted by the next date.
    a.Sql = QStringLiteral(
        "select MOV_INVOICES_SERIES.ID, MOV_INVOICES_SERIES.INVID, cast(MOV_INVOICES_SERIES.NEXTEXEC as date) as "
        "NEXTEXEC, cast(MOV_INVOICES_SERIES.LASTEXEC as date) as LASTEXEC, MOV_INVOICES.ORDERCATEGORY, "
        "MOV_INVOICES.CUSTID, MOV_INVOICES.NAME1, "
        "MOV_INVOICES.NAME2, MOV_INVOICES.NAME3, MOV_INVOICES.TOTALNET, MOV_INVOICES.TOTALGROSS, "
        "MOV_INVOICES.STREET, MOV_INVOICES.COUNTRY, MOV_INVOICES.ZIPCODE, MOV_INVOICES.CITY, "
        "MOV_INVOICES.EMPLNAME1, MOV_INVOICES.CONTACTADDR, MOV_INVOICES.CONTACTTITLE, MOV_INVOICES.CONTACTNAME1, "
        "MOV_INVOICES.CONTACTNAME2, MOV_INVOICES.INDIVIDUAL1, MOV_INVOICES.INDIVIDUAL2, MOV_INVOICES.INDIVIDUAL3, "
        "MOV_INVOICES.INDIVIDUAL4, MOV_INVOICES.INDIVIDUAL5, MOV_INVOICES.INVNO, "
        "cast(MOV_INVOICES.INVDATE as date) as INVDATE,\n"
        "  (select LABEL from SUP_ORDERCATEGORIES where SUP_ORDERCATEGORIES.ID = MOV_INVOICES.ORDERCATEGORY) as "
        "xORDERCATEGORY\n"
        "from MOV_INVOICES_SERIES\n"
        " LEFT OUTER JOIN MOV_INVOICES ON (MOV_INVOICES_SERIES.INVID=MOV_INVOICES.ID)\n"
        " ORDER BY MOV_INVOICES_SERIES.NEXTEXEC");
    // The field names here must match column names of the query above. Number, date and amounts
    // are those of the base invoice, not of the invoices made from it.
    a.Nummernfeld = QStringLiteral("INVNO");
    a.Datumsfeld = QStringLiteral("INVDATE");
    a.Betragsfelder = { QStringLiteral("TOTALGROSS"), QStringLiteral("TOTALNET") };
    a.HauptView = QStringLiteral("cxGrid1DBTableViewAbos");
    a.ClientView = QStringLiteral("cxGridAbosDBTableViewClient");
    // AlleFaelligen hands this text to the batch run.
    a.Drucktext = QStringLiteral("Abo-Rechnungen werden erzeugt...");
    return a;
}

// Takes a date from either a date-time or a plain date value. A null or empty value gives an
// invalid QDate, which SerienStatus reads as an ended series, so callers need no null check of
// their own.
QDate datum(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// Reads a field by name from a source row, not a view row; callers that walk the view must
// translate with sourceRowOf first. An unknown field gives an empty QVariant instead of an error,
// so a NEXTEXEC missing from the query would show every series as ended.
QVariant wert(const ui::RowSource& q, int zeile, const char* feld)
{
    const int i = q.fieldIndex(QLatin1String(feld));
    return i < 0 ? QVariant() : q.value(zeile, i);
}

// a generation that failed ends the run of all due series
struct Abbruch
{
};

} // namespace

// Gives 0 for waiting, 1 for due and 2 for ended. With today at 15 March, a next date of 16 March
// gives 0, while 15 March and 1 February both give 1, and no valid date gives 2. The numbers are
// also the keys of the status column's value list, so both must change together.
int SerienStatus(const QDate& naechsteAusfuehrung, const QDate& heute)
{
    if (!naechsteAusfuehrung.isValid())
        return 2;
    return naechsteAusfuehrung <= heute ? 1 : 0;
}

// Creates the actions and the detail query, but does not open the query; that waits for
// DetailsLaden. The detail grid and its menu do not exist yet either, so the handlers that use
// them check for null.
TFrameABOVorgaenge::TFrameABOVorgaenge(ui::FrameHost* host, QWidget* parent)
    : TFrameVorgangsListe(art(), host, parent)
{
    BearbeitenAktionen([this] { Neu(); }, [this] { Bearbeiten(); }, [this] { Loeschen(); });
    ActionDetails
        = aktion("ActionDetails", QStringLiteral("Details"), QKeySequence(Qt::Key_F2), [this] { DetailsUmschalten(); });
    WeitereFunktionenAktion(QKeySequence(Qt::Key_F3));
    ActionNaechsteRechnung = aktion("ActionNaechsteRechnung",
        QStringLiteral("Nächste Rechnung erzeugen und bearbeiten..."), {}, [this] { NaechsteRechnung(); });
    ActionAlleFaelligen = aktion("ActionAlleFaelligen", QStringLiteral("Alle fälligen Rechnungen erzeugen und drucken"),
        {}, [this] { AlleFaelligen(); });
    KundenAktion();
    // the invoices of the series below
    ActionRechnungBearbeiten = aktion("ActionRechnungBearbeiten", QStringLiteral("Bearbeiten..."),
        QKeySequence(Qt::Key_F8), [this] { RechnungBearbeiten(); });
    ActionRechnungLoeschen = aktion(
        "ActionRechnungLoeschen", QStringLiteral("Löschen"), QKeySequence(Qt::Key_F9), [this] { RechnungLoeschen(); });
    ActionRechnungWeitereFunktionen = aktion(
        "ActionRechnungWeitereFunktionen", QStringLiteral("Weitere Funktionen..."), QKeySequence(Qt::Key_F7), [this] {
            // The menu is built in DetailsAufbauen, so the key does nothing before that.
            if (rechnungenMenue_)
                rechnungenMenue_->popup(QCursor::pos());
        });
    ActionRechnungSeitenansicht = aktion(
        "ActionRechnungSeitenansicht", QStringLiteral("Seitenvorschau..."), {}, [this] { RechnungDrucken(true); });
    ActionRechnungDrucken
        = aktion("ActionRechnungDrucken", QStringLiteral("Drucken..."), {}, [this] { RechnungDrucken(false); });
    ActionRechnungMahnstatus
        = aktion("ActionRechnungMahnstatus", QStringLiteral("Mahnstatus..."), {}, [this] { RechnungMahnstatus(); });
    ActionRechnungAufBezahlt = aktion("ActionRechnungAufBezahlt",
        QStringLiteral("Rechnung auf \"vollständig bezahlt\" setzen"), {}, [this] { RechnungAufBezahlt(); });
    ActionRechnungGeheZuKunde = aktion("ActionRechnungGeheZuKunde", QStringLiteral("Gehe zu Kunde..."), {}, [this] {
        // The row is read only from an open, non-empty query, and a customer number of 0 or below
        // leads nowhere.
        if (RechnungenView && Rechnungen->active() && !Rechnungen->isEmpty())
            if (const int kunde = Rechnungen->fieldByName(QStringLiteral("CUSTID")).asInteger(); kunde > 0)
                FrameKundenKundenDetailsAnzeigen(kunde);
    });
    Rechnungen = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    // An invoice belongs to a series when its INVID_SERIESBASE holds the ID of the series' base
    // invoice. The link therefore runs over the series' INVID and not over its own ID.
    Rechnungen->setSql(RechnungsSql(QStringLiteral("(ID>0) AND (INVID_SERIESBASE=:INVID)")));
    Rechnungen->setKeyLinks({ QStringLiteral("ID") });
}

TFrameABOVorgaenge::~TFrameABOVorgaenge()
{
    // The grid's data source lets go of the query before the query is closed, so the view is not
    // left reading from it. The view is missing if the details were never built.
    if (RechnungenView && RechnungenView->dataSource())
        RechnungenView->dataSource()->clearDataSet();
    Rechnungen->close();
}

void TFrameABOVorgaenge::createFrame()
{
    TFrameVorgangsListe::createFrame();
    // every action works on the focused series
    HauptView->setSelectionMode(QAbstractItemView::SingleSelection);
    // due series in bold on their own background
    HauptView->onCellStyle = [this](int zeile, QStyleOptionViewItem& o) {
        const ui::RowSource* q = DataSourceListe->source();
        // Only due rows get a style of their own; waiting and ended ones keep the grid's default
        // look.
        if (!q || SerienStatus(datum(wert(*q, zeile, "NEXTEXEC")), QDate::currentDate()) != 1)
            return;
        o.font.setBold(true);
        // Even and odd source rows get two slightly different shades, so the striping stays
        // visible among due rows.
        o.backgroundBrush = QColor(zeile % 2 == 0 ? QColor(0xF7, 0xF7, 0xEF) : QColor(0xEE, 0xEC, 0xE6));
    };
}

// Sets the columns of the series list. Those marked Offered start hidden but can be chosen by the
// user, and those marked Never are not offered.
std::vector<ui::GridColumn> TFrameABOVorgaenge::Spalten() const
{
    using V = ui::ColumnVisibility;
    std::vector<ui::GridColumn> s;
    ui::GridColumn status = ui::gridColumn("xSTATUS", QStringLiteral("Status"), 110);
    // xSTATUS is no database field: the value is computed for each row against the current day, so
    // a series turns due at midnight without any change in the database.
    status.calc = [](const ui::RowSource& q, int zeile) {
        return QVariant(SerienStatus(datum(wert(q, zeile, "NEXTEXEC")), QDate::currentDate()));
    };
    status.valueList
        = { { 0, QStringLiteral("Wartend") }, { 1, QStringLiteral("Fällig") }, { 2, QStringLiteral("Abgelaufen") } };
    s.push_back(status);
    s.push_back(ui::gridColumn("NEXTEXEC", QStringLiteral("fällig am"), 90));
    s.push_back(ui::gridColumn("INVNO", QStringLiteral("Basis Rechnungs-Nr."), 135));
    s.push_back(ui::gridColumn("INVDATE", QStringLiteral("Basis Rechnungsdatum"), 150));
    s.push_back(ui::gridColumn("xORDERCATEGORY", QStringLiteral("Auftragsart"), 100, V::Offered));
    s.push_back(ui::gridColumn("NAME1", QStringLiteral("Nachname/Firma"), 180));
    s.push_back(ui::gridColumn("NAME2", QStringLiteral("Vorname"), 100, V::Offered));
    s.push_back(ui::gridColumn("NAME3", QStringLiteral("Namenszusatz"), 100, V::Offered));
    s.push_back(ui::gridColumn("EMPLNAME1", QStringLiteral("Sachbearbeiter/-in"), 120));
    s.push_back(ui::gridColumn("LASTEXEC", QStringLiteral("letzte Ausführung am"), 150));
    s.push_back(BetragSpalte("TOTALNET", QStringLiteral("Summe netto")));
    s.push_back(BetragSpalte("TOTALGROSS", QStringLiteral("Summe brutto")));
    const std::pair<const char*, const char*> versteckt[] = { { "STREET", "Straße" }, { "COUNTRY", "Land" },
        { "ZIPCODE", "PLZ" }, { "CITY", "Ort" }, { "CONTACTADDR", "Ansp. Anrede" }, { "CONTACTTITLE", "Ansp. Titel" },
        { "CONTACTNAME1", "Ansp. Nachname" }, { "CONTACTNAME2", "Ansp. Vorname" } };
    // The captions are plain char literals, and one of them holds a non-ASCII letter, so they must
    // be decoded as UTF-8.
    for (const auto& [feld, caption] : versteckt)
        s.push_back(ui::gridColumn(feld, QString::fromUtf8(caption), 100, V::Offered));
    // Of the shared address columns only the INDIVIDUAL fields are taken over; the address fields
    // wanted here are already listed above with their own captions.
    for (ui::GridColumn& c : AdressSpalten())
        if (c.field.startsWith(QLatin1String("INDIVIDUAL")))
            s.push_back(std::move(c));
    // The actions read these keys from the focused row by name: INVID picks the detail invoices
    // and CUSTID the customer to go to.
    s.push_back(ui::gridColumn("ID", QStringLiteral("ID"), 60, V::Never));
    s.push_back(ui::gridColumn("INVID", QStringLiteral("INVID"), 60, V::Never));
    s.push_back(ui::gridColumn("CUSTID", QStringLiteral("CUSTID"), 60, V::Never));
    return s;
}

std::vector<ui::SummaryItem> TFrameABOVorgaenge::Summen() const
{
    return BetragsSummen({ "TOTALNET", "TOTALGROSS" });
}

// The three texts repeat those of the status column's value list and have to stay in step with it.
QList<QPair<QColor, QString>> TFrameABOVorgaenge::Legende() const
{
    return { { QColor(70, 130, 200), QStringLiteral("Wartend") }, { QColor(220, 40, 40), QStringLiteral("Fällig") },
        { QColor(150, 150, 150), QStringLiteral("Abgelaufen") } };
}

// Builds the page with the invoices of the series: the grid, the legend, the row of buttons and
// the two menus. It starts from the shared invoice columns and changes only what differs here, so
// a column added there turns up here as well.
void TFrameABOVorgaenge::DetailsAufbauen()
{
    std::vector<ui::GridColumn> spalten = RechnungsSpalten();
    for (ui::GridColumn& c : spalten) {
        if (c.field == QLatin1String("INVNO")) {
            c.caption = QStringLiteral("Rechnungsnummer");
            c.width = 115;
        } else if (c.field == QLatin1String("NAME1") || c.field == QLatin1String("COUNTRY")
            || c.field == QLatin1String("xPAYLABEL") || c.field == QLatin1String("xORDERCATEGORY"))
            c.visibility = ui::ColumnVisibility::Offered;
        else if (c.field == QLatin1String("TOTALNET"))
            c.visibility = ui::ColumnVisibility::Shown;
        else if (c.field == QLatin1String("xMAHNSTATUS"))
            c.visibility = ui::ColumnVisibility::Never;
    }
    QVBoxLayout* l = DetailsGridSeite(QStringLiteral("TabSheetRechnungen"), QStringLiteral("Rechnungen"),
        QStringLiteral("cxGridDBTableViewRechnungen"), *Rechnungen, std::move(spalten), RechnungenView);
    QList<QPair<QColor, QString>> legende = RechnungsLegende();
    legende.removeLast(); // no dunning symbol here
    // The cells and the legend text below use the same shortened list, so the legend explains just
    // the symbols this grid is set up with.
    SymbolzelleSetzen(RechnungenView, 0, legende);
    auto* symbole = new QHBoxLayout;
    symbole->setContentsMargins(8, 2, 8, 0);
    auto* text = new QLabel(LegendenText(legende), PageControl1);
    text->setWordWrap(true);
    symbole->addWidget(text, 1);
    l->addLayout(symbole);
    auto* fuss = new QHBoxLayout;
    fuss->setContentsMargins(8, 2, 8, 2);
    fuss->addStretch(1);
    for (QAction* a : { ActionRechnungBearbeiten, ActionRechnungLoeschen }) {
        auto* b = new QPushButton(a->text(), PageControl1);
        // The first 14 characters are "ActionRechnung", so ActionRechnungLoeschen gives
        // ButtonRechnungLoeschen. An action added to this loop needs the same prefix or its button
        // gets a garbled name.
        b->setObjectName(QStringLiteral("ButtonRechnung") + a->objectName().mid(14));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // A QPushButton does not follow a QAction by itself, so the enabled state is copied over
        // whenever the action changes.
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
        fuss->addWidget(b);
    }
    rechnungenMenue_ = new QMenu(this);
    rechnungenMenue_->addActions({ ActionRechnungMahnstatus, ActionRechnungAufBezahlt, ActionRechnungGeheZuKunde,
        ActionRechnungSeitenansicht, ActionRechnungDrucken });
    auto* weitere = new QPushButton(ActionRechnungWeitereFunktionen->text(), PageControl1);
    weitere->setObjectName(QStringLiteral("ButtonRechnungWeitereFunktionen"));
    // With a menu set, a click opens it at the button, while the action's key opens the same menu
    // at the mouse pointer.
    weitere->setMenu(rechnungenMenue_);
    connect(ActionRechnungWeitereFunktionen, &QAction::changed, weitere,
        [this, weitere] { weitere->setEnabled(ActionRechnungWeitereFunktionen->isEnabled()); });
    fuss->addWidget(weitere);
    l->addLayout(fuss);
    auto* kontext = new QMenu(this);
    kontext->addActions({ ActionRechnungBearbeiten, ActionRechnungLoeschen, ActionRechnungSeitenansicht,
        ActionRechnungDrucken, ActionRechnungGeheZuKunde, ActionRechnungMahnstatus, ActionRechnungAufBezahlt });
    // Marks the entry that a double click on a row also runs.
    kontext->setDefaultAction(ActionRechnungBearbeiten);
    RechnungenView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RechnungenView, &QWidget::customContextMenuRequested, this,
        [this, kontext](const QPoint& p) { kontext->popup(RechnungenView->viewport()->mapToGlobal(p)); });
    RechnungenView->onDblClick = [this](const QModelIndex&) {
        if (ActionRechnungBearbeiten->isEnabled())
            ActionRechnungBearbeiten->trigger();
    };
    RechnungenView->onFocusedRowChanged = [this] { RechnungenActionsEnablen(); };
    // A reload can change the row's data without moving the focus, so the actions are judged again
    // here too.
    connect(RechnungenView->dataSource(), &ui::DataSource::refreshed, this, [this] { RechnungenActionsEnablen(); });
}

// Fills the detail grid for the focused series. It does nothing while the details are hidden,
// which spares a query for each row the user passes.
void TFrameABOVorgaenge::DetailsLaden()
{
    if (!Details->shown())
        return;
    const int basis = Feld(QStringLiteral("INVID")).toInt();
    Rechnungen->close();
    // Without a focused series, or with one that has no base invoice, Feld gives 0. The query then
    // asks for -1, because 0 would bring up all invoices whose INVID_SERIESBASE is 0.
    Rechnungen->paramByName(QStringLiteral("INVID")).setInteger(basis > 0 ? basis : -1);
    Rechnungen->open();
    RechnungenView->focusFirst();
    RechnungenActionsEnablen();
}

// Closing the query makes AktuelleRechnungID return 0, so the call that follows disables the
// invoice actions.
void TFrameABOVorgaenge::DetailsSchliessen()
{
    Rechnungen->close();
    RechnungenActionsEnablen();
}

// Tells whether the bulk run would find anything. It walks the rows of the view rather than the
// source, as AlleFaelligen does, so a due series hidden by the filter does not count. The search
// stops at the first hit.
bool TFrameABOVorgaenge::EinerFaellig() const
{
    const ui::RowSource* q = DataSourceListe->source();
    ui::GridView* v = HauptView;
    if (!q || !v || !Liste->active())
        return false;
    for (int i = 0; i < v->viewRowCount(); ++i) {
        const int zeile = v->sourceRowOf(i);
        // View rows without a source row come back negative and are skipped.
        if (zeile >= 0 && SerienStatus(datum(wert(*q, zeile, "NEXTEXEC")), QDate::currentDate()) == 1)
            return true;
    }
    return false;
}

TFrameVorgangsListe::Freigaben TFrameABOVorgaenge::AktionsFreigaben() const
{
    Freigaben f;
    f.mitDokument = { ActionWeitereFunktionen };
    f.loeschenNurAdmin = true;
    f.partnerFeld.clear(); // a series' customer is reached in the client view too
    return f;
}

// Sets the actions that depend on the focused series or on the whole list; da says whether there
// is a current row.
void TFrameABOVorgaenge::EigeneActionsEnablen(ui::ActionList& a, bool da)
{
    a.setEnabled(ActionNeu, true);
    a.setEnabled(ActionBearbeiten, da); // an empty list has no series to open
    a.setEnabled(ActionDetails, true);
    // It is enough that a next date exists; it need not have come. A waiting series can thus have
    // its next invoice made early, while an ended one cannot.
    a.setEnabled(ActionNaechsteRechnung, da && !Feld(QStringLiteral("NEXTEXEC")).isNull());
    a.setEnabled(ActionGeheZuKundenDetails, da && Feld(QStringLiteral("CUSTID")).toInt() > 0);
    a.setEnabled(ActionAlleFaelligen, da && EinerFaellig());
}

// Returns 0 when there is no grid, no open query or no focused row, so callers only test for a
// value above 0.
int TFrameABOVorgaenge::AktuelleRechnungID() const
{
    if (!RechnungenView || !Rechnungen->active())
        return 0;
    const QVariant id = RechnungenView->focusedKey();
    return id.isValid() && !id.isNull() ? id.toInt() : 0;
}

void TFrameABOVorgaenge::RechnungenActionsEnablen()
{
    // Until the constructor has made the invoice actions there is nothing to switch.
    if (!ActionRechnungBearbeiten)
        return;
    ui::ActionList& a = frameActions();
    const int id = AktuelleRechnungID();
    const bool da = id > 0;
    for (QAction* x : { ActionRechnungBearbeiten, ActionRechnungWeitereFunktionen, ActionRechnungSeitenansicht,
             ActionRechnungDrucken, ActionRechnungMahnstatus })
        a.setEnabled(x, da);
    // Without a signed-in user nobody counts as administrator, and deleting stays off.
    const bool admin = Global && Global->User && Global->User->Group == kAdministratorGruppe;
    a.setEnabled(ActionRechnungLoeschen, da && admin);
    // da has to stand first: it is true only with an open query and a focused row, and keeps the
    // fields from being read otherwise. The same holds for the customer below.
    a.setEnabled(ActionRechnungAufBezahlt, da && Rechnungen->fieldByName(QStringLiteral("PAYSTATE")).asInteger() != 30);
    a.setEnabled(ActionRechnungGeheZuKunde, da && Rechnungen->fieldByName(QStringLiteral("CUSTID")).asInteger() > 0);
}

// Opens the dialog for a new series and puts the focus on the result.
void TFrameABOVorgaenge::Neu()
{
    AlleAnzeigen();
    const auto& dialog = VorgaengeDienste().VorgangSerieNeu;
    if (!dialog)
        return;
    int neu = 0;
    {
        const ui::WaitCursor sanduhr;
        // The 0 leaves the choice of the base invoice to the dialog, and without a transaction the
        // dialog works in its own and commits it.
        neu = dialog(0, nullptr);
    }
    // The dialog returns the new series' ID, or 0 or -1 when cancelled or failed; then the list is
    // merely read again.
    if (neu >= 1)
        AktualisierenUndFinden(neu);
    else
        Aktualisieren();
}

void TFrameABOVorgaenge::Bearbeiten()
{
    const int id = AktuelleID();
    const auto& dialog = VorgaengeDienste().VorgangSerieBearbeiten;
    // The list is read again for any result above 0, so also for the 255 that reports an error.
    if (id > 0 && dialog && dialog(id, nullptr) > 0)
        Aktualisieren();
}

void TFrameABOVorgaenge::Loeschen()
{
    // deleting series is the administrator's (the engine checks again)
    if (!LoeschrechtPruefen())
        return;
    const int id = AktuelleID();
    if (id > 0 && RechnungSerieLoeschen(id, nullptr, true) == 1)
        Aktualisieren();
}

// Makes the next invoice of the focused series, due or not, and takes the user to it. If nothing
// was made, or the invoice list offers no way to show it, the series list is read again instead.
void TFrameABOVorgaenge::NaechsteRechnung()
{
    const int id = AktuelleID();
    const QDate faellig = datum(Feld(QStringLiteral("NEXTEXEC")));
    // The action is disabled in these cases as well, but the date is passed on to the engine and
    // so must be valid here.
    if (id <= 0 || !faellig.isValid())
        return;
    int neu = 0;
    bool gefragt = false;
    int ergebnis = 0;
    {
        // The inner block ends the wait cursor before the view changes to the new invoice.
        const ui::WaitCursor sanduhr;
        ergebnis
            = RechnungSerieNaechstenVorgangErzeugen(Feld(QStringLiteral("INVID")).toInt(), id, neu, faellig, gefragt);
    }
    if (ergebnis == 1 && neu > 0 && VorgaengeDienste().FrameRechnungenRechnungAnzeigen)
        VorgaengeDienste().FrameRechnungenRechnungAnzeigen(neu);
    else if (Liste->active())
        Aktualisieren();
}

// Makes and prints one invoice for each due series in the view. A series that is several steps
// behind also gets only one call per run, as its date is taken once before the run starts.
void TFrameABOVorgaenge::AlleFaelligen()
{
    // the rows as the list shows them now (its filter applies), judged before the run
    struct Faellig
    {
        int serie, basis;
        QDate datum;
    };
    QList<Faellig> faellige;
    const ui::RowSource* q = DataSourceListe->source();
    for (int i = 0; q && i < HauptView->viewRowCount(); ++i) {
        const int zeile = HauptView->sourceRowOf(i);
        const QDate naechste = datum(wert(*q, zeile, "NEXTEXEC"));
        if (zeile >= 0 && SerienStatus(naechste, QDate::currentDate()) == 1)
            faellige.append({ wert(*q, zeile, "ID").toInt(), wert(*q, zeile, "INVID").toInt(), naechste });
    }
    QVariantList schluessel;
    // The keys given to the batch are positions in faellige, not series IDs, so the callback can
    // reach the ID, base invoice and date together.
    for (int i = 0; i < faellige.size(); ++i)
        schluessel << i;
    bool gefragt = false; // the purchase-proposal question once per run
    const ui::WaitCursor sanduhr;
    // The data source stays silent during the run so that the grid does not react to each invoice.
    // Every way out below must lift the block, or the list would stop updating.
    DataSourceListe->blockSignals(true);
    try {
        batch(schluessel, art_.Drucktext, [&faellige, &gefragt](const QVariant& i) {
            const Faellig& f = faellige[i.toInt()];
            int neu = 0;
            // the engine told the user why; the run stops with the progress window closed
            if (RechnungSerieNaechstenVorgangErzeugen(f.basis, f.serie, neu, f.datum, gefragt) != 1 || neu <= 0)
                throw Abbruch();
            ::RechnungDrucken(neu, false, false, true);
        });
    } catch (const Abbruch&) {
        // the invoices made before stay committed
    } catch (...) {
        // Any other error is passed on, but only after the signals are back and the list shows
        // what was made up to then.
        DataSourceListe->blockSignals(false);
        Aktualisieren();
        throw;
    }
    // The signals are switched on before the reload so that the grid hears of it.
    DataSourceListe->blockSignals(false);
    Aktualisieren();
}

// Reads the invoices and then the series list again after an invoice was changed. With the details
// hidden only the series list is read.
void TFrameABOVorgaenge::RechnungenAktualisieren()
{
    if (Details->shown()) {
        // The key is noted before the reload so that the focus can return to the same invoice. The
        // transaction is refreshed ahead of the query because the query runs in it.
        const QVariant id = RechnungenView->focusedKey();
        DataModuleMain->IB_TransactionMain().refresh(true);
        Rechnungen->refresh();
        if (id.isValid())
            RechnungenView->focusKey(id);
    }
    Aktualisieren();
}

void TFrameABOVorgaenge::RechnungBearbeiten()
{
    const int id = AktuelleRechnungID();
    if (id <= 0)
        return;
    const ui::WaitCursor sanduhr;
    // The leading :: calls the engine's function; without it the name would mean this method. The
    // same goes for deleting and printing below.
    if (::RechnungBearbeiten(id) > 0)
        RechnungenAktualisieren();
}

void TFrameABOVorgaenge::RechnungLoeschen()
{
    // The right is checked here too, and not only through the disabled action.
    if (!LoeschrechtPruefen())
        return;
    const int id = AktuelleRechnungID();
    if (id <= 0)
        return;
    const ui::WaitCursor sanduhr;
    // The neighbour must be found while the row still exists. The reload tries to return to the
    // deleted invoice, so the focus is moved to the neighbour only afterwards.
    const QVariant nachbar = RechnungenView->nextKeyAfterDelete();
    if (::RechnungLoeschen(id, nullptr, true) != 0) {
        RechnungenAktualisieren();
        if (nachbar.isValid())
            RechnungenView->focusKey(nachbar);
    }
}

// Serves both preview and printing: the third argument is the opposite of vorschau, so exactly one
// of the two flags is set. The lists are read again in both cases, whatever the outcome.
void TFrameABOVorgaenge::RechnungDrucken(bool vorschau)
{
    const int id = AktuelleRechnungID();
    if (id <= 0)
        return;
    const ui::WaitCursor sanduhr;
    ::RechnungDrucken(id, vorschau, !vorschau, false);
    RechnungenAktualisieren();
}

void TFrameABOVorgaenge::RechnungMahnstatus()
{
    const int id = AktuelleRechnungID();
    const auto& mahnhistory = RechnungenDienste().Anzeigen_FormMahnhistory;
    // The dunning history comes through a slot that may be empty, and the reload happens only if
    // it reports true.
    if (id > 0 && mahnhistory && mahnhistory(id))
        RechnungenAktualisieren();
}

void TFrameABOVorgaenge::RechnungAufBezahlt()
{
    const int id = AktuelleRechnungID();
    // The ID test comes first because it also ensures an open query, from whose current row the
    // invoice and customer numbers are then read.
    if (id > 0
        && RechnungAufBezahltSetzen(id, Rechnungen->fieldByName(QStringLiteral("INVNO")).asInteger(),
            Rechnungen->fieldByName(QStringLiteral("CUSTID")).asInteger()))
        RechnungenAktualisieren();
}

// Must run before the frame can be opened through the registration; it hands this frame class to
// the list template's single instance.
void ABOVorgaengeFrameRegistrieren()
{
    TListe<TFrameABOVorgaenge>::Instanz().Registrieren();
}
