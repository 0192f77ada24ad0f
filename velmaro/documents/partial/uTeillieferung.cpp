// The partial delivery: a new or existing delivery note filled from the open positions of a
// customer's orders in the dialog, and the confirmation that checks its number and books its
// stock issues.
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uKopfFelder.h"
#include "velmaro/documents/engine/uTransaktionZuruecknehmen.h"
#include "velmaro/documents/partial/uFormLieferscheinerstellung.h"
#include "velmaro/documents/partial/uTeilmengen.h"

#include <QDateTime>

#include <optional>

using feldwerte::Zeile;
using kopffelder::setzen;

namespace {

void hinweis(const QString& text)
{
    ui::showMessage({ ui::Icon::Information, QStringLiteral("Lieferschein erstellen..."), text, ui::buttons(ui::Ok) });
}

// the order of the delivery note's first position
int auftragDesLieferscheins(fb::Connection& v, fb::Transaction& t, int lieferscheinID)
{
    Zeile position(v, t,
        QStringLiteral("select ID, ORDERNO from MOV_DELIVERIES_POSITIONS where DELID = :DELID order by POSID"),
        QStringLiteral("DELID"), lieferscheinID);
    if (position.leer())
        return 0;
    return Zeile(v, t,
        QStringLiteral("select MOV_ORDERS.ID as AFTID from MOV_ORDERS_POSITIONS left join MOV_ORDERS on "
                       "MOV_ORDERS_POSITIONS.ORDERID=MOV_ORDERS.ID where (MOV_ORDERS_POSITIONS.ORDERNO=:ORDERNO) and "
                       "(MOV_ORDERS.ORDERTYPE=2)"),
        QStringLiteral("ORDERNO"), position["ORDERNO"])["AFTID"]
        .toInt();
}

// the new delivery note header for the customer of the order, saved in the transaction; its ID
int lieferscheinAnlegen(fb::Connection& v, fb::Transaction& t, int auftragID, int nummer)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    Zeile auftrag(v, t,
        QStringLiteral("select ID, CUSTKIND, CUSTID, DELCONDITION, ORDERDELSTATE, ORDERCATEGORY, INDIVIDUAL1, "
                       "INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5")
            + QStringLiteral(" from MOV_ORDERS where ID=:ORDERID"),
        QStringLiteral("ORDERID"), auftragID);
    // a deleted customer's order gives its own address and contact, else the customer's
    // delivery address with the order contact
    kopffelder::Kopfanschrift anschrift = kopffelder::VorgaengerAnschriftLesen(
        v, t, QStringLiteral("MOV_ORDERS"), auftragID, auftrag["CUSTID"].toInt(), "DEL", "CONTACTIDORD");
    const kopffelder::Textbaustein texte = kopffelder::StandardTextbausteinLesen(v, 3);

    fb::Query kopf(v, &t);

    const int id = kopffelder::KopfAnlegen(kopf, "MOV_DELIVERIES", "MOV_DEL_PRIMARYKEY");
    setzen(kopf, "DELNO", nummer);
    setzen(kopf, "LOCATION", Global->Location->ID);
    setzen(kopf, "DELDATE", kopffelder::Tag(e.Heute()));
    setzen(kopf, "DELINVSTATE", 0);
    for (const char* feld : { "ORDERCATEGORY", "CUSTKIND", "CUSTID", "DELCONDITION" })
        setzen(kopf, feld, auftrag[feld]);
    kopffelder::BearbeiterSetzen(v, t, kopf, Global->User->ID);
    kopffelder::IndividuelleFelderUebernehmen(kopf, auftrag);
    if (anschrift.kontaktID.isNull())
        anschrift.kontaktID = 0;
    kopffelder::AnschriftSetzen(kopf, anschrift);
    setzen(kopf, "TEXT1", texte.anfang);
    setzen(kopf, "TEXT2", texte.ende);
    setzen(kopf, "NOTES", QString());
    setzen(kopf, "LASTPRINTTEMPLATE", Global->Reportvorlagen->StandardVorlageLieferscheine);
    setzen(kopf, "EDITUSER", Global->User->ID);
    setzen(kopf, "EDITDATE", QDateTime::currentDateTime());
    kopf.post();
    return id;
}

