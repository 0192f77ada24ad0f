// The statement dialog's side of the statement engine: the bank connection's name and kind,
// the booking date, the text of a payment row and the line's first VAT code, stepping to the
// previous or next line still to be assigned, and the entry routines that open the dialog for
// a new or an existing statement line in the caller's or the engine's own transaction.
#include "velmaro/banking/statement/uFO_KontoUmsatzBearbeitenDM.h"

#include "platform/fb/Statement.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDateTime>

#include <memory>

namespace banking {

// Hook through which the entry routines below open the dialog without depending on its form; true
// means confirmed. While it is empty they behave as if the dialog had been cancelled.
std::function<bool(TFO_KontoUmsatzBearbeitenDM& dm)> KontoUmsatzDialogAnzeigen;

// Reads the account named by Umsatz.Bankkonto, so the statement line has to be loaded first. With
// lang the name carries the account details, as in "Giro (Kto.: 123, BLZ: 456)", but only if both
// numbers are filled.
void TFO_KontoUmsatzBearbeitenDM::BankverbindungLesen(bool lang)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("SELECT ID, ONLINE, STATE, LABEL, CUSTACCNO, BANKCODE, FINANCIALACCOUNT FROM "
                            "BAS_CUSTOMERS_BANKACCOUNTS WHERE (ID=:BID)"));
    s.paramByName(QStringLiteral("BID")).setInteger(Umsatz.Bankkonto);
    s.execute();
    // Reset before the row is examined, so that an account that is not found does not leave the
    // values of the previous line behind.
    Kontobezeichnung.clear();
    OnlineKonto = ManuellesKonto = false;
    FibuKontoGeldkonto = 0;
    if (!s.hasRow())
        return;
    auto feld = [&s](const char* name) { return s.fieldByName(QString::fromLatin1(name)); };
    const QString label = feld("LABEL").asString();
    const QString konto = feld("CUSTACCNO").asString().trimmed(), blz = feld("BANKCODE").asString().trimmed();
    Kontobezeichnung = lang && !konto.isEmpty() && !blz.isEmpty() && Umsatz.Bankkonto > 0
        ? label + QStringLiteral(" (Kto.: ") + konto + QStringLiteral(", BLZ: ") + blz + QStringLiteral(")")
        : label;
    OnlineKonto = feld("ONLINE").asInteger() == 1;
    // An online account is never treated as manual, whatever its STATE says; BuchungsdatumSetzen
    // depends on this.
    ManuellesKonto = !OnlineKonto && feld("STATE").asInteger() == 1;
    FibuKontoGeldkonto = feld("FINANCIALACCOUNT").asInteger();
}

// For a manual account the value date follows the booking date; for others it is left alone.
// ManuellesKonto must therefore come from a BankverbindungLesen for the current line.
void TFO_KontoUmsatzBearbeitenDM::BuchungsdatumSetzen(const QDate& datum)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(ManuellesKonto
            ? QStringLiteral("update MOV_BANKINGPAYMENTS set BOOKINGDATE=:D, VALUTADATE=:D where ID=:ID")
            : QStringLiteral("update MOV_BANKINGPAYMENTS set BOOKINGDATE=:D where ID=:ID"));
    s.paramByName(QStringLiteral("D")).setDate(datum);
    s.paramByName(QStringLiteral("ID")).setInteger(Umsatz.ID);
    s.execute();
    // Copied only after the update, so that an exception leaves the loaded line equal to the
    // stored one.
    Umsatz.Buchungsdatum = datum;
}

