/*
 * Creates or updates customers, suppliers, their contacts and customer bank accounts from filled
 * records, hands out partner numbers, and renumbers customers below a limit. Apart from the
 * renumbering, each routine runs its body through geschuetzt, which uses the caller's transaction
 * or the module's own one and turns an exception into a message and -1. Bodies collect columns in
 * a Zeile and write it, and nested routines get the same transaction, so a partner and its
 * dependent rows share one unit of work. New numbers come from naechsteNummer, whose lock is tied
 * to the end of the transaction that writes the number. Fields holding a kNichtAngegeben marker
 * are left out of the written columns, so an update keeps their stored values.
 */
#include "velmaro/interchange/uDataModuleImportRoutinen.h"

#include "platform/fb/Error.h"
#include "platform/fb/Statement.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"
#include "velmaro/core/dialogs/uUN_Standardmeldungen.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/documents/engine/uNummernSperre.h"
#include "velmaro/partners/uDokumenteOrdner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Created on first access by DataModuleImportRoutinen() and dropped by
// DataModuleImportRoutinenFreigeben(); a later access creates it again.
std::unique_ptr<TDataModuleImportRoutinen> instanz;

// IDs of rows in SYS_OPTIONS, read through option(). The two numbering options also name the lock
// that naechsteNummer takes, so callers that number the same table must use the same ID.
constexpr int kOptionKundennummer = 1;
constexpr int kOptionLieferantennummer = 2;
constexpr int kOptionLieferbedingung = 6;
constexpr int kOptionZahlungsbedingung = 7;
constexpr int kOptionLand = 61;
constexpr int kOptionKundeGleichDebitor = 565;
constexpr int kOptionLieferantGleichKreditor = 566;

void fehlerZeigen(const char* routine, const QString& text)
{
    MeldungAnzeigen(QStringLiteral("In der Funktion uDataModuleImportRoutinen.") + QLatin1String(routine)
        + QStringLiteral(" ist ein Fehler aufgetreten!\nMeldung: ") + text);
}

void hinweisZeigen(const QString& text)
{
    ui::showMessage({ ui::Icon::Information, StandardmeldungenAnwendungsname(), text });
}

// The unit of work of one routine: the caller's transaction, or the module's own one, which
// is committed at the end and rolled back after a failure.
class Arbeit
{
public:
    // A null pointer selects the module's transaction and makes this object responsible for ending
    // it. With a caller's transaction, neither fertig nor fehlgeschlagen touches it, which is what
    // lets the routines call each other inside one unit of work.
    Arbeit(TDataModuleImportRoutinen& dm, fb::Transaction* transaktion)
        : t_(transaktion ? *transaktion : dm.IB_TransactionImport)
        , eigene_(transaktion == nullptr)
    {
        // A transaction still running from earlier work would keep its old snapshot. Ending it
        // first lets this unit start with the data committed up to now.
        if (eigene_ && t_.started())
            t_.commit();
    }
    fb::Transaction& t() const { return t_; }
    void fertig()
    {
        // The commit also fires the afterCommit hook set by halterFuer, which lets go of a number
        // lock taken in this unit.
        if (eigene_)
            t_.commit();
    }
    void fehlgeschlagen() noexcept
    {
        // After a failure in a caller's transaction the rows written so far stay pending; the
        // caller learns of it through -1 and decides between commit and rollback.
        if (!eigene_)
            return;
        try {
            // Called from the catch blocks of geschuetzt, so a second exception from the rollback
            // must not leave this noexcept function.
            t_.rollback();
        } catch (const std::exception&) {
            // the attachment is gone: the server has already dropped the unit of work
        }
    }

private:
    fb::Transaction& t_;
    bool eigene_;
};

