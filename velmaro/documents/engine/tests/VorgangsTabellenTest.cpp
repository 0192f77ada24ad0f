// The columns and kinds of the nine document tables as the engine relies on them, against
// the catalogue of the client database of the program's version.
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"

#include "platform/fb/Statement.h"

#include <map>

using namespace vorgang_test;

namespace {

// "COLUMN kind" entries, kinds: I integer, S small integer, Vn text of length n, D date,
// T timestamp, N exact decimal, F floating point, BT text blob, BB binary blob
const char* const Konventionen = "ID I, LOCATION S, EDITUSER S, EDITDATE T";
// The groups are split at commas, so none may end in one: the empty last entry would give one part
// instead of two and stop the test.
const char* const Individuell = "INDIVIDUAL1 V50, INDIVIDUAL2 V50, INDIVIDUAL3 V50, INDIVIDUAL4 V50, INDIVIDUAL5 V50";
// The compiler joins these pieces without a separator, so each but the last has to end in a comma
// and a space. Without them "ADDRESS V30" and "TITLE V30" would merge into "ADDRESS V30TITLE V30",
// three parts, and the test would stop there.
const char* const KopfBlock
    = "EMPLID I, EMPLADDR V30, EMPLTITLE V30, EMPLNAME1 V30, EMPLNAME2 V20, CUSTKIND S, CUSTID I, ADDRESS V30, "
      "TITLE V30, NAME1 V50, NAME2 V50, NAME3 V50, STREET V50, COUNTRY V5, ZIPCODE V10, CITY V50, CONTACTID I, "
      "CONTACTADDR V30, CONTACTTITLE V30, CONTACTNAME1 V30, CONTACTNAME2 V20, TEXT1 BT, TEXT2 BT, NOTES V255, "
      "LASTPRINTTEMPLATE V50";
// Kept apart from KopfBlock because text lengths are compared exactly: EMPLADDR, ADDRESS and
// CONTACTADDR are V10 here but V30 there. It also has SUPPLIERID in place of CUSTKIND and CUSTID,
// and no TITLE.
const char* const BestellKopfBlock
    = "EMPLID I, EMPLADDR V10, EMPLTITLE V30, EMPLNAME1 V30, EMPLNAME2 V20, SUPPLIERID I, ADDRESS V10, NAME1 V50, "
      "NAME2 V50, NAME3 V50, STREET V50, COUNTRY V5, ZIPCODE V10, CITY V50, CONTACTID I, CONTACTADDR V10, "
      "CONTACTTITLE V30, CONTACTNAME1 V30, CONTACTNAME2 V20, TEXT1 BT, TEXT2 BT, NOTES V255, LASTPRINTTEMPLATE V50";
const char* const Lastschrift = "DEBITORNO V10, CUSTACCNAME V27, CUSTACCNO V20, BANKNAME V40, BANKCODE V15, "
                                "BANKINGDESC1 V28, BANKINGDESC2 V28, BANKINGDATE D";

struct Tabelle
{
    const char* name;
    // Each element is a whole group of comma-separated entries, not one column, so tables can
    // share groups. A column named in two groups would simply be checked twice.
    std::vector<const char*> spalten;
};

// The same column name may differ in kind between tables, such as ARTDESCR, which is BT in
// MOV_ORDERS_POSITIONS and V255 in MOV_PURCHASE_POSITIONS. A change to a shared group applies to
// every table that lists it.
const std::vector<Tabelle> Tabellen {
    { "MOV_ORDERS",
        { Konventionen, Individuell, KopfBlock, Lastschrift,
            "ORDERNO I, ORDERDATE D, ORDERSTATE S, ORDERTYPE S, ORDERCATEGORY S, ORDERDELSTATE S, CUSTORDERNO V20, "
            "CUSTORDDATE D, DELDATE D, DELCONDITION S, PAYCONDITION S, TOTALNET F, VAT1PERC F, VAT2PERC F, VAT1 F, "
            "VAT2 F, TOTALGROSS F, GROSSPROFIT F, PRICEKIND S, PROJECTNOTES V512" } },
    { "MOV_ORDERS_POSITIONS",
        { Konventionen,
            "ORDERID I, ORDERNO I, POSID S, ARTID I, ARTNO V20, CUSTARTNO V20, ARTDESCR BT, REVISIONNO V30, "
            "UNITCODE S, AMOUNT F, INPUTAMOUNT F, INPUTVALUE1 F, INPUTVALUE2 F, INPUTVALUE3 F, INPUTVALUE4 F, "
            "INPUTVALUE5 F, DELAMOUNT F, DELINPUTAMOUNT N, TMPAMOUNT F, DELCOMPLETE S, DELDATE D, VATCODE S, "
            "PRICENET F, DISCPERC F, DISCOUNT F, PRICENET_AD F, PRICEGROSS F, PRICEGROSS_AD F, TOTALNET F, "
            "TOTALNET_AD F, TOTALGROSS F, TOTALGROSS_AD F, PURCHASEPRICE F, TOTALGROSSPROFIT F, ADDINFO01 V30, "
            "ADDINFO02 V30, ADDINFO03 V30, ADDINFO04 V30, ADDINFO05 V30, PROJECTNOTES V512, WEIGHTSINGLE F, "
            "VOLUMESINGLE F" } },
    { "MOV_DELIVERIES",
        { Konventionen, Individuell, KopfBlock,
            "DELNO I, DELDATE D, DELINVSTATE S, ORDERCATEGORY S, DELCONDITION S" } },
    { "MOV_DELIVERIES_POSITIONS",
        { Konventionen,
            "DELID I, POSID S, ORDPOSID I, ORDERNO I, AMOUNT N, INPUTAMOUNT F, INVAMOUNT N, INVINPUTAMOUNT N, "
            "INVCOMPLETE S, TMPAMOUNT N" } },
    { "MOV_INVOICES",
        { Konventionen, Individuell, KopfBlock, Lastschrift,
            "INVNO I, INVDATE D, ORDERCATEGORY S, PAYCONDITION S, PAYDAYS S, CASHDISCDAYS S, CASHDISCPERC N, "
            "REMIND S, REMINDREASON V150, REMINDDAYS1 S, REMINDDAYS2 S, REMINDDAYS3 S, REMINDDAYS4 S, "
            "REMINDDATE1 D, REMINDDATE2 D, REMINDDATE3 D, REMINDDATE4 D, NEXTREMINDDATE D, PAYSTATE S, TOTALNET N, "
            "VAT1PERC N, VAT1 N, VAT2PERC N, VAT2 N, TOTALGROSS N, GROSSPROFIT F, VATID V20, PRICEKIND S, "
            "BOOKKEEPING S, ATTEMPTSFAIL S, INVID_SERIESBASE I, DESIRED_SERIESEXECDATE T, SERIESID I" } },
    { "MOV_INVOICES_POSITIONS",
        { Konventionen,
            "INVID I, POSID S, ORDPOSID I, ORDERNO I, DELPOSID I, DELNO I, DELDATE D, AMOUNT N, INPUTAMOUNT F, "
            "ARTID I, VATCODE S, TOTAL F, TOTALGROSSPROFIT F" } },
    { "MOV_LETTERS",
        { Konventionen, Individuell, KopfBlock, "LETTERDATE D, SIGNATURE BB, TEXTID I, TEXTLABEL V100, PDFDOC BB" } },
    { "MOV_PURCHASE",
        { Konventionen, Individuell, BestellKopfBlock,
            "PURCHASENO I, PURCHASEDATE D, PURCHASESTATE S, CUSTORDDATE D, DELDATE_PLANNED D, DELDATE_REAL D, "
            "TOTALNET F, VAT1PERC N, VAT2PERC N, VAT1 F, VAT2 F, TOTALGROSS F" } },
    { "MOV_PURCHASE_POSITIONS",
        { Konventionen,
            "PURCHASEID I, PURCHASENO I, POSID S, AMOUNT N, ARTID I, ARTNO V20, SUPARTNO V20, ARTDESCR V255, "
            "PRICE F, PRICE_AD F, DISCPERC N, DISCOUNT F, VATCODE S, TOTAL F, TOTAL_AD F, DELDATE_PLANNED D, "
            "DELDATE_REAL D, KOMMISSIONNO V30, DELAMOUNT N, DELAMOUNTDIFF N, DELCOMPLETE S" } },
};

// the kind of a catalogue column in the notation above
QString artImKatalog(int typ, int untertyp, int skala, int laenge)
{
    switch (typ) {
    case 7:
    case 8:
    case 16:
        if (skala < 0)
            return QStringLiteral("N");
        return typ == 7 ? QStringLiteral("S") : typ == 8 ? QStringLiteral("I") : QStringLiteral("BIGINT");
    case 10:
    // Single and double precision share one kind, so a change between them is not noticed.
    case 27:
        return QStringLiteral("F");
    case 12:
        return QStringLiteral("D");
    case 35:
        return QStringLiteral("T");
    case 37:
        return QStringLiteral("V%1").arg(laenge);
    case 14:
        return QStringLiteral("C%1").arg(laenge);
    // Any subtype other than 1 counts as binary, including a null one, which the query turns into
    // 0.
    case 261:
        return untertyp == 1 ? QStringLiteral("BT") : QStringLiteral("BB");
    // No expected entry uses this form, so such a column fails the comparison and its type code
    // shows up in the message.
    default:
        return QStringLiteral("?%1").arg(typ);
    }
}

// The columns that came with the shipped base database were declared in SQL dialect 1: a
// date there is stored as a timestamp, and a decimal of more than nine digits as floating
// point, so for them a date matches a timestamp and an exact decimal a floating-point column.
bool passt(const QString& katalog, const QString& erwartet)
{
    if (katalog == erwartet)
        return true;
    // This works in one direction only: an expected T, as for DESIRED_SERIESEXECDATE, does not
    // accept a D column.
    if (erwartet == QLatin1String("D"))
        return katalog == QLatin1String("T");
    // Exact and floating-point kinds are interchangeable both ways, so an expected F also accepts
    // N.
    if (erwartet == QLatin1String("N") || erwartet == QLatin1String("F"))
        return katalog == QLatin1String("N") || katalog == QLatin1String("F");
    // Everything else must match exactly: V30 against V50 fails, and so does S against I.
    return false;
}

} // namespace

