/*
 * Fills the branches of the shared context menus for the selected customer, supplier or bank
 * bookings and carries out the clicks on their entries. A builder empties its branch, then either
 * adds entries or disables the branch with the reason as its title; the call and SMS branches are
 * hidden when switched off. Each entry carries what its click needs, and the click passes this to
 * a function in AnwendungsFunktionenDienste(), where an empty slot is silently passed over.
 * Entries keep plain pointers to the caller's queries, so these must live as long as the menu.
 * Three independent helpers list payment sources, request a web address and find a parent folder.
 */
#include "velmaro/core/contextmenus/uAnwendungsFunktionen.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/net/HttpGet.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/widgets/ImageList.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/mainwindow/uFormMain.h"

#include <QComboBox>
#include <QMenu>
#include <QUrl>

namespace {

// the texts of a branch whose customer or supplier is not stored
struct TNichtMoeglich
{
    // Shown for art 0; any other art takes the supplier's text.
    const char* kunde;
    const char* lieferant;
};
constexpr TNichtMoeglich kBriefNichtMoeglich { "Neuer Brief nicht möglich (Kunde nicht im Kundenstamm)",
    "Neuer Brief nicht möglich (Lieferant nicht im Lieferantenstamm)" };
constexpr TNichtMoeglich kVorgangNichtMoeglich { "Neuer Vorgang nicht möglich (Kunde nicht im Kundenstamm)",
    "Neuer Vorgang nicht möglich (Lieferant nicht im Lieferantenstamm)" };
constexpr TNichtMoeglich kAnrufNichtMoeglich { "Anruf nicht möglich (Kunde nicht im Kundenstamm)",
    "Anruf nicht möglich (Lieferant nicht im Lieferantenstamm)" };
constexpr TNichtMoeglich kSMSNichtMoeglich { "SMS nicht möglich (Kunde nicht im Kundenstamm)",
    "SMS nicht möglich (Lieferant nicht im Lieferantenstamm)" };
constexpr TNichtMoeglich kEmailNichtMoeglich { "E-Mail senden nicht möglich (Kunde nicht im Kundenstamm)",
    "E-Mail senden nicht möglich (Lieferant nicht im Lieferantenstamm)" };

// The literals are UTF-8, where the "ö" of "möglich" takes two bytes; reading them as Latin-1
// would show two wrong characters.
QString text(const char* t)
{
    return QString::fromUtf8(t);
}

// Reads the row that is current at the time of the call. Builders and clicks both use it, so a
// click acts on the row selected then, even if the branch was built for another.
int idWert(fb::Query& daten, const QString& feld)
{
    return daten.fieldByName(feld).asInteger();
}

// a refreshed data set shows the new row
void aufZeile(fb::Query* daten, int id)
{
    // Null is normal here, for a caller without a list to update. A closed data set is left
    // closed.
    if (!daten || !daten->active())
        return;
    // The order matters: the row was just created, and locate can only find it after the rows have
    // been read again. Should the list's own conditions leave the new row out, this passes without
    // a message.
    daten->refresh();
    daten->locate(QStringLiteral("ID"), id);
}

// the numbers of one address row as call entries (column, caption before the number)
struct TNummernSpalte
{
    // Column and caption belong together: MOBILE with the value "0171 2" becomes the entry "Mobil:
    // 0171 2".
    const char* spalte;
    const char* beschriftung;
};
// The order here is the order of the entries in the menu, and of the columns in the select.
constexpr TNummernSpalte kTelefonSpalten[]
    = { { "PHONE1", "Telefon 1: " }, { "PHONE2", "Telefon 2: " }, { "MOBILE", "Mobil: " } };
constexpr TNummernSpalte kMobilSpalten[] = { { "MOBILE", "Mobil: " } };

} // namespace

