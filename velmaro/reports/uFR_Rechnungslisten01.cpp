/*
 * Builds the invoice list for a date range and shows it in a report frame. A changed period or
 * sort makes the frame read its filters and call Aktualisieren, which queries the invoices;
 * MemTableRechnungslisteFuellen then turns each one into a table row with its payments as text.
 * Once the table is full, the data module asks the active frame to hand it to the preview.
 */
#include "velmaro/reports/uFR_Rechnungslisten01.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include <QPointer>

#include <stdexcept>

namespace {

using T = report::FieldType;

// CUSTOMER_COMPLETE and PAYMENTS are not in the select and are filled row by row. PAYMENTS is a
// memo, since its text grows with the number of payments.
QList<report::FieldDef> felder()
{
    QList<report::FieldDef> l { Feld("ID", T::Integer), Feld("INVNO", T::Integer, 0, QStringLiteral("Rechnungs-Nr.")),
        Feld("INVDATE", T::DateTime, 0, QStringLiteral("Rechnungsdatum")), Feld("CUSTID", T::Integer),
        Feld("CUSTNO", T::Integer, 0, QStringLiteral("Kunden-Nr.")),
        Feld("NAME1", T::String, 50, QStringLiteral("Nachname/Firma")),
        Feld("NAME2", T::String, 50, QStringLiteral("Vorname")),
        Feld("NAME3", T::String, 50, QStringLiteral("Namenszusatz")),
        Feld("STREET", T::String, 50, QStringLiteral("Straße")), Feld("COUNTRY", T::String, 5, QStringLiteral("Land")),
        Feld("ZIPCODE", T::String, 10, QStringLiteral("PLZ")), Feld("CITY", T::String, 50, QStringLiteral("Ort")),
        Feld("CUSTOMER_COMPLETE", T::String, 255), Feld("DEBITORNO", T::String, 20, QStringLiteral("Debitor Nr.")),
        Feld("VATID", T::String, 20, QStringLiteral("USt.-ID")),
        Feld("TOTALNET", T::Float, 0, QStringLiteral("Nettobetrag")),
        Feld("VAT1PERC", T::Float, 0, QStringLiteral("MwSt. 1 %")),
        Feld("VAT1", T::Float, 0, QStringLiteral("MwSt. 1")),
        Feld("VAT2PERC", T::Float, 0, QStringLiteral("MwSt. 2 %")),
        Feld("VAT2", T::Float, 0, QStringLiteral("MwSt. 2")),
        Feld("TOTALGROSS", T::Float, 0, QStringLiteral("Bruttobetrag")) };
    l += KopfFelder(false);
    l << Feld("PAYMENTS", T::Memo);
    return l;
}

QString text(const TListenDaten& d, int zeile, const char* feld)
{
    return d.value(zeile, QLatin1String(feld)).toString();
}

} // namespace

// Gives one heading and then a line per payment, each started by a line break, with a tab between
// date and amount: two payments give "Zahlungen:" and two lines, a single one gives "Zahlung:" and
// one line. Without payments the text is empty, so no heading stands alone.
QString ZahlungenText(const QList<QPair<QDate, double>>& zahlungen)
{
    if (zahlungen.isEmpty())
        return {};
    // Without a configured price format the currency becomes part of the pattern itself, after the
    // two decimals.
    const QString format = ::Preisformat.isEmpty() ? QStringLiteral("#,##0.00 ") + ::Waehrung : ::Preisformat;
    QString t = zahlungen.size() == 1 ? QStringLiteral("Zahlung:") : QStringLiteral("Zahlungen:");
    for (const auto& [datum, betrag] : zahlungen)
        t += QStringLiteral("\r\nDatum: ") + datum.toString(QStringLiteral("dd.MM.yy")) + QStringLiteral("\tBetrag: ")
            + rtl::FormatFloat(format, betrag);
    return t;
}

TFR_RechnungslistenDM::TFR_RechnungslistenDM(fb::Transaction* transaktion)
    : transaktion_(transaktion)
    , liste_(std::make_shared<TListenDaten>(QStringLiteral("LIST_OF_INVOICES"), felder()))
{
}

