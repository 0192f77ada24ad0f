/*
 * Defines the layout of the flat record that documents are printed from and builds the in-memory
 * table for it. The field list is the single source: the table builder walks it in order, asks the
 * type mapping for the table type of each kind and declares one column per entry behind a leading
 * record number. That leading column shifts positions by one, so entry 0 of the list is column 1
 * of the table, and code that reads columns by position counts on it. The list is built once and
 * shared read-only. The table is left closed for its caller to open; the blank picture is a
 * separate helper for rows whose article has no photo.
 */
#include "velmaro/documents/engine/uReportDatensatz.h"

#include <QFile>

// Returns the one shared list. Besides the table builder, ArtikelTextVariablenSetzen walks it and
// pairs its positions with table columns, so the order here is part of the contract between them:
// a field inserted in the middle moves the column number of the fields behind it.
const std::vector<Reportfeld>& ReportFelder()
{
    using R = Reportfeldart;
    // Built on the first call and kept for the rest of the run. The values of an entry follow the
    // struct: name, kind, text length, group, label, display format. The length counts for the
    // kind Text alone and is 0 elsewhere. The names are looked up as literal strings by the
    // filling code and by stored templates, so renaming one breaks both without a compile error.
    static const std::vector<Reportfeld> felder = {
        { "M_ID", R::Ganzzahl, 0, "Kopfdaten", "", "" },
        { "M_DATE", R::Datum, 0, "Kopfdaten", "", "" },
        { "M_ADDRESSCOMPLETE", R::Memo, 0, "Vorgangsadresse", "", "" },
        { "M_ADDRESS", R::Text, 30, "Vorgangsadresse", "", "" },
        { "M_TITLE", R::Text, 30, "Vorgangsadresse", "", "" },
        { "M_NAME1", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_NAME2", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_NAME3", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_STREET", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_COUNTRYC", R::Text, 5, "Vorgangsadresse", "", "" },
        { "M_COUNTRY", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_ZIPCODE", R::Text, 10, "Vorgangsadresse", "", "" },
        { "M_CITY", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_CUSTNO", R::Text, 20, "Vorgangsadresse", "", "" },
        { "M_PHONE1", R::Text, 40, "Vorgangsadresse", "", "" },
        { "M_PHONE2", R::Text, 40, "Vorgangsadresse", "", "" },
        { "M_FAX", R::Text, 40, "Vorgangsadresse", "", "" },
        { "M_EMAIL", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_CONTACT_ADDRESS", R::Text, 30, "Vorgangsadresse", "", "" },
        { "M_CONTACT_TITLE", R::Text, 30, "Vorgangsadresse", "", "" },
        { "M_CONTACT_NAME1", R::Text, 30, "Vorgangsadresse", "", "" },
        { "M_CONTACT_NAME2", R::Text, 20, "Vorgangsadresse", "", "" },
        { "M_CONTACT_PHONE1", R::Text, 40, "Vorgangsadresse", "", "" },
        { "M_CONTACT_PHONE2", R::Text, 40, "Vorgangsadresse", "", "" },
        { "M_CONTACT_FAX", R::Text, 40, "Vorgangsadresse", "", "" },
        { "M_CONTACT_MOBIL", R::Text, 40, "Vorgangsadresse", "", "" },
        { "M_CONTACT_EMAIL", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_DEBITORNO", R::Text, 10, "Vorgangsadresse", "", "" },
        { "M_LETTERADDRESS", R::Text, 70, "Vorgangsadresse", "", "" },
        { "M_VATID", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_CUSTNOTES", R::Memo, 0, "Vorgangsadresse", "", "" },
        { "M_C_INDIVIDUAL1", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_C_INDIVIDUAL2", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_C_INDIVIDUAL3", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_C_INDIVIDUAL4", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_C_INDIVIDUAL5", R::Text, 50, "Vorgangsadresse", "", "" },
        { "M_EMPLOYEE_ADDRESS", R::Text, 30, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_TITLE", R::Text, 30, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_NAME1", R::Text, 30, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_NAME2", R::Text, 20, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_SIGNATURE", R::Binaer, 0, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_NAMECOMPLETE", R::Text, 60, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_PHONE", R::Text, 40, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_FAX", R::Text, 40, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_EMAIL", R::Text, 50, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_DEPARTMENT", R::Text, 50, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_EMPLPOS", R::Text, 50, "Kopfdaten", "", "" },
        { "M_EMPLOYEE_OTHERS", R::Text, 100, "Kopfdaten", "", "" },
        { "M_DELDATE", R::Datum, 0, "Kopfdaten", "", "" },
        { "M_DELCONDITION", R::Text, 255, "Kopfdaten", "", "" },
        { "M_DELCONDITIONLABEL", R::Text, 20, "", "", "" },
        { "M_PAYCONDITION", R::Text, 255, "Kopfdaten", "", "" },
        { "M_PAYCONDITIONLABEL", R::Text, 20, "", "", "" },
        { "M_PAYDAYS", R::Ganzzahl, 0, "Kopfdaten", "", "" },
        { "M_CASHDISCDAYS", R::Ganzzahl, 0, "", "", "" },
        { "M_CASHDISCPERC", R::Kommazahl, 0, "", "", "" },
        { "M_VAT1PERC", R::Kommazahl, 0, "", "", "" },
        { "M_VAT2PERC", R::Kommazahl, 0, "", "", "" },
        { "M_VAT1", R::Kommazahl, 0, "", "", "" },
        { "M_VAT2", R::Kommazahl, 0, "", "", "" },
        { "M_TOTALNET", R::Kommazahl, 0, "", "", "" },
        { "M_TOTALGROSS", R::Kommazahl, 0, "", "", "" },
        { "M_CURRENCY", R::Text, 5, "", "", "" },
        { "M_TEXT1", R::Memo, 0, "Einleitungstext", "", "" },
        { "M_TEXT2", R::Memo, 0, "Schlusstext", "", "" },
        { "M_NOTES", R::Memo, 0, "", "", "" },
        { "M_BANKNAME", R::Text, 20, "Vorgangsadresse", "", "" },
        { "M_BANKCODE", R::Text, 20, "Vorgangsadresse", "", "" },
        { "M_CUSTACCNO", R::Text, 20, "Vorgangsadresse", "", "" },
        { "M_CUSTACCNAME", R::Text, 27, "Vorgangsadresse", "", "" },
        { "M_DEBITONCE", R::KleineZahl, 0, "Vorgangsadresse", "", "" },
        { "M_DEBITDATE", R::DatumZeit, 0, "Vorgangsadresse", "", "" },
        { "M_ORDERCATEGORYID", R::Ganzzahl, 0, "", "", "" },
        { "M_ORDERCATEGORY", R::Text, 50, "Kopfdaten", "", "" },
        { "M_INDIVIDUAL1", R::Text, 50, "", "", "" },
        { "M_INDIVIDUAL2", R::Text, 50, "", "", "" },
        { "M_INDIVIDUAL3", R::Text, 50, "", "", "" },
        { "M_INDIVIDUAL4", R::Text, 50, "", "", "" },
        { "M_INDIVIDUAL5", R::Text, 50, "", "", "" },
        { "M_ESRCODE", R::Text, 53, "", "", "" },
        { "M_ESRACCOUNT", R::Text, 11, "", "", "" },
        { "M_ESRREFERENCE", R::Text, 32, "", "", "" },
        { "M_ESRACCOUNTNAME", R::Text, 160, "", "", "" },
        { "M_ESRBANKNAME1", R::Text, 50, "", "", "" },
        { "M_ESRBANKNAME2", R::Text, 50, "", "", "" },
        { "PT_ID", R::Ganzzahl, 0, "", "", "" },
        { "PT_TITLE", R::Text, 30, "", "", "" },
        { "PT_TOTALNET", R::Kommazahl, 0, "", "", "" },
        { "PT_TOTALGROSS", R::Kommazahl, 0, "", "", "" },
        { "P_POSID", R::Ganzzahl, 0, "Positionen", "", "00" },
        { "P_AMOUNT", R::Kommazahl, 0, "Positionen", "Anzahl Preiseinheiten", "" },
        { "P_UNIT", R::Text, 20, "Positionen", "Einheit", "" },
        { "P_ARTNO", R::Text, 20, "Positionen", "", "" },
        { "P_A_INDIVIDUAL1", R::Text, 50, "Positionen", "Artikel indivduelles Feld 1", "" },
        { "P_A_INDIVIDUAL2", R::Text, 50, "Positionen", "Artikel indivduelles Feld 2", "" },
        { "P_A_INDIVIDUAL3", R::Text, 50, "Positionen", "Artikel indivduelles Feld 3", "" },
        { "P_A_INDIVIDUAL4", R::Text, 50, "Positionen", "Artikel indivduelles Feld 4", "" },
        { "P_A_INDIVIDUAL5", R::Text, 50, "Positionen", "Artikel indivduelles Feld 5", "" },
        { "P_ORDER_INDIVIDUAL1", R::Text, 50, "Positionen", "", "" },
        { "P_ORDER_INDIVIDUAL2", R::Text, 50, "Positionen", "", "" },
        { "P_ORDER_INDIVIDUAL3", R::Text, 50, "Positionen", "", "" },
        { "P_ORDER_INDIVIDUAL4", R::Text, 50, "Positionen", "", "" },
        { "P_ORDER_INDIVIDUAL5", R::Text, 50, "Positionen", "", "" },
        { "P_CUSTARTNO", R::Text, 20, "Positionen", "Artikelnummer des Kunden", "" },
        { "P_ARTDESCR", R::Memo, 0, "Positionen", "", "" },
        { "P_SUPPLIERARTNO", R::Text, 20, "Positionen", "", "" },
        { "P_ARTCATEGORY", R::Text, 50, "Positionen", "", "" },
        { "P_REVISIONNO", R::Text, 30, "Positionen", "", "" },
        { "P_PRICE", R::Kommazahl, 0, "Positionen", "Einzelpreis", "#,##0.00" },
        { "P_TOTAL", R::Kommazahl, 0, "Positionen", "Gesamtsumme Position", "#,##0.00" },
        { "P_DISCOUNT", R::Kommazahl, 0, "Positionen", "Rabatt", "" },
        { "P_TOTALDISCOUNT", R::Kommazahl, 0, "Positionen", "Gesamtrabatt", "" },
        { "P_PRICENET", R::Kommazahl, 0, "Positionen", "Einzelpreis netto", "#,##0.00" },
        { "P_PRICENET_WOD", R::Kommazahl, 0, "Positionen", "Einzelpreis netto ohne Rabatt", "#,##0.00" },
        { "P_PRICEGROSS", R::Kommazahl, 0, "Positionen", "Einzelpreis brutto", "#,##0.00" },
        { "P_PRICEGROSS_WOD", R::Kommazahl, 0, "Positionen", "Einzelpreis brutto ohne Rabatt", "#,##0.00" },
        { "P_DISCOUNTPERC", R::Kommazahl, 0, "Positionen", "Rabatt Prozent", "0.0%" },
        { "P_DISCOUNTNET", R::Kommazahl, 0, "Positionen", "Rabatt netto", "" },
        { "P_DISCOUNTGROSS", R::Kommazahl, 0, "Positionen", "Rabatt brutto", "" },
        { "P_VATPERC", R::Kommazahl, 0, "Positionen", "MwSt. Prozent", "" },
        { "P_TOTALNET", R::Kommazahl, 0, "Positionen", "Gesamtsumme Position netto", "#,##0.00" },
        { "P_TOTALNET_WOD", R::Kommazahl, 0, "Positionen", "Gesamtsumme Position netto ohne Rabatt", "#,##0.00" },
        { "P_TOTALGROSS", R::Kommazahl, 0, "Positionen", "Gesamtsumme Position brutto", "#,##0.00" },
        { "P_TOTALGROSS_WOD", R::Kommazahl, 0, "Positionen", "Gesamtsumme Position brutto ohne Rabatt", "#,##0.00" },
        { "P_TOTALDISCOUNTNET", R::Kommazahl, 0, "Positionen", "Gesamtrabatt Position netto", "" },
        { "P_TOTALDISCOUNTGROSS", R::Kommazahl, 0, "Positionen", "Gesamtrabatt Position brutto", "" },
        { "P_DELDATE", R::Datum, 0, "Positionen", "", "" },
        { "P_DELDATE_DESIRED", R::Datum, 0, "Positionen", "", "" },
        { "P_DELIVERYKIND", R::Text, 1, "Positionen", "", "" },
        { "P_DELIVERYKIND_ORDER", R::Text, 1, "Positionen", "", "" },
        { "P_ADDINFO01", R::Text, 30, "", "", "" },
        { "P_ADDINFO02", R::Text, 30, "", "", "" },
        { "P_ADDINFO03", R::Text, 30, "", "", "" },
        { "P_ADDINFO04", R::Text, 30, "", "", "" },
        { "P_ADDINFO05", R::Text, 30, "", "", "" },
        { "P_ADDINFO06", R::Text, 30, "", "", "" },
        { "P_ORDERNO", R::Ganzzahl, 0, "", "Auftragsnummer", "" },
        { "P_ORDERCATEGORY", R::Text, 50, "Positionen", "", "" },
        { "P_DELNO", R::Ganzzahl, 0, "", "", "" },
        { "P_CUSTORDERNO", R::Text, 20, "", "Auftragsnummer des Kunden", "" },
        { "P_CUSTORDDATE", R::Datum, 0, "", "", "" },
        { "P_REMINDAMOUNT", R::Kommazahl, 0, "", "", "" },
        { "P_BANKCHARGE", R::Kommazahl, 0, "", "", "" },
        { "P_ART_PICTURE", R::Bild, 0, "Positionen", "", "" },
        { "P_INPUTAMOUNT", R::Kommazahl, 0, "Positionen", "Menge", "" },
        { "P_INPUTVALUE1", R::Kommazahl, 0, "Positionen", "Mengenfeld A", "" },
        { "P_INPUTVALUE2", R::Kommazahl, 0, "Positionen", "Mengenfeld B", "" },
        { "P_INPUTVALUE3", R::Kommazahl, 0, "Positionen", "Mengenfeld C", "" },
        { "P_INPUTVALUE4", R::Kommazahl, 0, "Positionen", "Mengenfeld D", "" },
        { "P_INPUTVALUE5", R::Kommazahl, 0, "Positionen", "Mengenfeld E", "" },
        { "P_PROJECTNOTES", R::Text, 512, "", "", "" },
        { "P_WEIGHTSINGLE", R::Kommazahl, 0, "Positionen", "Stückgewicht kg", "" },
        { "P_WEIGHTTOTAL", R::Kommazahl, 0, "Positionen", "Gesamtgewicht kg", "" },
        { "P_VOLUMESINGLE", R::Kommazahl, 0, "Positionen", "Volumen je Stück m³", "" },
        { "P_VOLUMETOTAL", R::Kommazahl, 0, "Positionen", "Gesamtvolumen m³", "" },
    };
    // A reference to the static list, so callers may keep it and the name pointers in it; both
    // outlive them.
    return felder;
}

// Folds the nine kinds of the field list into seven table types. Only the storage is decided here;
// the finer kind stays in the list for those who need it, such as the article text variables.
memtable::FieldType ReportTabellenTyp(Reportfeldart art)
{
    // The switch has no default on purpose of use: with the enumerators listed one by one, a
    // compiler that warns about incomplete switches can point here when a kind is added.
    switch (art) {
    // Both whole-number kinds are stored as integers. M_DEBITONCE is the one entry of the kind
    // KleineZahl.
    case Reportfeldart::Ganzzahl:
    case Reportfeldart::KleineZahl:
        return memtable::FieldType::Integer;
    case Reportfeldart::Kommazahl:
        return memtable::FieldType::Float;
    case Reportfeldart::Datum:
        return memtable::FieldType::Date;
    // Keeps the time of day, unlike Datum. M_DEBITDATE is the one entry of this kind.
    case Reportfeldart::DatumZeit:
        return memtable::FieldType::DateTime;
    case Reportfeldart::Text:
        return memtable::FieldType::String;
    case Reportfeldart::Memo:
        return memtable::FieldType::Memo;
    // Signature and article picture are both stored as raw bytes; the two kinds differ in the
    // field list but not in the table.
    case Reportfeldart::Binaer:
    case Reportfeldart::Bild:
        return memtable::FieldType::Blob;
    }
    // Reached only by a value outside the enumeration; it also gives the function a result on this
    // path.
    return memtable::FieldType::String;
}

// Can be called again on a table that already has fields, because it starts from an empty field
// list. It neither opens the table nor installs event handlers; reportOeffnen does both after it.
void ReportTabelleAnlegen(memtable::Table& tabelle)
{
    // The table is closed before its fields change, since rows stored under the old layout would
    // not match the new one. Without clearing the list next, a second call would declare the
    // columns twice.
    tabelle.close();
    tabelle.clearFields();
    // RecId has to be added before the loop so that it becomes column 0. The new-record handler in
    // reportOeffnen writes its counter to column 0 by number, and ArtikelTextVariablenSetzen adds
    // 1 to a list position to skip it.
    memtable::FieldDef recId;
    recId.name = QStringLiteral("RecId");
    recId.type = memtable::FieldType::Integer;
    recId.visible = false; // templates read it, the designer does not offer it
    tabelle.addField(recId);
    for (const Reportfeld& f : ReportFelder()) {
        memtable::FieldDef d;
        // The names are plain ASCII, so Latin-1 is enough here. The labels below need UTF-8,
        // because some hold an umlaut or a superscript three; read as Latin-1, the two bytes of
        // such a character would show as two characters.
        d.name = QString::fromLatin1(f.name);
        d.type = ReportTabellenTyp(f.art);
        // A length is passed on for text fields alone: M_NAME1 gets 50, while the memo M_TEXT1
        // gets 0. A number entered by mistake at another kind therefore has no effect on the
        // table.
        d.size = f.art == Reportfeldart::Text ? f.groesse : 0;
        d.displayLabel = QString::fromUtf8(f.bezeichnung);
        d.displayFormat = QString::fromUtf8(f.format);
        // The group name travels in the column's origin. Fields without a group, such as
        // M_TOTALNET, get an empty one.
        d.origin = QString::fromUtf8(f.gruppe);
        tabelle.addField(d);
    }
    // Set after the loop, when the column exists. The fills write P_POSID in each row they append:
    // the line's own number for documents with positions, a fixed 1 for letters.
    tabelle.setSortField(QStringLiteral("P_POSID"));
}

// Reads the picture from the compiled-in resources on each call and keeps no copy, so a document
// with many lines lacking a photo reads it once per such line.
QByteArray ImageLeeresArtikelPhoto()
{
    // Registers the resource file by hand. When the engine is linked as a static library, the
    // linker can drop the automatic registration and the path below would then not be found. The
    // macro has to stand in a function outside a namespace; repeated calls do no harm.
    Q_INIT_RESOURCE(documents_engine);
    QFile datei(QStringLiteral(":/documents/engine/LeeresArtikelPhoto.png"));
    // On failure the result is an empty array and no error is raised; reportArtikelbild then
    // stores empty picture data and the fill goes on.
    if (!datei.open(QIODevice::ReadOnly))
        return {};
    return datei.readAll();
}