TAnwendungsFunktionenDienste& AnwendungsFunktionenDienste()
{
    // Created on the first call and then shared by all callers. It is handed out by reference, so
    // subsystems fill the slots in place.
    static TAnwendungsFunktionenDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(AnwendungsFunktionenDienste)

TAnwendungsFunktionen& AnwendungsFunktionen()
{
    static TAnwendungsFunktionen f;
    return f;
}

// The number is stored on the action even without an image list, so the state of a branch can be
// read from it in either case.
void TAnwendungsFunktionen::bildSetzen(QMenu* eintrag, int bild)
{
    eintrag->menuAction()->setProperty("ImageIndex", bild);
    if (Bilder)
        eintrag->setIcon(Bilder->icon(bild));
}

// ---- builders -------------------------------------------------------------------------

namespace {

// the common start of the customer and supplier branches: false when there is nothing to
// build (the entry then says why)
bool idVorhanden(QMenu* eintrag, int art, int id, const TNichtMoeglich& texte)
{
    // Menus are filled again and again, so the entries of the previous row must go first, also
    // when the new row has no id and the branch ends up disabled.
    eintrag->clear();
    // Ids of stored customers and suppliers start at 1; 0 marks a row without one.
    if (id >= 1)
        return true;
    eintrag->setTitle(text(art == 0 ? texte.kunde : texte.lieferant));
    eintrag->setEnabled(false);
    return false;
}

// the call or SMS entries of a customer or supplier and its contacts; true when one was listed
template<std::size_t N>
bool nummernEintraege(QMenu* eintrag, int art, int id, fb::Transaction& t, const TNummernSpalte (&spalten)[N],
    const std::function<void(TAnrufMenuItem*)>& klick)
{
    // Builds the column list for both selects, for calls "PHONE1, PHONE2, MOBILE". Just fixed
    // names go into the SQL text; the id is bound as a parameter.
    QStringList namen;
    for (const auto& s : spalten)
        namen << QLatin1String(s.spalte);
    const QString liste = namen.join(QStringLiteral(", "));
    const bool kunde = art == 0;
    // Serves as parameter name in both selects and also as the column name in the contacts table.
    const QString param = kunde ? QStringLiteral("CUSTID") : QStringLiteral("SUPPLIERID");
    bool gelistet = false;
    // Reports whether this one row gave an entry, while gelistet remembers it for the whole
    // branch. The two are needed apart: the first decides about a contact's group, the second
    // about the title and state of the branch.
    auto zeileAnhaengen = [&](QMenu* ziel, fb::RowSet& r) {
        bool eine = false;
        for (const auto& s : spalten) {
            const QString nummer = r.fieldByName(QLatin1String(s.spalte)).asString();
            if (nummer.isEmpty())
                continue;
            auto* a = new TAnrufMenuItem(text(s.beschriftung) + nummer, ziel);
            a->Nummer = nummer;
            // klick is captured by copy, because the caller's function object is a temporary that
            // is gone by the time of the click. With the entry itself as context the connection
            // ends together with it.
            QObject::connect(a, &QAction::triggered, a, [klick, a] { klick(a); });
            ziel->addAction(a);
            eine = gelistet = true;
        }
        return eine;
    };

    // the master row
    fb::Cursor stamm(t.connection(), &t);
    stamm.setSql(QStringLiteral("select ID, %1 from %2 where (ID = :%3)")
                     .arg(liste, kunde ? QStringLiteral("BAS_CUSTOMERS") : QStringLiteral("BAS_SUPPLIER"), param));
    stamm.paramByName(param).setInteger(id);
    stamm.open();
    // An id without a row is no error; it only contributes no entries.
    if (!stamm.eof())
        zeileAnhaengen(eintrag, stamm);
    stamm.close();

    // a group per contact with at least one number
    fb::Cursor kontakte(t.connection(), &t);
    // For a customer this becomes "select ID, CUSTID, CONTADDR, ... from BAS_CUSTOMERS_CONTACTS
    // where (CUSTID = :CUSTID)"; %1 is replaced in all its places.
    kontakte.setSql(
        QStringLiteral("select ID, %1, CONTADDR, CONTNAME1, CONTNAME2, %2 from %3 where (%1 = :%1) ORDER BY "
                       "CONTNAME1")
            .arg(param, liste,
                kunde ? QStringLiteral("BAS_CUSTOMERS_CONTACTS") : QStringLiteral("BAS_SUPPLIER_CONTACTS")));
    kontakte.paramByName(param).setInteger(id);
    for (kontakte.open(); !kontakte.eof(); kontakte.next()) {
        // The group is made before it is known whether the contact has a number. If none is found
        // it is deleted at once; otherwise it would remain as an unused child of the menu.
        auto* gruppe = new QMenu(kontakte.fieldByName(QStringLiteral("CONTADDR")).asString() + QLatin1Char(' ')
                + kontakte.fieldByName(QStringLiteral("CONTNAME1")).asString(),
            eintrag);
        if (zeileAnhaengen(gruppe, kontakte))
            eintrag->addMenu(gruppe);
        else
            delete gruppe;
    }
    return gelistet;
}

} // namespace

void TAnwendungsFunktionen::FibuKategorieMenusAnpassen(int prioritaet, const QString& kategorie, QMenu* eintrag,
    const TBankingRecordIDs& buchungen, fb::Query* aktualisieren, int ausgeschlossenesKonto)
{
    // From here on the title is changed only in the case without bookings. A caller that uses the
    // menu again has to set the title itself before the call.
    eintrag->clear();
    if (buchungen.empty()) {
        eintrag->setTitle(kategorie + QStringLiteral(" nicht möglich (keine Buchung gewählt!)"));
        eintrag->setEnabled(false);
        return;
    }
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, &DataModuleMain->IB_TransactionMain());
    // Priorities from 1 up to the given limit are listed: a limit of 2 takes 1 and 2 but not 3.
    // Accounts with priority 0 never appear.
    q.setSql(
        QStringLiteral("SELECT ID, ACCOUNTTEXT FROM BAS_FINACC_PLAN WHERE (TERNVERSION=1) AND (BOOKINGYEAR=:BJAHR)\n"
                       "AND (PRIORITY>0) AND (PRIORITY<=:PRIO) AND (CATEGORY=:KATEGORIE) AND (ID<>:FIBOKONTO) "
                       "ORDER BY ACCOUNTTEXT"));
    q.paramByName(QStringLiteral("BJAHR")).setInteger(Global->Anwendungsparameter->AktuellesBuchungsjahr);
    q.paramByName(QStringLiteral("PRIO")).setInteger(prioritaet);
    q.paramByName(QStringLiteral("KATEGORIE")).setString(kategorie);
    q.paramByName(QStringLiteral("FIBOKONTO")).setInteger(ausgeschlossenesKonto);
    for (q.open(); !q.eof(); q.next()) {
        const int konto = q.fieldByName(QStringLiteral("ID")).asInteger();
        if (konto == ausgeschlossenesKonto)
            continue;
        auto* a = new TFibuKategorieMenuItem(q.fieldByName(QStringLiteral("ACCOUNTTEXT")).asString(), eintrag);
        // The entry keeps its own list of bookings, as the click comes long after this call has
        // ended.
        a->Buchungen = buchungen;
        a->KontoID = konto;
        a->KontoText = a->text();
        a->Aktualisieren = aktualisieren;
        QObject::connect(a, &QAction::triggered, a, [this, a] { FibuKategorieClick(a); });
        eintrag->addAction(a);
    }
    // This also holds when no account matched; the branch is then enabled but has no entries.
    eintrag->setEnabled(true);
}

