// Saving the open document: pending edits are posted, a number another workstation has
// committed meanwhile is replaced and carried into the lines, the project notes of an
// order reach its lines, the document transaction is committed and the document's row is
// locked again until the editing ends.
#include "platform/rtl/GermanFormat.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/documents/engine/uFeldWerte.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <QDateTime>
#include <QStringList>

namespace {

void fehler(const QString& text)
{
    VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Fehler, QStringLiteral("Fehler..."), text });
}

bool bearbeitet(const fb::Query& q)
{
    return q.state() == fb::DataSetState::Insert || q.state() == fb::DataSetState::Edit;
}

void buchen(fb::Query& q)
{
    if (bearbeitet(q))
        q.post();
}

// the header being edited on the row of the key
bool bearbeitetMit(fb::Query& kopf, int id)
{
    return bearbeitet(kopf) && !kopf.fieldByName(QStringLiteral("ID")).isNull()
        && kopf.fieldByName(QStringLiteral("ID")).asInteger() == id;
}

// a renumbering that cannot be completed: the savepoint is rolled back and the message (if
// any) shown once the number lock is let go
struct Abbruch
{
    QString meldung;
};

} // namespace

// saving: what differs between the kinds
struct TDataModuleVorgaenge::SpeicherArt
{
    TVorgangsart art;
    const char* sicherungspunkt; // also the kind's name in the messages
    const char* nummernFeld;
    std::function<int(int id)> naechste;
    std::function<void(int)> merken;
    std::function<bool(int alt, int neu, int id)> kaskade; // empty: the lines carry no number
    const char* kaskadenName;
    bool projektnotizen;
    const char* sperrMeldung;
    // the in-use probe of the kind, which also takes the row locks
    bool (TDataModuleVorgaenge::*sperren)(int id, fb::Transaction* transaktion, bool refresh);
    const char* nummernName; // the number's name in the message of a replaced number
    // the sentences saying which number replaced one taken meanwhile, told after the commit
    QStringList* neueNummern;
};

// The kind's number is taken by another committed document: the next one, into the header
// and (through the cascade) the lines. Throws Abbruch when the range is full or the lines
// could not follow.
void TDataModuleVorgaenge::nummerBeimSpeichern(
    fb::Query& kopf, const SpeicherArt& art, int id, std::optional<bool> doppelt)
{
    const fb::Field feld = kopf.fieldByName(QString::fromLatin1(art.nummernFeld));
    const int alt = feld.asInteger();
    if (!(doppelt ? *doppelt : VorgangsnummerDoppelt(art.art, alt, id)))
        return;
    kopf.edit();
    const int neu = art.naechste(id);
    if (neu == NummernkreisVoll || neu <= 0) {
        kopf.cancel();
        throw Abbruch {};
    }
    feld.setInteger(neu);
    kopf.post();
    art.merken(neu);
    art.neueNummern->append(QStringLiteral("Die %1 %2 wurde inzwischen an einem anderen Arbeitsplatz vergeben. "
                                           "Gespeichert wurde unter der %1 %3.")
                                .arg(QLatin1String(art.nummernName))
                                .arg(alt)
                                .arg(neu));
    if (art.kaskade && !art.kaskade(alt, neu, id))
        throw Abbruch { QStringLiteral("Fehler in %1!").arg(QLatin1String(art.kaskadenName)) };
}

// Takes the row locks of the document again in the new unit of work (the in-use probe
// holds them until the transaction ends); the error's text when that fails, else empty.
QString TDataModuleVorgaenge::wiederSperren(const SpeicherArt& art, int id)
{
    try {
        return (this->*art.sperren)(id, nullptr, false) ? QStringLiteral("in Bearbeitung") : QString();
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? QStringLiteral("?") : text;
    }
}

