/*
 * Holds the steps that document operations share around their own work: clearing the open
 * document's state, telling the user why something was refused, and ending the document
 * transaction by commit or rollback. The helpers that take TDataModuleVorgaenge work on its
 * IB_TransactionVorgang, so a rollback in one of them also drops what earlier steps left
 * uncommitted there. A delete runs through LoeschenImRahmen, which probes for use, sets the
 * savepoint, runs the caller's delete and then finishes or undoes the unit. Whether that means
 * commit and rollback or only a savepoint is decided by Loescheinheit from the transaction pointer
 * it was given.
 */
#include "velmaro/documents/engine/uOperationsRahmen.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

namespace vorgangsrahmen {

namespace {

constexpr int LoeschGruppe = 20;
// The result Drucken assumes when no print window is set; narrowed to signed char, 255 becomes -1.
constexpr int FensterFehler = 255;

} // namespace

void Zustand::leeren()
{
    e_.VorgangsstatusZuruecksetzen();
    e_.Rechnung1zu1 = false;
    e_.DatenEinfaerben = false;
    e_.TextbausteinWechselAktiv = false;
    e_.RechnungNeuAktiv = false;
}

void InBearbeitungMelden()
{
    VorgangMelden(QStringLiteral("Dieser Vorgang wird derzeit von einem anderen Benutzer bearbeitet!"));
}

bool InBenutzungGemeldet(TDataModuleVorgaenge& e, bool inBenutzung)
{
    if (inBenutzung) {
        // Rolled back first, so that the locks are gone before the message is shown.
        Zuruecknehmen(e.IB_TransactionVorgang);
        InBearbeitungMelden();
    }
    return inBenutzung;
}

void KeinePositionenMelden(bool oeffnen, const QString& funktion)
{
    const QString text = QStringLiteral("Der aktuelle Vorgang enthält keine Positionen und kann nicht %1 "
                                        "werden.\n\r\n\r(Funktion: DataModuleVorgaenge.%2)\n\r\n\rDer Grund können "
                                        "fehlerhafte Daten in der Datenbank sein.")
                             .arg(oeffnen ? QStringLiteral("geöffnet") : QStringLiteral("ausgegeben"), funktion);
    VorgangMelden({ TVorgangsMeldung::Art::Fehler,
        oeffnen ? QStringLiteral("Fehler beim Öffnen") : QStringLiteral("Fehler"), text });
}

void FehlerRuecknahme(TDataModuleVorgaenge& e, std::initializer_list<fb::Query*> koepfe) noexcept
{
    // MitRuecknahme calls this while it handles an error: a second exception from the clean-up
    // must not replace the first one, which the caller throws on.
    try {
        for (fb::Query* kopf : koepfe)
            AenderungVerwerfen(*kopf);
        Zuruecknehmen(e.IB_TransactionVorgang);
    } catch (const std::exception&) {
        // the connection went with the error: nothing of the operation was committed
    }
}

QList<int> WerteLesen(fb::Connection& v, fb::Transaction& t, const QString& sql, const QString& parameter, int wert)
{
    QList<int> werte;
    fb::Cursor c(v, &t);
    c.setSql(sql);
    c.paramByName(parameter).setInteger(wert);
    for (c.open(); !c.eof(); c.next())
        werte << (c.fields(0).isNull() ? 0 : c.fields(0).asInteger());
    return werte;
}

int Editor(const std::function<int()>& zeigen)
{
    return zeigen ? zeigen() : EditorAbgebrochen;
}

void AenderungVerwerfen(fb::Query& kopf)
{
    if (kopf.state() == fb::DataSetState::Edit || kopf.state() == fb::DataSetState::Insert)
        kopf.cancel();
}

void Zuruecknehmen(fb::Transaction& t)
{
    // A transaction that is not started is left alone, so error paths can call this without
    // knowing how far the work got.
    if (t.started())
        t.rollback();
}

void KundenkonditionenLaden(TDataModuleVorgaenge& e, int kundeID)
{
    // Without a customer all four values are reset, so that no conditions of the previous one stay
    // behind.
    if (kundeID < 1) {
        e.KundeID = 0;
        e.KundeRabatt = 0;
        e.KundeMwstFrei = false;
        e.KundePreislisteID = 0;
        return;
    }
    e.KundeID = kundeID;
    feldwerte::Zeile kunde(e.Verbindung(), e.IB_TransactionVorgang,
        QStringLiteral("select ID, DISCOUNT, VATFREE, RATELISTID from BAS_CUSTOMERS where (ID=:CUSTID)"),
        QStringLiteral("CUSTID"), kundeID);
    e.KundeRabatt = kunde["DISCOUNT"].toDouble();
    e.KundeMwstFrei = kunde["VATFREE"].toInt() == 1;
    e.KundePreislisteID = kunde["RATELISTID"].toInt();
}

void BestellvorschlaegeSichern(TDataModuleVorgaenge& e, int auftragID)
{
    constexpr int ErsterFehler = 128, LetzterFehler = 255;
    const auto& vorschlaege = VorgaengeDienste().BestellVorschlagAusAuftragErzeugen;
    int status = 0;
    if (vorschlaege && auftragID > 0)
        status = vorschlaege(auftragID, e.IB_TransactionVorgang, true);
    // The status stays 0 without a service or a valid order, and the save is then simply
    // committed. 127 still commits, 128 and 255 roll back, and the rollback takes with it
    // everything uncommitted in this transaction, not just the proposals.
    if (status >= ErsterFehler && status <= LetzterFehler)
        Zuruecknehmen(e.IB_TransactionVorgang);
    else
        e.IB_TransactionVorgang.commit();
}

int Drucken(TDataModuleVorgaenge& e, const std::function<int(bool, bool, bool)>& fenster, bool vorschau, bool dialog,
    bool speichern, bool festschreiben)
{
    const int ergebnis = fenster ? fenster(vorschau, dialog, speichern) : FensterFehler;
    // a print that failed leaves neither its changes nor its row locks to the next operation
    if (ergebnis == 1 && festschreiben)
        e.IB_TransactionVorgang.commit();
    else
        Zuruecknehmen(e.IB_TransactionVorgang);
    // The return value does not tell whether anything was committed: a print with result 1 but
    // without festschreiben is rolled back and still gives 1.
    return static_cast<signed char>(ergebnis);
}

bool LoeschenErlaubt()
{
    // Without a logged-in user the delete is refused as well.
    if (Global && Global->User && Global->User->Group >= LoeschGruppe)
        return true;
    VorgangMelden(QStringLiteral("Sie haben keine Berechtigung, diesen Vorgang zu löschen."));
    return false;
}

bool JaGewaehlt(const QString& titel, const QString& frage)
{
    return VorgangFragen({ .titel = titel, .text = frage, .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Nein } })
        == TVorgangsFrage::Ja;
}