// Each field here is sorted by its MOV_INVOICES column except VATID, which Aktualisieren gives
// another table prefix. A further customer field, such as DEBITORNO, would need the same exception
// there.
const QList<TSortFeld>& TFR_RechnungslistenDM::SortFelder()
{
    static const QList<TSortFeld> l { { QStringLiteral("Rechnungs-Nr."), QStringLiteral("INVNO") },
        { QStringLiteral("Rechnungsdatum"), QStringLiteral("INVDATE") },
        { QStringLiteral("Nachname/Firma"), QStringLiteral("NAME1") },
        { QStringLiteral("Vorname"), QStringLiteral("NAME2") },
        { QStringLiteral("Namenszusatz"), QStringLiteral("NAME3") },
        { QStringLiteral("Straße"), QStringLiteral("STREET") }, { QStringLiteral("Land"), QStringLiteral("COUNTRY") },
        { QStringLiteral("PLZ"), QStringLiteral("ZIPCODE") }, { QStringLiteral("Ort"), QStringLiteral("CITY") },
        { QStringLiteral("USt.-ID"), QStringLiteral("VATID") },
        { QStringLiteral("Nettobetrag"), QStringLiteral("TOTALNET") },
        { QStringLiteral("MwSt. 1"), QStringLiteral("VAT1") },
        { QStringLiteral("Bruttobetrag"), QStringLiteral("TOTALGROSS") } };
    return l;
}

// Works in the order sort clause, query, table, preview. Both date bounds are included, and
// invoices are taken whatever their payment state. The report number and the description are not
// used.
void TFR_RechnungslistenDM::Aktualisieren(int /*berichtsart*/, const QString& feld, const QDate& von, const QDate& bis,
    const QString& richtung, const QString& /*beschreibung*/)
{
    const ui::WaitCursor warten;
    // the list shows the customer's VAT id, so it is also what that sort orders by
    const QString prefix
        = feld == QLatin1String("VATID") ? QStringLiteral("BAS_CUSTOMERS.") : QStringLiteral("MOV_INVOICES.");
    QString ordnung = SortierKlausel(SortFelder(), prefix, feld, richtung);
    // Unlike a chosen field, this fallback ignores richtung and sorts ascending.
    if (ordnung.isEmpty())
        ordnung = QStringLiteral("order by MOV_INVOICES.INVNO");
    uFO_Statusanzeige01::Anzeigen(2, QStringLiteral("Daten werden berechnet..."), false);
    const uFO_Statusanzeige01::SchliessenAmEnde schliessen;

    // invoices whose customer row is gone are listed with their own address
    const QStringList sql {
        QStringLiteral("select MOV_INVOICES.ID, MOV_INVOICES.INVNO, MOV_INVOICES.INVDATE, MOV_INVOICES.CUSTID, "
                       "MOV_INVOICES.NAME1, MOV_INVOICES.NAME2, MOV_INVOICES.NAME3, MOV_INVOICES.STREET, "
                       "MOV_INVOICES.COUNTRY, MOV_INVOICES.ZIPCODE, MOV_INVOICES.CITY,"),
        QStringLiteral("MOV_INVOICES.TOTALNET, MOV_INVOICES.VAT1PERC, MOV_INVOICES.VAT1, MOV_INVOICES.VAT2PERC, "
                       "MOV_INVOICES.VAT2, MOV_INVOICES.TOTALGROSS, BAS_CUSTOMERS.VATID, BAS_CUSTOMERS.DEBITORNO, "
                       "BAS_CUSTOMERS.CUSTNO"),
        QStringLiteral("from MOV_INVOICES left join BAS_CUSTOMERS on MOV_INVOICES.CUSTID = BAS_CUSTOMERS.ID"),
        QStringLiteral("where (MOV_INVOICES.INVDATE>=:DATE_FROM) and (MOV_INVOICES.INVDATE<=:DATE_TO)"), ordnung
    };
    // Keeps the text with its :DATE_FROM and :DATE_TO placeholders, not the dates bound below.
    LetzteAbfrage = sql.join(QLatin1Char('\n'));
    fb::Cursor c(DataModuleMain->IB_ConnectionMain, transaktion_);
    c.setSql(LetzteAbfrage);
    c.paramByName(QStringLiteral("DATE_FROM")).setDate(von);
    c.paramByName(QStringLiteral("DATE_TO")).setDate(bis);
    uFO_Statusanzeige01::Aktualisieren();
    const fb::CloseAtEnd zu { &c };
    // Opened before the table is cleared, which is the first step of the filling; if the query
    // fails, the old rows are still there.
    c.open();
    MemTableRechnungslisteFuellen(c);
    uFO_Statusanzeige01::Aktualisieren();
    if (auto* frame = uFR_RechnungslistenDM::Frame())
        frame->FrameAktualisieren();
}