unsigned char TDataModuleVorgaenge::einfachSpeichern(fb::Query& kopf, const SpeicherArt& art, int id)
{
    constexpr unsigned char Gespeichert = 1, Fehler = 255;
    buchen(kopf);
    SavepointSetzen(QString::fromLatin1(art.sicherungspunkt));
    try {
        // from the check until the commit no other workstation can commit this number
        const TNummernGesperrt gesperrt(NummernSperre, { nummernOption(art.art) });
        nummerBeimSpeichern(kopf, art, id);
        if (art.projektnotizen)
            MOV_ORDER_ProjektNotesinPositionenSchreiben(id, kopf.fieldByName(QStringLiteral("PROJECTNOTES")).value());
        IB_TransactionVorgang.commit();
    } catch (const Abbruch& a) {
        SavepointZuruecksetzen(QString::fromLatin1(art.sicherungspunkt));
        if (!a.meldung.isEmpty())
            fehler(a.meldung);
        return Fehler;
    } catch (const std::exception& e) {
        if (bearbeitet(kopf))
            kopf.cancel();
        SavepointZuruecksetzen(QString::fromLatin1(art.sicherungspunkt));
        fehler(QStringLiteral("Fehler beim Speichern %1: (%2)")
                   .arg(QLatin1String(art.sicherungspunkt), QString::fromUtf8(e.what())));
        return Fehler;
    }
    // the commit released the row: other workstations must still see the document in use
    if (!wiederSperren(art, id).isEmpty())
        fehler(QString::fromLatin1(art.sperrMeldung));
    return Gespeichert;
}

unsigned char TDataModuleVorgaenge::VorgangSpeichern()
{
    constexpr unsigned char Gespeichert = 1, Fehler = 255;
    const auto warten = VorgangWarten();
    unsigned char ergebnis = Fehler;
    QStringList neueNummern;
    const SpeicherArt angebot { vaAngebot, "Angebot", "ORDERNO",
        [this](int id) { return NaechsteAngebotsnummerErmitteln(id); }, [this](int neu) { AuftragNr = neu; },
        [this](int, int neu, int id) { return UpdateAngebotsnummer(neu, id); }, "UpdateAngebotsnummer", true,
        "MOV_ORDERS konnte nicht gesperrt werden!", &TDataModuleVorgaenge::AuftragDatenSatzInBearbeitung,
        "Angebotsnummer", &neueNummern };
    const SpeicherArt auftrag { vaAuftrag, "Auftrag", "ORDERNO",
        [this](int id) { return NaechsteAuftragsnummerErmitteln(id); }, [this](int neu) { AuftragNr = neu; },
        [this](int alt, int neu, int id) { return UpdateAuftragsnummer(alt, neu, id, true, true); },
        "UpdateAuftragsnummer", true, "MOV_ORDERS konnte nicht gesperrt werden!",
        &TDataModuleVorgaenge::AuftragDatenSatzInBearbeitung, "Auftragsnummer", &neueNummern };
    const SpeicherArt lieferschein { vaLieferschein, "Lieferschein", "DELNO",
        [this](int id) { return NaechsteLieferscheinnummerErmitteln(id); }, [this](int neu) { LieferscheinNr = neu; },
        [this](int alt, int neu, int id) { return UpdateLieferscheinnummer(alt, neu, true, nullptr, id); },
        "UpdateLieferscheinnummer", false, "MOV_DELIVERIES konnte nicht gesperrt werden!",
        &TDataModuleVorgaenge::LieferscheinDatenSatzInBearbeitung, "Lieferscheinnummer", &neueNummern };
    const SpeicherArt rechnung { vaRechnung, "Rechnung", "INVNO",
        [this](int id) { return NaechsteRechnungsnummerErmitteln(id); }, [this](int neu) { RechnungNr = neu; }, {}, "",
        false, "MOV_INVOICES konnte nicht gesperrt werden!", &TDataModuleVorgaenge::RechnungDatenSatzInBearbeitung,
        "Rechnungsnummer", &neueNummern };
    const SpeicherArt bestellung { vaBestellung, "Bestellung", "PURCHASENO",
        [this](int id) { return NaechsteBestellnummerErmitteln(id); }, [this](int neu) { BestellungNr = neu; },
        [this](int, int neu, int id) { return UpdateBestellnummer(neu, id); }, "UpdateBestellnummer", false,
        "MOV_PURCHASE konnte nicht gesperrt werden!", &TDataModuleVorgaenge::BestellungDatenSatzInBearbeitung,
        "Bestellnummer", &neueNummern };

    switch (Vorgangsart) {
    case vaBrief:
        try {
            buchen(IBOQueryMOV_LETTERS);
            IB_TransactionVorgang.commit();
            ergebnis = Gespeichert;
        } catch (const std::exception& e) {
            fehler(QStringLiteral("Fehler beim Speichern Brief: (%1)").arg(QString::fromUtf8(e.what())));
        }
        break;
    case vaAngebot:
        ergebnis = einfachSpeichern(IBOQueryMOV_ORDERS, angebot, AuftragID);
        break;
    case vaAuftrag:
        ergebnis = einfachSpeichern(IBOQueryMOV_ORDERS, auftrag, AuftragID);
        break;
    case vaLieferschein:
        ergebnis = einfachSpeichern(
            IBOQueryDELIVERIES, lieferschein, IBOQueryDELIVERIES.fieldByName(QStringLiteral("ID")).asInteger());
        break;
    case vaBestellung:
        ergebnis = einfachSpeichern(IBOQueryMOV_PURCHASE, bestellung, BestellungID);
        break;
    case vaRechnung:
        try {
            // the order of a 1:1 invoice goes out once, its pending edits (customer and lines
            // reach it while the invoice is edited) with what the chain takes from the invoice
            if (!PositionenBearbeitbar || !bearbeitetMit(IBOQueryMOV_ORDERS, AuftragID))
                buchen(IBOQueryMOV_ORDERS);
            buchen(IBOQueryMOV_INVOICES);
            if (PositionenBearbeitbar)
                ergebnis = rechnungMitKetteSpeichern(auftrag, lieferschein, rechnung);
            else
                ergebnis = einfachSpeichern(IBOQueryMOV_INVOICES, rechnung, RechnungID);
        } catch (const std::exception& e) {
            fehler(QStringLiteral("Allgmeiner Fehler beim Speichern: (%1)").arg(QString::fromUtf8(e.what())));
            ergebnis = Fehler;
        }
        break;
    default:
        break;
    }
    VorgangGeaendert = ergebnis != Gespeichert;
    // a number another workstation took meanwhile: the user learns the number the document got
    if (ergebnis == Gespeichert && !neueNummern.isEmpty()) {
        VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
            .titel = QStringLiteral("Neue Nummer vergeben..."),
            .text = neueNummern.join(QStringLiteral("\r\n")),
            .normalerCursor = true });
    }
    return ergebnis;
}

