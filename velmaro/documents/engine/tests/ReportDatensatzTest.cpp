// The report record: its layout, the row model and the fills of every document kind.
#include "platform/report/data/MemTablePipeline.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/documents/engine/testing/VorgangsTestDatenbank.h"
#include "velmaro/documents/engine/uReportDatensatz.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// name|kind|size|group|label|format, transcribed from the layout the templates rely on
const char* const erwartetesLayout[] = {
    "M_ID|ganzzahl|0|Kopfdaten||",
    "M_DATE|datum|0|Kopfdaten||",
    "M_ADDRESSCOMPLETE|memo|0|Vorgangsadresse||",
    "M_ADDRESS|text|30|Vorgangsadresse||",
    "M_TITLE|text|30|Vorgangsadresse||",
    "M_NAME1|text|50|Vorgangsadresse||",
    "M_NAME2|text|50|Vorgangsadresse||",
    "M_NAME3|text|50|Vorgangsadresse||",
    "M_STREET|text|50|Vorgangsadresse||",
    "M_COUNTRYC|text|5|Vorgangsadresse||",
    "M_COUNTRY|text|50|Vorgangsadresse||",
    "M_ZIPCODE|text|10|Vorgangsadresse||",
    "M_CITY|text|50|Vorgangsadresse||",
    "M_CUSTNO|text|20|Vorgangsadresse||",
    "M_PHONE1|text|40|Vorgangsadresse||",
    "M_PHONE2|text|40|Vorgangsadresse||",
    "M_FAX|text|40|Vorgangsadresse||",
    "M_EMAIL|text|50|Vorgangsadresse||",
    "M_CONTACT_ADDRESS|text|30|Vorgangsadresse||",
    "M_CONTACT_TITLE|text|30|Vorgangsadresse||",
    "M_CONTACT_NAME1|text|30|Vorgangsadresse||",
    "M_CONTACT_NAME2|text|20|Vorgangsadresse||",
    "M_CONTACT_PHONE1|text|40|Vorgangsadresse||",
    "M_CONTACT_PHONE2|text|40|Vorgangsadresse||",
    "M_CONTACT_FAX|text|40|Vorgangsadresse||",
    "M_CONTACT_MOBIL|text|40|Vorgangsadresse||",
    "M_CONTACT_EMAIL|text|50|Vorgangsadresse||",
    "M_DEBITORNO|text|10|Vorgangsadresse||",
    "M_LETTERADDRESS|text|70|Vorgangsadresse||",
    "M_VATID|text|50|Vorgangsadresse||",
    "M_CUSTNOTES|memo|0|Vorgangsadresse||",
    "M_C_INDIVIDUAL1|text|50|Vorgangsadresse||",
    "M_C_INDIVIDUAL2|text|50|Vorgangsadresse||",
    "M_C_INDIVIDUAL3|text|50|Vorgangsadresse||",
    "M_C_INDIVIDUAL4|text|50|Vorgangsadresse||",
    "M_C_INDIVIDUAL5|text|50|Vorgangsadresse||",
    "M_EMPLOYEE_ADDRESS|text|30|Kopfdaten||",
    "M_EMPLOYEE_TITLE|text|30|Kopfdaten||",
    "M_EMPLOYEE_NAME1|text|30|Kopfdaten||",
    "M_EMPLOYEE_NAME2|text|20|Kopfdaten||",
    "M_EMPLOYEE_SIGNATURE|binaer|0|Kopfdaten||",
    "M_EMPLOYEE_NAMECOMPLETE|text|60|Kopfdaten||",
    "M_EMPLOYEE_PHONE|text|40|Kopfdaten||",
    "M_EMPLOYEE_FAX|text|40|Kopfdaten||",
    "M_EMPLOYEE_EMAIL|text|50|Kopfdaten||",
    "M_EMPLOYEE_DEPARTMENT|text|50|Kopfdaten||",
    "M_EMPLOYEE_EMPLPOS|text|50|Kopfdaten||",
    "M_EMPLOYEE_OTHERS|text|100|Kopfdaten||",
    "M_DELDATE|datum|0|Kopfdaten||",
    "M_DELCONDITION|text|255|Kopfdaten||",
    "M_DELCONDITIONLABEL|text|20|||",
    "M_PAYCONDITION|text|255|Kopfdaten||",
    "M_PAYCONDITIONLABEL|text|20|||",
    "M_PAYDAYS|ganzzahl|0|Kopfdaten||",
    "M_CASHDISCDAYS|ganzzahl|0|||",
    "M_CASHDISCPERC|kommazahl|0|||",
    "M_VAT1PERC|kommazahl|0|||",
    "M_VAT2PERC|kommazahl|0|||",
    "M_VAT1|kommazahl|0|||",
    "M_VAT2|kommazahl|0|||",
    "M_TOTALNET|kommazahl|0|||",
    "M_TOTALGROSS|kommazahl|0|||",
    "M_CURRENCY|text|5|||",
    "M_TEXT1|memo|0|Einleitungstext||",
    "M_TEXT2|memo|0|Schlusstext||",
    "M_NOTES|memo|0|||",
    "M_BANKNAME|text|20|Vorgangsadresse||",
    "M_BANKCODE|text|20|Vorgangsadresse||",
    "M_CUSTACCNO|text|20|Vorgangsadresse||",
    "M_CUSTACCNAME|text|27|Vorgangsadresse||",
    "M_DEBITONCE|kleinezahl|0|Vorgangsadresse||",
    "M_DEBITDATE|datumzeit|0|Vorgangsadresse||",
    "M_ORDERCATEGORYID|ganzzahl|0|||",
    "M_ORDERCATEGORY|text|50|Kopfdaten||",
    "M_INDIVIDUAL1|text|50|||",
    "M_INDIVIDUAL2|text|50|||",
    "M_INDIVIDUAL3|text|50|||",
    "M_INDIVIDUAL4|text|50|||",
    "M_INDIVIDUAL5|text|50|||",
    "M_ESRCODE|text|53|||",
    "M_ESRACCOUNT|text|11|||",
    "M_ESRREFERENCE|text|32|||",
    "M_ESRACCOUNTNAME|text|160|||",
    "M_ESRBANKNAME1|text|50|||",
    "M_ESRBANKNAME2|text|50|||",
    "PT_ID|ganzzahl|0|||",
    "PT_TITLE|text|30|||",
    "PT_TOTALNET|kommazahl|0|||",
    "PT_TOTALGROSS|kommazahl|0|||",
    "P_POSID|ganzzahl|0|Positionen||00",
    "P_AMOUNT|kommazahl|0|Positionen|Anzahl Preiseinheiten|",
    "P_UNIT|text|20|Positionen|Einheit|",
    "P_ARTNO|text|20|Positionen||",
    "P_A_INDIVIDUAL1|text|50|Positionen|Artikel indivduelles Feld 1|",
    "P_A_INDIVIDUAL2|text|50|Positionen|Artikel indivduelles Feld 2|",
    "P_A_INDIVIDUAL3|text|50|Positionen|Artikel indivduelles Feld 3|",
    "P_A_INDIVIDUAL4|text|50|Positionen|Artikel indivduelles Feld 4|",
    "P_A_INDIVIDUAL5|text|50|Positionen|Artikel indivduelles Feld 5|",
    "P_ORDER_INDIVIDUAL1|text|50|Positionen||",
    "P_ORDER_INDIVIDUAL2|text|50|Positionen||",
    "P_ORDER_INDIVIDUAL3|text|50|Positionen||",
    "P_ORDER_INDIVIDUAL4|text|50|Positionen||",
    "P_ORDER_INDIVIDUAL5|text|50|Positionen||",
    "P_CUSTARTNO|text|20|Positionen|Artikelnummer des Kunden|",
    "P_ARTDESCR|memo|0|Positionen||",
    "P_SUPPLIERARTNO|text|20|Positionen||",
    "P_ARTCATEGORY|text|50|Positionen||",
    "P_REVISIONNO|text|30|Positionen||",
    "P_PRICE|kommazahl|0|Positionen|Einzelpreis|#,##0.00",
    "P_TOTAL|kommazahl|0|Positionen|Gesamtsumme Position|#,##0.00",
    "P_DISCOUNT|kommazahl|0|Positionen|Rabatt|",
    "P_TOTALDISCOUNT|kommazahl|0|Positionen|Gesamtrabatt|",
    "P_PRICENET|kommazahl|0|Positionen|Einzelpreis netto|#,##0.00",
    "P_PRICENET_WOD|kommazahl|0|Positionen|Einzelpreis netto ohne Rabatt|#,##0.00",
    "P_PRICEGROSS|kommazahl|0|Positionen|Einzelpreis brutto|#,##0.00",
    "P_PRICEGROSS_WOD|kommazahl|0|Positionen|Einzelpreis brutto ohne Rabatt|#,##0.00",
    "P_DISCOUNTPERC|kommazahl|0|Positionen|Rabatt Prozent|0.0%",
    "P_DISCOUNTNET|kommazahl|0|Positionen|Rabatt netto|",
    "P_DISCOUNTGROSS|kommazahl|0|Positionen|Rabatt brutto|",
    "P_VATPERC|kommazahl|0|Positionen|MwSt. Prozent|",
    "P_TOTALNET|kommazahl|0|Positionen|Gesamtsumme Position netto|#,##0.00",
    "P_TOTALNET_WOD|kommazahl|0|Positionen|Gesamtsumme Position netto ohne Rabatt|#,##0.00",
    "P_TOTALGROSS|kommazahl|0|Positionen|Gesamtsumme Position brutto|#,##0.00",
    "P_TOTALGROSS_WOD|kommazahl|0|Positionen|Gesamtsumme Position brutto ohne Rabatt|#,##0.00",
    "P_TOTALDISCOUNTNET|kommazahl|0|Positionen|Gesamtrabatt Position netto|",
    "P_TOTALDISCOUNTGROSS|kommazahl|0|Positionen|Gesamtrabatt Position brutto|",
    "P_DELDATE|datum|0|Positionen||",
    "P_DELDATE_DESIRED|datum|0|Positionen||",
    "P_DELIVERYKIND|text|1|Positionen||",
    "P_DELIVERYKIND_ORDER|text|1|Positionen||",
    "P_ADDINFO01|text|30|||",
    "P_ADDINFO02|text|30|||",
    "P_ADDINFO03|text|30|||",
    "P_ADDINFO04|text|30|||",
    "P_ADDINFO05|text|30|||",
    "P_ADDINFO06|text|30|||",
    "P_ORDERNO|ganzzahl|0||Auftragsnummer|",
    "P_ORDERCATEGORY|text|50|Positionen||",
    "P_DELNO|ganzzahl|0|||",
    "P_CUSTORDERNO|text|20||Auftragsnummer des Kunden|",
    "P_CUSTORDDATE|datum|0|||",
    "P_REMINDAMOUNT|kommazahl|0|||",
    "P_BANKCHARGE|kommazahl|0|||",
    "P_ART_PICTURE|bild|0|Positionen||",
    "P_INPUTAMOUNT|kommazahl|0|Positionen|Menge|",
    "P_INPUTVALUE1|kommazahl|0|Positionen|Mengenfeld A|",
    "P_INPUTVALUE2|kommazahl|0|Positionen|Mengenfeld B|",
    "P_INPUTVALUE3|kommazahl|0|Positionen|Mengenfeld C|",
    "P_INPUTVALUE4|kommazahl|0|Positionen|Mengenfeld D|",
    "P_INPUTVALUE5|kommazahl|0|Positionen|Mengenfeld E|",
    "P_PROJECTNOTES|text|512|||",
    "P_WEIGHTSINGLE|kommazahl|0|Positionen|Stückgewicht kg|",
    "P_WEIGHTTOTAL|kommazahl|0|Positionen|Gesamtgewicht kg|",
    "P_VOLUMESINGLE|kommazahl|0|Positionen|Volumen je Stück m³|",
    "P_VOLUMETOTAL|kommazahl|0|Positionen|Gesamtvolumen m³|",
};