class VorgangsTabellenTest : public VorgangTest
{
};

// The check runs from the lists to the catalogue. Additional columns in the database pass
// unnoticed, while a listed column that is absent or of another kind fails.
TEST_F(VorgangsTabellenTest, ColumnsAndKindsMatchTheCatalogue)
{
    fb::Cursor c(engine().Verbindung());
    // Catalogue names are padded with blanks, so without trim the lookup by column name would
    // miss. The type belongs to the field definition in RDB$FIELDS, which RDB$FIELD_SOURCE points
    // to. The select order has to agree with the field indexes read below.
    c.setSql(QStringLiteral("select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, coalesce(f.RDB$FIELD_SUB_TYPE, 0), "
                            "coalesce(f.RDB$FIELD_SCALE, 0), coalesce(f.RDB$CHARACTER_LENGTH, 0) "
                            "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                            "where rf.RDB$RELATION_NAME = :TABELLE"));
    for (const Tabelle& t : Tabellen) {
        std::map<QString, QString> katalog;
        c.paramByName(QStringLiteral("TABELLE")).setString(QString::fromUtf8(t.name));
        for (c.open(); !c.eof(); c.next())
            katalog[c.fields(0).asString()] = artImKatalog(
                c.fields(1).asInteger(), c.fields(2).asInteger(), c.fields(3).asInteger(), c.fields(4).asInteger());
        c.close();
        // An unknown table yields no rows rather than an error. The assertion leaves the test at
        // once, so the tables after it are not checked.
        ASSERT_FALSE(katalog.empty()) << t.name;
        for (const char* gruppe : t.spalten)
            for (const QString& eintrag : QString::fromUtf8(gruppe).split(QLatin1Char(','))) {
                // Splitting at the comma leaves a leading blank, as in " EDITUSER S"; simplified()
                // removes it, so that the parts are "EDITUSER" and "S".
                const QStringList teile = eintrag.simplified().split(QLatin1Char(' '));
                // Guards the access to teile[1] below against a malformed entry.
                ASSERT_EQ(teile.size(), 2) << eintrag.toStdString();
                const auto it = katalog.find(teile[0]);
                // A missing or differing column does not end the test, so one run reports all of
                // them.
                if (it == katalog.end())
                    ADD_FAILURE() << t.name << "." << teile[0].toStdString() << " is missing";
                else
                    EXPECT_TRUE(passt(it->second, teile[1]))
                        << t.name << "." << teile[0].toStdString() << " is " << it->second.toStdString() << ", not "
                        << teile[1].toStdString();
            }
    }
}
