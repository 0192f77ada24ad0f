/*
 * Turns a contact card into a customer record and writes such records to BAS_CUSTOMERS and
 * BAS_CUSTOMERS_CONTACTS. KontaktInKundenRecord works in memory; KundeAusKontaktAnlegen then
 * gathers the given fields as name and value pairs in Spalten, from which the insert and update
 * statements are built. Texts and a customer kind that hold the "not given" markers stay out of
 * these pairs, so an update leaves their columns alone. Customer and contact persons share one
 * transaction, and the helpers let exceptions pass up to KundeAusKontaktAnlegen, which rolls back.
 */
#include "velmaro/output/uKontaktKunde.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uUN_Recordtypen.h"
#include "velmaro/output/uVisitenkarte.h"
#include "velmaro/partners/uFormKunden.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

#include <stdexcept>

namespace output {

namespace {

constexpr short kPrivatperson = 1;
constexpr short kFirma = 2;

// An empty text counts as given; it is the marker text alone that means "leave this column out".
bool angegeben(const QString& s)
{
    return s != kNichtAngegebenText;
}

// the character lengths of the text columns of a table
QHash<QString, int> spaltenLaengen(fb::Transaction& t, const QString& tabelle)
{
    QHash<QString, int> r;
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, &t);
    // Firebird stores a character length for text columns only, so the filter drops numbers and
    // dates. Unquoted table names are kept in upper case in the system tables, and tabelle has to
    // be passed that way to match.
    q.setSql(QStringLiteral("select trim(RF.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS RF "
                            "join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "where RF.RDB$RELATION_NAME = :TABELLE and F.RDB$CHARACTER_LENGTH is not null"));
    q.paramByName(QStringLiteral("TABELLE")).setString(tabelle);
    q.open();
    for (; !q.eof(); q.next())
        r.insert(q.fields(0).asString().trimmed(), q.fields(1).asInteger());
    return r;
}

// column values cut to their columns
class Spalten
{
public:
    // Keeps a reference to the lengths, not a copy: the map must outlive this object, so pass a
    // named variable and no temporary.
    Spalten(const QHash<QString, int>& laengen)
        : laengen_(laengen)
    {
    }
    // An empty text is added only with auchLeer, where it clears the column on an update. Without
    // it the column is left out and another value can stand.
    void text(const QString& spalte, const QString& wert, bool auchLeer)
    {
        if (!angegeben(wert) || (!auchLeer && wert.isEmpty()))
            return;
        // With a length of 20, a text of 25 characters keeps its first 20. A column missing from
        // the map yields -1 and its text goes in uncut.
        const int max = laengen_.value(spalte, -1);
        werte.emplace_back(spalte, max >= 0 ? wert.left(max) : wert);
    }
    void wert(const QString& spalte, const QVariant& v) { werte.emplace_back(spalte, v); }
    bool enthaelt(const QString& spalte) const
    {
        return std::any_of(werte.begin(), werte.end(), [&](const auto& p) { return p.first == spalte; });
    }

    TParameterListe werte;

private:
    const QHash<QString, int>& laengen_;
};

// binds every value of the list to its parameter of the same name and runs the statement
void ausfuehren(fb::Transaction& t, const QString& sql, const TParameterListe& werte)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
    s.setSql(sql);
    for (const auto& [name, wert] : werte)
        s.paramByName(name).setValue(wert);
    s.execute();
}

// The pairs NAME1 and CITY become "(NAME1, CITY) values (:NAME1, :CITY)". Values are bound as
// parameters, but table and column names go into the SQL text as they are, so they must come from
// the program and not from card data.
void einfuegen(fb::Transaction& t, const QString& tabelle, const TParameterListe& werte)
{
    QStringList namen, parameter;
    for (const auto& p : werte) {
        namen << p.first;
        parameter << QLatin1Char(':') + p.first;
    }
    ausfuehren(t,
        QStringLiteral("insert into ") + tabelle + QStringLiteral(" (") + namen.join(QStringLiteral(", "))
            + QStringLiteral(") values (") + parameter.join(QStringLiteral(", ")) + QLatin1Char(')'),
        werte);
}

// The list must not be empty, or the set clause would be; both callers add EDITUSER and EDITDATE
// beforehand.
void aendern(fb::Transaction& t, const QString& tabelle, const TParameterListe& werte, int id)
{
    QStringList zuweisungen;
    for (const auto& p : werte)
        zuweisungen << p.first + QStringLiteral("=:") + p.first;
    // ID joins a copy after the assignments are built, so it is bound for the where clause without
    // being assigned itself.
    TParameterListe mitId = werte;
    mitId.emplace_back(QStringLiteral("ID"), id);
    ausfuehren(t,
        QStringLiteral("update ") + tabelle + QStringLiteral(" set ") + zuweisungen.join(QStringLiteral(", "))
            + QStringLiteral(" where ID=:ID"),
        mitId);
}

// RDB$DATABASE has exactly one row, so the generator advances once per call. Generators stand
// outside transaction control: a rollback does not give the number back and leaves a gap.
int naechsteId(fb::Transaction& t, const char* generator)
{
    fb::Statement g(DataModuleMain->IB_ConnectionMain, &t);
    g.setSql(QStringLiteral("select GEN_ID(%1, 1) from RDB$DATABASE").arg(QString::fromLatin1(generator)));
    g.execute();
    return g.fields(0).asInteger();
}

// Returns the first column of the first row. No row and a null value both give 0, which the
// callers read as "not found".
int einzeln(fb::Transaction& t, const QString& sql, const TParameterListe& werte)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
    s.setSql(sql);
    for (const auto& [name, wert] : werte)
        s.paramByName(name).setValue(wert);
    s.execute();
    return s.hasRow() && !s.fields(0).isNull() ? s.fields(0).asInteger() : 0;
}

// Works inside the caller's transaction and does not commit. A positive ID in the record decides
// the row directly; otherwise the name is looked up, and without a hit a new row is inserted.
void ansprechpartnerSchreiben(fb::Transaction& t, int kundeId, TAnsprechpartnerRecord& a)
{
    const QHash<QString, int> laengen = spaltenLaengen(t, QStringLiteral("BAS_CUSTOMERS_CONTACTS"));
    Spalten s(laengen);
    const std::pair<const char*, const QString*> texte[]
        = { { "CONTADDR", &a.CONTADDR }, { "CONTTITLE", &a.CONTTITLE }, { "CONTNAME1", &a.CONTNAME1 },
              { "CONTNAME2", &a.CONTNAME2 }, { "CONTPOS", &a.CONTPOS }, { "PHONE1", &a.PHONE1 },
              { "PHONE2", &a.PHONE2 }, { "FAX", &a.FAX }, { "MOBILE", &a.MOBILE }, { "EMAIL", &a.EMAIL } };
    for (const auto& [spalte, wert] : texte)
        s.text(QString::fromLatin1(spalte), *wert, true);
    s.wert(QStringLiteral("EDITUSER"), AktuelleBenutzerID);
    s.wert(QStringLiteral("EDITDATE"), QDateTime::currentDateTime());
    // the customer's contact person of the same name is the one to bring up to date
    int id = a.ID > 0 ? a.ID : 0;
    // The names are cut exactly as they are when stored. If CONTNAME1 holds 30 characters, a name
    // of 35 was saved as its first 30, and comparing the full name would miss it and add the
    // person again. Among several hits the lowest ID wins.
    if (id <= 0 && angegeben(a.CONTNAME1))
        id = einzeln(t,
            QStringLiteral("select first 1 ID from BAS_CUSTOMERS_CONTACTS where CUSTID=:CUSTID and "
                           "coalesce(CONTNAME1, '')=:CONTNAME1 and coalesce(CONTNAME2, '')=:CONTNAME2 order by ID"),
            { { QStringLiteral("CUSTID"), kundeId },
                { QStringLiteral("CONTNAME1"), a.CONTNAME1.left(laengen.value(QStringLiteral("CONTNAME1"), 30)) },
                { QStringLiteral("CONTNAME2"),
                    angegeben(a.CONTNAME2) ? a.CONTNAME2.left(laengen.value(QStringLiteral("CONTNAME2"), 20))
                                           : QString() } });
    if (id > 0) {
        aendern(t, QStringLiteral("BAS_CUSTOMERS_CONTACTS"), s.werte, id);
    } else {
        id = naechsteId(t, "BAS_CUST_CONT_PRIMARYKEY");
        s.wert(QStringLiteral("ID"), id);
        // Customer and location are set on insertion only; an update does not move the person.
        s.wert(QStringLiteral("CUSTID"), kundeId);
        s.wert(QStringLiteral("LOCATION"), DataModuleMain->LocationNummer());
        einfuegen(t, QStringLiteral("BAS_CUSTOMERS_CONTACTS"), s.werte);
    }
    a.ID = id;
    a.OWNERID = kundeId;
}

} // namespace