// an option's text as the given transaction sees it (empty without a row)
QString option(fb::Transaction& t, int id)
{
    // Reading through the given transaction makes an option changed earlier in the same unit of
    // work visible here.
    fb::Statement q(t.connection(), &t);
    q.setSql(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.execute();
    // A row with an empty text counts as set and is returned as empty; only a missing row or a
    // NULL goes on to the default.
    if (q.hasRow() && !q.fields(0).isNull())
        return q.fields(0).asString();
    // an option never written has its default in the main data module
    if (DataModuleMain && &t.connection() == &DataModuleMain->IB_ConnectionMain)
        return DataModuleMain->HoleOptionsWert(id);
    return QString();
}

// Only the text 1, with or without surrounding blanks, switches an option on; an empty or other
// text means off.
bool optionAn(fb::Transaction& t, int id)
{
    return option(t, id).trimmed() == QLatin1String("1");
}

int ganzzahl(fb::Transaction& t, const QString& sql)
{
    fb::Statement q(t.connection(), &t);
    q.setSql(sql);
    q.execute();
    // max() over no values yields a row holding NULL, so the NULL test is needed as well as the
    // row test; both cases give 0.
    return q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asInteger() : 0;
}

// The lock on a numbering option's row for the lifetime of one unit of work: taken before the
// number is computed and let go only after the transaction that writes the number has ended,
// so a second workstation computes its number after the first one's row is committed.
class Nummernhalter
{
public:
    explicit Nummernhalter(fb::Connection& verbindung)
        : sperre_(verbindung)
    {
    }
    void sperren(int option) { sperre_.sperren({ option }); }
    void freigeben() noexcept { sperre_.freigeben(); }

private:
    TNummernSperre sperre_;
};

// Guards the list only. The wait for a number lock happens after halterFuer has returned, so it
// does not hold up other threads looking for their own holder.
std::mutex halterMutex;
// Weak pointers, because the hooks stored in the transaction own the holder. When the transaction
// goes away with its hooks, the entry expires.
std::map<fb::Transaction*, std::weak_ptr<Nummernhalter>> halterListe;

// the lock holder of a transaction, made and hooked to the transaction's end on first use
std::shared_ptr<Nummernhalter> halterFuer(fb::Transaction& t)
{
    const std::lock_guard<std::mutex> g(halterMutex);
    // Expired entries must go before the lookup, since a new transaction may be created at the
    // address of a destroyed one.
    std::erase_if(halterListe, [](const auto& e) { return e.second.expired(); });
    // A second number in the same transaction finds the holder again, also after a commit, because
    // the hooks stay in place. Without this, each call would wrap the hooks in another layer.
    if (auto h = halterListe[&t].lock())
        return h;
    auto h = std::make_shared<Nummernhalter>(t.connection());
    // A hook that is already set is kept and called first; replacing it outright would silently
    // drop the behaviour of whoever installed it.
    auto weiterCommit = std::move(t.afterCommit);
    t.afterCommit = [weiterCommit, h](fb::Transaction& tr) {
        if (weiterCommit)
            weiterCommit(tr);
        h->freigeben();
    };
    // The rollback needs its own hook: a failed unit of work would otherwise keep the lock and
    // block numbering on other workstations.
    auto weiterRollback = std::move(t.afterRollback);
    t.afterRollback = [weiterRollback, h](fb::Transaction& tr) {
        if (weiterRollback)
            weiterRollback(tr);
        h->freigeben();
    };
    halterListe[&t] = h;
    return h;
}

// next number of a partner table, computed under the lock of its numbering option
int naechsteNummer(fb::Transaction& t, int optionId, const QString& tabelle, const QString& spalte)
{
    // Must come before the first read. A number computed before the lock could be computed in the
    // same way by a second workstation.
    halterFuer(t)->sperren(optionId);
    bool ok = false;
    int start = option(t, optionId).trimmed().toInt(&ok);
    // an unset or unusable start option numbers from 1 (0 stands for "no number" in the records)
    if (!ok || start < 1)
        start = 1;
    const QString anzahl = QStringLiteral("select count(*) as ANZAHL from %1 where ID > 0").arg(tabelle);
    const QString hoechste = QStringLiteral("select max(%1) as MAX_%1 from %2 where ID > 0").arg(spalte, tabelle);
    auto nummer = [&](fb::Transaction& tr) {
        // Only rows with an ID above 0 count, here and for the maximum; a table without such rows
        // starts at the start number.
        if (ganzzahl(tr, anzahl) < 1)
            return start;
        const int max = ganzzahl(tr, hoechste);
        // The start number is a lower bound, not a reset. With start 1000, a highest number of 800
        // gives 1000, and a highest number of 1500 gives 1501.
        return max < start ? start : max + 1;
    };
    // the rows of this unit of work and the rows other workstations committed before the lock
    fb::Transaction committed(t.connection());
    // A snapshot transaction, such as the module's own, does not see rows committed after it
    // began. ReadCommitted shows them, which matters when another workstation held the lock until
    // just now.
    committed.setIsolation(fb::Isolation::ReadCommitted);
    committed.setReadOnly(true);
    const int gesehen = nummer(committed);
    committed.commit();
    // Each view can miss rows that the other one sees. If this unit has already written 1200 and
    // another workstation has committed 1204, the views give 1201 and 1205, and 1205 is used.
    return std::max(nummer(t), gesehen);
}

// The columns one routine writes into a row: a new row is inserted with them, an existing
// one updated. Column names are the program's own; every value is bound.
class Zeile
{
public:
    void setze(const char* spalte, const QVariant& wert) { werte_[QLatin1String(spalte)] = wert; }
    // Leaves the column out when the record holds the marker. An empty text is a real value and
    // overwrites the stored one.
    void text(const char* spalte, const QString& wert)
    {
        if (wert != kNichtAngegebenText)
            setze(spalte, wert);
    }
    // Answers only for columns set since the last schreiben, which empties the collection; values
    // needed later must be read before the write.
    bool hat(const char* spalte) const { return werte_.count(QLatin1String(spalte)) != 0; }
    QVariant wert(const char* spalte) const
    {
        const auto it = werte_.find(QLatin1String(spalte));
        return it == werte_.end() ? QVariant() : it->second;
    }
    void bearbeitet()
    {
        setze("EDITUSER", AktuelleBenutzerID);
        setze("EDITDATE", QDateTime::currentDateTime());
    }

    // inserts (id below 1, the ID taken from the table's generator) or updates the row;
    // the row's ID
    int schreiben(fb::Transaction& t, const QString& tabelle, int id)
    {
        // The new ID is fetched before the insert and becomes an ordinary column of it, so the
        // caller can have the ID back without reading the row again.
        if (id <= 0) {
            fb::Statement g(t.connection(), &t);
            g.setSql(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(generator(tabelle)));
            g.execute();
            // Has to happen before the column list is built from the collected values, or the
            // insert would lack its ID.
            setze("ID", g.fields(0).asInteger());
        }
        QStringList spalten;
        for (const auto& e : werte_)
            spalten << e.first;
        fb::Statement q(t.connection(), &t);
        if (id > 0) {
            // With nothing collected there is no statement to run. KundenAnlegen and
            // LieferantenAnlegen rely on this for their second write when no account or contact
            // was added.
            if (spalten.isEmpty())
                return id;
            QStringList zuweisungen;
            for (const QString& s : spalten)
                zuweisungen << s + QStringLiteral(" = :") + s;
            // With CITY and CUSTNO collected this becomes "set CITY = :CITY, CUSTNO = :CUSTNO
            // where ID = :ZEILE_ID". The key parameter has a name of its own so that it cannot
            // collide with a column called ID.
            q.setSql(QStringLiteral("update %1 set %2 where ID = :ZEILE_ID").arg(tabelle, zuweisungen.join(u", ")));
            q.paramByName(QStringLiteral("ZEILE_ID")).setInteger(id);
        } else {
            // The first colon stands in the pattern and the others come from the separator:
            // columns A and B give "(A, B) values (:A, :B)".
            q.setSql(QStringLiteral("insert into %1 (%2) values (:%3)")
                         .arg(tabelle, spalten.join(u", "), spalten.join(u", :")));
        }
        for (const auto& [s, w] : werte_)
            q.paramByName(s).setValue(w);
        if (id <= 0)
            id = werte_.at(QStringLiteral("ID")).toInt();
        q.execute();
        // Emptied only after a successful execute, so the same object can collect further columns
        // and update the row without writing the first set again.
        werte_.clear();
        return id;
    }

private:
    static QString generator(const QString& tabelle)
    {
        // Maps each table to the generator that supplies its IDs. Inserting into a table without
        // an entry makes at() throw, so a new table must be added here first; updates do not need
        // an entry.
        static const std::map<QString, QString> generatoren = {
            { QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("BAS_CUST_PRIMARYKEY") },
            { QStringLiteral("BAS_CUSTOMERS_CONTACTS"), QStringLiteral("BAS_CUST_CONT_PRIMARYKEY") },
            { QStringLiteral("BAS_CUSTOMERS_BANKACCOUNTS"), QStringLiteral("BAS_CUSTACC_PRIMARY") },
            { QStringLiteral("BAS_SUPPLIER"), QStringLiteral("BAS_SUPPLIER_PRIMARYKEY") },
            { QStringLiteral("BAS_SUPPLIER_CONTACTS"), QStringLiteral("BAS_SUPPCONT_PRIMARYKEY") },
        };
        return generatoren.at(tabelle);
    }

    std::map<QString, QVariant> werte_;
};

// the stored columns of a row (no row: empty)
std::map<QString, QVariant> zeileLesen(fb::Transaction& t, const QString& sql, const QString& parameter, int wert)
{
    fb::Statement q(t.connection(), &t);
    q.setSql(sql);
    q.paramByName(parameter).setInteger(wert);
    q.execute();
    // Since the queries select all columns and the tables have an ID, an empty map means that no
    // row was found; callers use empty() as the existence test.
    std::map<QString, QVariant> zeile;
    if (!q.hasRow())
        return zeile;
    for (const QString& spalte :
        { QStringLiteral("ID"), QStringLiteral("CUSTNO"), QStringLiteral("SUPPNO"), QStringLiteral("CONTACTIDORD") }) {
        const fb::Field f = q.findField(spalte);
        // A column the table does not have is left out of the map, while a NULL is stored as an
        // invalid QVariant. This lets one reader serve customers, suppliers and contacts.
        if (f.isValid())
            zeile[spalte] = f.isNull() ? QVariant() : QVariant(f.asInteger());
    }
    return zeile;
}

// A partner row found as the record asks: by number (-32768), by ID (1 or more) or new.
// 0: nothing to do, -2: the row does not exist, else the row's ID (0 or below: new).
struct Fundstelle
{
    int ergebnis = 1;
    int id = 0;
    std::map<QString, QVariant> gespeichert;
};

// The ID in the record decides the path. For example, the marker with number 4711 looks for that
// number, ID 12 looks for row 12 whatever the number is, and ID 0 means a new row without a
// lookup.
Fundstelle finden(fb::Transaction& t, const QString& tabelle, const QString& nummernSpalte, int id, int nummer)
{
    Fundstelle f;
    if (id == kNichtAngegebenZahl) {
        // Without an ID and without a usable number nothing identifies a row, so the record is
        // skipped with 0 instead of being inserted.
        if (nummer < 1) {
            f.ergebnis = 0;
            return f;
        }
        f.gespeichert = zeileLesen(
            t, QStringLiteral("SELECT * FROM %1 WHERE %2=:%2").arg(tabelle, nummernSpalte), nummernSpalte, nummer);
    } else if (id >= 1) {
        f.gespeichert = zeileLesen(t, QStringLiteral("SELECT * FROM %1 WHERE ID=:ID").arg(tabelle), "ID", id);
    } else {
        // ergebnis keeps its initial 1 here, which tells the caller to go on; the id of 0 later
        // makes schreiben insert.
        f.id = 0;
        return f;
    }
    if (f.gespeichert.empty())
        f.ergebnis = -2;
    else
        f.id = f.gespeichert[QStringLiteral("ID")].toInt();
    return f;
}

// a customer category, payment or delivery term id: 0 with an empty text stores 0, 0 with
// a text keeps the stored value, -1 (terms only) the default of the option, the marker keeps
void bezugSetzen(Zeile& z, fb::Transaction& t, const char* spalte, int id, const QString& text, int standardOption)
{
    if (id == kNichtAngegebenZahl)
        return;
    // On a new row, keeping the stored value means that the column is not part of the insert.
    if (id == 0) {
        if (text.isEmpty() || text == kNichtAngegebenText)
            z.setze(spalte, 0);
        return;
    }
    // standardOption is 0 for a reference without a default, as with the customer category; -1 is
    // then stored like any other id.
    if (id == -1 && standardOption > 0) {
        bool ok = false;
        const int standard = option(t, standardOption).trimmed().toInt(&ok);
        // An option that is unset or not a number gives 0.
        z.setze(spalte, ok ? standard : 0);
        return;
    }
    z.setze(spalte, id);
}

void landSetzen(Zeile& z, fb::Transaction& t, const char* spalte, const QString& land)
{
    if (land == kNichtAngegebenText)
        return;
    // An empty country is replaced by the option's value, unlike other texts, which are stored
    // empty.
    z.setze(spalte, land.isEmpty() ? option(t, kOptionLand) : land);
}

// the delivery or invoice address: a new row or an empty name takes the main address first
void anschriftSetzen(
    Zeile& z, const TKundenRecord& r, bool neu, const char* vorsilbe, std::initializer_list<const QString*> teile)
{
    // The third entry of teile must be the name, and the whole list must follow the order of
    // namen, because the values are matched to the columns by position alone.
    const QString* name1 = *(teile.begin() + 2);
    // The decision covers the whole address: once the main address is chosen, the other delivery
    // or invoice fields in the record are ignored too. An update whose name holds the marker still
    // writes those fields that are given.
    const bool hauptanschrift = name1->isEmpty() || (*name1 == kNichtAngegebenText && neu);
    static const char* const namen[] = { "ADDRESS", "TITLE", "NAME1", "NAME2", "NAME3", "STREET", "COUNTRY", "ZIPCODE",
        "CITY", "PHONE", "FAX", "EMAIL" };
    // Parallel to namen, entry by entry; the single PHONE column takes PHONE1 of the main address.
    const QString* haupt[] = { &r.ADDRESS, &r.TITLE, &r.NAME1, &r.NAME2, &r.NAME3, &r.STREET, &r.COUNTRY, &r.ZIPCODE,
        &r.CITY, &r.PHONE1, &r.FAX, &r.EMAIL };
    int i = 0;
    for (const QString* teil : teile) {
        // The prefix selects the address, so "DEL" and "CITY" give the column DELCITY.
        const QString spalte = QLatin1String(vorsilbe) + QLatin1String(namen[i]);
        const QString& wert = hauptanschrift ? *haupt[i] : *teil;
        if (wert != kNichtAngegebenText)
            z.setze(spalte.toLatin1().constData(), wert);
        ++i;
    }
}

// a contact of a customer or supplier; -2 when the contact to update does not exist
int kontaktSchreiben(
    fb::Transaction& t, const QString& tabelle, const char* besitzerSpalte, const TAnsprechpartnerRecord& k)
{
    Zeile z;
    if (k.ID >= 1) {
        // An update on a missing ID would affect no row and still look successful, so the contact
        // is looked up first.
        if (zeileLesen(t, QStringLiteral("select * from %1 where ID=:ID").arg(tabelle), QStringLiteral("ID"), k.ID)
                .empty())
            return -2;
    } else {
        // Location and owner are written only on insert. An update therefore leaves the contact
        // with the customer or supplier it already belongs to, whatever OWNERID says.
        z.setze("LOCATION", DataModuleMain->LocationNummer());
        z.setze(besitzerSpalte, k.OWNERID);
    }
    z.bearbeitet();
    z.text("CONTADDR", k.CONTADDR);
    z.text("CONTTITLE", k.CONTTITLE);
    z.text("CONTNAME1", k.CONTNAME1);
    z.text("CONTNAME2", k.CONTNAME2);
    z.text("CONTPOS", k.CONTPOS);
    z.text("PHONE1", k.PHONE1);
    z.text("PHONE2", k.PHONE2);
    z.text("FAX", k.FAX);
    z.text("MOBILE", k.MOBILE);
    z.text("EMAIL", k.EMAIL);
    return z.schreiben(t, tabelle, k.ID >= 1 ? k.ID : 0);
}

// A customer's documents folder follows the new number. Both names are single folder names
// below the client's customer folder (the name is cleaned of path characters); anything that
// would resolve elsewhere is left alone.
void ordnerUmbenennen(const QString& alt, const QString& neu)
{
    // The rename needs an existing old folder and a free new name, so that an existing folder is
    // never merged or replaced. A customer without a folder is the normal case and ends here.
    if (alt.isEmpty() || neu.isEmpty() || !QFileInfo(alt).isDir() || QFileInfo::exists(neu))
        return;
    // The parent of the old folder serves as the reference; the new path must have the same
    // parent.
    const QString kunden = QDir::cleanPath(QFileInfo(alt).absolutePath());
    auto darunter = [&kunden](const QString& pfad) {
        const QFileInfo f(QDir::cleanPath(pfad));
        return QDir::cleanPath(f.absolutePath()) == kunden && f.fileName() != QLatin1String("..")
            && !f.fileName().startsWith(u'.');
    };
    if (darunter(alt) && darunter(neu))
        QDir().rename(alt, neu);
}

// one routine's body under the module's failure rule: message, own rollback, -1
template<class F> int geschuetzt(const char* routine, fb::Transaction* transaktion, F&& arbeit)
{
    TDataModuleImportRoutinen* dm = DataModuleImportRoutinen();
    if (!dm)
        return -1;
    Arbeit a(*dm, transaktion);
    try {
        const int ergebnis = arbeit(a.t());
        // The commit stays inside the try, so a commit that fails is reported and rolled back like
        // an error in the body.
        a.fertig();
        return ergebnis;
    } catch (const fb::Error& e) {
        // Rolled back before the message is shown, so no transaction or number lock stays open
        // while the user reads it.
        a.fehlgeschlagen();
        fehlerZeigen(routine, e.message());
    } catch (const std::exception& e) {
        a.fehlgeschlagen();
        fehlerZeigen(routine, QString::fromLocal8Bit(e.what()));
    }
    return -1;
}

} // namespace

