// The partner lists' details below the list: the tabs the document lists fill in, the
// partner's documents folder, the articles bought (customers) or assigned (suppliers), and the
// history of calendar entries and documents with its kinds, colours and calendar actions.
#include "velmaro/partners/uFramePartnerListe.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/TColor.h"
#include "platform/ui/core/Tag.h"
#include "platform/ui/data/RowSource.h"
#include "platform/ui/grid/GridView.h"
#include "platform/ui/widgets/PageControl.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFrameDokumente.h"
#include "velmaro/partners/uPartnerDienste.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QStyleOptionViewItem>

#include <vector>

namespace {

// an action of the details' context menus, named, that calls tun
QAction* aktion(TFramePartnerListe& f, const char* name, const char* text, void (TFramePartnerListe::*tun)())
{
    // The frame is the action's parent and the connection's context, so the captured reference is
    // not used after the frame is gone.
    auto* a = new QAction(QString::fromUtf8(text), &f);
    a->setObjectName(QLatin1String(name));
    QObject::connect(a, &QAction::triggered, &f, [&f, tun] { (f.*tun)(); });
    return a;
}

// the articles' columns: bought by the customer (with the quantity), or assigned to the
// supplier (with his number for it)
std::vector<ui::GridColumn> artikelSpalten(bool kunden)
{
    // ARTIKELID is fetched by the supplier query but has no column here; artikelAktionenAnpassen
    // reads it from the row source.
    if (!kunden)
        return { ui::gridColumn("ARTNO", QStringLiteral("Artikel Nr."), 120),
            ui::gridColumn("DESCRIPTION", QStringLiteral("Artikelbezeichnung"), 360),
            ui::gridColumn("SUPPLIERARTNO", QStringLiteral("Artikel Nr. des Lieferanten"), 160) };
    std::vector<ui::GridColumn> spalten { ui::gridColumn("ARTNO", QStringLiteral("Artikelnummer"), 120),
        ui::gridColumn("DESCRIPTION", QStringLiteral("Bezeichnung"), 360),
        ui::gridColumn("ANZAHL", QStringLiteral("Menge"), 90) };
    // The format and the alignment address the quantity as the last entry, so a column added after
    // it would take them instead.
    spalten.back().displayFormat = QStringLiteral("#,##0.00");
    spalten.back().alignment = Qt::AlignRight | Qt::AlignVCenter;
    return spalten;
}

// the history's columns. "Art" is the entry's label: its text on its colour (the texts and
// colours are read each time the tab opens). The entries group by the begin's period (future
// first, oldest last); the begin itself shows in a column of its own.
std::vector<ui::GridColumn> historieSpalten()
{
    // The settings below address columns by position, 0 for the hidden ID and 3 for the begin, so
    // a change of order here has to be carried over there.
    std::vector<ui::GridColumn> spalten { ui::gridColumn("ID", {}, 0),
        ui::gridColumn("ITEMCOLOR", QStringLiteral("Art"), 110),
        ui::gridColumn("LABEL", QStringLiteral("Bezeichnung"), 300),
        ui::gridColumn("ITEMBEGIN", QStringLiteral("Zeitpunkt"), 150),
        ui::gridColumn("XNAME", QStringLiteral("Kalender"), 140) };
    spalten[0].visibility = ui::ColumnVisibility::Never;
    spalten[3].displayFormat = QStringLiteral("ddd dd.MM.yyyy hh:mm");
    // XBEGINN is no field of the query. The calc function supplies its value from ITEMBEGIN, which
    // leaves that field name to the grouping column below.
    spalten[3].field = QStringLiteral("XBEGINN");
    spalten[3].calc = [](const ui::RowSource& quelle, int zeile) {
        return quelle.value(zeile, quelle.fieldIndex(QStringLiteral("ITEMBEGIN")));
    };
    ui::GridColumn datum = ui::gridColumn("ITEMBEGIN", QStringLiteral("Gruppierung"), 150);
    datum.groupIndex = 0;
    // Compares the period indexes, not the times: two begins in the same period count as equal, so
    // the grouping does not split by the exact time.
    datum.compare = [](const QVariant& a, const QVariant& b) {
        const int x = HoleDatumsWertIndex(a.toDateTime()), y = HoleDatumsWertIndex(b.toDateTime());
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    datum.groupText = [](const QVariant& v) { return HoleDatumsGruppierungsDisplayText(v.toDateTime()); };
    spalten.push_back(datum);
    return spalten;
}

} // namespace

// Creates the pages first and then fills the article and history pages, which fetch their page by
// index. The remaining pages stay empty layouts here; the documents page gets its browser only
// when it is opened.
void TFramePartnerListe::detailsAufbauen()
{
    const bool kunden = art_ == kKunden;
    // the details below the list: the document lists the later subsystems fill in, the
    // documents folder and the tabs still without content
    PageControlDetails = ui::make<ui::PageControl>(this, QStringLiteral("PageControl1"));
    const QStringList tabs = kunden
        ? QStringList { QStringLiteral("Briefe"), QStringLiteral("Angebote"), QStringLiteral("Aufträge"),
              QStringLiteral("Lieferscheine"), QStringLiteral("Rechnungen"), QStringLiteral("Kaufartikel"),
              QStringLiteral("Dokumente"), QStringLiteral("Historie") }
        : QStringList { QStringLiteral("Bestellvorschläge"), QStringLiteral("Bestellungen"),
              QStringLiteral("zugeord. Artikel"), QStringLiteral("Dokumente"), QStringLiteral("Historie") };
    for (const QString& titel : tabs) {
        auto* seite = new QWidget;
        seite->setObjectName(QStringLiteral("TabSheet") + titel);
        auto* l = new QVBoxLayout(seite);
        l->setContentsMargins(0, 0, 0, 0);
        PageControlDetails->addPage(seite, titel);
    }
    // The indexes come from the captions, so caption and lookup text must stay the same. Customers
    // get documents 6, articles 5 and history 7; suppliers get 3, 2 and 4. The tab handlers
    // compare with these numbers.
    dokumenteSeite_ = tabs.indexOf(QStringLiteral("Dokumente"));
    artikelSeite_ = tabs.indexOf(kunden ? QStringLiteral("Kaufartikel") : QStringLiteral("zugeord. Artikel"));
    artikelSeiteAnlegen();
    historieSeite_ = tabs.indexOf(QStringLiteral("Historie"));
    historieSeiteAnlegen();
    detailsWechselVerbinden();
}

// the articles the customer bought in his orders, or those assigned to the supplier (they open
// in the article form)
void TFramePartnerListe::artikelSeiteAnlegen()
{
    const bool kunden = art_ == kKunden;
    IBOQueryArtikel = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // The customer query adds up the quantities per article over all his orders of type 2:
    // positions of 3 and 5 show as one row with 8. Its inner join drops positions whose article no
    // longer exists. The supplier query keeps such assignments through the outer join, with a null
    // ARTIKELID that leaves the edit action disabled. Both use the parameter name CUSTID, so
    // artikelLaden can fill either one the same way.
    IBOQueryArtikel->setSql(kunden
            ? QStringLiteral("select A.ID, A.ARTNO, A.DESCRIPTION, X.ANZAHL from (select MOV_ORDERS_POSITIONS.ARTID, "
                             "sum(MOV_ORDERS_POSITIONS.INPUTAMOUNT) as ANZAHL from MOV_ORDERS_POSITIONS inner join "
                             "MOV_ORDERS on (MOV_ORDERS_POSITIONS.ORDERID = MOV_ORDERS.ID) where (MOV_ORDERS.CUSTID = "
                             ":CUSTID) and (MOV_ORDERS.ORDERTYPE = 2) group by MOV_ORDERS_POSITIONS.ARTID) X inner "
                             "join BAS_ARTICLES A on (A.ID = X.ARTID) order by A.ARTNO")
            : QStringLiteral("select BAS_ARTICLES_SUPPLIERS.ID, BAS_ARTICLES.ID as ARTIKELID, BAS_ARTICLES.ARTNO, "
                             "BAS_ARTICLES.DESCRIPTION, BAS_ARTICLES_SUPPLIERS.SUPPLIERARTNO from "
                             "BAS_ARTICLES_SUPPLIERS left outer join BAS_ARTICLES on (BAS_ARTICLES_SUPPLIERS.ARTID = "
                             "BAS_ARTICLES.ID) where BAS_ARTICLES_SUPPLIERS.SUPPLIERID = :CUSTID order by "
                             "BAS_ARTICLES.ARTNO"));
    DataSourceArtikel = new ui::DataSource(*IBOQueryArtikel, this);
    QWidget* seite = PageControlDetails->page(artikelSeite_);
    auto* grid = ui::make<ui::DataGrid>(seite, QStringLiteral("cxGridArtikel"));
    GridViewArtikel = grid->addView(QStringLiteral("cxGridArtikelDBTableView"));
    GridViewArtikel->setDataSource(DataSourceArtikel);
    GridViewArtikel->setColumns(artikelSpalten(kunden));
    seite->layout()->addWidget(grid);
    if (!kunden) {
        ActionArtikelBearbeiten
            = aktion(*this, "ActionArtikelBearbeiten", "Artikel bearbeiten...", &TFramePartnerListe::ArtikelBearbeiten);
        // Stays disabled until a row with an article is focused.
        ActionArtikelBearbeiten->setEnabled(false);
        GridViewArtikel->setContextMenuPolicy(Qt::ActionsContextMenu);
        GridViewArtikel->addAction(ActionArtikelBearbeiten);
        GridViewArtikel->onFocusedRowChanged = [this] { artikelAktionenAnpassen(); };
        // Recomputes the action for the focused row first, so a double-click obeys the same
        // conditions as the menu entry.
        GridViewArtikel->onDblClick = [this](const QModelIndex&) {
            artikelAktionenAnpassen();
            if (ActionArtikelBearbeiten->isEnabled())
                ArtikelBearbeiten();
        };
        // After a reload the action could still hold the article id of an earlier row, so opening
        // and refreshing both recompute it.
        connect(DataSourceArtikel, &ui::DataSource::opened, this, [this] { artikelAktionenAnpassen(); });
        connect(DataSourceArtikel, &ui::DataSource::refreshed, this, [this] { artikelAktionenAnpassen(); });
    }
}

// the partner's calendar entries and documents by period, filtered by the kinds ticked, with
// the calendar's commands
void TFramePartnerListe::historieSeiteAnlegen()
{
    const bool kunden = art_ == kKunden;
    IBOQueryHistorie = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain);
    // The column name cannot be a query parameter, so it is put into the text, while the partner
    // and the user stay parameters. Entries marked private are left out when they belong to
    // another employee. In XNAME, an empty NAME2 makes its concatenation with the blank null, and
    // coalesce then drops both, so no stray space precedes NAME1.
    IBOQueryHistorie->setSql(QStringLiteral(
        "select C.ID, C.EMPLID, C.ITEMBEGIN, C.ITEMEND, C.LABEL, C.NOTES, C.ITEMCOLOR, C.ITEMKIND, C.PRIVAT, "
        "(select "
        "trim(coalesce(E.NAME2 || ' ', '') || coalesce(E.NAME1, '')) from BAS_EMPLOYEES E where E.ID = C.EMPLID) "
        "as XNAME from MOV_CALENDARITEMS C where (C.%1 = :PARTNERID) and (not ((C.PRIVAT > 0) and (C.EMPLID <> "
        ":EMPLID))) order by C.ITEMBEGIN desc")
                                 .arg(kunden ? QStringLiteral("CUSTID") : QStringLiteral("SUPPLIERID")));
    DataSourceHistorie = new ui::DataSource(*IBOQueryHistorie, this);
    QWidget* seite = PageControlDetails->page(historieSeite_);
    auto* zeile = new QHBoxLayout;
    auto* grid = ui::make<ui::DataGrid>(seite, QStringLiteral("cxGridHistorie"));
    GridViewHistorie = grid->addView(QStringLiteral("cxGridHistorieDBTableView"));
    GridViewHistorie->setDataSource(DataSourceHistorie);
    GridViewHistorie->setColumns(historieSpalten());
    GridViewHistorie->applyGrouping();
    GridViewHistorie->setPreviewField(QStringLiteral("NOTES"));
    GridViewHistorie->setPreviewShown(true);
    // Here zeile is the row number and hides the layout of the same name outside the lambda. Only
    // the "Art" cell is styled, and only for a colour that historieFarbenFuellen has entered;
    // other values keep the normal look.
    GridViewHistorie->onCellStyle = [this](int zeile, QStyleOptionViewItem& o) {
        const int spalte = GridViewHistorie->columnIndex(QStringLiteral("ITEMCOLOR"));
        ui::RowSource* quelle = DataSourceHistorie->source();
        if (spalte < 0 || o.index.column() != spalte || !quelle)
            return;
        const QVariant farbe = quelle->value(zeile, quelle->fieldIndex(QStringLiteral("ITEMCOLOR")));
        if (farbe.isNull() || !historieFarben_.contains(farbe.toInt()))
            return;
        const QColor c = ui::toQColor(farbe.toInt());
        o.backgroundBrush = c;
        // Keeps the text readable on its fill: red 200,0,0 has lightness 100 and gets white text,
        // the pale 255,200,200 has 227 and gets black.
        o.palette.setColor(QPalette::Text, c.lightness() < 128 ? Qt::white : Qt::black);
    };
    zeile->addWidget(grid, 1);
    zeile->addWidget(vorgaengeAnlegen(seite));
    // The cast holds because detailsAufbauen gives each page a QVBoxLayout; another layout type
    // there would break it.
    static_cast<QVBoxLayout*>(seite->layout())->addLayout(zeile);
    ActionKalenderNeu = aktion(*this, "ActionKalenderNeu", "&Neu...", &TFramePartnerListe::KalenderNeu);
    ActionKalenderBearbeiten
        = aktion(*this, "ActionKalenderBearbeiten", "&Bearbeiten...", &TFramePartnerListe::KalenderBearbeiten);
    ActionKalenderLoeschen = aktion(*this, "ActionKalenderLoeschen", "&Löschen", &TFramePartnerListe::KalenderLoeschen);
    GridViewHistorie->setContextMenuPolicy(Qt::ActionsContextMenu);
    GridViewHistorie->addActions({ ActionKalenderNeu, ActionKalenderBearbeiten, ActionKalenderLoeschen });
    GridViewHistorie->onFocusedRowChanged = [this] { historieAktionenAnpassen(); };
    GridViewHistorie->onDblClick = [this](const QModelIndex&) {
        if (ActionKalenderBearbeiten->isEnabled())
            KalenderBearbeiten();
    };
}