void TAnwendungsFunktionen::BriefeMenusAnpassen(
    int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld)
{
    // Without an id only the grey picture is left to set, since title and state were already
    // handled by the call.
    if (!idVorhanden(eintrag, art, idWert(idDaten, idFeld), kBriefNichtMoeglich)) {
        bildSetzen(eintrag, kBildBriefGrau);
        return;
    }
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, &idDaten.transaction());
    // Text modules of kind 6 are the ones offered as letters; the others in this table are left
    // out.
    q.setSql(QStringLiteral("select ID, LABEL from SYS_TEXTMODULES where (KIND = 6) order by LABEL"));
    for (q.open(); !q.eof(); q.next()) {
        auto* a = new TBriefNeuMenuItem(q.fieldByName(QStringLiteral("LABEL")).asString(), eintrag);
        // The query and the field name are stored instead of the id, so the id is read at the
        // click. The same query is also the list that is moved to the new row.
        a->IDDaten = &idDaten;
        a->IDFeld = idFeld;
        a->Art = art;
        a->TextbausteinID = q.fieldByName(QStringLiteral("ID")).asInteger();
        a->Aktualisieren = &idDaten;
        QObject::connect(a, &QAction::triggered, a, [this, a] { BriefNeuClick(a); });
        eintrag->addAction(a);
    }
    eintrag->setTitle(QStringLiteral("Neuer Brief an: ") + name + QStringLiteral("..."));
    bildSetzen(eintrag, kBildBrief);
    eintrag->setEnabled(true);
}