// A 1:1 invoice: its order and delivery note take the invoice's header data, all three get
// free numbers, the order's project notes reach its lines and a recurring series advances.
unsigned char TDataModuleVorgaenge::rechnungMitKetteSpeichern(
    const SpeicherArt& auftrag, const SpeicherArt& lieferschein, const SpeicherArt& rechnung)
{
    constexpr unsigned char Gespeichert = 1, Fehler = 255;
    // 1 or 255: a failed update of the chain stops the save before anything is committed
    if (Rechnung_AuftragUndLieferscheinKopfAktualisieren() != 1) {
        VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Fehler, QStringLiteral("Fehler beim Aktualisieren"),
            QStringLiteral("Bei der Aktualisierung von weiteren Daten ist ein Fehler aufgetreten.\n\r\n\r(Funktion: "
                           "DataModuleVorgaenge.VorgangSpeichern)\n\r\n\rDie Änderungen wurden nicht gespeichert.") });
        return Fehler;
    }
    const QString punkt = QStringLiteral("Rechnung");
    SavepointSetzen(punkt);
    fb::Query& auftragKopf = IBOQueryMOV_ORDERS;
    fb::Query& lieferscheinKopf = IBOQueryDELIVERIES;
    fb::Query& rechnungKopf = IBOQueryMOV_INVOICES;
    try {
        // the numbers of all three kinds stay reserved until the commit
        const TNummernGesperrt gesperrt(
            NummernSperre, { nummernOption(vaAuftrag), nummernOption(vaLieferschein), nummernOption(vaRechnung) });
        // the order and the delivery note stand open on their rows as just posted; the three
        // numbers are tested at once (a new number of one reaches only lines, no header number)
        const bool mitAuftrag = !auftragKopf.isEmpty(), mitLieferschein = !lieferscheinKopf.isEmpty();
        const int lieferscheinID = mitLieferschein ? lieferscheinKopf.fieldByName(QStringLiteral("ID")).asInteger() : 0;
        auto nummer = [](fb::Query& kopf, const SpeicherArt& art) {
            return kopf.fieldByName(QString::fromLatin1(art.nummernFeld)).asInteger();
        };
        std::vector<Nummernfrage> fragen { { vaRechnung, nummer(rechnungKopf, rechnung), RechnungID } };
        if (mitAuftrag)
            fragen.push_back({ vaAuftrag, nummer(auftragKopf, auftrag), AuftragID });
        if (mitLieferschein)
            fragen.push_back({ vaLieferschein, nummer(lieferscheinKopf, lieferschein), lieferscheinID });
        const std::vector<bool> doppelt = VorgangsnummernDoppelt(fragen);
        if (mitAuftrag) {
            nummerBeimSpeichern(auftragKopf, auftrag, AuftragID, doppelt[1]);
            MOV_ORDER_ProjektNotesinPositionenSchreiben(
                AuftragID, auftragKopf.fieldByName(QStringLiteral("PROJECTNOTES")).value());
        }
        if (mitLieferschein)
            nummerBeimSpeichern(lieferscheinKopf, lieferschein, lieferscheinID, doppelt[mitAuftrag ? 2 : 1]);
        nummerBeimSpeichern(rechnungKopf, rechnung, RechnungID, doppelt[0]);

        // a recurring series advances only when this invoice is its latest
        const fb::Field serie = rechnungKopf.fieldByName(QStringLiteral("SERIESID"));
        if (!serie.isNull() && serie.asInteger() > 0
            && !rechnungKopf.fieldByName(QStringLiteral("DESIRED_SERIESEXECDATE")).isNull()) {
            fb::Statement s(verbindung_, &IB_TransactionVorgang);
            s.setSql(QStringLiteral("UPDATE MOV_INVOICES_SERIES SET LASTEXEC=:NEWLASTEXEC where (ID = :SERIESID) AND "
                                    "(LASTINVID=:LINVID)"));
            s.paramByName(QStringLiteral("NEWLASTEXEC"))
                .setValue(rechnungKopf.fieldByName(QStringLiteral("INVDATE")).value());
            s.paramByName(QStringLiteral("SERIESID")).setInteger(serie.asInteger());
            s.paramByName(QStringLiteral("LINVID"))
                .setInteger(rechnungKopf.fieldByName(QStringLiteral("ID")).asInteger());
            s.execute();
        }
        IB_TransactionVorgang.commit();
    } catch (const Abbruch& a) {
        SavepointZuruecksetzen(punkt);
        if (!a.meldung.isEmpty())
            fehler(a.meldung);
        return Fehler;
    } catch (const std::exception& e) {
        SavepointZuruecksetzen(punkt);
        fehler(QStringLiteral("Fehler beim Speichern Rechnung: (%1)").arg(QString::fromUtf8(e.what())));
        return Fehler;
    }

    // the three rows are locked again in the new unit of work: the chain in one probe; where
    // that finds a row in use or fails, each document's probe tells which
    if (!auftragKopf.isEmpty() && !lieferscheinKopf.isEmpty()) {
        try {
            if (!RechnungMitKetteInBearbeitung(
                    AuftragID, lieferscheinKopf.fieldByName(QStringLiteral("ID")).asInteger(), RechnungID))
                return Gespeichert;
        } catch (const std::exception&) {
            // the probes below report it
        }
    }
    if (auftragKopf.isEmpty() || !wiederSperren(auftrag, AuftragID).isEmpty())
        fehler(QStringLiteral("MOV_ORDERS konnte nicht gesperrt werden!"));
    if (!lieferscheinKopf.isEmpty())
        if (const QString f
            = wiederSperren(lieferschein, lieferscheinKopf.fieldByName(QStringLiteral("ID")).asInteger());
            !f.isEmpty())
            fehler(QStringLiteral("MOV_DELIVERIES : ") + f);
    if (!wiederSperren(rechnung, RechnungID).isEmpty())
        fehler(QString::fromLatin1(rechnung.sperrMeldung));
    return Gespeichert;
}