// Leaves r.ID alone, so the caller decides between creating and updating. Empty card fields are
// copied too and clear their columns when an existing customer is updated.
void KontaktInKundenRecord(const TVisitenkarte& k, TKundenRecord& r)
{
    // A company of blanks alone counts as none and makes the card a private person.
    const bool firma = !k.Firma.trimmed().isEmpty();
    r.CUSTKIND = firma ? kFirma : kPrivatperson;
    r.EMAIL = k.Email;
    r.PHONE1 = k.TelefonGeschaeft;
    r.FAX = k.FaxGeschaeft;
    r.WEBSITE = k.Webseite;
    r.STREET = k.Strasse;
    r.CITY = k.Ort;
    r.ZIPCODE = k.PLZ;
    r.NOTES = k.Notiz;
    r.OUTLOOKENTRYID = k.UID;
    // A record used before may still hold contact persons; clearing the list leaves none for a
    // private person and one for a company.
    r.MORECONTACTS.clear();
    if (!firma) {
        r.NAME1 = k.Nachname;
        r.NAME2 = k.Vorname;
        r.ADDRESS = k.Anrede;
        r.PHONE2 = k.TelefonPrivat;
        r.MOBILE = k.Mobil;
        return;
    }
    r.NAME1 = k.Firma;
    TAnsprechpartnerRecord a;
    // fields the card does not carry stay as they are
    a.CONTTITLE = a.CONTPOS = a.PHONE2 = a.FAX = a.EMAIL = kNichtAngegebenText;
    a.CONTNAME1 = k.Nachname;
    a.CONTNAME2 = k.Vorname;
    a.CONTADDR = k.Anrede;
    a.PHONE1 = k.TelefonPrivat;
    a.MOBILE = k.Mobil;
    r.MORECONTACTS.push_back(a);
}

