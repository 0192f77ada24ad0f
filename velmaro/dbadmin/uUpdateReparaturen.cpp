// The schema update's repairs: the generators set to the highest key of their tables, the
// next reminder dates, the delivery dates of delivery notes and invoice lines, the data
// integrity check, and the indexes the program's queries need with fresh index statistics.
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uIndexStatistik.h"

namespace dbadmin {

namespace {

// the generators and the column whose maximum sets them
struct GeneratorZeile
{
    // These names are pasted into SQL and also compared with the RDB$ system tables, so they have
    // to be in upper case, the form in which Firebird stores unquoted names.
    const char* generator;
    const char* tabelle;
    // Nearly always ID, but MOV_BANKREC_JOBID counts the JOBID column, which is why the column is
    // named in each row.
    const char* spalte;
};
// Set for modus 0 and 1. MOV_PAYM_PRIMARYKEY and MOV_PAYM_MAINPAYMENT read the same column, so
// both end up at the highest payment ID.
const GeneratorZeile GeneratorGruppe1[] = {
    { "BAS_CUST_PRIMARYKEY", "BAS_CUSTOMERS", "ID" },
    { "BAS_CUST_CONT_PRIMARYKEY", "BAS_CUSTOMERS_CONTACTS", "ID" },
    { "BAS_EMPL_PRIMARYKEY", "BAS_EMPLOYEES", "ID" },
    { "BAS_ART_PRIMARYKEY", "BAS_ARTICLES", "ID" },
    { "BAS_ART_PR_PRIMARYKEY", "BAS_ARTICLES_PRICES", "ID" },
    { "BAS_ART_MAT_PRIMARYKEY", "BAS_ARTICLES_MATERIAL", "ID" },
    { "BAS_ART_PROD_PRIMARYKEY", "BAS_ARTICLES_PRODUCTION", "ID" },
    { "MOV_ORD_PRIMARYKEY", "MOV_ORDERS", "ID" },
    { "MOV_ORDP_PRIMARYKEY", "MOV_ORDERS_POSITIONS", "ID" },
    { "MOV_DEL_PRIMARYKEY", "MOV_DELIVERIES", "ID" },
    { "MOV_DELP_PRIMARYKEY", "MOV_DELIVERIES_POSITIONS", "ID" },
    { "MOV_INV_PRIMARYKEY", "MOV_INVOICES", "ID" },
    { "MOV_INVP_PRIMARYKEY", "MOV_INVOICES_POSITIONS", "ID" },
    { "MOV_PUR_PRIMARYKEY", "MOV_PURCHASE", "ID" },
    { "MOV_PURP_PRIMARYKEY", "MOV_PURCHASE_POSITIONS", "ID" },
    { "MOV_PAYM_PRIMARYKEY", "MOV_PAYMENTS", "ID" },
    { "MOV_PAYM_MAINPAYMENT", "MOV_PAYMENTS", "ID" },
    { "MOV_CBOOK_PRIMARYKEY", "MOV_CASHBOOK", "ID" },
    { "MOV_CALITEMS_PRIMARYKEY", "MOV_CALENDARITEMS", "ID" },
    { "MOV_LETTERS_PRIMARYKEY", "MOV_LETTERS", "ID" },
    { "SUP_DCOND_PRIMARYKEY", "SUP_DELCONDITIONS", "ID" },
    { "SUP_PCOND_PRIMARYKEY", "SUP_PAYCONDITIONS", "ID" },
    { "SUP_ARTC_PRIMARYKEY", "SUP_ARTCATEGORIES", "ID" },
    { "SUP_ORDC_PRIMARYKEY", "SUP_ORDERCATEGORIES", "ID" },
    { "SUP_ARTUN_PRIMARYKEY", "SUP_ARTICLES_UNITS", "ID" },
    { "SUP_ADDR_PRIMARYKEY", "SUP_ADDRESSES", "ID" },
    { "SUP_TITL_PRIMARYKEY", "SUP_TITLES", "ID" },
    { "SUP_CUSTC_PRIMARYKEY", "SUP_CUSTCATEGORIES", "ID" },
    { "SUP_PRST_PRIMARYKEY", "SUP_PRODSTEPS", "ID" },
    { "SUP_MACH_PRIMARYKEY", "SUP_MACHINES", "ID" },
    { "SUP_CNTR_PRIMARYKEY", "SUP_COUNTRIES", "ID" },
    { "SYS_TXT_PRIMARYKEY", "SYS_TEXTMODULES", "ID" },
};
// Set for modus 0 and for any modus above 1. The generator MOV_BANKREC_JOBID and its column are
// created by step 2.00.008, so this group cannot be relied on before that step has run.
const GeneratorZeile GeneratorGruppe2[] = {
    { "BAS_CUSTACC_PRIMARY", "BAS_CUSTOMERS_BANKACCOUNTS", "ID" },
    { "MOV_BANKREC_PRIMARY", "MOV_BANKINGRECORDS", "ID" },
    { "MOV_BANKREC_JOBID", "MOV_BANKINGRECORDS", "JOBID" },
};

} // namespace

// A Firebird generator hands out its value plus the step: with a highest key of 812 it is set to
// 812, and the next key drawn with step 1 is 813. The result is 1 on success, -2 when the maximum
// cannot be read and -3 when the generator cannot be set, so callers only need to test for a value
// below 0.
int UpdateVerarbeitung::SetzeGenerator(const QString& generator, const QString& tabelle, const QString& spalte)
{
    qint64 maximum = 0;
    try {
        maximum = LeseInteger("select max(" + spalte + ") as MAXID from " + tabelle, "MAXID");
    } catch (const std::exception&) {
        return -2;
    }
    try {
        // Some tables carry rows with negative keys, such as the -100 rows of the category tables.
        // If those are the only rows, the maximum of -100 becomes 0 here, so the next key is 1 and
        // not another negative number.
        EinzelStatement("set generator " + generator + " to " + QString::number(maximum > 0 ? maximum : 0));
    } catch (const std::exception&) {
        return -3;
    }
    return 1;
}

// One failing generator does not stop the others: the loop goes on, and the result turns to -1 and
// stays there. A negative modus matches neither group and returns 1 without setting anything.
int UpdateVerarbeitung::AktualisiereGeneratoren(int modus, bool fehlendeUeberspringen)
{
    int ergebnis = 1;
    // Asks the system tables for both the generator and the column, because either can be absent
    // in a database that is still early in the chain. A missing table shows up as a missing
    // column, so it needs no query of its own.
    auto vorhanden = [this](const GeneratorZeile& z) {
        try {
            const qint64 g = LeseInteger(
                QString("select count(*) as N from RDB$GENERATORS where RDB$GENERATOR_NAME = '%1'").arg(z.generator),
                "N");
            const qint64 s = LeseInteger(QString("select count(*) as N from RDB$RELATION_FIELDS where "
                                                 "RDB$RELATION_NAME = '%1' and RDB$FIELD_NAME = '%2'")
                                             .arg(z.tabelle, z.spalte),
                "N");
            return g > 0 && s > 0;
        } catch (const std::exception&) {
            return true; // let SetzeGenerator report it
        }
    };
    auto setzen = [&](const GeneratorZeile& z) {
        // A skipped entry is not a failure. Without the flag a missing table would come back from
        // SetzeGenerator as -2 and turn the whole result to -1.
        if (fehlendeUeberspringen && !vorhanden(z))
            return;
        if (SetzeGenerator(z.generator, z.tabelle, z.spalte) < 0)
            ergebnis = -1;
    };
    if (modus == 0 || modus == 1)
        for (const GeneratorZeile& z : GeneratorGruppe1)
            setzen(z);
    if (modus == 0 || modus > 1)
        for (const GeneratorZeile& z : GeneratorGruppe2)
            setzen(z);
    return ergebnis;
}

// The REMINDDAYS values count from the due date, so the wait between two reminders is the
// difference of their values. With REMINDDAYS1 = 14 and REMINDDAYS2 = 21, a first reminder of 1
// March puts the next date at 8 March. Invoices with a PAYSTATE of 30 or more keep their date, and
// a null in any operand makes the new date null.
int UpdateVerarbeitung::AktualisiereNEXTREMINDDATE()
{
    try {
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE3 + REMINDDAYS4 - REMINDDAYS3"
                        " where (REMINDDATE3 is not null) and (REMINDDATE4 is null) and (PAYSTATE<30)");
        // There is no fifth interval, so after the fourth reminder the gap between the third and
        // the fourth repeats: 28 and 35 days give another 7.
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE4 + REMINDDAYS4 - REMINDDAYS3"
                        " where (REMINDDATE4 is not null) and (PAYSTATE<30)");
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE2 + REMINDDAYS3 - REMINDDAYS2"
                        " where (REMINDDATE2 is not null) and (REMINDDATE3 is null) and (PAYSTATE<30)");
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=REMINDDATE1 + REMINDDAYS2 - REMINDDAYS1"
                        " where (REMINDDATE1 is not null) and (REMINDDATE2 is null) and (PAYSTATE<30)");
        // Without a reminder the date counts from the invoice: INVDATE 1 March, PAYDAYS 10 and
        // REMINDDAYS1 14 give 25 March.
        EinzelStatement("UPDATE MOV_INVOICES SET NEXTREMINDDATE=INVDATE + PAYDAYS + REMINDDAYS1"
                        " where (REMINDDATE1 is null) and (PAYSTATE<30)");
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