TDataModuleImportRoutinen::TDataModuleImportRoutinen()
    : IB_TransactionImport(DataModuleMain->IB_ConnectionMain)
{
    // Concurrency gives each unit of work a stable snapshot; naechsteNummer makes up for what that
    // hides by a second, read-committed look.
    IB_TransactionImport.setIsolation(fb::Isolation::Concurrency);
}

TDataModuleImportRoutinen::~TDataModuleImportRoutinen() = default;

TDataModuleImportRoutinen* DataModuleImportRoutinen()
{
    if (instanz)
        return instanz.get();
    try {
        // The constructor dereferences the main data module to reach its connection, so its
        // absence must be caught before that.
        if (!DataModuleMain)
            throw std::runtime_error("Das Hauptdatenmodul ist nicht erzeugt.");
        instanz = std::make_unique<TDataModuleImportRoutinen>();
    } catch (const std::exception& e) {
        MeldungAnzeigen(QStringLiteral("Fehler beim Erzeugen von DataModuleImportRoutinen!\nMeldung: ")
            + QString::fromLocal8Bit(e.what()));
    }
    // Null after a failed creation; callers have to test it, and the next call tries again.
    return instanz.get();
}

void DataModuleImportRoutinenFreigeben()
{
    instanz.reset();
}

// Pass the transaction that will write the number. With a null pointer the module's own one is
// committed before the return, which lifts the lock while the number is not yet in a row.
int TDataModuleImportRoutinen::KundennummerErmitteln(fb::Transaction* transaktion)
{
    return geschuetzt("KundennummerErmitteln", transaktion, [](fb::Transaction& t) {
        return naechsteNummer(t, kOptionKundennummer, QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("CUSTNO"));
    });
}