// Sorts a payment row by what it refers to, testing the customer first and the invoice second: 20
// without a customer, 1 for a customer without an invoice, 10 to 14 for the five kinds of invoice
// rows. A row that is not found yields the default display.
TFO_KontoUmsatzBearbeitenDM::TZeilenAnzeige TFO_KontoUmsatzBearbeitenDM::ZahlungspositionAnzeige(int zahlungID)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("select P.CUSTID, P.INVID, P.FINANCIALACCOUNTING, P.ACCOUNTNO, C.CUSTNO, I.INVNO, "
                            "(select first 1 F.ACCOUNTTEXT from BAS_FINACC_PLAN F where F.ID = P.ACCOUNTNO and "
                            "F.BOOKINGYEAR = :BJAHR) as KONTOTEXT from MOV_PAYMENTS P left join BAS_CUSTOMERS C on "
                            "(C.ID = P.CUSTID) left join MOV_INVOICES I on (I.ID = P.INVID) where P.ID = :ID"));
    // The account text is looked up for the current booking year, as the same account ID is
    // matched together with its year.
    s.paramByName(QStringLiteral("BJAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
    s.paramByName(QStringLiteral("ID")).setInteger(zahlungID);
    s.execute();
    TZeilenAnzeige a;
    if (!s.hasRow())
        return a;
    auto feld = [&s](const char* name) { return s.fieldByName(QString::fromLatin1(name)); };
    const int kunde = feld("CUSTID").isNull() ? 0 : feld("CUSTID").asInteger();
    const int rechnung = feld("INVID").isNull() ? 0 : feld("INVID").asInteger();
    if (kunde < 1) {
        a.Art = 20;
        if (feld("ACCOUNTNO").asInteger() > 0)
            a.DocInfo = feld("KONTOTEXT").asString();
    } else if (rechnung < 1) {
        a.Art = 1;
        a.DocInfo = QStringLiteral("Guthaben Kunde: ") + feld("CUSTNO").asString();
    } else {
        static const char* const vor[5]
            = { "Zahlung Re.: ", "Skonto Re.: ", "Zuschlag Re.: ", "Prov. Re.: ", "Bankgeb. Re.: " };
        const int art = feld("FINANCIALACCOUNTING").isNull() ? 0 : feld("FINANCIALACCOUNTING").asInteger();
        // Kind 1 on invoice 4711 gives Art 11 and "Skonto Re.: 4711". A missing kind or one
        // outside 0 to 4 is shown as a payment, which also keeps the index inside the array.
        const int i = art >= 0 && art < 5 ? art : 0;
        a.Art = 10 + i;
        a.DocInfo = QString::fromUtf8(vor[i]) + feld("INVNO").asString();
    }
    return a;
}

// The first row is the one with the lowest ID. The result is 0 both when the line has no rows and
// when the code is NULL, so callers cannot tell these apart from a stored 0.
int TFO_KontoUmsatzBearbeitenDM::ErsteMwSt(int zeilenID)
{
    fb::Statement s(verbindung_, &Transaktion());
    s.setSql(QStringLiteral("select first 1 VATCODE from MOV_PAYMENTS where BANKINGPAYMENTID=:BID order by ID"));
    s.paramByName(QStringLiteral("BID")).setInteger(zeilenID);
    s.execute();
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : 0;
}

// Works on the list supplied by the caller; without one, or with the focus outside it, both
// directions stay off.
void TFO_KontoUmsatzBearbeitenDM::VorherigerNaechsterMoeglich()
{
    VorherigerMoeglich = NaechsterMoeglich = false;
    if (!UmsatzListeHolen)
        return;
    const TUmsatzListe liste = UmsatzListeHolen();
    if (liste.Fokus < 0 || liste.Fokus >= liste.Zeilen.size())
        return;
    // Anything but 1 counts as open, including a missing value. With the focus on index 2 and the
    // values 1, none, 1, 1, a previous line is possible through index 1, but no next one.
    auto offen = [](const std::pair<int, std::optional<short>>& z) { return z.second != std::optional<short>(1); };
    for (int i = 0; i < liste.Fokus; ++i)
        VorherigerMoeglich = VorherigerMoeglich || offen(liste.Zeilen[i]);
    for (int i = liste.Fokus + 1; i < liste.Zeilen.size(); ++i)
        NaechsterMoeglich = NaechsterMoeglich || offen(liste.Zeilen[i]);
}

// Moves to the nearest open line in the given direction and loads it. The result tells whether a
// line was loaded, not whether the focus moved.
bool TFO_KontoUmsatzBearbeitenDM::navigieren(int schritt)
{
    // each step keeps the work so far
    if (EigeneTransaktion() && IB_TransactionKontenumsatz.started()) {
        // Only the engine's own transaction is committed; one passed in by a caller stays under
        // that caller's control. Once committed, the work on the earlier line is no longer undone
        // by a later cancel, and the restart provides a transaction for loading the next one.
        IB_TransactionKontenumsatz.commit();
        IB_TransactionKontenumsatz.start();
    }
    bool geladen = false;
    if (UmsatzListeHolen) {
        const TUmsatzListe liste = UmsatzListeHolen();
        int i = liste.Fokus;
        // Steps at least once, so the current line is never chosen again, and tests the bounds
        // before reading the entry. From focus 1 with step 1, a value of 1 at index 2 is passed
        // over and an empty one at index 3 stops the search.
        do {
            i += schritt;
        } while (i >= 0 && i < liste.Zeilen.size() && liste.Zeilen[i].second == std::optional<short>(1));
        if (i >= 0 && i < liste.Zeilen.size()) {
            if (FokusSetzen)
                FokusSetzen(i);
            // An entry without a positive ID receives the focus but cannot be loaded, so the
            // result stays false.
            if (liste.Zeilen[i].first > 0) {
                geladen = UmsatzLaden(liste.Zeilen[i].first);
                if (geladen)
                    BankverbindungLesen(true);
            }
        }
    }
    // Fetches the list anew, so the two flags reflect the focus after FokusSetzen has moved it.
    VorherigerNaechsterMoeglich();
    return geladen;
}

bool TFO_KontoUmsatzBearbeitenDM::VorherigerUmsatz()
{
    return navigieren(-1);
}

bool TFO_KontoUmsatzBearbeitenDM::NaechsterUmsatz()
{
    return navigieren(1);
}

// Returns the ID of the confirmed line, 0 if it was cancelled or failed, and -1 only if the
// transaction could not be set. The line is inserted before the dialog opens, so that payment rows
// can refer to it; Abschliessen is told whether it was confirmed.
int KontenUmsatzNeu(fb::Transaction* transaktion, int kontoID)
{
    TFO_KontoUmsatzBearbeitenDM dm(DataModuleMain->IB_ConnectionMain);
    if (dm.TransaktionSetzen(transaktion) != 1)
        return -1;
    try {
        // Held by pointer so that the wait cursor can be removed just before the dialog opens
        // rather than at the end of the block.
        auto warten = std::make_unique<ui::WaitCursor>();
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &dm.Transaktion());
        s.setSql(QStringLiteral("insert into MOV_BANKINGPAYMENTS (ID, LOCATION, ALLOCATION, BANKACCOUNT, BOOKINGDATE, "
                                "INSERTUSER, EDITUSER, INSERTDATE, AMOUNT) values (gen_id(MOV_BANKPAYM_PRIMARYKEY, 1), "
                                ":LOCATION, 0, :KONTO, :DATUM, :USER, :USER, :JETZT, 0) returning ID"));
        s.paramByName(QStringLiteral("LOCATION")).setInteger(Global->Location->ID);
        s.paramByName(QStringLiteral("KONTO")).setInteger(kontoID);
        s.paramByName(QStringLiteral("DATUM")).setDate(QDate::currentDate());
        s.paramByName(QStringLiteral("USER")).setInteger(Global->User->ID);
        s.paramByName(QStringLiteral("JETZT")).setDateTime(QDateTime::currentDateTime());
        s.execute();
        // The generator assigns the ID inside the insert, and the returning clause hands it back
        // as the only field.
        const int id = s.fields(0).asInteger();
        dm.UmsatzLaden(id);
        // A line just inserted has no payment rows to take a VAT code from, hence -1 instead of a
        // call to ErsteMwSt.
        dm.MwStErstePosition = -1;
        dm.BankverbindungLesen(true);
        warten.reset();
        const bool bestaetigt = KontoUmsatzDialogAnzeigen && KontoUmsatzDialogAnzeigen(dm);
        dm.Abschliessen(bestaetigt);
        return bestaetigt ? id : 0;
    } catch (const std::exception&) {
        dm.Abschliessen(false);
        return 0;
    }
}