// the kinds of documents the history shows, all ticked (the settings tick them as they were left)
QGroupBox* TFramePartnerListe::vorgaengeAnlegen(QWidget* seite)
{
    const bool kunden = art_ == kKunden;
    auto* gruppe = ui::make<QGroupBox>(seite, QStringLiteral("GroupBoxVorgaenge"), QStringLiteral("Vorgänge"));
    gruppe->setToolTip(QStringLiteral("Bestimmen Sie die Vorgangsarten, die im Kalender angezeigt werden sollen"));
    auto* boxen = new QVBoxLayout(gruppe);
    // The order is a contract: the box index selects the kind in AnzeigeVonVorgaengenAktualisieren
    // and names the STATE entry in the settings file. Inserting or moving a caption changes the
    // meaning of both.
    const QStringList arten = kunden ? QStringList { QStringLiteral("Briefe"), QStringLiteral("Angebote"),
        QStringLiteral("Aufträge"), QStringLiteral("Lieferscheine"), QStringLiteral("Rechnungen") }
                                     : QStringList { QStringLiteral("Bestellungen") };
    for (int i = 0; i < arten.size(); ++i) {
        auto* b = ui::make<QCheckBox>(gruppe, QStringLiteral("CheckBoxVorgang%1").arg(i), arten[i]);
        // Ticked before the signal is connected, so building the boxes does not run the filter.
        b->setChecked(true);
        connect(b, &QCheckBox::toggled, this, [this] { AnzeigeVonVorgaengenAktualisieren(); });
        boxen->addWidget(b);
        CheckBoxVorgaenge.push_back(b);
    }
    boxen->addStretch();
    return gruppe;
}

