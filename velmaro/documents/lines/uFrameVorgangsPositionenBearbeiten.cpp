/*
 * Edits the order lines of the engine's open document inside that document's transaction.
 * Aktivieren reads settings and header, adapts the columns, puts the queries on the transaction,
 * opens them and ends by setting a savepoint; Deaktivieren stores the settings, posts and closes
 * everything under that savepoint. In between, the data-set hooks turn a blank line into a usable
 * one when it is entered, and stamp it, or blank it again, when it is posted. The flags aktiv_ and
 * beschaeftigt_ keep handlers quiet during set-up and bulk work, and geaendert_ records that a
 * line was posted.
 */
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"
#include "velmaro/documents/lines/uPositionenTabelle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using namespace positionen;

namespace {

constexpr int kStandardAnzahlZeilen = 20;
constexpr int kEditionOhneKalkulation = 3;

// order lines: new ones typed from the grid's column, moved with an open cell, a copy dropped
// on its own line put before it, Down at the list's end stays, the totals follow a delete
const EditorArt kAuftragsEditor { kAuftragspositionen, "ORDERNO", "DELCOMPLETE, TMPAMOUNT, TMPSELECT", "0, 1, 0",
    "TOTALGROSS", nullptr, false, true, true, true };

// the money fields of a line shown in the price format
const char* const kGeldFelder[] = { "PRICENET", "PRICEGROSS", "PRICENET_AD", "PRICEGROSS_AD", "TOTALNET", "TOTALGROSS",
    "TOTALNET_AD", "TOTALGROSS_AD", "PURCHASEPRICE", "TOTALGROSSPROFIT", "DISCOUNT" };

} // namespace

namespace uFrameVorgangsPositionenBearbeiten {

QString AlleKategorien()
{
    return S("- alle -");
}

} // namespace uFrameVorgangsPositionenBearbeiten

TFrameVorgangsPositionenBearbeiten::TFrameVorgangsPositionenBearbeiten(QWidget* parent)
    : ZeilenEditor(parent, kAuftragsEditor)
{
    setObjectName(S("FrameVorgangsPositionenBearbeiten"));
    // The first two pointers only alias queries of the base class. The units query is created
    // here, which is why the destructor deletes that one alone.
    IBOQueryMOV_ORDERS_POSITIONS_Neukern = &zeilen();
    IBOQueryArtikelnummerLookup = &artikel();
    IBOQuerySUP_ARTICLES_UNITS = new fb::Query(DataModuleMain->IB_ConnectionMain);
    IBOQuerySUP_ARTICLES_UNITS->setSql(S("select ID, LABEL from SUP_ARTICLES_UNITS order by LABEL collate DE_DE;"));
    IBOQuerySUP_ARTICLES_UNITS->setFetchWholeRows(true);

    setupUi();
    feldEreignisseBinden();
}

TFrameVorgangsPositionenBearbeiten::~TFrameVorgangsPositionenBearbeiten()
{
    delete IBOQuerySUP_ARTICLES_UNITS;
}

// ------------------------------------------------------------------------------ context

int TFrameVorgangsPositionenBearbeiten::kopfID() const
{
    return auftragID_;
}

int TFrameVorgangsPositionenBearbeiten::kopfNr() const
{
    return engine().AuftragNr;
}

fb::Query& TFrameVorgangsPositionenBearbeiten::kopf() const
{
    // Falls back to the order header when the engine's data source has no data set, so callers
    // always get a query, though it may be closed or empty; they test for that themselves.
    fb::Query* k = engine().wwDataSourceAktuellerVorgangskopf.DataSet();
    return k ? *k : engine().IBOQueryMOV_ORDERS;
}

fb::Query& TFrameVorgangsPositionenBearbeiten::auftragskopf() const
{
    fb::Query& a = engine().IBOQueryMOV_ORDERS;
    // Reloads the header only when the query is closed, empty or on another order. A pending edit
    // is posted before the close, which would otherwise drop it.
    if (!a.active() || a.isEmpty() || a.fieldByName(S("ID")).asInteger() != auftragID_) {
        buchen(a);
        a.close();
        a.paramByName(S("ID")).setInteger(auftragID_);
        a.open();
    }
    return a;
}