// Keeps a reference to the transaction, which must outlive the unit. There is no destructor that
// ends the work: each path has to call abschliessen or zuruecknehmen.
Loescheinheit::Loescheinheit(TDataModuleVorgaenge& e, fb::Transaction* aufrufer, QString punkt)
    : t_(aufrufer ? *aufrufer : e.IB_TransactionVorgang)
    , eigene_(!aufrufer)
    , punkt_(std::move(punkt))
{
}

void Loescheinheit::sichern()
{
    // An own transaction needs no savepoint, since its rollback undoes the whole delete.
    if (!eigene_) {
        t_.savepoint(punkt_);
        gesichert_ = true;
    }
}

void Loescheinheit::zuruecknehmen()
{
    if (eigene_) {
        Zuruecknehmen(t_);
    } else if (gesichert_) {
        // Cleared before the calls: if rollbackTo throws in the refusal branch of
        // LoeschenImRahmen, its handler calls this method again and must not use the savepoint a
        // second time.
        gesichert_ = false;
        t_.rollbackTo(punkt_);
        // Rolling back to a savepoint leaves it in place, so it is released separately.
        t_.releaseSavepoint(punkt_);
    }
}

void Loescheinheit::abschliessen()
{
    if (eigene_) {
        t_.commit();
    } else if (gesichert_) {
        // In the caller's transaction the deleted rows stay uncommitted; the caller decides about
        // them.
        gesichert_ = false;
        t_.releaseSavepoint(punkt_);
    }
}

bool LoeschenImRahmen(Loescheinheit& einheit, const std::function<bool()>& inBenutzung,
    const std::function<bool()>& loeschen, const std::function<void()>& fehler)
{
    try {
        if (inBenutzung()) {
            // No savepoint exists yet, so in a caller's transaction there is nothing of this unit
            // to undo, and the caller's own work must stay.
            if (einheit.eigene())
                Zuruecknehmen(einheit.transaktion());
            InBearbeitungMelden();
            return false;
        }
        einheit.sichern();
        if (!loeschen()) {
            einheit.zuruecknehmen();
            return false;
        }
        einheit.abschliessen();
        return true;
    } catch (const std::exception&) {
        try {
            einheit.zuruecknehmen();
        } catch (const std::exception&) {
            // the connection went with the error: nothing of the delete was committed
        }
        // Also reached when the commit itself fails. The undo comes first, so fehler runs after
        // the unit has been dropped.
        fehler();
        return false;
    }
}

void WebshopBestellungBehandeln(TDataModuleVorgaenge& e, fb::Transaction& t, int auftragID, bool interaktiv)
{
    {
        feldwerte::Zeile webshop(e.Verbindung(), t,
            QStringLiteral("select ORDERID from EXT_ORDERS where ORDERID = :ORDERID"), QStringLiteral("ORDERID"),
            auftragID);
        if (webshop.leer() || !interaktiv)
            return;
    }
    if (!JaGewaehlt(QStringLiteral("Webshopbestellung löschen..."),
            QStringLiteral(
                "Es existiert eine Webshopbestellung zu diesem Vorgang.\r\n\r\nSoll diese ebenfalls gelöscht "
                "werden?\r\n\r\n(Um sie erneut verarbeiten zu können, wählen sie \"Nein\")")))
        return;
    // Runs in t without a commit, so the web-shop order comes back if the surrounding delete is
    // undone.
    fb::Statement s(e.Verbindung(), &t);
    s.setSql(QStringLiteral("delete from EXT_ORDERS where ORDERID = :ORDERID"));
    s.paramByName(QStringLiteral("ORDERID")).setInteger(auftragID);
    s.execute();
}

} // namespace vorgangsrahmen