void TAnwendungsFunktionen::VorgangMenusAnpassen(int art, const QString& name, QMenu* eintrag, fb::Query& idDaten,
    const QString& idFeld, fb::Query* angebote, fb::Query* auftraege, fb::Query* rechnungen, fb::Query* bestellungen)
{
    if (!idVorhanden(eintrag, art, idWert(idDaten, idFeld), kVorgangNichtMoeglich))
        return;
    // The number set here is what VorgangNeuClick switches on. A further kind of document needs a
    // case there too, or its entry would do nothing. aktualisieren may be null.
    auto neu = [&](const QString& titel, short vorgangsart, fb::Query* aktualisieren) {
        auto* a = new TVorgangMenuItem(titel, eintrag);
        a->Vorgangsart = vorgangsart;
        a->IDDaten = &idDaten;
        a->IDFeld = idFeld;
        a->Aktualisieren = aktualisieren;
        QObject::connect(a, &QAction::triggered, a, [this, a] { VorgangNeuClick(a); });
        eintrag->addAction(a);
    };
    // Customers get offer, order and invoice, suppliers just the purchase order.
    if (art == 0) {
        neu(QStringLiteral("Angebot"), 1, angebote);
        neu(QStringLiteral("Auftrag"), 2, auftraege);
        neu(QStringLiteral("Rechnung"), 4, rechnungen);
    } else {
        neu(QStringLiteral("Bestellung"), 7, bestellungen);
    }
    eintrag->setTitle(QStringLiteral("Neuer Vorgang für: ") + name + QStringLiteral("..."));
    eintrag->setEnabled(true);
}

void TAnwendungsFunktionen::AnrufMenusAnpassen(
    int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld)
{
    // Checked before the id, so with telephony off the data set is not even read. Title, entries
    // and enabled state stay as they were.
    if (!Global->Anwendungsparameter->Tapi()) {
        eintrag->menuAction()->setVisible(false);
        return;
    }
    // An earlier call may have hidden the same menu while the setting was off, so it has to be
    // shown again explicitly.
    eintrag->menuAction()->setVisible(true);
    if (!idVorhanden(eintrag, art, idWert(idDaten, idFeld), kAnrufNichtMoeglich)) {
        bildSetzen(eintrag, kBildAnrufGrau);
        return;
    }
    // The lambda holds this object's address, which is why the object has to outlive the menus it
    // fills.
    const bool gelistet = nummernEintraege(eintrag, art, idWert(idDaten, idFeld), idDaten.transaction(),
        kTelefonSpalten, [this](TAnrufMenuItem* a) { AnrufClick(a); });
    eintrag->setTitle(gelistet ? QStringLiteral("Anrufen: ") + name + QStringLiteral("...")
                               : QStringLiteral("Anruf nicht möglich (keine Telefonnummern gespeichert)"));
    bildSetzen(eintrag, gelistet ? kBildAnruf : kBildAnrufGrau);
    // A customer without any number gets a disabled branch whose title says so; title, picture and
    // state all follow the same flag.
    eintrag->setEnabled(gelistet);
}