// Expects an opened cursor standing on the first invoice and reads it to its end; opening and
// closing it is left to the caller. The payments are queried once per invoice.
void TFR_RechnungslistenDM::MemTableRechnungslisteFuellen(fb::Cursor& rechnungen)
{
    TListenDaten& d = *liste_;
    d.leeren();
    // cash-discount rows (kind 1) are no payment received
    fb::Cursor zahlungen(DataModuleMain->IB_ConnectionMain, transaktion_);
    // null <> 1 is not true in SQL, so the null test is needed to keep payments without a kind.
    zahlungen.setSql(QStringLiteral("SELECT ID, PAYDATE,  AMOUNT FROM MOV_PAYMENTS WHERE ((FINANCIALACCOUNTING<>1) or "
                                    "(FINANCIALACCOUNTING is null)) and (INVID = :INVID)"));
    for (; !rechnungen.eof(); rechnungen.next()) {
        const int z = d.anhaengen();
        d.uebernehmen(z, rechnungen);
        d.setzen(z, QStringLiteral("CUSTOMER_COMPLETE"),
            AnschriftBlock(text(d, z, "NAME1"), text(d, z, "NAME2"), text(d, z, "NAME3"), text(d, z, "STREET"),
                text(d, z, "COUNTRY"), text(d, z, "ZIPCODE"), text(d, z, "CITY")));
        KopfSpaltenSetzen(d, z, {});
        // ID is read back from the table row, so uebernehmen must have filled that row before.
        zahlungen.paramByName(QStringLiteral("INVID")).setInteger(d.value(z, QStringLiteral("ID")).toInt());
        QList<QPair<QDate, double>> liste;
        // Goes out of scope with each invoice, so the payment query is closed before the next one
        // opens it again.
        const fb::CloseAtEnd zu { &zahlungen };
        // Read by position: 1 is PAYDATE and 2 is AMOUNT, so the select list must keep its order.
        for (zahlungen.open(); !zahlungen.eof(); zahlungen.next())
            liste.append({ fb::Field(&zahlungen, 1).asDate(), fb::Field(&zahlungen, 2).asDouble() });
        d.setzen(z, QStringLiteral("PAYMENTS"), ZahlungenText(liste));
    }
}

// Filter and sort are both registered under report 1, the number AusloesenAktualisierung passes
// on. The callbacks are set after the sort fields are filled, so filling them cannot start a query
// through these.
TFR_Rechnungslisten01::TFR_Rechnungslisten01(TFR_RechnungslistenDM& dm, QWidget* parent)
    : TBerichtsFrame(QStringLiteral("Rechnungsliste Steuerberater"), {}, parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FR_Rechnungslisten01"));
    FR_FilterkriterienMonatJahr01Rechnungslisten = new TFR_FilterkriterienMonatJahr01(this);
    FR_Sortierung01Rechnungslisten = new TFR_Sortierung01(this);
    filterHinzufuegen(1, FR_FilterkriterienMonatJahr01Rechnungslisten);
    sortierungHinzufuegen(1, FR_Sortierung01Rechnungslisten);
    FR_Sortierung01Rechnungslisten->SortierungsfelderAktualisieren(TFR_RechnungslistenDM::SortFelder());
    FR_FilterkriterienMonatJahr01Rechnungslisten->FilterGeaendert = [this] { AusloesenAktualisierung(); };
    FR_Sortierung01Rechnungslisten->FilterGeaendert = [this] { AusloesenAktualisierung(); };
}

void TFR_Rechnungslisten01::AusloesenAktualisierung()
{
    QDate von, bis;
    FR_FilterkriterienMonatJahr01Rechnungslisten->DatumVonBisErmitteln(von, bis);
    dm_.Aktualisieren(
        1, FR_Sortierung01Rechnungslisten->Feld(), von, bis, FR_Sortierung01Rechnungslisten->Richtung(), QString());
}

// Called by the data module once the table is filled; running it alone shows the rows of the last
// query again.
void TFR_Rechnungslisten01::FrameAktualisieren()
{
    VorschauZeigen(dm_.Daten(), QStringLiteral("Rechnungsliste Steuerberater.01"), QStringLiteral("01"));
}
