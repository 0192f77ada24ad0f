#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyMathRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uDataModuleVorgangsFunktionen.h"
#include "velmaro/documents/engine/uSqlZeilen.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <set>

TDataModuleVorgaenge* DataModuleVorgaenge = nullptr;

TVorgaengeDienste& VorgaengeDienste()
{
    static TVorgaengeDienste dienste;
    return dienste;
}
void VorgangMelden(const TVorgangsMeldung& meldung)
{
    if (meldung.leer())
        return;
    if (const auto& zeigen = VorgaengeDienste().MeldungZeigen)
        zeigen(meldung);
    else // a program without windows: the log keeps what a box would have said
        qWarning().noquote() << "documents engine:" << meldung.titel << "-" << meldung.text;
}

void VorgangMelden(const QString& text)
{
    VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Standard, {}, text });
}

TVorgangsFrage::Antwort VorgangFrageEscape(const TVorgangsFrage& frage)
{
    const auto bietet = [&](TVorgangsFrage::Antwort a) {
        return std::find(frage.antworten.begin(), frage.antworten.end(), a) != frage.antworten.end();
    };
    if (frage.escape != TVorgangsFrage::Keine)
        return frage.escape;
    for (auto a : { TVorgangsFrage::Abbrechen, TVorgangsFrage::Nein, TVorgangsFrage::OK })
        if (bietet(a))
            return a;
    return TVorgangsFrage::Keine;
}

TVorgangsFrage::Antwort VorgangFragen(const TVorgangsFrage& frage)
{
    if (const auto& fragen = VorgaengeDienste().Fragen)
        return fragen(frage);
    // a program without windows: the log keeps the question, answered as Escape would answer it
    qWarning().noquote() << "documents engine:" << frage.titel << "-" << frage.text;
    return VorgangFrageEscape(frage);
}

std::shared_ptr<void> VorgangWarten()
{
    if (const auto& warten = VorgaengeDienste().Warten)
        return warten();
    return {};
}

VELMARO_DIENSTE_VERZEICHNEN(VorgaengeDienste,
    { QStringLiteral("AngebotInAuftragKopieren"), QStringLiteral("empty: the engine copies the quote") },
    { QStringLiteral("BestellungLieferaktionenFreigeben"),
        QStringLiteral("filled by the purchase-order window while it is open") })

// hears the end of the document transaction: the lines' lookups are read again after it; the
// header lookups, options, default texts and dunning days are checked against their rows
// (GelesenesVergessen)
class TDataModuleVorgaenge::Transaktionsende : public fb::TransactionClient
{
public:
    Transaktionsende(fb::Transaction& t, std::function<void()> beendet);
    ~Transaktionsende() override;
    Transaktionsende(const Transaktionsende&) = delete;
    Transaktionsende& operator=(const Transaktionsende&) = delete;
    void transactionEnding(bool) override { beendet_(); }
    void transactionRefresh() override { beendet_(); }
    void transactionGone() override { transaktion_ = nullptr; }

private:
    fb::Transaction* transaktion_;
    std::function<void()> beendet_;
};

// ---------------------------------------------------------------- creation

namespace {

void tabelle(fb::Table& t, const char* name)
{
    t.setTableName(QString::fromUtf8(name));
}

// Invoice and delivery-note lines take article, texts and prices from their order line; the
// order's and the order line's keys come as ORDERID and ORDERPOSID.
struct ZeilenAusAuftrag
{
    const char* tabelle; // the lines' table
    const char* kopfSpalte; // the key of their header, also the parameter's name
    std::vector<const char*> auftrag; // columns of the order (MOV_ORDERS)
    std::vector<const char*> auftragszeile; // columns of the order line (MOV_ORDERS_POSITIONS)
};

QString zeilenAbfrage(const ZeilenAusAuftrag& z)
{
    const QString t = QString::fromLatin1(z.tabelle);
    QStringList spalten { t + QStringLiteral(".*") };
    for (const char* s : z.auftrag)
        spalten << QStringLiteral("MOV_ORDERS.") + QString::fromLatin1(s);
    for (const char* s : z.auftragszeile)
        spalten << QStringLiteral("MOV_ORDERS_POSITIONS.") + QString::fromLatin1(s);
    return QStringLiteral("select %1 from %2"
                          " inner join MOV_ORDERS_POSITIONS on (%2.ORDPOSID = MOV_ORDERS_POSITIONS.ID)"
                          " inner join MOV_ORDERS on (MOV_ORDERS.ID = MOV_ORDERS_POSITIONS.ORDERID)"
                          " where %2.%3 = :%3 order by %2.POSID")
        .arg(spalten.join(QStringLiteral(", ")), t, QString::fromLatin1(z.kopfSpalte));
}

// the columns that invoice lines take from their order and from their order line
const ZeilenAusAuftrag kRechnungszeilenAusAuftrag { "MOV_INVOICES_POSITIONS", "INVID",
    { "ID as ORDERID", "ORDERCATEGORY", "CUSTORDERNO", "CUSTORDDATE", "INDIVIDUAL1 as ORDER_INDIVIDUAL1",
        "INDIVIDUAL2 as ORDER_INDIVIDUAL2", "INDIVIDUAL3 as ORDER_INDIVIDUAL3", "INDIVIDUAL4 as ORDER_INDIVIDUAL4",
        "INDIVIDUAL5 as ORDER_INDIVIDUAL5" },
    { "ID as ORDERPOSID", "ARTNO", "CUSTARTNO", "ARTDESCR", "UNITCODE", "PRICENET", "PRICENET_AD", "PRICEGROSS",
        "PRICEGROSS_AD", "TOTALNET", "TOTALNET_AD", "TOTALGROSS", "TOTALGROSS_AD", "DISCPERC", "DISCOUNT", "REVISIONNO",
        "DELDATE as DELDATE_DESIRED", "ADDINFO01", "ADDINFO02", "ADDINFO03", "ADDINFO04", "ADDINFO05", "INPUTVALUE1",
        "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5", "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3",
        "INDIVIDUAL4", "INDIVIDUAL5", "WEIGHTSINGLE", "VOLUMESINGLE", "PROJECTNOTES" } };

// the columns that delivery-note lines take from their order and from their order line
const ZeilenAusAuftrag kLieferscheinzeilenAusAuftrag { "MOV_DELIVERIES_POSITIONS", "DELID",
    { "ID as ORDERID", "ORDERCATEGORY", "PRICEKIND", "VAT1PERC", "VAT2PERC", "CUSTORDERNO", "CUSTORDDATE",
        "INDIVIDUAL1 as ORDER_INDIVIDUAL1", "INDIVIDUAL2 as ORDER_INDIVIDUAL2", "INDIVIDUAL3 as ORDER_INDIVIDUAL3",
        "INDIVIDUAL4 as ORDER_INDIVIDUAL4", "INDIVIDUAL5 as ORDER_INDIVIDUAL5" },
    { "ID as ORDERPOSID", "ARTID", "ARTNO", "CUSTARTNO", "ARTDESCR", "PRICENET", "PRICENET_AD", "PRICEGROSS",
        "PRICEGROSS_AD", "TOTALNET", "TOTALNET_AD", "TOTALGROSS", "TOTALGROSS_AD", "DISCPERC", "DISCOUNT", "REVISIONNO",
        "UNITCODE", "DELDATE as DELDATE_DESIRED", "ADDINFO01", "ADDINFO02", "ADDINFO03", "ADDINFO04", "ADDINFO05",
        "INPUTVALUE1", "INPUTVALUE2", "INPUTVALUE3", "INPUTVALUE4", "INPUTVALUE5", "INDIVIDUAL1", "INDIVIDUAL2",
        "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5", "WEIGHTSINGLE", "VATCODE", "VOLUMESINGLE", "PROJECTNOTES",
        "AMOUNT as ORDERAMOUNT", "DELAMOUNT as ORDERDELAMOUNT" } };

QString betragsformat()
{
    return Global && Global->Anwendungsparameter ? Global->Anwendungsparameter->Preisformat : QString();
}

} // namespace