void TAnwendungsFunktionen::SMSMenusAnpassen(
    int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld)
{
    // Two conditions of different origin: SMS switched on in the settings, and a provider that is
    // active.
    if (!Global->Anwendungsparameter->SMS() || !Global->SMSVersand->Aktiv) {
        eintrag->menuAction()->setVisible(false);
        return;
    }
    eintrag->menuAction()->setVisible(true);
    if (!idVorhanden(eintrag, art, idWert(idDaten, idFeld), kSMSNichtMoeglich)) {
        // The SMS branch shares the pictures of the call branch.
        bildSetzen(eintrag, kBildAnrufGrau);
        return;
    }
    // Same routine as for calls, but with the MOBILE column alone, so landline numbers are not
    // offered.
    const bool gelistet = nummernEintraege(eintrag, art, idWert(idDaten, idFeld), idDaten.transaction(), kMobilSpalten,
        [this](TAnrufMenuItem* a) { SMSClick(a); });
    eintrag->setTitle(gelistet ? QStringLiteral("SMS schicken: ") + name + QStringLiteral("...")
                               : QStringLiteral("SMS nicht möglich (keine Mobilnummern gespeichert)"));
    bildSetzen(eintrag, gelistet ? kBildAnruf : kBildAnrufGrau);
    eintrag->setEnabled(gelistet);
}

void TAnwendungsFunktionen::EmailMenusAnpassen(
    int art, const QString& name, QMenu* eintrag, fb::Query& idDaten, const QString& idFeld)
{
    const int id = idWert(idDaten, idFeld);
    if (!idVorhanden(eintrag, art, id, kEmailNichtMoeglich)) {
        bildSetzen(eintrag, kBildEmailGrau);
        return;
    }
    const bool kunde = art == 0;
    const QString param = kunde ? QStringLiteral("CUSTID") : QStringLiteral("SUPPLIERID");
    fb::Transaction& t = idDaten.transaction();
    bool gelistet = false;
    // Adds one address to the menu or to a contact's group and notes in gelistet that the branch
    // has something to offer.
    auto adresse = [&](QMenu* ziel, const QString& email) {
        auto* a = new TEmailMenuItem(QStringLiteral("E-Mail Adresse: ") + email, ziel);
        a->Adresse = email;
        QObject::connect(a, &QAction::triggered, a, [this, a] { EmailClick(a); });
        ziel->addAction(a);
        gelistet = true;
    };

    fb::Cursor stamm(t.connection(), &t);
    stamm.setSql(QStringLiteral("select ID, EMAIL from %1 where (ID = :%2)")
                     .arg(kunde ? QStringLiteral("BAS_CUSTOMERS") : QStringLiteral("BAS_SUPPLIER"), param));
    stamm.paramByName(param).setInteger(id);
    stamm.open();
    // The end of the data is tested first, because without a row there is no field to read.
    if (!stamm.eof() && !stamm.fieldByName(QStringLiteral("EMAIL")).asString().isEmpty())
        adresse(eintrag, stamm.fieldByName(QStringLiteral("EMAIL")).asString());
    stamm.close();

    fb::Cursor kontakte(t.connection(), &t);
    kontakte.setSql(
        QStringLiteral("select ID, EMAIL, CONTADDR, CONTNAME1, CONTNAME2 from %1 where (%2 = :%2) ORDER BY CONTNAME1")
            .arg(kunde ? QStringLiteral("BAS_CUSTOMERS_CONTACTS") : QStringLiteral("BAS_SUPPLIER_CONTACTS"), param));
    kontakte.paramByName(param).setInteger(id);
    for (kontakte.open(); !kontakte.eof(); kontakte.next()) {
        const QString email = kontakte.fieldByName(QStringLiteral("EMAIL")).asString();
        // Decided before the group is created, so unlike with the phone numbers no empty group has
        // to be deleted.
        if (email.isEmpty())
            continue;
        auto* gruppe = new QMenu(kontakte.fieldByName(QStringLiteral("CONTADDR")).asString() + QLatin1Char(' ')
                + kontakte.fieldByName(QStringLiteral("CONTNAME1")).asString(),
            eintrag);
        adresse(gruppe, email);
        eintrag->addMenu(gruppe);
    }
    eintrag->setTitle(gelistet ? QStringLiteral("E-Mail senden an: ") + name + QStringLiteral("...")
                               : QStringLiteral("E-Mail senden nicht möglich (keine E-Mail Adresse gespeichert)"));
    bildSetzen(eintrag, gelistet ? kBildEmail : kBildEmailGrau);
    eintrag->setEnabled(gelistet);
}