// Gives the word that stands for a field kind in the second column of erwartetesLayout. The switch
// has no default, so a compiler with switch warnings on can point out a new kind. A kind without a
// case falls through to the empty string, which matches no expected row, so the layout test fails
// for that field.
const char* artName(Reportfeldart a)
{
    switch (a) {
    case Reportfeldart::Ganzzahl:
        return "ganzzahl";
    case Reportfeldart::KleineZahl:
        return "kleinezahl";
    case Reportfeldart::Kommazahl:
        return "kommazahl";
    case Reportfeldart::Datum:
        return "datum";
    case Reportfeldart::DatumZeit:
        return "datumzeit";
    case Reportfeldart::Text:
        return "text";
    case Reportfeldart::Memo:
        return "memo";
    case Reportfeldart::Binaer:
        return "binaer";
    case Reportfeldart::Bild:
        return "bild";
    }
    return "";
}

// Holds three views of the record against each other: the field list from ReportFelder(), the
// table built from it, and the pipeline the templates read. Position counts as much as content,
// because rows are compared by index: a field that is moved, renamed or resized shows up at its
// own row.
TEST(ReportLayout, FelderWieVereinbart)
{
    memtable::Table t;
    // The definitions can be read straight after this call; the table is not opened here because
    // no rows are needed.
    ReportTabelleAnlegen(t);
    const auto& felder = ReportFelder();
    // Must be fatal: the loop below uses the index of felder on erwartetesLayout, so a longer
    // field list would read past the end of the array.
    ASSERT_EQ(felder.size(), std::size(erwartetesLayout));
    // The table has one column more than the list, RecId, which sits in front at index 0.
    ASSERT_EQ(t.fieldCount(), int(felder.size()) + 1);
    EXPECT_EQ(t.field(0).name, QStringLiteral("RecId"));
    for (size_t i = 0; i < felder.size(); ++i) {
        const Reportfeld& f = felder[i];
        // Rebuilds the expected row from the definition. The calls to arg fill the lowest free
        // markers in turn: name and kind take %1 and %2, the size %3, then group, label and format
        // %4 to %6. For M_CUSTNO this gives "M_CUSTNO|text|20|Vorgangsadresse||", where the two
        // empty ends are the missing label and format.
        const QString zeile
            = QStringLiteral("%1|%2|%3|%4|%5|%6")
                  .arg(QLatin1String(f.name), QLatin1String(artName(f.art)))
                  .arg(f.groesse)
                  .arg(QString::fromUtf8(f.gruppe), QString::fromUtf8(f.bezeichnung), QString::fromUtf8(f.format));
        // Decoded as UTF-8 on both sides, since labels such as "Stückgewicht kg" and "Volumen je
        // Stück m³" hold characters outside ASCII.
        EXPECT_EQ(zeile, QString::fromUtf8(erwartetesLayout[i]));
        // the table carries the same definition
        const memtable::FieldDef& d = t.field(int(i) + 1);
        // Because of RecId, list entry i is table column i + 1: M_ID is entry 0 of the list and
        // column 1 of the table.
        EXPECT_EQ(d.name, QLatin1String(f.name));
        // The expected type comes from ReportTabellenTyp itself, so this checks that the table was
        // built through that mapping, not which type the mapping picks.
        EXPECT_EQ(d.type, ReportTabellenTyp(f.art));
        EXPECT_EQ(d.origin, QString::fromUtf8(f.gruppe));
        EXPECT_EQ(d.displayFormat, QString::fromUtf8(f.format));
        // A field without a label of its own shows its name: P_POSID reads "P_POSID", while
        // P_AMOUNT reads "Anzahl Preiseinheiten". The test reads the first character of
        // bezeichnung, so a field without a label has to carry an empty string, not a null
        // pointer.
        EXPECT_EQ(d.label(), *f.bezeichnung ? QString::fromUtf8(f.bezeichnung) : QLatin1String(f.name));
    }

    // the templates read the record as "Krel"; RecId is there but not offered in the designer
    report::MemTablePipeline krel(QStringLiteral("Krel"), t);
    const auto pf = krel.fields();
    // Fatal as well, because entries 0 and 1 are read next. The pipeline passes on the table's
    // columns including RecId; hiding is a flag on the field, not a gap in the list, so indexes
    // stay the same as in the table.
    ASSERT_EQ(pf.size(), t.fieldCount());
    EXPECT_EQ(pf[0].name, QStringLiteral("RecId"));
    EXPECT_FALSE(pf[0].designerVisible);
    EXPECT_TRUE(pf[1].designerVisible);

    // QImage::fromData returns a null image for bytes it can't decode, so this proves that the
    // placeholder for articles without a picture is a readable image.
    EXPECT_FALSE(QImage::fromData(ImageLeeresArtikelPhoto()).isNull());
}