// ---------------------------------------------------------------- the 1:1 chain follows the invoice

unsigned char TDataModuleVorgaenge::Rechnung_AuftragUndLieferscheinKopfAktualisieren()
{
    constexpr unsigned char Erledigt = 1, Fehler = 255;
    constexpr int KomplettAbgerechnet = 2;
    const char* const anschrift[]
        = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
    const char* const mitarbeiter[] = { "EMPLID", "EMPLADDR", "EMPLTITLE", "EMPLNAME1", "EMPLNAME2" };
    const char* const kontakt[][2] = { { "CONTACTADDR", "CONTADDR" }, { "CONTACTTITLE", "CONTTITLE" },
        { "CONTACTNAME1", "CONTNAME1" }, { "CONTACTNAME2", "CONTNAME2" } };
    fb::Query& rechnung = IBOQueryMOV_INVOICES;
    fb::Query& auftrag = IBOQueryMOV_ORDERS;
    fb::Query& lieferschein = IBOQueryDELIVERIES;
    fb::Table& kunde = IBOTableBAS_CUSTOMERS;
    fb::Table& kontakte = IBOTableBAS_CUSTOMERS_CONTACTS;
    auto von = [](fb::Query& ziel, const char* feld, fb::Query& quelle, const char* quellFeld) {
        ziel.fieldByName(QString::fromLatin1(feld)).setValue(feldwerte::wert(quelle, quellFeld));
    };
    auto inBearbeitung = [](fb::Query& q) {
        if (!bearbeitet(q))
            q.edit();
    };
    // an order still being edited keeps its edits and is posted once below; one posted already
    // is read again as stored
    const bool auftragBearbeitet = bearbeitetMit(auftrag, AuftragID);
    try {
        const bool neu = RechnungNeuAktiv;
        const bool individuell = optionWahr(OptionKetteIndividuell);
        wwDataSourceAktuellerVorgangskopf.LookupLesen(kunde);
        wwDataSourceAktuellerVorgangskopf.LookupLesen(kontakte);
        const bool kundenAnschrift = rechnung.fieldByName(QStringLiteral("CUSTID")).asInteger() > 0
            && !feldwerte::text(kunde, "NAME1").isEmpty();
        // the chain's dates take the invoice's date as it is stored
        const QDateTime rechnungsdatum = rechnung.fieldByName(QStringLiteral("INVDATE")).asStoredDateTime();

        // the order
        if (!auftragBearbeitet) {
            auftrag.close();
            auftrag.paramByName(QStringLiteral("ID")).setInteger(AuftragID);
            auftrag.open();
        }
        inBearbeitung(auftrag);
        inBearbeitung(rechnung);
        for (const char* feld : { "ORDERCATEGORY", "CUSTKIND", "CUSTID" })
            von(auftrag, feld, rechnung, feld);
        for (const char* feld : anschrift)
            von(auftrag, feld, kundenAnschrift ? static_cast<fb::Query&>(kunde) : rechnung, feld);
        von(auftrag, "CONTACTID", kunde, "CONTACTIDORD");
        for (const auto& [ziel, quelle] : kontakt)
            von(auftrag, ziel, kontakte, quelle);
        auftrag.fieldByName(QStringLiteral("CUSTORDDATE")).setDateTime(rechnungsdatum);
        if (neu) {
            for (const char* feld : mitarbeiter)
                von(auftrag, feld, rechnung, feld);
            auftrag.fieldByName(QStringLiteral("ORDERDATE")).setDateTime(rechnungsdatum);
            if (auftrag.fieldByName(QStringLiteral("DELDATE")).asStoredDateTime() != rechnungsdatum) {
                // the lines follow in the statements below, not through the date event
                auftrag.fieldByName(QStringLiteral("DELDATE")).setDateTime(rechnungsdatum);
                inBearbeitung(auftrag);
                fb::Statement s(verbindung_, &IB_TransactionVorgang);
                s.setSql(QStringLiteral("UPDATE MOV_ORDERS_POSITIONS SET DELDATE=:DELDATE where (ORDERID=:ORDERID)"));
                s.paramByName(QStringLiteral("DELDATE")).setDateTime(rechnungsdatum);
                s.paramByName(QStringLiteral("ORDERID")).setInteger(AuftragID);
                s.execute();
                s.setSql(QStringLiteral("UPDATE MOV_INVOICES_POSITIONS SET DELDATE=:DELDATE where (INVID=:INVID)"));
                s.paramByName(QStringLiteral("DELDATE")).setDateTime(rechnungsdatum);
                s.paramByName(QStringLiteral("INVID")).setInteger(RechnungID);
                s.execute();
            }
        }
        inBearbeitung(auftrag);
        auftrag.fieldByName(QStringLiteral("ORDERDELSTATE")).setInteger(lsKomplettGeliefert);
        for (const char* feld : { "PAYCONDITION", "CUSTACCNAME", "CUSTACCNO", "BANKNAME", "BANKCODE" })
            von(auftrag, feld, rechnung, feld);
        auftrag.fieldByName(QStringLiteral("EDITUSER")).setInteger(Global ? Global->User->ID : 0);
        auftrag.fieldByName(QStringLiteral("EDITDATE")).setDateTime(rtl::NowAsStored());
        if (individuell)
            for (const char* feld : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
                von(auftrag, feld, rechnung, feld);
        auftrag.post();

        // the delivery note
        lieferschein.close();
        lieferschein.paramByName(QStringLiteral("DELNO")).setInteger(LieferscheinNr);
        lieferschein.open();
        lieferschein.edit();
        if (neu) {
            for (const char* feld : mitarbeiter)
                von(lieferschein, feld, rechnung, feld);
            lieferschein.fieldByName(QStringLiteral("DELDATE")).setDateTime(rechnungsdatum);
        }
        lieferschein.fieldByName(QStringLiteral("DELINVSTATE")).setInteger(KomplettAbgerechnet);
        for (const char* feld : { "ORDERCATEGORY", "CUSTKIND", "CUSTID" })
            von(lieferschein, feld, rechnung, feld);
        for (const char* feld : anschrift) {
            if (kundenAnschrift)
                von(lieferschein, feld, kunde, (QByteArray("DEL") + feld).constData());
            else
                von(lieferschein, feld, rechnung, feld);
        }
        if (neu)
            von(lieferschein, "DELCONDITION", auftrag, "DELCONDITION");
        von(lieferschein, "CONTACTID", kunde, "CONTACTIDDEL");
        for (const auto& [ziel, quelle] : kontakt)
            von(lieferschein, ziel, kontakte, quelle);
        lieferschein.fieldByName(QStringLiteral("EDITUSER")).setInteger(Global ? Global->User->ID : 0);
        lieferschein.fieldByName(QStringLiteral("EDITDATE")).setDateTime(rtl::NowAsStored());
        if (individuell)
            for (const char* feld : { "INDIVIDUAL1", "INDIVIDUAL2", "INDIVIDUAL3", "INDIVIDUAL4", "INDIVIDUAL5" })
                von(lieferschein, feld, rechnung, feld);
        lieferschein.post();
        return Erledigt;
    } catch (const std::exception&) {
        // the save reports the failure and commits nothing; an order that came with edits of its
        // own keeps them for the next save
        for (fb::Query* q : { &auftrag, &lieferschein })
            if (q->state() == fb::DataSetState::Edit && !(q == &auftrag && auftragBearbeitet))
                q->cancel();
        return Fehler;
    }
}