// a tab left closes what it showed, a tab opened reads it for the focused partner
void TFramePartnerListe::detailsWechselVerbinden()
{
    // Closes what the tab being left had open. The documents browser can be started from here
    // because dokumenteZeigen is told its page and does not check which one is active.
    PageControlDetails->changing = [this](int von, int nach, bool&) {
        if (von == dokumenteSeite_)
            FrameDokumenteDeactivate();
        if (von == artikelSeite_)
            IBOQueryArtikel->close();
        if (von == historieSeite_)
            historieSchliessen();
        if (nach == dokumenteSeite_)
            dokumenteZeigen(nach);
    };
    // artikelLaden and historieLaden return at once unless their page is the active one, so they
    // are called after the switch, not while it is under way.
    connect(PageControlDetails, &ui::PageControl::changed, this, [this](int seite) {
        if (seite == artikelSeite_)
            artikelLaden();
        if (seite == historieSeite_) {
            // the kinds ticked when the history was left last
            QSettings ini(historieDatei(), QSettings::IniFormat);
            for (size_t i = 0; i < CheckBoxVorgaenge.size(); ++i) {
                // Without the blocker each restored tick would run the filter on its own;
                // historieLaden applies the complete set once the query is open.
                const QSignalBlocker sperre(CheckBoxVorgaenge[i]);
                CheckBoxVorgaenge[i]->setChecked(
                    ini.value(QStringLiteral("VORGAENGE/STATE%1").arg(i)).toString().trimmed() == QLatin1String("1"));
            }
            // Refreshes the label texts and colours before the rows are read, so the rows appear
            // with the current ones.
            historieFarbenFuellen();
            historieLaden();
        }
    });
}

