// Writing a document's typed address back to the customer master: a new customer whose
// delivery and invoice address is the typed one, the changed addresses the user picks for a
// customer of the master, a newly typed contact, and the customer form behind "weitere
// Kundendaten...".
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"

#include "platform/fb/Query.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uUN_Recordtypen.h"
#include "velmaro/documents/header/uFormAuswahlAdressenaenderung.h"
#include "velmaro/documents/header/uVorgangsMaskenDienste.h"
#include "velmaro/partners/uDokumenteOrdner.h"
#include "velmaro/partners/uFormKundenDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

namespace {

// one field of the customer's address in the header and in the record's main, delivery and
// invoice address
struct Anschriftfeld
{
    // The name of the header field, as wert() expects it; the three members after it are the
    // places in the customer record where its value can go.
    const char* feld;
    QString TKundenRecord::*haupt;
    QString TKundenRecord::*liefer;
    QString TKundenRecord::*rechnung;
};
using K = TKundenRecord;
// A row ties one header field to its three record members, so the copy loops below work without
// field names of their own. AenderungenAnKundendatenSpeichern names its fields itself in the
// select and in the comparison, so a row added here is copied there but not compared.
const Anschriftfeld kAnschrift[] = {
    { "ADDRESS", &K::ADDRESS, &K::DELADDRESS, &K::INVADDRESS },
    { "TITLE", &K::TITLE, &K::DELTITLE, &K::INVTITLE },
    { "NAME1", &K::NAME1, &K::DELNAME1, &K::INVNAME1 },
    { "NAME2", &K::NAME2, &K::DELNAME2, &K::INVNAME2 },
    { "NAME3", &K::NAME3, &K::DELNAME3, &K::INVNAME3 },
    { "STREET", &K::STREET, &K::DELSTREET, &K::INVSTREET },
    { "COUNTRY", &K::COUNTRY, &K::DELCOUNTRY, &K::INVCOUNTRY },
    { "ZIPCODE", &K::ZIPCODE, &K::DELZIPCODE, &K::INVZIPCODE },
    { "CITY", &K::CITY, &K::DELCITY, &K::INVCITY },
};

} // namespace

// Fills the main address alone; the delivery and invoice members stay as they are, and both
// callers decide on them afterwards.
void TFrameVorgangAdresseingabe::hauptanschriftUebernehmen(TKundenRecord& r) const
{
    for (const Anschriftfeld& f : kAnschrift)
        r.*f.haupt = wert(f.feld).toString();
}

// Builds a record with ID 0 for a new customer, lets the KundenAnlegen service write it and links
// the header to the result. Returns the service's answer, or -1 when the slot is empty or
// something throws, so a caller can treat results below 1 as "no customer".
int TFrameVorgangAdresseingabe::KundenImKundestammSpeichern()
{
    ui::WaitCursor sanduhr;
    try {
        TKundenRecord r;
        r.ID = 0;
        r.CUSTNO = 0;
        r.CUSTKIND = static_cast<short>(wert("CUSTKIND").toInt());
        hauptanschriftUebernehmen(r);
        // the typed address is also where the goods and the invoices go: delivery notes and
        // invoices take the customer's delivery and invoice address
        for (const Anschriftfeld& f : kAnschrift)
            r.*f.liefer = r.*f.rechnung = r.*f.haupt;
        r.PAYCONDITIONS = -1;
        r.DELCONDITIONS = -1;
        // All three contacts start as not given. The order contact alone can be replaced below, by
        // a new one with ID 0.
        r.ORDERCONTACT.ID = kNichtAngegebenZahl;
        r.DELCONTACT.ID = kNichtAngegebenZahl;
        r.INVCONTACT.ID = kNichtAngegebenZahl;
        // A contact is created along with the customer if both salutation and surname are filled
        // in; with one of them missing, the customer is written without a contact.
        if (!wwDBComboBoxAnredeKontakt->currentText().isEmpty() && !wwDBEditNachnameKontakt->text().isEmpty()) {
            r.ORDERCONTACT.ID = 0;
            r.ORDERCONTACT.CONTADDR = wert("CONTACTADDR").toString();
            r.ORDERCONTACT.CONTNAME1 = wert("CONTACTNAME1").toString();
            r.ORDERCONTACT.CONTNAME2 = wert("CONTACTNAME2").toString();
        }
        auto& anlegen = VorgangsMaskenDienste().KundenAnlegen;
        const int ergebnis = anlegen ? anlegen(nullptr, r) : -1;
        // The service takes the record by reference, and the new ids are read back from it. The
        // header has to be in edit mode before CUSTID and CONTACTID can be set.
        if (ergebnis > 0) {
            inEdit();
            setzen("CUSTID", r.ID);
            if (r.ORDERCONTACT.ID > 0)
                setzen("CONTACTID", r.ORDERCONTACT.ID);
        }
        return ergebnis;
    } catch (...) {
        return -1;
    }
}