bool TFrameVorgangsPositionenBearbeiten::brutto() const
{
    fb::Query& k = kopf();
    // Only PRICEKIND 1 means gross. A closed or empty header counts as net, so the method can be
    // called before a document is loaded.
    return k.active() && !k.isEmpty() && ganzzahl(k, "PRICEKIND") == 1;
}

double TFrameVorgangsPositionenBearbeiten::mwstSatz(int code, bool umrechnen) const
{
    // a customer free of VAT pays no VAT: his prices are net prices whatever the entry
    if (umrechnen && engine().KundeMwstFrei)
        return 0;
    // Without a header, or with a code other than 1 and 2, the rate is 0. With umrechnen false the
    // header's rate is returned even for a customer free of VAT.
    fb::Query& k = kopf();
    if (!k.active() || k.isEmpty())
        return 0;
    if (code == 1)
        return zahl(k, "VAT1PERC");
    if (code == 2)
        return zahl(k, "VAT2PERC");
    return 0;
}

int TFrameVorgangsPositionenBearbeiten::standardMwstCode() const
{
    // Any setting other than the exact text VAT2 ends up as code 1.
    return StandardMwStSatzText == QLatin1String("VAT2") ? 2 : 1;
}

QString TFrameVorgangsPositionenBearbeiten::preisformat() const
{
    const QString f = Global->Anwendungsparameter->Preisformat;
    return f.isEmpty() ? S("#,##0.00 €") : f;
}

QString TFrameVorgangsPositionenBearbeiten::einstellungsDatei() const
{
    // Orders keep their grid settings in a file of their own, the other document kinds share one.
    // Reading at activation and writing at deactivation both come through here and so meet in the
    // same file.
    return positionen::einstellungsDatei(engine().Vorgangsart == vaAuftrag
            ? "GridFrameVorgangsPositionenBearbeitenAuftrag.INI"
            : "GridFrameVorgangsPositionenBearbeiten.INI");
}

// ------------------------------------------------------------------------------ activation