int TDataModuleImportRoutinen::LieferantennummerErmitteln(fb::Transaction* transaktion)
{
    return geschuetzt("LieferantennummerErmitteln", transaktion, [](fb::Transaction& t) {
        return naechsteNummer(t, kOptionLieferantennummer, QStringLiteral("BAS_SUPPLIER"), QStringLiteral("SUPPNO"));
    });
}

int AnsprechpartnerAnlegen(fb::Transaction* transaktion, const TAnsprechpartnerRecord& kontakt)
{
    return geschuetzt("AnsprechpartnerAnlegen", transaktion, [&](fb::Transaction& t) {
        return kontaktSchreiben(t, QStringLiteral("BAS_CUSTOMERS_CONTACTS"), "CUSTID", kontakt);
    });
}

int LieferantenAnsprechpartnerAnlegen(fb::Transaction* transaktion, const TAnsprechpartnerRecord& kontakt)
{
    return geschuetzt("LieferantenAnsprechpartnerAnlegen", transaktion, [&](fb::Transaction& t) {
        return kontaktSchreiben(t, QStringLiteral("BAS_SUPPLIER_CONTACTS"), "SUPPLIERID", kontakt);
    });
}

// Always inserts a new account and returns its ID; kundeId must belong to a customer row already
// written in this transaction or committed before.
int BankverbindungAnlegen(fb::Transaction* transaktion, const QString& inhaber, const QString& kontonummer,
    const QString& bankname, const QString& bankleitzahl, int kundeId)
{
    return geschuetzt("BankverbindungAnlegen", transaktion, [&](fb::Transaction& t) {
        fb::Statement anzahl(t.connection(), &t);
        anzahl.setSql(
            QStringLiteral("SELECT count(*) FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=1 AND CUSTID=:CUSTID)"));
        anzahl.paramByName(QStringLiteral("CUSTID")).setInteger(kundeId);
        anzahl.execute();
        // Only serves the label: with two accounts of this kind present, the new one is called
        // "Bankverbindung 3".
        const int vorhanden = anzahl.hasRow() ? anzahl.fields(0).asInteger() : 0;
        Zeile z;
        z.setze("LOCATION", DataModuleMain->LocationNummer());
        z.setze("CUSTID", kundeId);
        z.setze("KIND", 1);
        z.bearbeitet();
        z.setze("STATE", 1);
        z.setze("OPERATIONKIND", 1);
        z.setze("LABEL", QStringLiteral("Bankverbindung %1").arg(vorhanden + 1));
        z.setze("DEBITONCE", 0);
        z.setze("DEBITDATE", QDateTime::currentDateTime());
        z.setze("DEBITKIND", 0);
        z.text("BANKCODE", bankleitzahl);
        z.text("BANKNAME", bankname);
        z.text("CUSTACCNO", kontonummer);
        z.text("CUSTNAME", inhaber);
        return z.schreiben(t, QStringLiteral("BAS_CUSTOMERS_BANKACCOUNTS"), 0);
    });
}