// Builds the folder from the number and name of the focused partner. With no partner or no row it
// returns without starting the browser, so a caller that has just closed it leaves it closed.
void TFramePartnerListe::dokumenteZeigen(int seite)
{
    const int id = AktuelleID();
    if (id <= 0)
        return;
    ui::RowSource* src = DataSourceListe->source();
    // The focused row counts in the grid's order, while the values are read by the row of the
    // source, hence the translation.
    const int row = GridViewListe->sourceRowOf(GridViewListe->focusedRow());
    if (!src || row < 0)
        return;
    const bool kunden = art_ == kKunden;
    const QString nummer
        = src->value(row, src->fieldIndex(kunden ? QStringLiteral("CUSTNO") : QStringLiteral("SUPPNO"))).toString();
    const QString name = src->value(row, src->fieldIndex(QStringLiteral("NAME1"))).toString();
    FrameDokumenteActivate(PageControlDetails->page(seite),
        kunden ? KundenDokumenteOrdner(nummer, name) : LieferantenDokumenteOrdner(nummer, name));
}

// Closes the query, sets the partner and opens it again. Callers need not check the tab, since
// nothing is read while another one is active. If opening fails, the message is shown and the
// exception goes no further.
void TFramePartnerListe::artikelLaden()
{
    if (PageControlDetails->activePageIndex() != artikelSeite_)
        return;
    fb::Query& q = *IBOQueryArtikel;
    q.close();
    // Also carries the supplier's id, as the supplier query uses the same parameter name.
    q.paramByName(QStringLiteral("CUSTID")).setInteger(AktuelleID());
    try {
        q.open();
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Artikel"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
}

// Switches between the tabs and the panel for "no partner" even while the details are hidden, so
// they are right when shown. Data are read only while the details are shown, and only for the
// active tab; the other tabs read when they are opened.
void TFramePartnerListe::detailsLaden()
{
    const bool partner = AktuelleID() > 0;
    PageControlDetails->setEnabled(partner);
    detailsStapel_->setCurrentWidget(partner ? static_cast<QWidget*>(PageControlDetails) : PanelKeineDetails);
    if (!Details->shown())
        return;
    const int seite = PageControlDetails->activePageIndex();
    // the browser follows the focused partner
    if (seite == dokumenteSeite_) {
        // Closed first, so that the folder of the previous partner does not stay open when the new
        // focus has none to show.
        FrameDokumenteDeactivate();
        dokumenteZeigen(dokumenteSeite_);
    } else if (seite == artikelSeite_) {
        artikelLaden();
    } else if (seite == historieSeite_) {
        historieLaden();
    }
}

// Customers and suppliers need separate files because the entries are numbered by box: STATE0 is
// "Briefe" in one and "Bestellungen" in the other.
QString TFramePartnerListe::historieDatei() const
{
    return host()->settingsFolder()
        + (art_ == kKunden ? QStringLiteral("/FrameKundenHistoryStates.ini")
                           : QStringLiteral("/FrameLieferantenHistoryStates.ini"));
}

// Reads the entries of the focused partner, then applies the ticked kinds, opens the groups and
// focuses the first row. Since this resets the focus, callers that want a certain entry focused
// must do so afterwards.
void TFramePartnerListe::historieLaden()
{
    if (PageControlDetails->activePageIndex() != historieSeite_)
        return;
    fb::Query& q = *IBOQueryHistorie;
    q.close();
    q.paramByName(QStringLiteral("PARTNERID")).setInteger(AktuelleID());
    // The current user's id lets his own private entries through the query's condition.
    q.paramByName(QStringLiteral("EMPLID")).setInteger(AktuelleBenutzerID);
    try {
        q.open();
        AnzeigeVonVorgaengenAktualisieren();
        GridViewHistorie->expandAllGroups();
        GridViewHistorie->focusFirst();
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Historie"), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
    }
    // Needed again although the filter step has already done it: only now is the final row
    // focused. It also runs after a failed opening, so the entry actions do not keep an old state.
    historieAktionenAnpassen();
}

// Fills the column's text list and the colour set together, so a colour that has a text is also
// drawn as a fill. Ten calendar labels plus the document kinds give 15 entries for customers and
// 11 for suppliers.
void TFramePartnerListe::historieFarbenFuellen()
{
    std::vector<ui::ValueListItem> liste;
    // Starts afresh, since a label's colour may have changed since the last opening and the old
    // one must no longer count as known.
    historieFarben_.clear();
    auto eintrag = [&](int farbe, const QString& text) {
        liste.push_back({ farbe, text });
        historieFarben_.insert(farbe);
    };
    for (int i = 0; i < 10; ++i)
        eintrag(KalenderBeschriftungsFarbe(i), KalenderBeschriftungsText(i));
    if (art_ == kKunden) {
        eintrag(KalenderFarbeAngebote, QStringLiteral("Angebot"));
        eintrag(KalenderFarbeAuftraege, QStringLiteral("Auftrag"));
        eintrag(KalenderFarbeLieferscheine, QStringLiteral("Lieferschein"));
        eintrag(KalenderFarbeRechnungen, QStringLiteral("Rechnung"));
        eintrag(KalenderFarbeBriefe, QStringLiteral("Brief"));
    } else {
        eintrag(KalenderFarbeBestellungen, QStringLiteral("Bestellung"));
    }
    if (ui::GridColumn* c = GridViewHistorie->column(QStringLiteral("ITEMCOLOR")))
        c->valueList = liste;
    // Asks for a repaint, so that rows already on screen take the new texts and colours.
    GridViewHistorie->viewport()->update();
}

// Enables the edit action for the focused assignment and leaves the article's id in the action's
// data, where ArtikelBearbeiten picks it up. The action exists for suppliers only, so for
// customers this returns at once.
void TFramePartnerListe::artikelAktionenAnpassen()
{
    if (!ActionArtikelBearbeiten)
        return;
    // Stays 0 for a closed query, no focused row or an assignment without an article, and 0
    // disables the action.
    int artikel = 0;
    const fb::Query& q = *IBOQueryArtikel;
    if (q.active() && GridViewArtikel->focusedRow() >= 0) {
        ui::RowSource* quelle = DataSourceArtikel->source();
        const int zeile = GridViewArtikel->sourceRowOf(GridViewArtikel->focusedRow());
        if (quelle && zeile >= 0)
            artikel = quelle->value(zeile, quelle->fieldIndex(QStringLiteral("ARTIKELID"))).toInt();
    }
    ActionArtikelBearbeiten->setEnabled(artikel > 0 && bool(PartnerDienste().ArtikelBearbeiten));
    ActionArtikelBearbeiten->setData(artikel);
}

void TFramePartnerListe::ArtikelBearbeiten()
{
    artikelAktionenAnpassen();
    const int artikel = ActionArtikelBearbeiten ? ActionArtikelBearbeiten->data().toInt() : 0;
    if (!ActionArtikelBearbeiten->isEnabled() || artikel <= 0)
        return;
    // Stops when the article is reported as already being edited, before the form is opened.
    if (DataModuleMain->DatenSatzInBearbeitung(QStringLiteral("BAS_ARTICLES"), artikel, true))
        return;
    // The result -1000 ends here without a reload; after other results the list is read again.
    if (PartnerDienste().ArtikelBearbeiten(artikel) == -1000)
        return;
    // Remembered before the reload, because closing and reopening the query gives up the focused
    // row.
    const QVariant zuordnung = GridViewArtikel->focusedKey();
    artikelLaden();
    if (zuordnung.isValid())
        GridViewArtikel->focusKey(zuordnung);
    artikelAktionenAnpassen();
}

// Runs when the history tab is left. It closes the query and stores one "1" or "0" per box under
// the box's index, the form the tab's opening compares with.
void TFramePartnerListe::historieSchliessen()
{
    IBOQueryHistorie->close();
    QDir().mkpath(host()->settingsFolder());
    QSettings ini(historieDatei(), QSettings::IniFormat);
    for (size_t i = 0; i < CheckBoxVorgaenge.size(); ++i)
        ini.setValue(QStringLiteral("VORGAENGE/STATE%1").arg(i),
            CheckBoxVorgaenge[i]->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFramePartnerListe::AnzeigeVonVorgaengenAktualisieren()
{
    // letters, quotes, orders, delivery notes, invoices; for suppliers purchase orders
    static const int kKundenArten[] = { 7, 1, 2, 3, 4 };
    // Each unticked box adds one exclusion, joined by "and". With "Briefe" and "Rechnungen"
    // unticked the filter reads (ITEMKIND is null or ITEMKIND <> 7) and (ITEMKIND is null or
    // ITEMKIND <> 4). The null test is needed because a comparison with null is not true and would
    // hide plain entries without a kind.
    QStringList ohne;
    for (size_t i = 0; i < CheckBoxVorgaenge.size(); ++i)
        if (!CheckBoxVorgaenge[i]->isChecked())
            ohne << QStringLiteral("(ITEMKIND is null or ITEMKIND <> %1)").arg(art_ == kKunden ? kKundenArten[i] : 8);
    fb::Query& q = *IBOQueryHistorie;
    q.setFilter(ohne.join(QStringLiteral(" and ")));
    // With all boxes ticked there is no condition, and filtering is switched off rather than run
    // with an empty text.
    q.setFiltered(!ohne.isEmpty());
    // The filter can take away the focused row, so the actions are checked again.
    historieAktionenAnpassen();
}

// Sets the three calendar actions from the partner, the focused entry, the user's rights and the
// services present. The editing and deleting methods call it again before they act, so they do not
// rely on an older state.
void TFramePartnerListe::historieAktionenAnpassen()
{
    // The actions are created after the grid and the boxes, so a call during construction has
    // nothing to set yet.
    if (!ActionKalenderNeu)
        return;
    fb::Query& q = *IBOQueryHistorie;
    ActionKalenderNeu->setEnabled(AktuelleID() > 0 && bool(PartnerDienste().KalenderEintragNeu));
    // An id of 0 means no entry: with a closed query, no focused key or a failed locate, editing
    // and deleting are both disabled.
    int id = 0, mitarbeiter = 0, art = 0;
    if (q.active()) {
        const QVariant k = GridViewHistorie->focusedKey();
        // The fields are read from the query's current row, so the query must first be moved to
        // the row focused in the grid.
        if (k.isValid() && q.locate(QStringLiteral("ID"), k)) {
            id = q.fieldByName(QStringLiteral("ID")).asInteger();
            mitarbeiter = q.fieldByName(QStringLiteral("EMPLID")).asInteger();
            art = q.fieldByName(QStringLiteral("ITEMKIND")).asInteger();
        }
    }
    // the user's own entries and those for everybody; all with the right to see other
    // users' calendars
    const bool eigen = id > 0 && (mitarbeiter == AktuelleBenutzerID || mitarbeiter == -1000 || BenutzerRecht(4));
    // Editing needs the calendar service as well as the right to the entry; deleting does not, as
    // KalenderLoeschen runs its own statement.
    ActionKalenderBearbeiten->setEnabled(eigen && bool(PartnerDienste().KalenderEintragBearbeiten));
    // entries of documents go with their documents
    ActionKalenderLoeschen->setEnabled(eigen && art <= 0);
}

// The service gets 0 for a customer or 1 for a supplier and puts the new entry's id into id. A
// result below 1 leaves the list as it is.
void TFramePartnerListe::KalenderNeu()
{
    const int partner = AktuelleID();
    if (partner <= 0 || !PartnerDienste().KalenderEintragNeu)
        return;
    int id = 0;
    if (PartnerDienste().KalenderEintragNeu(art_ == kKunden ? 0 : 1, partner, id) >= 1) {
        historieLaden();
        // Has to follow the reload, which puts the focus on the first entry.
        GridViewHistorie->focusKey(id);
    }
}

void TFramePartnerListe::KalenderBearbeiten()
{
    // Brings the action up to date, so the check below applies to the row focused now.
    historieAktionenAnpassen();
    const QVariant id = GridViewHistorie->focusedKey();
    if (!ActionKalenderBearbeiten->isEnabled() || !id.isValid())
        return;
    if (PartnerDienste().KalenderEintragBearbeiten(art_ == kKunden ? 0 : 1, id.toInt()) >= 1) {
        historieLaden();
        GridViewHistorie->focusKey(id);
    }
}

void TFramePartnerListe::KalenderLoeschen()
{
    historieAktionenAnpassen();
    const QVariant id = GridViewHistorie->focusedKey();
    // Besides the action's state, the key itself must be a positive id before it may reach the
    // delete statement.
    if (!ActionKalenderLoeschen->isEnabled() || !id.isValid() || id.toInt() <= 0)
        return;
    if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Löschen..."),
            QStringLiteral("Soll der markierte Eintrag wirklich gelöscht werden?"), ui::buttons(ui::Yes, ui::No) })
        != ui::Yes)
        return;
    try {
        // The statement is bound to this transaction, and the deletion takes effect with the
        // commit. If something throws before it, the message is shown and the list is not
        // reloaded.
        fb::Transaction t(DataModuleMain->IB_ConnectionMain);
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
        s.setSql(QStringLiteral("delete from MOV_CALENDARITEMS where ID = :ID"));
        s.paramByName(QStringLiteral("ID")).setInteger(id.toInt());
        s.execute();
        t.commit();
    } catch (const std::exception& e) {
        ui::showMessage(
            { ui::Icon::Error, QStringLiteral("Löschen..."), QString::fromUtf8(e.what()), ui::buttons(ui::Ok) });
        return;
    }
    // Reads the list without the deleted entry; the focus then goes to the first row, as there is
    // no key left to return to.
    historieLaden();
}