// the note's stock issues, replacing those it had (a note changed again is booked once);
// false when the stock routine failed
bool lagerbewegungenSchreiben(fb::Transaction& t, int lieferscheinID, int nummer, const QDateTime& datum)
{
    const auto& lager = VorgaengeDienste().LagerbewegungenAusLieferscheinErzeugen;
    if (!lager)
        return true;
    fb::Statement s(t.connection(), &t);
    s.setSql(QStringLiteral("delete from MOV_STOCKMOVEMENTS where DELPOSID in (select ID from "
                            "MOV_DELIVERIES_POSITIONS where DELID = :DELID)"));
    s.paramByName(QStringLiteral("DELID")).setInteger(lieferscheinID);
    s.execute();
    return lager(t, lieferscheinID, nummer, datum) != -1;
}

} // namespace

bool Teillieferung(int auftragID, int lieferscheinID, const QString& aufrufer)
{
    TDataModuleVorgaenge& e = *DataModuleVorgaenge;
    fb::Connection& v = e.Verbindung();
    fb::Transaction& t = e.IB_TransactionVorgang;
    const bool eigene = aufrufer != QLatin1String("LieferscheinFormular");
    if (auftragID < 1)
        auftragID = auftragDesLieferscheins(v, t, lieferscheinID);
    // the number is derived from the highest one stored, nothing is reserved; a full range
    // stops only a new note
    const int nummer = e.NaechsteLieferscheinnummerErmitteln(0);
    if (lieferscheinID <= 0 && nummer <= 0)
        return false;

    auto ende = [&](bool ergebnis) {
        if (eigene)
            zuruecknehmen(t);
        return ergebnis;
    };
    if (eigene) {
        // the probe commits what the document transaction held, then locks the order in it
        if (e.AuftragDatenSatzInBearbeitung(auftragID, &t, true)) {
            MeldungAnzeigen(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
            return ende(false);
        }
    }
    int alt = 0, neueNummer = 0;
    try {
        if (eigene) {
            if (Zeile(v, t, QStringLiteral("select first 1 ID from MOV_ORDERS_POSITIONS where ORDERID=:ID"),
                    QStringLiteral("ID"), auftragID)
                    .leer()) {
                hinweis(QStringLiteral("Bei diesem Auftrag sind keine Positionen angelegt worden!\n\r\n\rAus diesem "
                                       "Grund kann kein Lieferschein erstellt werden!"));
                return ende(false);
            }
            if (Zeile(v, t,
                    QStringLiteral("select first 1 ID from MOV_ORDERS_POSITIONS where (ORDERID=:ID) and (DELCOMPLETE "
                                   "= 0) order by POSID"),
                    QStringLiteral("ID"), auftragID)
                    .leer()) {
                hinweis(QStringLiteral("Dieser Auftrag ist bereits komplett geliefert worden!"));
                return ende(false);
            }
        }
        const bool neu = lieferscheinID <= 0;
        const int id = neu ? lieferscheinAnlegen(v, t, auftragID, nummer) : lieferscheinID;

        bool bestaetigt = false, festgeschrieben = false;
        {
            TFormLieferscheinerstellung form(t, ui::mainWindow());
            form.LieferscheinID = id;
            form.EigeneTransaktion = eigene;
            form.BestehenderLieferschein = !neu;
            form.NeuerLieferschein = neu;
            form.Oeffnen(auftragID);
            bestaetigt = ui::execModal(form) == ui::DialogBase::mrOk;
            festgeschrieben = form.Festgeschrieben;
        }
        // a note committed from the dialog (printed or invoiced) can no longer be cancelled:
        // closing it any way confirms it, so that its number is checked and its stock booked
        if (!bestaetigt && !(eigene && festgeschrieben))
            return ende(false);

        std::optional<TNummernGesperrt> gesperrt;
        if (eigene)
            gesperrt.emplace(e.NummernSperre, std::vector<int> { TDataModuleVorgaenge::nummernOption(vaLieferschein) });
        Zeile kopf(v, t, QStringLiteral("select ID, DELNO, DELDATE from MOV_DELIVERIES where ID=:ID"),
            QStringLiteral("ID"), id);
        alt = kopf["DELNO"].toInt();
        neueNummer = alt;
        const QDateTime datum = kopf["DELDATE"].toDateTime();
        if (!e.PruefeVorgangsNummern(tbLieferschein, neueNummer, &t, id))
            return ende(false);
        if (!lagerbewegungenSchreiben(t, id, neueNummer, datum))
            return ende(false);
        if (eigene)
            t.commit();
    } catch (...) {
        if (eigene)
            zuruecknehmen(t);
        throw;
    }
    if (neueNummer != alt)
        teilmengen::NummerNeuVergebenMelden(QStringLiteral("Lieferscheinnummer"), alt, neueNummer);
    return true;
}