// ---- clicks ---------------------------------------------------------------------------

void TAnwendungsFunktionen::BriefNeuClick(TBriefNeuMenuItem* eintrag)
{
    const auto& neu = AnwendungsFunktionenDienste().BriefNeu;
    // Entries do nothing as long as the letter subsystem has not filled its slot.
    if (!neu || !eintrag->IDDaten)
        return;
    const int id = neu(eintrag->Art, idWert(*eintrag->IDDaten, eintrag->IDFeld), eintrag->TextbausteinID);
    // 0 or less means that no letter came about, for example because it was cancelled; the list
    // then keeps its row.
    if (id > 0)
        aufZeile(eintrag->Aktualisieren, id);
}

void TAnwendungsFunktionen::VorgangNeuClick(TVorgangMenuItem* eintrag)
{
    const auto& d = AnwendungsFunktionenDienste();
    // Points to the slot in the table instead of copying the function. After the switch it is not
    // null, but the slot it points to may still be empty, hence the separate test of *neu.
    const std::function<int(int)>* neu = nullptr;
    // These numbers are the ones VorgangMenusAnpassen puts into its entries; any other value ends
    // the click without effect.
    switch (eintrag->Vorgangsart) {
    case 1:
        neu = &d.AngebotNeu;
        break;
    case 2:
        neu = &d.AuftragNeu;
        break;
    case 4:
        neu = &d.RechnungNeu;
        break;
    case 7:
        neu = &d.BestellungNeu;
        break;
    default:
        return;
    }
    if (!*neu || !eintrag->IDDaten)
        return;
    const int id = (*neu)(idWert(*eintrag->IDDaten, eintrag->IDFeld));
    if (id > 0)
        aufZeile(eintrag->Aktualisieren, id);
}

void TAnwendungsFunktionen::FibuKategorieClick(TFibuKategorieMenuItem* eintrag)
{
    const auto& zuordnen = AnwendungsFunktionenDienste().DirekteZuordnungDurchfuehren;
    if (!zuordnen)
        return;
    // Only the result 1 counts as done. The list is refreshed but not moved, because an assignment
    // creates no new row to go to.
    if (zuordnen(nullptr, eintrag->Buchungen, eintrag->KontoText, eintrag->KontoID) == 1 && eintrag->Aktualisieren
        && eintrag->Aktualisieren->active())
        eintrag->Aktualisieren->refresh();
}

void TAnwendungsFunktionen::AnrufClick(TAnrufMenuItem* eintrag)
{
    // The answer of the dialling function is ignored, so a failed call is not reported from here.
    if (const auto& waehlen = AnwendungsFunktionenDienste().TelefonNummmerWaehlen)
        waehlen(eintrag->Nummer);
}

void TAnwendungsFunktionen::SMSClick(TAnrufMenuItem* eintrag)
{
    if (const auto& senden = AnwendungsFunktionenDienste().SMSSenden)
        senden(eintrag->Nummer);
}

void TAnwendungsFunktionen::EmailClick(TEmailMenuItem* eintrag)
{
    // A click in the menu knows just the address; subject, text and attachments are left empty.
    emailVersenden(eintrag->Adresse, QString(), QString(), {});
}

void TAnwendungsFunktionen::EmailSenden(
    const QString& empfaenger, const QString& betreff, const QString& text, QStringList anhaenge)
{
    emailVersenden(empfaenger, betreff, text, anhaenge);
}