// Returns 1 only for a confirmed dialog; a refused transaction, a line that cannot be loaded, a
// cancel and an exception all give 0.
int KontenUmsatzBearbeiten(fb::Transaction* transaktion, int zeilenID, bool navigationErlaubt,
    const std::function<void(TFO_KontoUmsatzBearbeitenDM&)>& vorbereiten)
{
    TFO_KontoUmsatzBearbeitenDM dm(DataModuleMain->IB_ConnectionMain);
    if (dm.TransaktionSetzen(transaktion) != 1)
        return 0;
    try {
        // Runs first because it is the caller's chance to equip the engine, for example with
        // UmsatzListeHolen, which VorherigerNaechsterMoeglich needs below.
        if (vorbereiten)
            vorbereiten(dm);
        dm.NavigationErlaubt = navigationErlaubt;
        if (navigationErlaubt)
            dm.VorherigerNaechsterMoeglich();
        if (!dm.UmsatzLaden(zeilenID))
            return 0;
        dm.MwStErstePosition = dm.ErsteMwSt(zeilenID);
        dm.BankverbindungLesen(true);
        // The hook is tested before it is called, since calling an empty std::function would
        // throw.
        const bool bestaetigt = KontoUmsatzDialogAnzeigen && KontoUmsatzDialogAnzeigen(dm);
        dm.Abschliessen(bestaetigt);
        return bestaetigt ? 1 : 0;
    } catch (const std::exception&) {
        dm.Abschliessen(false);
        return 0;
    }
}

} // namespace banking