// Works in two writes. The customer row goes first, because accounts and contacts need its ID as
// their owner; the second write then stores the IDs of those rows in the customer. The record is
// updated with the ID and a newly assigned number.
int KundenAnlegen(fb::Transaction* transaktion, TKundenRecord& r)
{
    return geschuetzt("KundenAnlegen", transaktion, [&](fb::Transaction& t) {
        const Fundstelle f = finden(t, QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("CUSTNO"), r.ID, r.CUSTNO);
        if (f.ergebnis <= 0)
            return f.ergebnis;
        const bool neu = f.id <= 0;
        Zeile z;
        z.bearbeitet();
        // Defaults for a new row only; on an update they would overwrite what is stored.
        if (neu) {
            z.setze("LOCATION", DataModuleMain->LocationNummer());
            z.setze("RATELISTID", 0);
            z.setze("LIMIT", -1.0);
        }
        if (r.CUSTKIND != kNichtAngegebenZahl)
            z.setze("CUSTKIND", r.CUSTKIND);
        // Kept in a flag because r.CUSTNO is overwritten further down. A 0 requests a number on an
        // existing row as well, not just on a new one.
        const bool nummerAngefordert = r.CUSTNO == 0;
        if (nummerAngefordert) {
            // Passing this transaction keeps the lock until the customer row is committed or
            // rolled back.
            const int nummer = DataModuleImportRoutinen()->KundennummerErmitteln(&t);
            // The nested call has already shown its message and returns only -1, so an exception
            // is needed here to stop this routine and undo its work.
            if (nummer < 0)
                throw fb::Error(QStringLiteral("Die nächste Kundennummer konnte nicht ermittelt werden."));
            z.setze("CUSTNO", nummer);
        } else if (r.CUSTNO != kNichtAngegebenZahl) {
            z.setze("CUSTNO", r.CUSTNO);
        }
        // main address, communication and the user-definable fields
        const std::pair<const char*, const QString*> texte[] = { { "ADDRESS", &r.ADDRESS }, { "TITLE", &r.TITLE },
            { "NAME1", &r.NAME1 }, { "NAME2", &r.NAME2 }, { "NAME3", &r.NAME3 }, { "STREET", &r.STREET },
            { "ZIPCODE", &r.ZIPCODE }, { "CITY", &r.CITY }, { "PHONE1", &r.PHONE1 }, { "PHONE2", &r.PHONE2 },
            { "MOBILE", &r.MOBILE }, { "FAX", &r.FAX }, { "EMAIL", &r.EMAIL }, { "WEBSITE", &r.WEBSITE },
            { "INDIVIDUAL1", &r.INDIVIDUAL1 }, { "INDIVIDUAL2", &r.INDIVIDUAL2 }, { "INDIVIDUAL3", &r.INDIVIDUAL3 },
            { "INDIVIDUAL4", &r.INDIVIDUAL4 }, { "INDIVIDUAL5", &r.INDIVIDUAL5 } };
        for (const auto& [spalte, wert] : texte)
            z.text(spalte, *wert);
        landSetzen(z, t, "COUNTRY", r.COUNTRY);
        // terms and category
        bezugSetzen(z, t, "CUSTCATEGORY", r.CUSTCATEGORY, r.CUSTCATEGORYNAME, 0);
        bezugSetzen(z, t, "PAYCONDITIONS", r.PAYCONDITIONS, r.PAYCONDITIONSNAME, kOptionZahlungsbedingung);
        bezugSetzen(z, t, "DELCONDITIONS", r.DELCONDITIONS, r.DELCONDITIONSNAME, kOptionLieferbedingung);
        // the debtor number follows the customer number when the settings say so
        if (optionAn(t, kOptionKundeGleichDebitor)) {
            // Prefers the number set in this call and otherwise takes the stored one, so an update
            // that does not mention the number still brings the debtor number into line.
            const QVariant nummer = z.hat("CUSTNO") ? z.wert("CUSTNO") : f.gespeichert.at(QStringLiteral("CUSTNO"));
            z.setze("DEBITORNO", nummer.isNull() ? QString() : QString::number(nummer.toInt()));
        } else {
            z.text("DEBITORNO", r.DEBITORNO);
        }
        if (r.DISCOUNT != kNichtAngegebenFloat)
            z.setze("DISCOUNT", r.DISCOUNT);
        // Reduced to a flag: -1 and 0 become 0, while 1 and 5 become 1.
        if (r.VATFREE != kNichtAngegebenZahl)
            z.setze("VATFREE", r.VATFREE < 1 ? 0 : 1);
        z.text("VATID", r.VATID);
        // invoice and delivery address
        anschriftSetzen(z, r, r.ID < 1, "INV",
            { &r.INVADDRESS, &r.INVTITLE, &r.INVNAME1, &r.INVNAME2, &r.INVNAME3, &r.INVSTREET, &r.INVCOUNTRY,
                &r.INVZIPCODE, &r.INVCITY, &r.INVPHONE, &r.INVFAX, &r.INVEMAIL });
        anschriftSetzen(z, r, r.ID < 1, "DEL",
            { &r.DELADDRESS, &r.DELTITLE, &r.DELNAME1, &r.DELNAME2, &r.DELNAME3, &r.DELSTREET, &r.DELCOUNTRY,
                &r.DELZIPCODE, &r.DELCITY, &r.DELPHONE, &r.DELFAX, &r.DELEMAIL });
        z.text("NOTES", r.NOTES);
        // An empty value does not clear the stored entry.
        if (!r.OUTLOOKENTRYID.isEmpty())
            z.setze("OUTLOOKENTRYID", r.OUTLOOKENTRYID);
        if (r.WS_CUSTNO != kNichtAngegebenZahl)
            z.setze("WS_CUSTNO", r.WS_CUSTNO);
        // Read before schreiben, which empties the collected columns.
        const int neueNummer = z.hat("CUSTNO") ? z.wert("CUSTNO").toInt() : 0;
        r.ID = z.schreiben(t, QStringLiteral("BAS_CUSTOMERS"), f.id);
        if (nummerAngefordert)
            r.CUSTNO = neueNummer;

        // a bank account when any bank field is given; an existing one is never changed
        if (r.BANK_OWNER != kNichtAngegebenText || r.BANK_ACCNO != kNichtAngegebenText
            || r.BANKCODE != kNichtAngegebenText || r.BANKNAME != kNichtAngegebenText)
            z.setze("BANKACCOUNT", BankverbindungAnlegen(&t, r.BANK_OWNER, r.BANK_ACCNO, r.BANKNAME, r.BANKCODE, r.ID));

        // the contacts for orders, deliveries and invoices
        struct Rolle
        {
            TAnsprechpartnerRecord* kontakt;
            const char* spalte;
            const char* text;
        };
        const Rolle rollen[] = { { &r.ORDERCONTACT, "CONTACTIDORD", " (Aufträge) konnte nicht angelegt werden." },
            { &r.DELCONTACT, "CONTACTIDDEL", " (Lieferungen) konnte nicht angelegt werden." },
            { &r.INVCONTACT, "CONTACTIDINV", " (Rechnungen) konnte nicht angelegt werden." } };
        // Starts with the stored contact, so the fallback below also works when this record brings
        // no order contact. A stored NULL turns into 0 and counts as none.
        int auftragsKontakt = f.gespeichert.count(QStringLiteral("CONTACTIDORD"))
            ? f.gespeichert.at(QStringLiteral("CONTACTIDORD")).toInt()
            : 0;
        for (const Rolle& rolle : rollen) {
            rolle.kontakt->OWNERID = r.ID;
            // The marker in the contact's ID means that the record has no contact for this role;
            // the customer's column is then left alone.
            if (rolle.kontakt->ID == kNichtAngegebenZahl)
                continue;
            const int id = AnsprechpartnerAnlegen(&t, *rolle.kontakt);
            // A contact that fails does not stop the customer: the user gets a note and the
            // remaining roles are still handled.
            if (id >= 1) {
                z.setze(rolle.spalte, id);
                rolle.kontakt->ID = id;
                if (rolle.kontakt == &r.ORDERCONTACT)
                    auftragsKontakt = id;
            } else {
                // The role texts contain an umlaut, so they are decoded as UTF-8 and not as
                // Latin-1.
                hinweisZeigen(QStringLiteral("Der Ansprechpartner : ") + rolle.kontakt->CONTNAME1
                    + QString::fromUtf8(rolle.text));
            }
        }
        // a new customer without own delivery or invoice contact uses the order contact
        if (nummerAngefordert && auftragsKontakt >= 1)
            for (const Rolle& rolle : { rollen[1], rollen[2] })
                if (rolle.kontakt->ID == kNichtAngegebenZahl) {
                    // Only roles still holding the marker get here. With order contact 70 and no
                    // delivery contact, CONTACTIDDEL becomes 70; a delivery contact that was given
                    // but failed is not replaced.
                    z.setze(rolle.spalte, auftragsKontakt);
                    rolle.kontakt->ID = auftragsKontakt;
                }
        for (TAnsprechpartnerRecord& k : r.MORECONTACTS) {
            // kontaktSchreiben takes the owner from the record, so it has to be set before the
            // call.
            k.OWNERID = r.ID;
            AnsprechpartnerAnlegen(&t, k);
        }
        // Updates just the columns collected since the first write, such as the account and
        // contact IDs.
        z.schreiben(t, QStringLiteral("BAS_CUSTOMERS"), r.ID);
        return r.ID;
    });
}