void TAnwendungsFunktionen::emailVersenden(
    const QString& adresse, const QString& betreff, const QString& text, const QStringList& anhaenge)
{
    // Read at every sending, so a changed setting applies to the next email, also for menus that
    // were built before.
    const short art = Global->Anwendungsparameter->EMailArt();
    const auto& d = AnwendungsFunktionenDienste();
    // Puts the message together from the kind and the given rest: kind 3 gives "Email-Art 3 ist
    // nicht integriert".
    auto fehler = [art](const QString& rest) {
        ui::MessageRequest m;
        m.icon = ui::Icon::Error;
        m.caption = QStringLiteral("Email-Fehler...");
        m.text = QStringLiteral("Email-Art ") + QString::number(art) + rest;
        ui::showMessage(m);
    };
    switch (art) {
    // The address is passed twice, as address and as the recipient's name. An empty slot sends
    // nothing and shows no message.
    case 1:
        if (d.SendMailMAPI)
            d.SendMailMAPI(betreff, text, FirmenName, true, anhaenge, adresse, adresse);
        break;
    case 6:
        if (d.SendEMailByMAPI)
            d.SendEMailByMAPI(FirmenName, QString(), betreff, { 64, 0, 0, 1 }, anhaenge, {}, { adresse }, text);
        break;
    case 7:
        fehler(QStringLiteral(" ist nur aus Vorgängen und Listen verfügbar."));
        break;
    // Takes in every kind without a case of its own, such as 3 and 5.
    default:
        fehler(QStringLiteral(" ist nicht integriert"));
        break;
    }
}

// ---- services -------------------------------------------------------------------------

void TAnwendungsFunktionen::ZahlungseingangHerkunftFuellen(
    fb::Transaction* transaktion, QComboBox* auswahl, bool kasseHinzufuegen, bool vorherLeeren)
{
    // Without a transaction from the caller the main one is used.
    fb::Transaction& t = transaktion ? *transaktion : DataModuleMain->IB_TransactionMain();
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, &t);
    // The row with ID 0 is left out because 0 is the item data of the cash desk added below;
    // listed as well, the two could not be told apart.
    q.setSql(
        QStringLiteral("select ID, LABEL from BAS_CUSTOMERS_BANKACCOUNTS where (KIND=2 and ID<>0) order by (ID);"));
    q.open();
    // Without a box the query is merely opened, and its rows are not used.
    if (!auswahl)
        return;
    // Without this flag the accounts are appended to what the box already holds.
    if (vorherLeeren)
        auswahl->clear();
    for (; !q.eof(); q.next())
        auswahl->addItem(
            q.fieldByName(QStringLiteral("LABEL")).asString(), q.fieldByName(QStringLiteral("ID")).asInteger());
    // Comes last and carries 0, so a caller that reads the item data recognises the cash desk by
    // it.
    if (kasseHinzufuegen)
        auswahl->addItem(QStringLiteral("Kasse"), 0);
}

void TAnwendungsFunktionen::CallUrl(const QString& url, const QString& kampagne, const QString& gruppe)
{
    // No address configured means no request.
    if (url.isEmpty())
        return;
    QString adresse = url.contains(QLatin1String("://")) ? url : QStringLiteral("http://") + url;
    // campaign and group are values of the query: percent-encoded, so they cannot add parameters
    if (!kampagne.isEmpty()) {
        // Starts the query with "?", so the address must come without a query of its own. The
        // group follows with "&" and is therefore only sent together with a campaign.
        adresse += QStringLiteral("?campaign=") + QString::fromLatin1(QUrl::toPercentEncoding(kampagne));
        if (!gruppe.isEmpty())
            adresse += QStringLiteral("&group=") + QString::fromLatin1(QUrl::toPercentEncoding(gruppe));
    }
    try {
        // Strict mode takes the text as it stands and does not try to repair it, so the percent
        // codes formed above stay unchanged.
        net::httpGet(QUrl(adresse, QUrl::StrictMode));
    } catch (...) {
        // the answer is not needed: a failed request changes nothing
    }
}

QString TAnwendungsFunktionen::GetPreviousDirectory(const QString& pfad)
{
    // Paths of up to three characters, the empty one included, are returned as they are.
    if (pfad.size() < 4)
        return pfad;
    // Starts at the last character but one, so a closing slash is not taken for the parent.
    // "/opt/velmaro/Vorlagen/" has 22 characters: the search begins at index 20, meets the slash
    // at 12 and returns the first 13, "/opt/velmaro/". The index is signed, so the loop can end
    // below 0.
    for (qsizetype i = pfad.size() - 2; i >= 0; --i)
        if (pfad[i] == QLatin1Char('/'))
            return pfad.left(i + 1);
    // No slash was found, so there is no parent to name and the input is returned unchanged.
    return pfad;
}