// The customer must be written first, because the contact persons need its id. One commit at the
// end covers them together, so a failing contact person also undoes the customer.
int KundeAusKontaktAnlegen(TKundenRecord& r)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    try {
        t.start();
        const QHash<QString, int> laengen = spaltenLaengen(t, QStringLiteral("BAS_CUSTOMERS"));
        Spalten s(laengen);
        const bool neu = r.ID <= 0;
        const std::pair<const char*, const QString*> texte[]
            = { { "ADDRESS", &r.ADDRESS }, { "TITLE", &r.TITLE }, { "NAME1", &r.NAME1 }, { "NAME2", &r.NAME2 },
                  { "NAME3", &r.NAME3 }, { "STREET", &r.STREET }, { "COUNTRY", &r.COUNTRY }, { "ZIPCODE", &r.ZIPCODE },
                  { "CITY", &r.CITY }, { "PHONE1", &r.PHONE1 }, { "PHONE2", &r.PHONE2 }, { "MOBILE", &r.MOBILE },
                  { "FAX", &r.FAX }, { "EMAIL", &r.EMAIL }, { "WEBSITE", &r.WEBSITE }, { "NOTES", &r.NOTES } };
        // For a new customer empty texts are dropped, so they do not displace start values; for an
        // existing one they clear the column.
        for (const auto& [spalte, wert] : texte)
            s.text(QString::fromLatin1(spalte), *wert, !neu);
        if (!r.OUTLOOKENTRYID.isEmpty())
            s.text(QStringLiteral("OUTLOOKENTRYID"), r.OUTLOOKENTRYID, false);
        if (r.CUSTKIND != kNichtAngegebenZahl)
            s.wert(QStringLiteral("CUSTKIND"), r.CUSTKIND);
        s.wert(QStringLiteral("EDITUSER"), AktuelleBenutzerID);
        s.wert(QStringLiteral("EDITDATE"), QDateTime::currentDateTime());

        int id = r.ID;
        if (neu) {
            // the start values of a new customer (number, terms, location) under the given ones
            TParameterListe vorgaben;
            // The edit stamp is held back from the presets. What gets inserted is the list
            // NeuerKundeStartwerte returns, not s.werte.
            for (const auto& p : s.werte)
                if (p.first != QLatin1String("EDITUSER") && p.first != QLatin1String("EDITDATE"))
                    vorgaben.push_back(p);
            TParameterListe werte = uFormKunden::NeuerKundeStartwerte(vorgaben);
            // A positive customer number replaces the one in the start values; zero or less keeps
            // theirs.
            if (r.CUSTNO > 0)
                for (auto& p : werte)
                    if (p.first == QLatin1String("CUSTNO"))
                        p.second = r.CUSTNO;
            id = naechsteId(t, "BAS_CUST_PRIMARYKEY");
            werte.emplace_back(QStringLiteral("ID"), id);
            einfuegen(t, QStringLiteral("BAS_CUSTOMERS"), werte);
        } else {
            // An SQL update of a missing row changes nothing and raises no error, so the row is
            // checked first. Otherwise contact persons would be written for a customer that is
            // gone.
            if (einzeln(t, QStringLiteral("select count(*) from BAS_CUSTOMERS where ID=:ID"),
                    { { QStringLiteral("ID"), id } })
                == 0) {
                t.rollback();
                return -2;
            }
            aendern(t, QStringLiteral("BAS_CUSTOMERS"), s.werte, id);
        }
        for (TAnsprechpartnerRecord& a : r.MORECONTACTS)
            if (a.ID != kNichtAngegebenZahl)
                ansprechpartnerSchreiben(t, id, a);
        // The record gets its new ID after the commit, so a failed creation leaves r.ID as it was.
        t.commit();
        r.ID = id;
        return id;
    } catch (const std::exception& e) {
        // If start() itself failed there is nothing to roll back. The rollback comes before the
        // message so that no transaction stays open while the user reads it.
        if (t.started())
            t.rollback();
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler..."),
            QStringLiteral("In der Funktion uDataModuleImportRoutinen.KundenAnlegen ist ein Fehler aufgetreten!\r\n"
                           "Meldung: ")
                + QString::fromStdString(e.what()),
            ui::buttons(ui::Ok) });
        return -1;
    }
}

} // namespace output