// Follows the same two steps as KundenAnlegen: the supplier row first, then its contacts, then an
// update with the main contact's ID.
int LieferantenAnlegen(fb::Transaction* transaktion, TLieferantenRecord& r)
{
    return geschuetzt("LieferantenAnlegen", transaktion, [&](fb::Transaction& t) {
        const Fundstelle f = finden(t, QStringLiteral("BAS_SUPPLIER"), QStringLiteral("SUPPNO"), r.ID, r.SUPPNO);
        if (f.ergebnis <= 0)
            return f.ergebnis;
        Zeile z;
        z.bearbeitet();
        if (f.id <= 0)
            z.setze("LOCATION", DataModuleMain->LocationNummer());
        if (r.SUPPNO == 0) {
            // As with customers, the number is taken inside this transaction so that its lock
            // lasts until the row is committed or rolled back.
            const int nummer = DataModuleImportRoutinen()->LieferantennummerErmitteln(&t);
            if (nummer < 0)
                throw fb::Error(QStringLiteral("Die nächste Lieferantennummer konnte nicht ermittelt werden."));
            z.setze("SUPPNO", nummer);
            r.SUPPNO = nummer;
        } else if (r.SUPPNO != kNichtAngegebenZahl) {
            z.setze("SUPPNO", r.SUPPNO);
        }
        const std::pair<const char*, const QString*> texte[]
            = { { "NAME1", &r.NAME1 }, { "NAME3", &r.NAME3 }, { "STREET", &r.STREET }, { "ZIPCODE", &r.ZIPCODE },
                  { "CITY", &r.CITY }, { "PHONE1", &r.PHONE1 }, { "PHONE2", &r.PHONE2 }, { "MOBILE", &r.MOBILE },
                  { "FAX", &r.FAX }, { "EMAIL", &r.EMAIL }, { "WEBSITE", &r.WEBSITE } };
        for (const auto& [spalte, wert] : texte)
            z.text(spalte, *wert);
        landSetzen(z, t, "COUNTRY", r.COUNTRY);
        if (optionAn(t, kOptionLieferantGleichKreditor)) {
            // Same rule as for the debtor number: the number from this call, otherwise the stored
            // one, and an empty text when that is NULL.
            const QVariant nummer = z.hat("SUPPNO") ? z.wert("SUPPNO") : f.gespeichert.at(QStringLiteral("SUPPNO"));
            z.setze("KREDITORNO", nummer.isNull() ? QString() : QString::number(nummer.toInt()));
        } else {
            z.text("KREDITORNO", r.KREDITORNO);
        }
        if (r.DISCOUNT != kNichtAngegebenFloat)
            z.setze("DISCOUNT", r.DISCOUNT);
        if (r.VATFREE != kNichtAngegebenZahl)
            z.setze("VATFREE", r.VATFREE < 1 ? 0 : 1);
        // Empty notes keep the stored ones here, whereas KundenAnlegen writes an empty text.
        if (r.NOTES != kNichtAngegebenText && !r.NOTES.isEmpty())
            z.setze("NOTES", r.NOTES);
        if (!r.OUTLOOKENTRYID.isEmpty())
            z.setze("OUTLOOKENTRYID", r.OUTLOOKENTRYID);
        r.ID = z.schreiben(t, QStringLiteral("BAS_SUPPLIER"), f.id);

        r.MAINCONTACT.OWNERID = r.ID;
        if (r.MAINCONTACT.ID != kNichtAngegebenZahl) {
            const int id = LieferantenAnsprechpartnerAnlegen(&t, r.MAINCONTACT);
            if (id >= 1) {
                // The first write emptied the collection, so the update at the end carries only
                // this column.
                z.setze("CONTACTIDMAIN", id);
                r.MAINCONTACT.ID = id;
            } else {
                hinweisZeigen(QStringLiteral("Der Ansprechpartner : ") + r.MAINCONTACT.CONTNAME1
                    + QStringLiteral(" konnte nicht angelegt werden."));
            }
        }
        for (TAnsprechpartnerRecord& k : r.MORECONTACTS) {
            k.OWNERID = r.ID;
            LieferantenAnsprechpartnerAnlegen(&t, k);
        }
        z.schreiben(t, QStringLiteral("BAS_SUPPLIER"), r.ID);
        return r.ID;
    });
}