void TFrameVorgangsPositionenBearbeiten::Aktivieren()
{
    // The order of the steps counts: context and header first, because formats and columns depend
    // on them, then the move onto the transaction, then the opening of the queries, and the
    // savepoint last.
    ui::WaitCursor sanduhr;
    TDataModuleVorgaenge& e = engine();
    const TAnwendungsparameter& p = *Global->Anwendungsparameter;
    typeAheadGemerkt_ = false;
    typeAheadPraefix_.clear();
    kopierteZeile_ = QVariant();
    ActionKopierenEinfuegen->setEnabled(false);
    CheckBoxArtikellisteEinblenden->setVisible(p.ArtikellisteAusblenden());
    LabelLagerbestand->clear();
    LabelLagerbestand->setVisible(p.ArtikellisteLagerbestaende());
    LabelFormelfehler->clear();
    zuletztGezeigterArtikel_ = -1;

    // settings of the grid
    ui::GridView* view = cxGridPositionsBearbeitungDBTableView1;
    const QString ini = einstellungsDatei();
    einstellungenLesen(ini);
    anzahlZeilen_ = iniZahl(ini, "TempZeilen", "AnzahlZeilen", kStandardAnzahlZeilen);
    // Anything but a stored 0 ticks the box. Where the user is not offered the box, the list is
    // always shown and the stored value is not read.
    if (CheckBoxArtikellisteEinblenden->isVisibleTo(this) || p.ArtikellisteAusblenden())
        CheckBoxArtikellisteEinblenden->setChecked(
            ReadINI(ini, S("Artikelliste"), S("ArtikellisteEinblenden")) != S("0"));
    else
        CheckBoxArtikellisteEinblenden->setChecked(true);

    // modes
    auftragID_ = e.AuftragID;
    // These two flags steer the later work: quotes and orders get their delivery mark at posting,
    // and an invoice gets its lines regenerated at the end.
    angebotAuftragModus_ = e.Vorgangsart == vaAngebot || e.Vorgangsart == vaAuftrag;
    rechnungModus_ = e.Vorgangsart == vaRechnung;

    // price kind, formats, VAT choices, user fields
    fb::Query& k = kopf();
    // Index 0 is net and 1 is gross, as in PRICEKIND. The box reacts to activated, which Qt sends
    // only for a choice by the user, so setting the index here does not write to the header.
    ComboBoxPreisart->setCurrentIndex(brutto() ? 1 : 0);
    preisSpaltenSetzen();
    for (const char* f : kGeldFelder)
        if (ui::GridColumn* c = view->column(S(f))) {
            c->displayFormat = preisformat();
            // The prefix test takes in the four PRICE... fields and DISCOUNT. PURCHASEPRICE does
            // not begin with PRICE and stays out, as do the totals.
            c->roundCents = QByteArray(f).startsWith("PRICE") || QByteArray(f) == "DISCOUNT";
        }
    if (ui::GridColumn* c = view->column(S("VATCODE"))) {
        // The stored codes 0, 1 and 2 are shown as the header's rates, so the list has to be
        // rebuilt for each document.
        c->valueList = { { 0, rtl::FormatFloat(S("0.00 %"), 0) },
            { 1, rtl::FormatFloat(S("0.00 %"), k.active() ? zahl(k, "VAT1PERC") : 0) },
            { 2, rtl::FormatFloat(S("0.00 %"), k.active() ? zahl(k, "VAT2PERC") : 0) } };
    }
    if (ui::GridColumn* c = view->column(S("DISCPERC")))
        c->displayFormat = S("0.0%");
    // The column outlives a run: a quote sets it to Never, so a following order has to lift it
    // back to Offered. A visibility other than Never is kept for orders.
    if (ui::GridColumn* c = view->column(S("DELDATE")))
        c->visibility = e.Vorgangsart == vaAuftrag
            ? (c->visibility == ui::ColumnVisibility::Never ? ui::ColumnVisibility::Offered : c->visibility)
            : ui::ColumnVisibility::Never;
    if (Global->Frontend->Edition == kEditionOhneKalkulation) {
        // With this flag off, mengenEditor hands out the plain number editor without asking the
        // database.
        formelArtikelVorhanden_ = false;
        for (const char* f : { "PURCHASEPRICE", "TOTALGROSSPROFIT", "AMOUNT" })
            if (ui::GridColumn* c = view->column(S(f)))
                c->visibility = ui::ColumnVisibility::Never;
    } else {
        // Counts the articles with at least one input question. When there are none, opening a
        // quantity cell costs no query.
        fb::Statement anzahl(DataModuleMain->IB_ConnectionMain, &transaktion());
        anzahl.setSql(S("SELECT COUNT(ID) AS ANZAHL FROM  BAS_ARTICLES WHERE ((INPUTQUESTION1>0) OR (INPUTQUESTION2>0) "
                        "OR (INPUTQUESTION3>0) OR (INPUTQUESTION4>0) OR (INPUTQUESTION5>0))"));
        anzahl.execute();
        formelArtikelVorhanden_ = anzahl.hasRow() && anzahl.fields(0).asInteger() > 0;
    }
    // With columns already in place, spaltenAnlegen does nothing unless aktiv_ is set. The flag is
    // dropped right afterwards so that filling the category box and clearing the search field
    // below do not set off their filter handlers.
    aktiv_ = true; // the user-field captions read in the document transaction
    spaltenAnlegen();
    aktiv_ = false;

    // the data sets move onto the document transaction
    for (fb::Query* q : { IBOQueryMOV_ORDERS_POSITIONS_Neukern, IBOQueryArtikelnummerLookup, IBOQuerySUP_ARTICLES_UNITS,
             neueZeilen_.get() })
        q->setTransaction(&transaktion());

    // the article list with its categories, the units
    const bool linux = p.LinuxDBServer();
    IBOQueryArtikelnummerLookup->close();
    // With a Linux database server the description is selected as it is, otherwise through
    // f_blobleft with a limit of 1024. Both forms deliver it under the name DESCRIPTION, so the
    // rest of the code need not tell them apart.
    IBOQueryArtikelnummerLookup->setSql(S("select BAS_ARTICLES.ID, BAS_ARTICLES.ARTNO, ")
        + (linux ? S("BAS_ARTICLES.DESCRIPTION") : S("f_blobleft(BAS_ARTICLES.DESCRIPTION, 1024) as DESCRIPTION"))
        + S(", BAS_ARTICLES.VATCODE, BAS_ARTICLES.UNITCODE, BAS_ARTICLES.NO_DISCOUNT, "
            "BAS_ARTICLES.INPUTLABEL1, BAS_ARTICLES.INPUTLABEL2, BAS_ARTICLES.INPUTLABEL3, BAS_ARTICLES.INPUTLABEL4, "
            "BAS_ARTICLES.INPUTLABEL5, BAS_ARTICLES.INPUTQUESTION1, BAS_ARTICLES.INPUTQUESTION2, "
            "BAS_ARTICLES.INPUTQUESTION3, BAS_ARTICLES.INPUTQUESTION4, BAS_ARTICLES.INPUTQUESTION5, "
            "BAS_ARTICLES.INPUTVALUE1, BAS_ARTICLES.INPUTVALUE2, BAS_ARTICLES.INPUTVALUE3, BAS_ARTICLES.INPUTVALUE4, "
            "BAS_ARTICLES.INPUTVALUE5, BAS_ARTICLES.FORMULAR, BAS_ARTICLES.PURCHASEPRICE, BAS_ARTICLES.INDIVIDUAL1, "
            "BAS_ARTICLES.INDIVIDUAL2, BAS_ARTICLES.INDIVIDUAL3, BAS_ARTICLES.INDIVIDUAL4, BAS_ARTICLES.INDIVIDUAL5, "
            "BAS_ARTICLES.WEIGHT, BAS_ARTICLES.VOLUME, BAS_ARTICLES.STOCKKIND, SUP_ARTCATEGORIES.ID as KATEGORIEID, "
            "SUP_ARTCATEGORIES.LABEL from BAS_ARTICLES left join SUP_ARTCATEGORIES on "
            "BAS_ARTICLES.ARTCATEGORY=SUP_ARTCATEGORIES.ID WHERE (BAS_ARTICLES.ID > 0) AND ((ARTKIND=0) OR (ARTKIND "
            "IS NULL) OR (ARTKIND=-1)) AND ((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null)) "
            "order by BAS_ARTICLES.ARTNO Collate DE_DE"));
    // The comparison is strictly less: a mode of 1 lets through ARCHIV 0 and null, a mode of 2
    // also ARCHIV 1.
    IBOQueryArtikelnummerLookup->paramByName(S("ARCHIVIERT")).setInteger(ArchivAnzeigeModus);
    kategorienFuellen(
        "select SUP_ARTCATEGORIES.ID, SUP_ARTCATEGORIES.LABEL from BAS_ARTICLES left join SUP_ARTCATEGORIES on "
        "BAS_ARTICLES.ARTCATEGORY=SUP_ARTCATEGORIES.ID WHERE (BAS_ARTICLES.ID > 0) AND "
        "((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or (BAS_ARTICLES.ARCHIV is null)) group by SUP_ARTCATEGORIES.ID, "
        "SUP_ARTCATEGORIES.LABEL order by SUP_ARTCATEGORIES.LABEL",
        nullptr);
    RzEditSucheingabe->clear();
    // Clearing the search field has not touched the filter, since its handler returns while aktiv_
    // is off. A filter left from the last run therefore has to be taken off here.
    IBOQueryArtikelnummerLookup->setFilter(QString());
    IBOQueryArtikelnummerLookup->setFiltered(false);
    IBOQueryArtikelnummerLookup->open();
    IBOQuerySUP_ARTICLES_UNITS->close();
    IBOQuerySUP_ARTICLES_UNITS->open();
    if (ui::GridColumn* c = view->column(S("UNITCODE"))) {
        // 0 is a unit of its own ("Stk."), the one of new and free lines; a line without a
        // unit shows nothing
        c->valueList.clear();
        // The list was cleared first because the column survives from run to run and the units
        // would otherwise pile up.
        for (IBOQuerySUP_ARTICLES_UNITS->first(); !IBOQuerySUP_ARTICLES_UNITS->eof();
             IBOQuerySUP_ARTICLES_UNITS->next())
            c->valueList.push_back(
                { ganzzahl(*IBOQuerySUP_ARTICLES_UNITS, "ID"), text(*IBOQuerySUP_ARTICLES_UNITS, "LABEL") });
    }
    view->applyColumns();

    // blank lines: the old ones go, AnzahlZeilen + 1 new ones below the lines
    leereZeilenLoeschen();
    // With the default setting of 20 this makes 21 lines. It happens before zeilenOeffnen, so the
    // line query finds them when it opens.
    LeereZeilenAnfuegen(anzahlZeilen_ + 1);

    zeilenOeffnen();
    view->setMinimumHeight(0);
    for (int r = 0; r < view->viewRowCount(); ++r)
        view->setRowHidden(r, QModelIndex(), false);
    ersteZeileWaehlen();
    GesamtwertBerechnen();

    if (!p.ArtikelTextSucheVorgaenge()) {
        RzEditSucheingabe->hide();
        // The label is looked up by its object name and used without a null test, so the name must
        // stay the same where the panel is built.
        PanelArtikelliste->findChild<QLabel*>(S("LabelSuche"))->hide();
    }
    // Set last on purpose: blank lines and clean-up done above lie before the savepoint, so a
    // rollback to RPos undoes the user's work but not the set-up.
    e.SavepointSetzen(S("RPos"));
}