// Derives each delivery date from the delivery note's number. The method neither commits nor rolls
// back, so after a -1 the rows already updated are still pending in transaktion_ and the caller
// has to decide about them.
int UpdateVerarbeitung::LieferscheindatumNeuSetzen()
{
    try {
        struct Zeile
        {
            qint64 id;
            qint64 nummer;
        };
        // The rows are collected first and the cursor is closed before the first update, so the
        // loop never reads from a table that it is changing at the same time.
        std::vector<Zeile> zeilen;
        {
            fb::Cursor lesen(verbindung(), transaktion_.get());
            lesen.setSql("select ID, DELDATE, DELNO from MOV_DELIVERIES");
            lesen.open();
            while (!lesen.eof()) {
                fb::Field nr = lesen.fieldByName("DELNO");
                zeilen.push_back({ lesen.fieldByName("ID").asInt64(), nr.isNull() ? 0 : nr.asInt64() });
                lesen.next();
            }
            lesen.close();
        }
        if (zeilen.size() > 1) {
            fb::Statement schreiben(verbindung(), transaktion_.get());
            schreiben.setSql("update MOV_DELIVERIES set DELDATE = :DELDATE where (ID = :ID)");
            schreiben.prepare();
            for (const Zeile& z : zeilen) {
                // The date routine takes a 32-bit number. Without this check the cast would wrap a
                // larger one, 4294967297 to 1 for example, and the row could get a date that
                // belongs to another number.
                if (z.nummer < INT32_MIN || z.nummer > INT32_MAX)
                    continue;
                const QDate d = DatumAusVorgangsnummerErmitteln(qint32(z.nummer));
                // A number that yields no valid date leaves the row's DELDATE as it was.
                if (!d.isValid())
                    continue;
                schreiben.paramByName("DELDATE").setDateTime(QDateTime(d, QTime(0, 0)));
                schreiben.paramByName("ID").setInt64(z.id);
                schreiben.execute();
                Pumpen();
            }
            schreiben.unprepare();
        }
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

// Takes over the dates of the delivery notes, so it has to run after LieferscheindatumNeuSetzen if
// those are to be corrected too. There is no outer condition: an invoice line whose DELPOSID is
// null or matches no delivery line gets a null DELDATE.
int UpdateVerarbeitung::DELDATEinRechnungspositionenNeuSetzen()
{
    try {
        EinzelStatement(
            "UPDATE MOV_INVOICES_POSITIONS SET MOV_INVOICES_POSITIONS.DELDATE=(SELECT MOV_DELIVERIES.DELDATE\n"
            " FROM MOV_DELIVERIES_POSITIONS INNER JOIN MOV_DELIVERIES ON "
            "(MOV_DELIVERIES_POSITIONS.DELID=MOV_DELIVERIES.ID)\n"
            " WHERE MOV_DELIVERIES_POSITIONS.ID=MOV_INVOICES_POSITIONS.DELPOSID)");
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

// Points documents whose customer or employee no longer exists at the fixed ids -1000 and -100. A
// null CUSTID or EMPLID is left alone, because NOT IN yields unknown for null and the row is not
// selected.
int UpdateVerarbeitung::DatenIntegritaetPruefen()
{
    try {
        // CONTACTID is cleared in the same statement, since a contact chosen for the lost customer
        // would not fit the replacement.
        for (const char* t : { "MOV_INVOICES", "MOV_DELIVERIES", "MOV_ORDERS", "MOV_LETTERS" })
            EinzelStatement(QString("update %1 set CUSTID = -1000, CONTACTID=NULL where CUSTID not in (select ID from "
                                    "BAS_CUSTOMERS)")
                                .arg(t));
        for (const char* t : { "MOV_INVOICES", "MOV_DELIVERIES", "MOV_ORDERS", "MOV_LETTERS" })
            EinzelStatement(
                QString("update %1 set EMPLID = -100 where EMPLID not in (select ID from BAS_EMPLOYEES)").arg(t));
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

namespace {

// Indexes that queries of the program need beyond those the schema steps make: the stock
// figures (GET_STOCK_REAL, GET_STOCK_PURCHASED and GET_STOCK_PURCHASED_UNTIL) sum the rows
// of one article; the next document number is the highest of its column, which only a
// descending index reaches without reading every row (purchase orders have no index on
// their number at all, and the descending one finds a number as well).
struct AbfrageIndex
{
    const char* name;
    const char* tabelle;
    const char* spalte;
    // Part of the existence test as well: an ascending index on the column does not stand in for a
    // descending one.
    bool absteigend = false;
};
const AbfrageIndex AbfrageIndizes[] = {
    { "MOV_STKMOV_ARTID", "MOV_STOCKMOVEMENTS", "ARTID" },
    { "MOV_PURP_ARTID", "MOV_PURCHASE_POSITIONS", "ARTID" },
    { "MOV_ORD_ORDERNO_DESC", "MOV_ORDERS", "ORDERNO", true },
    { "MOV_DEL_DELNO_DESC", "MOV_DELIVERIES", "DELNO", true },
    { "MOV_INV_INVNO_DESC", "MOV_INVOICES", "INVNO", true },
    { "MOV_PUR_PURCHASENO_DESC", "MOV_PURCHASE", "PURCHASENO", true },
};

} // namespace

// Can be run again at any time, because an index is created only where the column exists and no
// matching index does. The first failure ends the loop with -1, and the entries after it are not
// tried.
int UpdateVerarbeitung::AbfrageIndizesAnlegen()
{
    try {
        for (const AbfrageIndex& i : AbfrageIndizes) {
            // a table of a later step, or an index of the same direction that leads with the
            // column already
            const qint64 spalte = LeseInteger(QString("select count(*) as N from RDB$RELATION_FIELDS where "
                                                      "RDB$RELATION_NAME = '%1' and RDB$FIELD_NAME = '%2'")
                                                  .arg(i.tabelle, i.spalte),
                "N");
            // Counts indexes of any name that have the column as their first segment. Firebird
            // stores 1 as the type of a descending index and 0 or null for an ascending one, hence
            // the coalesce. An ascending index on ORDERNO therefore gives 0 here, and
            // MOV_ORD_ORDERNO_DESC is still created.
            const qint64 index
                = LeseInteger(QString("select count(*) as N from RDB$INDICES x join "
                                      "RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = x.RDB$INDEX_NAME "
                                      "where x.RDB$RELATION_NAME = '%1' and s.RDB$FIELD_NAME = '%2' "
                                      "and s.RDB$FIELD_POSITION = 0 and coalesce(x.RDB$INDEX_TYPE, 0) = %3")
                                  .arg(i.tabelle, i.spalte)
                                  .arg(i.absteigend ? 1 : 0),
                    "N");
            if (spalte > 0 && index == 0)
                EinzelStatement(QString("CREATE %1INDEX %2 ON %3 (%4)")
                                    .arg(i.absteigend ? "DESCENDING " : "", i.name, i.tabelle, i.spalte));
        }
    } catch (const std::exception&) {
        return -1;
    }
    return 1;
}

// The indexes come first, so that new ones already exist when the statistics are renewed. The
// result of the repair is not looked at, and the statistics are renewed even if creating an index
// failed.
void UpdateVerarbeitung::AbfrageIndizesUndStatistik()
{
    // Both only speed queries up: a failure leaves the update's committed work as it is.
    ReparaturAusfuehren([](UpdateVerarbeitung& v) { return v.AbfrageIndizesAnlegen(); });
    try {
        IndexStatistikenErneuern(verbindung());
    } catch (const std::exception&) {
        // the planner goes on with the figures it has
    }
}

} // namespace dbadmin