// Gives each customer with a number below grenze a new one and returns how many there were, or -1
// after a failure. Each customer is a unit of work of its own, so those finished before a failure
// keep their new numbers. With grenze 100, customers 7 and 12, a highest number of 5000 and a
// lower start option, they become 5001 and 5002.
int KundenNummerNeuSetzen(int grenze)
{
    TDataModuleImportRoutinen* dm = DataModuleImportRoutinen();
    if (!dm)
        return -1;
    fb::Transaction& t = dm->IB_TransactionImport;
    bool fensterOffen = false;
    try {
        // Starts from current data, as Arbeit does; this routine ends its transactions itself
        // because it commits once per customer.
        if (t.started())
            t.commit();
        struct Kunde
        {
            int id;
            int nummer;
            QString name;
        };
        // The customers are read completely before the first change, since the commits in the loop
        // would end an open cursor. This also keeps newly assigned numbers out of the selection.
        std::vector<Kunde> kunden;
        {
            fb::Cursor q(t.connection(), &t);
            // A customer whose number is NULL does not satisfy the comparison and is left out.
            q.setSql(QStringLiteral("SELECT ID, CUSTNO, NAME1 FROM BAS_CUSTOMERS WHERE CUSTNO<:BISCUSTNO AND ID>0"));
            q.paramByName(QStringLiteral("BISCUSTNO")).setInteger(grenze);
            const fb::CloseAtEnd schliessen(q);
            for (q.open(); !q.eof(); q.next())
                kunden.push_back({ q.fields(0).asInteger(), q.fields(1).asInteger(), q.fields(2).asString() });
        }
        if (kunden.empty()) {
            t.commit();
            return 0;
        }
        uFO_Statusanzeige01::Anzeigen(int(kunden.size()), QStringLiteral("Kundennummern werden neu vergeben..."), true);
        // Remembered so that the failure path closes the status window only if it was opened.
        fensterOffen = true;
        // the list of old and new numbers grows with every committed customer, so it always
        // matches what the database holds, also after a failure midway
        QFile liste(ProgrammOrdner() + QStringLiteral("KundenNO.txt"));
        // Append keeps the entries of earlier runs. If the file cannot be opened, the renumbering
        // goes on without the list.
        const bool listeOffen = liste.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        for (const Kunde& k : kunden) {
            const int neu
                = naechsteNummer(t, kOptionKundennummer, QStringLiteral("BAS_CUSTOMERS"), QStringLiteral("CUSTNO"));
            Zeile z;
            z.setze("CUSTNO", neu);
            if (optionAn(t, kOptionKundeGleichDebitor))
                z.setze("DEBITORNO", QString::number(neu));
            z.bearbeitet();
            z.schreiben(t, QStringLiteral("BAS_CUSTOMERS"), k.id);
            ordnerUmbenennen(KundenDokumenteOrdner(QString::number(k.nummer), k.name),
                KundenDokumenteOrdner(QString::number(neu), k.name));
            // Committing per customer lets go of the number lock through the transaction's hook,
            // so other workstations wait for one customer at most and not for the whole run.
            t.commit();
            uFO_Statusanzeige01::Aktualisieren();
            if (listeOffen) {
                // Written after the commit, one pair per line with the old number first, for
                // example "7;5001".
                liste.write((QString::number(k.nummer) + QLatin1Char(';') + QString::number(neu) + u'\n').toUtf8());
                liste.flush();
            }
        }
        uFO_Statusanzeige01::Schliessen();
        return int(kunden.size());
    } catch (const std::exception& e) {
        // The rollback concerns only the customer in progress; it comes before the message so that
        // the lock is not held while the message is open.
        try {
            t.rollback();
        } catch (const std::exception&) {
            // the attachment is gone: the server has already dropped the unit of work
        }
        if (fensterOffen)
            uFO_Statusanzeige01::Schliessen();
        // A database error carries its text as a QString; other exceptions only offer what(),
        // which is decoded with the local encoding.
        const auto* fb = dynamic_cast<const fb::Error*>(&e);
        fehlerZeigen("KundenNummerNeuSetzen", fb ? fb->message() : QString::fromLocal8Bit(e.what()));
    }
    return -1;
}