// ------------------------------------------------------------------------------ deactivation

unsigned char TFrameVorgangsPositionenBearbeiten::Deaktivieren()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    // The lambda holds the closing work and abschliessen runs it for the savepoint RPos, which
    // must have been set by Aktivieren. Inside, posting comes before tidying, and tidying before
    // the queries are closed.
    const unsigned char ergebnis = abschliessen(
        S("RPos"),
        [&] {
            blinken_->stop();
            const QString ini = einstellungsDatei();
            einstellungenSpeichern(ini);
            // the blank lines that fill the grid's height next time
            const int sichtbar
                = zeilenHoehe_ > 0 ? cxGridPositionsBearbeitungDBTableView1->viewport()->height() / zeilenHoehe_ : 0;
            // A viewport 480 high with rows of 20 gives 24, stored as 25; the next activation adds
            // one more and makes 26. With an unknown row height the count is 0, is raised to 1,
            // and 2 is stored.
            WriteINI(ini, S("TempZeilen"), S("AnzahlZeilen"), QString::number(std::max(sichtbar, 1) + 1));

            // Posting the open line can still set geaendert_ through vorDemBuchen, so it has to
            // come before the test that decides about the invoice lines.
            if (q.active())
                buchen(q);
            zeilenAbschliessen();
            q.close();
            IBOQueryArtikelnummerLookup->close();
            IBOQuerySUP_ARTICLES_UNITS->close();
            buchen(auftragskopf());
            if (rechnungModus_) {
                buchen(engine().IBOQueryMOV_INVOICES);
                // The invoice's own lines are derived from the order lines, so they are rebuilt
                // only when one of those was posted in this run.
                if (geaendert_)
                    rechnungPositionenErzeugen();
            }
        },
        true);
    typeAheadGemerkt_ = false;
    typeAheadPraefix_.clear();
    return ergebnis;
}