// Writes the typed address into those addresses of an existing customer that the user picks, then
// renames the documents folder if the main name changed. It returns nothing: an unknown customer,
// a cancelled choice or a failed write simply ends it.
void TFrameVorgangAdresseingabe::AenderungenAnKundendatenSpeichern(int kundeID)
{
    try {
        fb::Cursor c(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
        c.setSql(QStringLiteral("select ID, ADDRESS, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, DELADDRESS, "
                                "DELNAME1, DELNAME2, DELNAME3, DELSTREET, DELCOUNTRY, DELZIPCODE, DELCITY, "
                                "CUSTNO, INVADDRESS, INVNAME1, INVNAME2, INVNAME3, INVSTREET, INVCOUNTRY, INVZIPCODE, "
                                "INVCITY from BAS_CUSTOMERS where ID = :ID"));
        c.paramByName(QStringLiteral("ID")).setInteger(kundeID);
        c.open();
        if (c.eof())
            return;
        const char* vergleich[] = { "ADDRESS", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE", "CITY" };
        // Compares the stored main address with the delivery or invoice address by putting the
        // prefix before the field name, for example ZIPCODE with DELZIPCODE. The first difference
        // settles it.
        auto gleich = [&](const char* praefix) {
            for (const char* f : vergleich)
                if (c.fieldByName(QLatin1String(f)).asString()
                    != c.fieldByName(QLatin1String(praefix) + QLatin1String(f)).asString())
                    return false;
            return true;
        };
        const bool alleGleich = gleich("DEL") && gleich("INV");
        // Number and name are kept from before the write, because the old folder name is built
        // from them once the master already holds the new name.
        const QString nummer = c.fieldByName(QStringLiteral("CUSTNO")).asString();
        const QString alterName = c.fieldByName(QStringLiteral("NAME1")).asString();
        c.close();

        // The digits stand for the addresses to change: 1 main, 2 delivery, 3 invoice. If all
        // three are the same in the master, they are changed together without asking; otherwise
        // the user's choice replaces this default, so "13" leaves the delivery address alone.
        QString antwort = QStringLiteral("123");
        if (!alleGleich) {
            AdressenauswahlAnzeigen(antwort);
            if (antwort.isEmpty() || antwort == QLatin1String("0"))
                return;
        }
        const bool haupt = antwort.contains(QLatin1Char('1'));
        TKundenRecord r;
        KundenRecordBearbeitungInitialisieren(r);
        r.ID = kundeID;
        if (haupt)
            hauptanschriftUebernehmen(r);
        const bool liefer = antwort.contains(QLatin1Char('2')), rechnung = antwort.contains(QLatin1Char('3'));
        for (const Anschriftfeld& f : kAnschrift) {
            // the delivery and invoice addresses keep their title
            if (f.haupt == &TKundenRecord::TITLE)
                continue;
            if (liefer)
                r.*f.liefer = wert(f.feld).toString();
            if (rechnung)
                r.*f.rechnung = wert(f.feld).toString();
        }
        auto& anlegen = VorgangsMaskenDienste().KundenAnlegen;
        // Stops before the folder is touched: if the customer was not written, the folder must
        // keep the name that the master still has.
        if (!anlegen || anlegen(nullptr, r) < 1)
            return;
        // the customer's documents folder follows the main address's name
        if (haupt && Global && Global->Pfade) {
            const QString dokumente = Global->Pfade->Dokumente;
            const QString alt = KundenDokumenteOrdner(dokumente, AktuelleDatenbankNummer, nummer, alterName);
            const QString neu
                = KundenDokumenteOrdner(dokumente, AktuelleDatenbankNummer, nummer, wert("NAME1").toString());
            // The rename needs two different, non-empty folder names and an existing old folder. A
            // customer for whom no folder was made yet is passed over.
            if (!alt.isEmpty() && !neu.isEmpty() && alt != neu && QDir(alt).exists())
                QDir().rename(alt, neu);
        }
    } catch (...) {
        // the partner service reports its own failures; the header is posted all the same
    }
}

// Creates a new contact (ID 0) that belongs to the given customer, from the header's contact
// fields. Returns its id, or -1 when the service slot is empty or something throws.
int TFrameVorgangAdresseingabe::AnsprechpartnerSpeichern(int kundeID)
{
    try {
        TAnsprechpartnerRecord k;
        k.ID = 0;
        k.OWNERID = kundeID;
        k.CONTADDR = wert("CONTACTADDR").toString();
        k.CONTNAME1 = wert("CONTACTNAME1").toString();
        k.CONTNAME2 = wert("CONTACTNAME2").toString();
        auto& anlegen = VorgangsMaskenDienste().AnsprechpartnerAnlegen;
        return anlegen ? anlegen(nullptr, k) : -1;
    } catch (...) {
        return -1;
    }
}

// Opens the customer form for the header's customer and afterwards takes the customer's data over
// into the header. Typed data has to be saved before that, or the takeover replaces it.
void TFrameVorgangAdresseingabe::WeitereKundendatenAnzeigen()
{
    if (!kopf_)
        return;
    // Without a customer id there is no master record to open, so the typed address is first saved
    // as a new customer.
    if (wert("CUSTID").toInt() <= 0) {
        const int neu = KundenImKundestammSpeichern();
        if (neu < 1)
            return; // the partner service said why; there is no customer to open
    } else if (!CheckBoxKundeSpeichern->isHidden()) {
        if (ui::showMessage({ ui::Icon::Question, QStringLiteral("Weitere Daten..."),
                QStringLiteral("Beim Öffnen der Kundenstammdaten werden Ihre Änderungen überschrieben!\r\r\n\r"
                               "Wollen Sie wirklich?"),
                ui::buttons(ui::Yes, ui::No) })
            != ui::Yes)
            return;
        // A ticked box already answers the question whether to save; the second message appears
        // just for an unticked one. Answering No there still opens the form.
        bool speichern = CheckBoxKundeSpeichern->isChecked();
        if (!speichern)
            speichern = ui::showMessage({ ui::Icon::Question, QStringLiteral("Weitere Daten..."),
                            QStringLiteral("Sie haben die Kundendaten geändert!\r\r\n\rSollen die Änderungen im "
                                           "Kundenstamm gespeichert werden?"),
                            ui::buttons(ui::Yes, ui::No) })
                == ui::Yes;
        if (speichern) {
            AenderungenAnKundendatenSpeichern(wert("CUSTID").toInt());
            if (kontaktGeaendert_) {
                AnsprechpartnerSpeichern(wert("CUSTID").toInt());
                // Cleared so that the same typed contact is not created a second time on the next
                // call.
                kontaktGeaendert_ = false;
            }
        }
    }
    // Read again here because the first branch may have just put a new customer's id into the
    // header.
    const int kunde = wert("CUSTID").toInt();
    uFormKunden::Bearbeiten(kunde, nullptr);
    KundenUebernehmen(kunde, false);
}