// Covers two things the table does by itself when rows are written: it keeps them in order of
// P_POSID, and it cuts text to the size given in the layout.
TEST(ReportLayout, ZeilenSortiertUndGekuerzt)
{
    memtable::Table t;
    ReportTabelleAnlegen(t);
    t.open();
    // 600 characters against a field size of 512, so the last 88 have to go.
    const QString notiz(600, QLatin1Char('n'));
    // Written out of order on purpose. Kept in the order of entry, row 0 would hold position 3 and
    // the check below would fail.
    for (int posid : { 3, 1, 2 }) {
        // Values are set between append and post, one such pair for each row; the table has to be
        // open before the first append.
        t.append();
        t.setValue(QStringLiteral("P_POSID"), posid);
        t.setValue(QStringLiteral("P_PROJECTNOTES"), notiz);
        // 80 characters against a field size of 70.
        t.setValue(QStringLiteral("M_LETTERADDRESS"), QString(80, QLatin1Char('x')));
        t.post();
    }
    // The column is looked up once by name; value() takes the row first and the column second,
    // both counted from 0.
    const int posid = t.fieldByName(QStringLiteral("P_POSID"));
    // Rows count from 0 and positions from 1, so row 0 must hold position 1 and row 2 position 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.value(i, posid).toInt(), i + 1);
    // An overlong value is shortened without an error, and what stays is its beginning.
    EXPECT_EQ(t.value(0, t.fieldByName(QStringLiteral("P_PROJECTNOTES"))).toString(), notiz.left(512));
    // Comparing the length is enough here, as the text consists of one repeated character.
    EXPECT_EQ(t.value(0, t.fieldByName(QStringLiteral("M_LETTERADDRESS"))).toString().size(), 70);
}

} // namespace