void TFrameVorgangsPositionenBearbeiten::neueZeile(fb::Query& q)
{
    // Fills only the keys and bookkeeping fields. Article, text and total stay null, and that is
    // how zeileInitialisieren later recognises the line as blank.
    setzen(q, "POSID", naechstePosition());
    setzen(q, "LOCATION", Global->Location->ID);
    setzen(q, "ORDERNO", engine().AuftragNr);
    setzen(q, "DELCOMPLETE", 0);
    setzen(q, "TMPAMOUNT", 1);
    setzen(q, "TMPSELECT", 0);
    setzen(q, "EDITUSER", Global->User->ID);
    setzen(q, "EDITDATE", QDateTime::currentDateTime());
    setzen(q, "ORDERID", auftragID_);
}

// ------------------------------------------------------------------------------ rows

void TFrameVorgangsPositionenBearbeiten::zeileInitialisieren()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    // Without an active editor and a current record there is nothing to set up. While
    // beschaeftigt_ is set, code moves through the lines, and blank ones must not be filled just
    // because it passes over them.
    if (!aktiv_ || beschaeftigt_ || !q.active() || q.recNo() < 0)
        return;
    TDataModuleVorgaenge& e = engine();
    vorigeArtikelnummer_ = feld(q, "ARTNO").value();
    LabelFormelfehler->clear();

    // delivered order lines keep their article, prices and terms
    if (e.Vorgangsart == vaAuftrag) {
        // The columns are shared by all rows, so the lock is set anew for each line entered: a
        // delivered line closes them, the next undelivered one opens them again.
        const bool geliefert = zahl(q, "DELAMOUNT") != 0;
        for (const char* f : { "ARTNO", "ARTDESCR", "CUSTARTNO", "DISCPERC", "PRICENET", "PRICEGROSS", "UNITCODE",
                 "PURCHASEPRICE", "VATCODE", "DELDATE" })
            if (ui::GridColumn* c = cxGridPositionsBearbeitungDBTableView1->column(S(f)))
                c->readOnly = geliefert;
    }

    // A blank line has a null total and neither number nor text. Setting the total to 0 below
    // takes it out of that state, so its values are filled in only once.
    const char* summe = brutto() ? "TOTALGROSS" : "TOTALNET";
    if (feld(q, summe).isNull() && text(q, "ARTDESCR").isEmpty() && text(q, "ARTNO").isEmpty()) {
        {
            // The guard keeps the field handlers from computing on half-filled values. Its scope
            // must end before PreiseBerechnen, which does nothing while the guard is set.
            Schalter sperre(rechenSperre_);
            bearbeiten(q);
            setzen(q, "LOCATION", Global->Location->ID);
            setzen(q, "ORDERNO", e.AuftragNr);
            setzen(q, "INPUTAMOUNT", 1);
            for (const char* f : { "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5" })
                setzen(q, f, 0);
            setzen(q, "AMOUNT", 1);
            setzen(q, "UNITCODE", 0);
            setzen(q, brutto() ? "PRICEGROSS" : "PRICENET", 0);
            // The customer's discount goes in only where the line has no positive discount of its
            // own.
            if (zahl(q, "DISCPERC") <= 0 && e.KundeRabatt > 0)
                setzen(q, "DISCPERC", e.KundeRabatt);
            setzen(q, "DISCOUNT", 0);
            setzen(q, "DELAMOUNT", 0);
            setzen(q, "DELINPUTAMOUNT", 0);
            // The order's delivery date is the default for the line; without one the line's field
            // is left as it is.
            fb::Query& a = auftragskopf();
            if (!feld(a, "DELDATE").isNull())
                setzen(q, "DELDATE", feld(a, "DELDATE").value());
            setzen(q, "DELCOMPLETE", 0);
            setzen(q, summe, 0);
            setzen(q, "TMPAMOUNT", 1);
            setzen(q, "TMPSELECT", 0);
            setzen(q, "EDITUSER", Global->User->ID);
            setzen(q, "EDITDATE", QDateTime::currentDateTime());
            setzen(q, "PURCHASEPRICE", 0);
            setzen(q, "TOTALGROSSPROFIT", 0);
            setzen(q, "WEIGHTSINGLE", 0);
            setzen(q, "VOLUMESINGLE", 0);
            // Record numbers count from 0: the third row has recNo 2 and gets position 3, the same
            // number the grid draws.
            setzen(q, "POSID", q.recNo() + 1);
            setzen(q, "VATCODE", standardMwstCode());
        }
        PreiseBerechnen();
    }
    ArtikelBestaendeSetzen(ganzzahl(q, "ARTID"));
}