TDataModuleVorgaenge::TDataModuleVorgaenge(fb::Connection& verbindung)
    : IB_TransactionVorgang(verbindung)
    , IBOQueryMOV_ORDERS(verbindung, &IB_TransactionVorgang)
    , IBOQueryDELIVERIES(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_INVOICES(verbindung, &IB_TransactionVorgang)
    , IBOQueryMAHNUNGEN(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_LETTERS(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_PURCHASE(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_ORDERS_POSITIONS(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_PURCHASE_POSITIONS(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_INVOICES_POSITIONS(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_DELIVERIES_POSITIONS(verbindung, &IB_TransactionVorgang)
    , IBOTableBAS_CUSTOMERS(verbindung)
    , IBOTableBAS_CUSTOMERS_CONTACTS(verbindung)
    , IBOTableSUP_PAYCONDITIONS(verbindung, &IB_TransactionVorgang)
    , IBOTableSUP_DELCONDITIONS(verbindung, &IB_TransactionVorgang)
    , IBOTableBAS_EMPLOYEES(verbindung, &IB_TransactionVorgang)
    , IBOTableSUP_COUNTRIES(verbindung, &IB_TransactionVorgang)
    , IBOTableSUP_ORDERCATEGORIES(verbindung, &IB_TransactionVorgang)
    , IBOTableBAS_SUPPLIER(verbindung, &IB_TransactionVorgang)
    , IBOTableBAS_SUPPLIER_CONTACTS(verbindung, &IB_TransactionVorgang)
    , IBOTableSUP_ORDERCATEGORIES_Pos(verbindung, &IB_TransactionVorgang)
    , IBOTableBAS_ARTICLES(verbindung, &IB_TransactionVorgang)
    , IBOTableSUP_ARTCATEGORIES(verbindung, &IB_TransactionVorgang)
    , IBOQueryTEMP01(verbindung, &IB_TransactionVorgang)
    , IBOQueryPrintBAS_CUSTOMERS(verbindung, &IB_TransactionVorgang)
    , IBOQueryPrintBAS_EMPLOYEES(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_PAYMENTS(verbindung, &IB_TransactionVorgang)
    , IBOQueryMOV_BANKINGRECORDS(verbindung, &IB_TransactionVorgang)
    , IBOQuerySYS_TEXTMODULES(verbindung)
    , IBOQuerySUP_PAYCONDITIONS(verbindung)
    , IBOQuerySUP_ARTICLES_UNITS(verbindung)
    , IBOQueryVorgangsnummernAktualisieren(verbindung, &IB_TransactionVorgang)
    , IB_CursorVorgangsnummernCheck(verbindung)
    , IB_CursorVorgangsnummernUpDate(verbindung, &IB_TransactionVorgang)
    , IB_CursorArtikeldaten(verbindung, &IB_TransactionVorgang)
    , IB_CursorArtikelPreise(verbindung, &IB_TransactionVorgang)
    , IB_CursorDELIVERYKIND(verbindung, &IB_TransactionVorgang)
    , IB_CursorAuftragsLieferstatus(verbindung, &IB_TransactionVorgang)
    , NummernSperre(verbindung)
    , Heute([] { return rtl::Today(); })
    , Startjahr(QDate::currentDate().year())
    , verbindung_(verbindung)
{
    // the document transaction: a snapshot whose writes fail at once on a locked row
    IB_TransactionVorgang.setIsolation(fb::Isolation::Concurrency);
    IB_TransactionVorgang.setLockWait(false);
    IB_TransactionVorgang.afterCommit = [this](fb::Transaction&) { IB_TransactionVorgangAfterCommit(); };
    transaktionsende_ = std::make_unique<Transaktionsende>(IB_TransactionVorgang, [this] { GelesenesVergessen(); });
    lesestand_ = std::make_unique<TLesestand>(verbindung);
    IB_TransactionVorgang.onError = [this](const fb::Error& e, bool& raise) { IB_TransactionVorgangError(e, raise); };

    // header queries
    auto kopf = [](fb::Query& q, const char* sql, const char* generator, bool alleZeilen) {
        q.setSql(QString::fromUtf8(sql));
        q.setRequestLive(true);
        if (generator)
            q.setGeneratorLinks({ QString::fromUtf8(generator) });
        q.setFetchWholeRows(alleZeilen);
    };
    kopf(IBOQueryMOV_ORDERS, "select * from MOV_ORDERS WHERE ID=:ID", "ID=MOV_ORD_PRIMARYKEY", false);
    kopf(IBOQueryDELIVERIES, "SELECT * FROM MOV_DELIVERIES WHERE DELNO=:DELNO", "ID=MOV_DEL_PRIMARYKEY", true);
    kopf(IBOQueryMOV_INVOICES, "SELECT * FROM MOV_INVOICES WHERE ID=:ID", "ID=MOV_INV_PRIMARYKEY", true);
    kopf(IBOQueryMAHNUNGEN, "SELECT * FROM MOV_INVOICES WHERE ID=:IID", nullptr, true);
    kopf(IBOQueryMOV_LETTERS, "SELECT * FROM MOV_LETTERS WHERE ID=:ID", "ID=MOV_LETTERS_PRIMARYKEY", true);
    kopf(IBOQueryMOV_PURCHASE, "select * from MOV_PURCHASE WHERE ID=:ID", "ID=MOV_PUR_PRIMARYKEY", true);

    // line queries
    IBOQueryMOV_ORDERS_POSITIONS.setSql(
        SqlZeilen({ "select * ", "from MOV_ORDERS_POSITIONS ", "where ORDERID= :ORDERID ", "order by POSID" }));
    IBOQueryMOV_ORDERS_POSITIONS.setRequestLive(true);
    IBOQueryMOV_ORDERS_POSITIONS.setGeneratorLinks({ QStringLiteral("ID=MOV_ORDP_PRIMARYKEY") });
    IBOQueryMOV_PURCHASE_POSITIONS.setSql(SqlZeilen(
        { "select * ", "from MOV_PURCHASE_POSITIONS ", "where PURCHASEID= :PURCHASEID  ", "order by POSID" }));
    IBOQueryMOV_PURCHASE_POSITIONS.setRequestLive(true);
    IBOQueryMOV_PURCHASE_POSITIONS.setGeneratorLinks({ QStringLiteral("ID=MOV_PURP_PRIMARYKEY") });
    // invoice and delivery-note lines with what they take from their order line
    IBOQueryMOV_INVOICES_POSITIONS.setSql(zeilenAbfrage(kRechnungszeilenAusAuftrag));
    IBOQueryMOV_INVOICES_POSITIONS.setFetchWholeRows(true);
    IBOQueryMOV_DELIVERIES_POSITIONS.setSql(zeilenAbfrage(kLieferscheinzeilenAusAuftrag));
    IBOQueryMOV_DELIVERIES_POSITIONS.setFetchWholeRows(true);

    // lookup tables
    tabelle(IBOTableBAS_CUSTOMERS, "BAS_CUSTOMERS");
    tabelle(IBOTableBAS_CUSTOMERS_CONTACTS, "BAS_CUSTOMERS_CONTACTS");
    tabelle(IBOTableSUP_PAYCONDITIONS, "SUP_PAYCONDITIONS");
    tabelle(IBOTableSUP_DELCONDITIONS, "SUP_DELCONDITIONS");
    tabelle(IBOTableBAS_EMPLOYEES, "BAS_EMPLOYEES");
    tabelle(IBOTableSUP_COUNTRIES, "SUP_COUNTRIES");
    tabelle(IBOTableSUP_ORDERCATEGORIES, "SUP_ORDERCATEGORIES");
    IBOTableSUP_ORDERCATEGORIES.setReadOnly(true);
    tabelle(IBOTableBAS_SUPPLIER, "BAS_SUPPLIER");
    tabelle(IBOTableBAS_SUPPLIER_CONTACTS, "BAS_SUPPLIER_CONTACTS");
    tabelle(IBOTableSUP_ORDERCATEGORIES_Pos, "SUP_ORDERCATEGORIES");
    IBOTableSUP_ORDERCATEGORIES_Pos.setReadOnly(true);
    tabelle(IBOTableBAS_ARTICLES, "BAS_ARTICLES");
    tabelle(IBOTableSUP_ARTCATEGORIES, "SUP_ARTCATEGORIES");
    IBOTableSUP_ARTCATEGORIES.setReadOnly(true);

    // further queries
    IBOQueryPrintBAS_CUSTOMERS.setSql(SqlZeilen({ "SELECT ",
        " ID, CUSTNO, PHONE1, PHONE2, FAX, EMAIL, DEBITORNO, VATID, NOTES ", " FROM BAS_CUSTOMERS WHERE ID=:CUSTID" }));
    IBOQueryPrintBAS_EMPLOYEES.setSql(SqlZeilen({ "SELECT ID, SIGNATURE", " FROM BAS_EMPLOYEES WHERE ID=:EMPID" }));
    // the payment ID is a 32-bit key like every other
    IBOQueryMOV_PAYMENTS.setSql(
        QStringLiteral("select ID,  LOCATION, EMPLID, EMPLNAME, PAYDATE, INVID, CUSTID, AMOUNT, NOTES, EDITUSER, "
                       "EDITDATE from MOV_PAYMENTS where ID=:ID"));
    IBOQueryMOV_PAYMENTS.setRequestLive(true);
    IBOQueryMOV_PAYMENTS.setGeneratorLinks({ QStringLiteral("ID=MOV_PAYM_PRIMARYKEY") });
    IBOQueryMOV_BANKINGRECORDS.setSql(QStringLiteral("SELECT * FROM MOV_BANKINGRECORDS WHERE INVID=:INVID"));
    IBOQueryMOV_BANKINGRECORDS.setRequestLive(true);
    IBOQueryMOV_BANKINGRECORDS.setGeneratorLinks({ QStringLiteral("ID=MOV_BANKREC_PRIMARY") });
    IBOQuerySYS_TEXTMODULES.setSql(SqlZeilen({ "select * ", "from SYS_TEXTMODULES",
        "where (ID > 0) and (LANGUAGEID=:LANGUAGEID) and (KIND=:KIND)", "order by LABEL;" }));
    IBOQuerySYS_TEXTMODULES.setRequestLive(true);
    IBOQuerySYS_TEXTMODULES.setGeneratorLinks({ QStringLiteral("ID=SYS_TXT_PRIMARYKEY") });
    IBOQuerySUP_PAYCONDITIONS.setSql(
        QStringLiteral("select ID, LOCATION, KIND, REPEATS, REPEATDAYS, BANKCHARGE FROM SUP_PAYCONDITIONS"));
    IBOQuerySUP_ARTICLES_UNITS.setSql(SqlZeilen({ "select ID, LABEL", "from SUP_ARTICLES_UNITS ", "order by LABEL" }));

    // cursors
    IB_CursorArtikeldaten.setSql(QStringLiteral("select * from BAS_ARTICLES where ID=:ARTID"));
    IB_CursorArtikelPreise.setSql(SqlZeilen({ "select ID, AMOUNT, PRICE, RATELISTID, CUSTID from BAS_ARTICLES_PRICES",
        " where ((ARTID =:ARTID) and ((CUSTID =:CUSTID) OR (CUSTID =-100)) and ((RATELISTID =:RATELISTID) OR "
        "(RATELISTID = 0)) and (AMOUNT <=:ANZAHL))",
        " ORDER BY RATELISTID DESC, CUSTID DESC, AMOUNT DESC" }));
    IB_CursorDELIVERYKIND.setSql(QStringLiteral("select count(ID) from MOV_DELIVERIES_POSITIONS where "
                                                "((ID>:AKTDELPOSID) and (ORDPOSID=:AKTORDPOSID))"));
    IB_CursorAuftragsLieferstatus.setSql(
        QStringLiteral("select SUM(DELAMOUNT), SUM(AMOUNT) from mov_orders_positions where ORDERID=:ORDERID"));

    // data sources
    wwDataSourceMOV_ORDERS.SetDataSet(&IBOQueryMOV_ORDERS);
    wwDataSourceMOV_INVOICES.SetDataSet(&IBOQueryMOV_INVOICES);
    wwDataSourceMOV_PURCHASE.SetDataSet(&IBOQueryMOV_PURCHASE);
    wwDataSourceMOV_ORDERS_POSITIONS.SetDataSet(&IBOQueryMOV_ORDERS_POSITIONS);
    wwDataSourceMOV_INVOICES_POSITIONS.SetDataSet(&IBOQueryMOV_INVOICES_POSITIONS);
    wwDataSourceMOV_DELIVERIES_POSITIONS.SetDataSet(&IBOQueryMOV_DELIVERIES_POSITIONS);
    wwDataSourceMOV_PURCHASE_POSITIONS.SetDataSet(&IBOQueryMOV_PURCHASE_POSITIONS);
    wwDataSourceBAS_CUSTOMERS.SetDataSet(&IBOTableBAS_CUSTOMERS);
    wwDataSourceBAS_ARTICLES.SetDataSet(&IBOTableBAS_ARTICLES);
    wwDataSourceTEXTMODULES.SetDataSet(&IBOQuerySYS_TEXTMODULES);
    wwDataSourceAktuellerVorgangskopf.SetDataSet(&IBOQueryMOV_INVOICES);

    // The header lookups keep the rows of their last keys: the headers of one chain name the
    // same customer, clerk and terms, which a document operation does not write, so the next
    // header finds them without a read while they stay current: within a round of the document
    // transaction, and from one document transaction to the next while the check finds their
    // rows unchanged (GelesenesPruefen; every table has an integer ID for the fingerprint). The
    // customer, read in committed rows, counts by the rounds of the document transaction too.
    // The articles of the lines are read each time: their stock may change.
    auto kopfLookup = [this](fb::Table& t, const char* feld, const char* index) {
        wwDataSourceAktuellerVorgangskopf.LookupBinden(
            t, QString::fromUtf8(feld), QString::fromUtf8(index), QStringLiteral("ID"), IB_TransactionVorgang);
    };
    kopfLookup(IBOTableBAS_CUSTOMERS, "CUSTID", "ID");
    kopfLookup(IBOTableBAS_CUSTOMERS_CONTACTS, "CONTACTID", "ID");
    kopfLookup(IBOTableSUP_PAYCONDITIONS, "PAYCONDITION", "ID");
    kopfLookup(IBOTableSUP_DELCONDITIONS, "DELCONDITION", "ID");
    kopfLookup(IBOTableBAS_EMPLOYEES, "EMPLID", "ID");
    kopfLookup(IBOTableSUP_COUNTRIES, "COUNTRY", "CODE");
    kopfLookup(IBOTableSUP_ORDERCATEGORIES, "ORDERCATEGORY", "ID");
    kopfLookup(IBOTableBAS_SUPPLIER, "SUPPLIERID", "ID");
    kopfLookup(IBOTableBAS_SUPPLIER_CONTACTS, "CONTACTID", "ID");
    wwDataSourceMOV_ORDERS_POSITIONS.LookupBinden(IBOTableBAS_ARTICLES, QStringLiteral("ARTID"), QStringLiteral("ID"));
    wwDataSourceBAS_ARTICLES.LookupBinden(
        IBOTableSUP_ARTCATEGORIES, QStringLiteral("ARTCATEGORY"), QStringLiteral("ID"));

    // every change of the open document's data marks it changed
    for (TDatenquelle* q :
        { &wwDataSourceAktuellerVorgangskopf, &wwDataSourceMOV_ORDERS_POSITIONS, &wwDataSourceMOV_PURCHASE_POSITIONS,
            &wwDataSourceMOV_INVOICES_POSITIONS, &wwDataSourceMOV_DELIVERIES_POSITIONS })
        q->OnDataChange = [this] { VorgangGeaendert = true; };

    // open and close of the header queries with the lookups each needs
    const std::vector<fb::Query*> auftragsLookups { &IBOTableSUP_PAYCONDITIONS, &IBOTableSUP_DELCONDITIONS,
        &IBOTableBAS_CUSTOMERS, &IBOTableBAS_EMPLOYEES, &IBOTableSUP_COUNTRIES, &IBOTableBAS_CUSTOMERS_CONTACTS,
        &IBOTableSUP_ORDERCATEGORIES };
    IBOQueryMOV_ORDERS.beforeOpen = [this, auftragsLookups](fb::Query& q) { kopfOeffnen(q, auftragsLookups, true); };
    IBOQueryMOV_ORDERS.afterClose = [this, auftragsLookups](fb::Query& q) { kopfSchliessen(q, auftragsLookups); };
    IBOQueryMOV_ORDERS.beforePost = [this](fb::Query& q) { auftragVorDemBuchen(q); };

    IBOQueryMOV_INVOICES.beforeOpen = [this](fb::Query& q) {
        kopfOeffnen(q,
            { &IBOTableSUP_PAYCONDITIONS, &IBOTableBAS_CUSTOMERS, &IBOTableBAS_EMPLOYEES, &IBOTableSUP_COUNTRIES,
                &IBOTableBAS_CUSTOMERS_CONTACTS, &IBOTableSUP_ORDERCATEGORIES },
            true);
    };
    IBOQueryMOV_INVOICES.afterClose = [this](fb::Query& q) {
        kopfSchliessen(q,
            { &IBOTableSUP_PAYCONDITIONS, &IBOTableBAS_CUSTOMERS, &IBOTableBAS_EMPLOYEES, &IBOTableSUP_COUNTRIES,
                &IBOQueryMOV_INVOICES_POSITIONS, &IBOTableBAS_CUSTOMERS_CONTACTS, &IBOTableSUP_ORDERCATEGORIES });
    };
    IBOQueryMOV_INVOICES.beforePost = [this](fb::Query& q) { rechnungVorDemBuchen(q); };

    IBOQueryDELIVERIES.beforeOpen = [this, auftragsLookups](fb::Query& q) { kopfOeffnen(q, auftragsLookups, false); };
    IBOQueryDELIVERIES.afterClose = [this, auftragsLookups](fb::Query& q) { kopfSchliessen(q, auftragsLookups); };

    const std::vector<fb::Query*> mahnungsLookups { &IBOTableSUP_PAYCONDITIONS, &IBOQuerySUP_PAYCONDITIONS,
        &IBOTableBAS_CUSTOMERS, &IBOTableBAS_EMPLOYEES, &IBOTableSUP_COUNTRIES, &IBOTableBAS_CUSTOMERS_CONTACTS,
        &IBOTableSUP_ORDERCATEGORIES };
    IBOQueryMAHNUNGEN.beforeOpen = [this, mahnungsLookups](fb::Query& q) { kopfOeffnen(q, mahnungsLookups, false); };
    IBOQueryMAHNUNGEN.afterClose = [this, mahnungsLookups](fb::Query& q) { kopfSchliessen(q, mahnungsLookups); };

    IBOQueryMOV_LETTERS.beforeOpen = [this](fb::Query& q) {
        kopfOeffnen(q,
            { &IBOTableBAS_CUSTOMERS, &IBOTableBAS_EMPLOYEES, &IBOTableSUP_COUNTRIES, &IBOTableBAS_CUSTOMERS_CONTACTS },
            false);
        briefeVorDemOeffnen();
    };
    IBOQueryMOV_LETTERS.afterClose = [this](fb::Query& q) {
        kopfSchliessen(q,
            { &IBOTableBAS_CUSTOMERS, &IBOTableBAS_EMPLOYEES, &IBOTableSUP_COUNTRIES, &IBOTableBAS_CUSTOMERS_CONTACTS,
                &IBOQuerySYS_TEXTMODULES, &IBOTableBAS_SUPPLIER_CONTACTS });
    };

    IBOQueryMOV_PURCHASE.beforeOpen = [this](fb::Query& q) {
        kopfOeffnen(q, { &IBOTableBAS_EMPLOYEES, &IBOTableSUP_COUNTRIES }, true);
    };
    IBOQueryMOV_PURCHASE.afterOpen = [this](fb::Query&) {
        IBOTableBAS_SUPPLIER.open();
        IBOTableBAS_SUPPLIER_CONTACTS.open();
    };
    IBOQueryMOV_PURCHASE.afterClose = [this](fb::Query& q) {
        kopfSchliessen(q,
            { &IBOTableSUP_PAYCONDITIONS, &IBOTableSUP_DELCONDITIONS, &IBOTableBAS_SUPPLIER, &IBOTableBAS_EMPLOYEES,
                &IBOTableSUP_COUNTRIES, &IBOQueryMOV_PURCHASE_POSITIONS, &IBOTableBAS_SUPPLIER_CONTACTS });
    };

    // line queries: the unit names while lines are open (read when a report first needs them,
    // einheitenLesen), the order category of invoice and delivery-note lines
    for (fb::Query* q :
        { &IBOQueryMOV_ORDERS_POSITIONS, &IBOQueryMOV_INVOICES_POSITIONS, &IBOQueryMOV_DELIVERIES_POSITIONS })
        q->afterClose = [this](fb::Query&) { IBOQuerySUP_ARTICLES_UNITS.close(); };
    for (fb::Query* q : { &IBOQueryMOV_INVOICES_POSITIONS, &IBOQueryMOV_DELIVERIES_POSITIONS }) {
        q->beforeOpen = [this](fb::Query& p) { positionenVorDemOeffnen(p); };
        q->afterClose = [this](fb::Query&) {
            IBOQuerySUP_ARTICLES_UNITS.close();
            IBOTableSUP_ORDERCATEGORIES_Pos.close();
        };
    }
    IBOTableBAS_ARTICLES.afterOpen = [this](fb::Query&) { IBOTableSUP_ARTCATEGORIES.open(); };
    IBOTableBAS_ARTICLES.beforeClose = [this](fb::Query&) { IBOTableSUP_ARTCATEGORIES.close(); };

    kopfEreignisseBinden();
}

TDataModuleVorgaenge::~TDataModuleVorgaenge()
{
    try {
        if (IB_CursorArtikelPreise.prepared())
            IB_CursorArtikelPreise.unprepare();
    } catch (const fb::Error&) {
        // the connection is already gone: nothing is left to release
    }
}

TDataModuleVorgaenge::Transaktionsende::Transaktionsende(fb::Transaction& t, std::function<void()> beendet)
    : transaktion_(&t)
    , beendet_(std::move(beendet))
{
    t.attach(this);
}

TDataModuleVorgaenge::Transaktionsende::~Transaktionsende()
{
    if (transaktion_)
        transaktion_->detach(this);
}

void TDataModuleVorgaenge::GelesenesVergessen()
{
    gelesenesPruefen_ = true;
    wwDataSourceAktuellerVorgangskopf.LookupsZurPruefung(*lesestand_, LesungLookups);
    for (TDatenquelle* q : { &wwDataSourceMOV_ORDERS_POSITIONS, &wwDataSourceBAS_ARTICLES })
        q->LookupsVeraltet();
}

// Options, default texts, dunning days and the rows of the header lookups read before the
// last GelesenesVergessen stay while their rows are still those read (uLesestand.cpp tells why
// the check misses no change); what changed is dropped and read again when needed. A lookup
// row kept is as fresh as one read at the check.
void TDataModuleVorgaenge::GelesenesPruefen()
{
    if (!gelesenesPruefen_)
        return;
    gelesenesPruefen_ = false;
    const std::set<int> geaendert = lesestand_->pruefen();
    wwDataSourceAktuellerVorgangskopf.LookupsGeprueft(geaendert, LesungLookups);
    if (geaendert.contains(LesungOptionen))
        optionen_.clear();
    if (geaendert.contains(LesungTexte))
        standardtexte_.reset();
    if (geaendert.contains(LesungMahntage))
        mahntage_.clear();
}

void TDataModuleVorgaenge::VorgangsstatusZuruecksetzen()
{
    GelesenesVergessen();
    Vorgangsart = vaKeiner;
    AktuelleTextbausteinArt = tbKeine;
    AuftragID = AuftragNr = 0;
    LieferscheinID = LieferscheinNr = 0;
    RechnungID = RechnungNr = 0;
    BriefID = 0;
    KundeID = 0;
    KundeRabatt = 0;
    KundeMwstFrei = false;
    KundePreislisteID = 0;
    LieferantID = 0;
    LieferantRabatt = 0;
    LieferantMwstFrei = false;
    BestellungID = BestellungNr = 0;
    BriefAnLieferant = false;
    VorgangFestgeschrieben = false;
    PositionenBearbeitbar = false;
}

// ---------------------------------------------------------------- query events

void TDataModuleVorgaenge::kopfOeffnen(fb::Query& kopf, const std::vector<fb::Query*>& lookups, bool betragsformate)
{
    if (betragsformate) {
        const QString format = betragsformat();
        for (const char* feld : { "TOTALNET", "TOTALGROSS" }) {
            fb::Field f = kopf.findField(QString::fromUtf8(feld));
            if (f.isValid())
                f.def().displayFormat = format;
        }
    }
    // A lookup that follows the open document is read only when its row is not the current
    // one; while the header that it follows opens, it follows the new row by itself. A lookup
    // without a key in the open document (its header is not open yet, as while an invoice
    // makes its own order and delivery note, or it lacks the lookup's field) has nothing to
    // read: it stays closed, and the header being opened reads its rows by their IDs.
    TDatenquelle& quelle = wwDataSourceAktuellerVorgangskopf;
    for (fb::Query* q : lookups) {
        auto* t = dynamic_cast<fb::Table*>(q);
        if (!t || !quelle.Folgt(*t))
            q->open();
        else if (quelle.DataSet() == &kopf) {
            if (!t->active())
                t->open();
        } else if (quelle.LookupHatSchluessel(*t))
            quelle.LookupLesen(*t);
        else
            t->close();
    }
}

void TDataModuleVorgaenge::kopfSchliessen(const fb::Query& kopf, const std::vector<fb::Query*>& queries)
{
    // a lookup that follows another header (the open document's) keeps its row
    const TDatenquelle& quelle = wwDataSourceAktuellerVorgangskopf;
    const bool andererKopf = quelle.DataSet() && quelle.DataSet() != &kopf;
    for (fb::Query* q : queries) {
        auto* t = dynamic_cast<fb::Table*>(q);
        if (!(andererKopf && t && quelle.Folgt(*t)))
            q->close();
    }
}

void TDataModuleVorgaenge::briefeVorDemOeffnen()
{
    IBOQuerySYS_TEXTMODULES.close();
    IBOQuerySYS_TEXTMODULES.paramByName(QStringLiteral("LANGUAGEID")).setInteger(OberflaechenSprachNummer());
    IBOQuerySYS_TEXTMODULES.paramByName(QStringLiteral("KIND")).setInteger(AktuelleTextbausteinArt);
    IBOQuerySYS_TEXTMODULES.open();
}

bool TDataModuleVorgaenge::einheitenLesen()
{
    if (!IBOQuerySUP_ARTICLES_UNITS.active()
        && (IBOQueryMOV_ORDERS_POSITIONS.active() || IBOQueryMOV_INVOICES_POSITIONS.active()
            || IBOQueryMOV_DELIVERIES_POSITIONS.active()))
        IBOQuerySUP_ARTICLES_UNITS.open();
    return IBOQuerySUP_ARTICLES_UNITS.active();
}

void TDataModuleVorgaenge::positionenVorDemOeffnen(fb::Query& positionen)
{
    IBOTableSUP_ORDERCATEGORIES_Pos.close();
    IBOTableSUP_ORDERCATEGORIES_Pos.setMasterSource(&positionen, QStringLiteral("ORDERCATEGORY"), QStringLiteral("ID"));
    IBOTableSUP_ORDERCATEGORIES_Pos.open();
}

// The delivery state of an order from its lines as stored (a quote keeps its own).
void TDataModuleVorgaenge::auftragVorDemBuchen(fb::Query& kopf)
{
    if (Vorgangsart == vaAngebot)
        return;
    fb::Cursor& c = IB_CursorAuftragsLieferstatus;
    const fb::CloseAtEnd schliessen(c);
    c.paramByName(QStringLiteral("ORDERID")).setInteger(kopf.fieldByName(QStringLiteral("ID")).asInteger());
    c.open();
    const double geliefert = mySimpleRoundTo(c.eof() ? 0.0 : c.fields(0).asDouble(), -2);
    const double bestellt = mySimpleRoundTo(c.eof() ? 0.0 : c.fields(1).asDouble(), -2);
    int status = lsNochZuLiefern;
    if (geliefert > 0)
        status = geliefert != bestellt ? lsTeilweiseGeliefert : lsKomplettGeliefert;
    kopf.fieldByName(QStringLiteral("ORDERDELSTATE")).setInteger(status);
}

// Failed direct-debit attempts are counted only for invoices paid by direct debit.
void TDataModuleVorgaenge::rechnungVorDemBuchen(fb::Query& kopf)
{
    constexpr int Lastschrift = 3;
    fb::Table& bedingung = IBOTableSUP_PAYCONDITIONS;
    const bool lastschrift = bedingung.active() && !bedingung.isEmpty()
        && bedingung.fieldByName(QStringLiteral("KIND")).asInteger() == Lastschrift;
    fb::Field versuche = kopf.fieldByName(QStringLiteral("ATTEMPTSFAIL"));
    if (lastschrift) {
        if (versuche.isNull())
            versuche.setInteger(0);
    } else if (!versuche.isNull()) {
        versuche.clear();
    }
}

// ---------------------------------------------------------------- transaction events

void TDataModuleVorgaenge::IB_TransactionVorgangError(const fb::Error& fehler, bool& ausloesen)
{
    if (fehler.code() == fb::isc::lock_conflict && SperrpruefungAktiv) {
        ausloesen = false;
        DatensatzInBearbeitungErkannt = true;
    } else {
        ausloesen = true;
    }
}

void TDataModuleVorgaenge::IB_TransactionVorgangAfterCommit()
{
    VorgangFestgeschrieben = true;
    VorgangGeaendert = false;
}

// ---------------------------------------------------------------- in-use probes

// the statements of a probe, prepared once per text, in the probe's transaction
struct Sperrmittel
{
    std::function<fb::Statement&(const char* sql)> anweisung;
    std::function<fb::Cursor&(const std::string& sql)> abfrage;
};

bool TDataModuleVorgaenge::probe(
    fb::Transaction* transaktion, bool refresh, const std::function<void(const Sperrmittel&)>& ausfuehren)
{
    fb::Transaction& t = transaktionOder(transaktion);
    if (refresh && &t == &IB_TransactionVorgang)
        IB_TransactionVorgang.refresh(true);

    const Sperrmittel mittel {
        [this, &t](const char* sql) -> fb::Statement& {
            std::unique_ptr<fb::Statement>& s = sperrAnweisungen_[sql];
            if (!s) {
                s = std::make_unique<fb::Statement>(verbindung_);
                s->setSql(QString::fromUtf8(sql));
            }
            s->setTransaction(&t);
            return *s;
        },
        [this, &t](const std::string& sql) -> fb::Cursor& {
            std::unique_ptr<fb::Cursor>& c = sperrAbfragen_[sql];
            if (!c) {
                c = std::make_unique<fb::Cursor>(verbindung_);
                c->setSql(QString::fromStdString(sql));
            }
            c->setTransaction(&t);
            return *c;
        },
    };
    using Fehlerbehandlung = std::function<void(const fb::Error&, bool&)>;
    // the transaction's own handler comes back afterwards, also when an error passes
    struct Aufraeumen
    {
        TDataModuleVorgaenge& m;
        fb::Transaction& t;
        Fehlerbehandlung vorher;
        ~Aufraeumen()
        {
            m.SperrpruefungAktiv = false;
            t.onError = std::move(vorher);
            // the transaction may be one of the caller's that ends before the next probe
            for (auto& [sql, s] : m.sperrAnweisungen_)
                s->setTransaction(nullptr);
            for (auto& [sql, c] : m.sperrAbfragen_) {
                c->close();
                c->setTransaction(nullptr);
            }
        }
    } aufraeumen { *this, t, t.onError };
    t.onError = [this](const fb::Error& e, bool& raise) { IB_TransactionVorgangError(e, raise); };
    DatensatzInBearbeitungErkannt = false;
    SperrpruefungAktiv = true;
    ausfuehren(mittel);
    return DatensatzInBearbeitungErkannt;
}

namespace {

// A no-op update that takes the write lock of a row (letters and purchase orders); a lock
// conflict is recorded. It leaves out a row whose current version this transaction wrote: it
// holds its lock already, and a no-op update would only write it once more.
// False when the probe's handler noted and suppressed a lock conflict.
bool sperren(const Sperrmittel& mittel, const char* sql, const char* parameter, const QVariant& wert)
{
    fb::Statement& s = mittel.anweisung(sql);
    s.paramByName(QString::fromUtf8(parameter)).setValue(wert);
    return s.execute();
}

// The documents of a chain by table: orders (quotes), delivery notes, invoices. They are
// locked in this order of the tables, so that two probes of one chain never wait for each
// other crosswise.
enum Belegtabelle { btAuftrag, btLieferschein, btRechnung, btAnzahl };
const char* const Belegtabellen[btAnzahl] = { "MOV_ORDERS", "MOV_DELIVERIES", "MOV_INVOICES" };

struct Kettenschluessel
{
    std::set<int> ids[btAnzahl];
};

// The keys of a chain: a select of rows (table 1 to 3, that is Belegtabelle + 1, ID) with the
// parameters named in it set; rows of another table number or without a key are passed over.
void schluesselLesen(fb::Connection& verbindung, fb::Transaction& t, const char* sql,
    const std::vector<std::pair<const char*, int>>& parameter, Kettenschluessel& k)
{
    fb::Cursor c(verbindung, &t);
    c.setSql(QString::fromLatin1(sql));
    for (const auto& [name, wert] : parameter)
        c.paramByName(QString::fromLatin1(name)).setInteger(wert);
    for (c.open(); !c.eof(); c.next()) {
        const int tabelle = c.fields(0).asInteger() - 1;
        if (tabelle >= 0 && tabelle < btAnzahl && !c.fields(1).isNull())
            k.ids[tabelle].insert(c.fields(1).asInteger());
    }
}

// the locking select of up to n keys of a table (n one of the sizes below): the keys that
// fill no size are repeated, so that a few texts serve every chain
constexpr std::size_t Groessen[] = { 1, 2, 4, 8, 16, 32 };

std::string sperrAbfrage(const char* tabelle, std::size_t n)
{
    std::string sql = std::string("select ID from ") + tabelle + " where ID in (";
    for (std::size_t i = 0; i < n; ++i)
        sql += (i ? ", :K" : ":K") + std::to_string(i);
    // a row whose current version this transaction wrote is held already
    return sql + ") and RDB$RECORD_VERSION <> CURRENT_TRANSACTION with lock";
}

bool sperrKonflikt(const fb::Error& e)
{
    const long c = e.code();
    return c == fb::isc::lock_conflict || c == fb::isc::deadlock || c == fb::isc::update_conflict;
}

// Locks the rows of the keys [von, bis) of a table with one select (each row is locked as it
// is fetched); false when one of them was in use (noted in belegt) in a transaction that does
// not wait. In one that waits the error passes as it comes.
bool abschnittSperren(const Sperrmittel& mittel, const char* tabelle, std::vector<int>::const_iterator von,
    std::vector<int>::const_iterator bis, bool ohneWarten, bool& belegt)
{
    const auto anzahl = std::size_t(bis - von);
    const std::size_t n
        = *std::find_if(std::begin(Groessen), std::end(Groessen), [anzahl](std::size_t g) { return g >= anzahl; });
    fb::Cursor& c = mittel.abfrage(sperrAbfrage(tabelle, n));
    for (std::size_t i = 0; i < n; ++i)
        c.paramByName(QStringLiteral("K%1").arg(i)).setInteger(*(von + std::ptrdiff_t(std::min(i, anzahl - 1))));
    // the probe's handler notes a conflict at the first row and suppresses it
    const bool vorher = belegt;
    belegt = false;
    try {
        for (c.open(); !c.eof(); c.next()) { }
    } catch (const fb::Error& e) {
        c.close();
        if (!ohneWarten || !sperrKonflikt(e)) {
            belegt = vorher;
            throw;
        }
        belegt = true;
    }
    c.close();
    const bool frei = !belegt;
    belegt = belegt || vorher;
    return frei;
}

// Locks the rows of the keys of one table, in the table's storage order (the same on every
// workstation). In a transaction that does not wait a row in use is noted and the others of
// the table are still locked, one by one after the conflict; in one that waits the error
// passes as it comes.
void tabelleSperren(
    const Sperrmittel& mittel, Belegtabelle tabelle, const std::set<int>& schluessel, bool ohneWarten, bool& belegt)
{
    const std::vector<int> ids(schluessel.begin(), schluessel.end());
    constexpr std::size_t Hoechstens = std::end(Groessen)[-1];
    for (std::size_t i = 0; i < ids.size(); i += Hoechstens) {
        const auto von = ids.begin() + std::ptrdiff_t(i);
        const auto bis = ids.begin() + std::ptrdiff_t(std::min(ids.size(), i + Hoechstens));
        if (abschnittSperren(mittel, Belegtabellen[tabelle], von, bis, ohneWarten, belegt) || bis - von == 1)
            continue;
        for (auto id = von; id != bis; ++id)
            abschnittSperren(mittel, Belegtabellen[tabelle], id, id + 1, ohneWarten, belegt);
    }
}

// A probe of documents with their chains: the keys come from one select, then each table's
// rows are locked by one select over its keys (an update or select "in (select ...)" would
// read the whole table every time).
void kettePruefen(const Sperrmittel& mittel, fb::Connection& verbindung, fb::Transaction& t, const char* kette,
    const std::vector<std::pair<const char*, int>>& parameter, Kettenschluessel k, bool& belegt)
{
    if (kette)
        schluesselLesen(verbindung, t, kette, parameter, k);
    const bool ohneWarten = !t.lockWait();
    for (int tabelle = 0; tabelle < btAnzahl; ++tabelle)
        if (!k.ids[tabelle].empty())
            tabelleSperren(mittel, Belegtabelle(tabelle), k.ids[tabelle], ohneWarten, belegt);
}

Kettenschluessel eigeneZeile(Belegtabelle tabelle, int id)
{
    Kettenschluessel k;
    k.ids[tabelle].insert(id);
    return k;
}

// an invoice (:RECHNUNG): the orders and delivery notes its lines come from (by their numbers)
const std::string RechnungsKette
    = "select 1, O.ID from MOV_INVOICES_POSITIONS P join MOV_ORDERS O on O.ORDERNO = P.ORDERNO "
      "where P.INVID = :RECHNUNG "
      "union all select 2, D.ID from MOV_INVOICES_POSITIONS P join MOV_DELIVERIES D on D.DELNO = P.DELNO "
      "where P.INVID = :RECHNUNG";
// an order (:AUFTRAG): the delivery notes and invoices whose lines carry its number
const std::string AuftragsKette = "select 2, DELID from MOV_DELIVERIES_POSITIONS where ORDERNO = (select ORDERNO from "
                                  "MOV_ORDERS where ID = :AUFTRAG) "
                                  "union all select 3, INVID from MOV_INVOICES_POSITIONS where ORDERNO = "
                                  "(select ORDERNO from MOV_ORDERS where ID = :AUFTRAG)";
const std::string AuftragsUndRechnungsKette = AuftragsKette + " union all " + RechnungsKette;

} // namespace

bool TDataModuleVorgaenge::RechnungDatenSatzInBearbeitung(int id, fb::Transaction* transaktion, bool refresh)
{
    fb::Transaction& t = transaktionOder(transaktion);
    return probe(transaktion, refresh, [this, id, &t](const Sperrmittel& m) {
        kettePruefen(m, verbindung_, t, RechnungsKette.c_str(), { { "RECHNUNG", id } }, eigeneZeile(btRechnung, id),
            DatensatzInBearbeitungErkannt);
    });
}

bool TDataModuleVorgaenge::AuftragDatenSatzInBearbeitung(int id, fb::Transaction* transaktion, bool refresh)
{
    fb::Transaction& t = transaktionOder(transaktion);
    return probe(transaktion, refresh, [this, id, &t](const Sperrmittel& m) {
        kettePruefen(m, verbindung_, t, AuftragsKette.c_str(), { { "AUFTRAG", id } }, eigeneZeile(btAuftrag, id),
            DatensatzInBearbeitungErkannt);
    });
}

bool TDataModuleVorgaenge::LieferscheinDatenSatzInBearbeitung(int id, fb::Transaction* transaktion, bool refresh)
{
    fb::Transaction& t = transaktionOder(transaktion);
    return probe(transaktion, refresh, [this, id, &t](const Sperrmittel& m) {
        kettePruefen(m, verbindung_, t, nullptr, {}, eigeneZeile(btLieferschein, id), DatensatzInBearbeitungErkannt);
    });
}

bool TDataModuleVorgaenge::RechnungMitKetteInBearbeitung(int auftragID, int lieferscheinID, int rechnungID)
{
    return probe(nullptr, false, [this, auftragID, lieferscheinID, rechnungID](const Sperrmittel& m) {
        Kettenschluessel k;
        k.ids[btAuftrag].insert(auftragID);
        k.ids[btLieferschein].insert(lieferscheinID);
        k.ids[btRechnung].insert(rechnungID);
        kettePruefen(m, verbindung_, IB_TransactionVorgang, AuftragsUndRechnungsKette.c_str(),
            { { "AUFTRAG", auftragID }, { "RECHNUNG", rechnungID } }, k, DatensatzInBearbeitungErkannt);
    });
}

bool TDataModuleVorgaenge::BriefDatenSatzInBearbeitung(int id, fb::Transaction* transaktion, bool refresh)
{
    return probe(transaktion, refresh, [id](const Sperrmittel& m) {
        sperren(m,
            "UPDATE MOV_LETTERS SET LOCATION=LOCATION WHERE ID=:ID and RDB$RECORD_VERSION <> CURRENT_TRANSACTION", "ID",
            id);
    });
}

bool TDataModuleVorgaenge::BestellungDatenSatzInBearbeitung(int id, fb::Transaction* transaktion, bool refresh)
{
    return probe(transaktion, refresh, [id](const Sperrmittel& m) {
        sperren(m,
            "UPDATE MOV_PURCHASE SET LOCATION=LOCATION WHERE ID=:ID and RDB$RECORD_VERSION <> CURRENT_TRANSACTION",
            "ID", id);
    });
}

// ---------------------------------------------------------------- savepoints

bool TDataModuleVorgaenge::SavepointNameZulaessig(const QString& name)
{
    static const std::array<const char*, 14> namen { "Angebot", "Auftrag", "Lieferschein", "Rechnung", "Bestellung",
        "RPos", "LPos", "BPos", "FormAdresse", "Artikelwahl", "VorgangSerie", "Artikel", "LieferantenZuordnung",
        "PAYMENT_EDIT" };
    for (const char* n : namen)
        if (name == QLatin1String(n))
            return true;
    return false;
}

void TDataModuleVorgaenge::savepointAusfuehren(void (fb::Transaction::*aktion)(const QString&), const QString& name)
{
    if (!SavepointNameZulaessig(name))
        throw fb::Error(QStringLiteral("Unbekannter Sicherungspunkt: ") + name);
    (IB_TransactionVorgang.*aktion)(name);
}

void TDataModuleVorgaenge::SavepointSetzen(const QString& name)
{
    savepointAusfuehren(&fb::Transaction::savepoint, name);
}

void TDataModuleVorgaenge::SavepointFreigeben(const QString& name)
{
    savepointAusfuehren(&fb::Transaction::releaseSavepoint, name);
}

void TDataModuleVorgaenge::SavepointZuruecksetzen(const QString& name)
{
    savepointAusfuehren(&fb::Transaction::rollbackTo, name);
}

// ---------------------------------------------------------------- start-up

namespace uDataModuleVorgaenge {

int DataModuleVorgaengeErzeugen()
{
    try {
        if (!DataModuleMain)
            throw std::runtime_error("Das Hauptdatenmodul ist nicht vorhanden.");
        if (!DataModuleVorgaenge)
            DataModuleVorgaenge = new TDataModuleVorgaenge(DataModuleMain->IB_ConnectionMain);
        return 1;
    } catch (const std::exception& e) {
        VorgangMelden(TVorgangsMeldung {
            TVorgangsMeldung::Art::Fehler, QStringLiteral("Verbindungsfehler..."), QString::fromUtf8(e.what()) });
        return 255;
    }
}

void DataModuleVorgaengeFreigeben()
{
    DataModuleVorgangsFunktionenFreigeben();
    delete DataModuleVorgaenge;
    DataModuleVorgaenge = nullptr;
}

} // namespace uDataModuleVorgaenge