void TFrameVorgangsPositionenBearbeiten::vorDemBuchen(fb::Query& q)
{
    setzen(q, "ORDERID", auftragID_);
    setzen(q, "ORDERNO", engine().AuftragNr);
    if (!beschaeftigt_) {
        // A row being inserted has no record number of its own yet, so its place comes from
        // insertPosition. During bulk work POSID is left to the code doing that work.
        const int pos = q.state() == fb::DataSetState::Insert ? q.insertPosition() : q.recNo();
        setzen(q, "POSID", pos + 1);
    }
    if (angebotAuftragModus_) {
        const double geliefert = zahl(q, "DELAMOUNT");
        // Complete only when something was delivered and the quantities match: 5 of 5 gives 1, 3
        // of 5 gives 0, and 0 of 0 gives 0 because of the first test.
        setzen(q, "DELCOMPLETE", geliefert > 0 && zahl(q, "AMOUNT") == geliefert ? 1 : 0);
    }
    geaendert_ = true;
    // The counterpart of zeileInitialisieren: a line that was set up but left without number and
    // text goes back to null fields. With its total null again it counts as blank and is set up
    // afresh the next time it is entered.
    const char* summe = brutto() ? "TOTALGROSS" : "TOTALNET";
    if (!feld(q, summe).isNull() && text(q, "ARTDESCR").isEmpty() && text(q, "ARTNO").isEmpty()) {
        // a line without article and text is a blank line again
        {
            Schalter sperre(rechenSperre_);
            for (const char* f :
                { "INPUTAMOUNT", "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5", "AMOUNT",
                    "UNITCODE", "ARTDESCR", "CUSTARTNO", "PRICENET", "PRICEGROSS", "PRICENET_AD", "PRICEGROSS_AD",
                    "DISCPERC", "TOTALNET_AD", "TOTALGROSS_AD", "TOTALGROSSPROFIT", "DELAMOUNT", "DELDATE", "DISCOUNT",
                    "VATCODE", "PURCHASEPRICE", "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4",
                    "INDIVIDUAL5", "WEIGHTSINGLE", "VOLUMESINGLE", "TOTALNET", "TOTALGROSS" })
                feld(q, f).clear();
        }
        PreiseBerechnen();
    }
}

void TFrameVorgangsPositionenBearbeiten::zeileBetreten(fb::Query&)
{
    zeileInitialisieren();
}

void TFrameVorgangsPositionenBearbeiten::befehlszustaendeSetzen()
{
    fb::Query& q = *IBOQueryMOV_ORDERS_POSITIONS_Neukern;
    if (!aktiv_ || beschaeftigt_ || !q.active() || q.recNo() < 0)
        return;
    // A line counts as filled with a number or a text and a total. Blank lines can therefore not
    // be copied or moved down, while moving up asks only for a row above.
    const bool gefuellt
        = (!text(q, "ARTNO").isEmpty() || !text(q, "ARTDESCR").isEmpty()) && !feld(q, "TOTALGROSS").isNull();
    ActionZeileNachOben->setEnabled(q.recNo() > 0);
    ActionZeileNachUnten->setEnabled(gefuellt);
    ActionZeileKopieren->setEnabled(gefuellt);
}
