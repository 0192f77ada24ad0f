/*
 * Reads the text modules, addresses and employee data that document headers take over, and writes
 * them into a header. Reading and writing are kept apart: an address is first collected in a
 * Kopfanschrift, from the document's own row or from the customer, and AnschriftSetzen then puts
 * it into the header. KopfAnlegen supplies a header in insert state, which the writing routines
 * need. Where field events are bound to the header, each write runs them, so the order of the
 * writes matters.
 */
#include "velmaro/documents/engine/uKopfFelder.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QStringList>

namespace kopffelder {

namespace {

// the module of the cursor's row (every value empty after the last row)
Textbaustein baustein(fb::Cursor& c)
{
    Textbaustein t;
    // Tested before the columns are read, so a caller can tell a missing module from one whose
    // texts are empty.
    t.gefunden = !c.eof();
    t.id = feldwerte::wert(c, "ID");
    t.bezeichnung = feldwerte::wert(c, "LABEL");
    t.anfang = feldwerte::text(c, "TEXTMODULE_INTRO");
    t.ende = feldwerte::text(c, "TEXTMODULE_END");
    return t;
}

// the first row of a module statement with its one parameter bound
Textbaustein lesen(fb::Connection& verbindung, const QString& sql, const QString& parameter, int wert)
{
    fb::Cursor c(verbindung);
    c.setSql(sql);
    c.paramByName(parameter).setInteger(wert);
    c.open();
    // Only the current row is read, so if several modules match, the first one delivered wins. The
    // values are copied before the cursor closes.
    Textbaustein t = baustein(c);
    c.close();
    return t;
}

} // namespace

// An unknown ID gives gefunden = false, which briefTextbausteinGeaendert tests before it replaces
// the letter's texts.
Textbaustein TextbausteinLesen(fb::Connection& verbindung, int id)
{
    return lesen(verbindung,
        QStringLiteral("select ID, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where (ID=:ID)"),
        QStringLiteral("ID"), id);
}

Textbaustein StandardTextbausteinLesen(fb::Connection& verbindung, int art)
{
    return lesen(verbindung,
        QStringLiteral("select ID, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where (KIND = :KIND) "
                       "and (DEFAULTTXT = 1)"),
        QStringLiteral("KIND"), art);
}

std::map<int, Textbaustein> StandardTextbausteineLesen(fb::Connection& verbindung, TLesestand::Abdruck* abdruck)
{
    fb::Cursor c(verbindung);
    c.setSql(QStringLiteral("select ID, LABEL, TEXTMODULE_INTRO, TEXTMODULE_END, KIND%1 from SYS_TEXTMODULES where %2")
                 .arg(abdruck ? QStringLiteral(", ") + TLesestand::spalten(QStringLiteral("ID")) : QString(),
                     StandardTextbausteineBedingung));
    std::map<int, Textbaustein> module;
    for (c.open(); !c.eof(); c.next()) {
        // Counted before the check of KIND, so a row without a kind still enters the fingerprint
        // although it gives no module.
        if (abdruck)
            TLesestand::zaehlen(*abdruck, c);
        const fb::Field art = c.fieldByName(QStringLiteral("KIND"));
        // try_emplace keeps the entry that is already there: a second default row of the same kind
        // does not replace the first.
        if (!art.isNull())
            module.try_emplace(art.asInteger(), baustein(c));
    }
    c.close();
    return module;
}

std::pair<QVariant, QVariant> TextbausteinTexteLesen(fb::Connection& verbindung, int id)
{
    fb::Transaction t(verbindung);
    t.setReadOnly(true);
    feldwerte::Zeile modul(verbindung, t,
        QStringLiteral("select ID, TEXTMODULE_INTRO, TEXTMODULE_END from SYS_TEXTMODULES where ID = :ID"),
        QStringLiteral("ID"), id);
    // Both texts are copied out before the transaction ends; the rollback discards nothing, as it
    // only read.
    std::pair<QVariant, QVariant> texte { modul["TEXTMODULE_INTRO"], modul["TEXTMODULE_END"] };
    t.rollback();
    return texte;
}

void EigeneAnschriftLesen(fb::Connection& v, fb::Transaction& t, const QString& tabelle, int id, Kopfanschrift& ziel)
{
    // A table name cannot be a bound parameter, so it goes into the statement text; the ID is
    // bound. The loops below read by name, so the select must list every column of AnschriftFelder
    // and KontaktFelder.
    feldwerte::Zeile a(v, t,
        QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2, NAME3, STREET, COUNTRY, ZIPCODE, CITY, CONTACTID, "
                       "CONTACTADDR, CONTACTTITLE, CONTACTNAME1, CONTACTNAME2 from %1 where ID=:ID")
            .arg(tabelle),
        QStringLiteral("ID"), id);
    for (int i = 0; i < 9; ++i)
        ziel.anschrift[i] = a[AnschriftFelder[i]];
    ziel.kontaktID = a["CONTACTID"];
    for (int i = 0; i < 4; ++i)
        ziel.kontakt[i] = a[KontaktFelder[i]];
}

void KundenanschriftLesen(fb::Connection& v, fb::Transaction& t, feldwerte::Zeile& kunde, const char* praefix,
    const QVariant& kontaktZeile, Kopfanschrift& ziel)
{
    // With praefix "DEL" the column for ZIPCODE is DELZIPCODE. The row passed in must have been
    // selected with these prefixed columns.
    for (int i = 0; i < 9; ++i)
        ziel.anschrift[i] = kunde[(QByteArray(praefix) + AnschriftFelder[i]).constData()];
    // A customer row without a contact searches for ID 0 instead of null.
    feldwerte::Zeile c(v, t,
        QStringLiteral("select ID, CONTADDR, CONTTITLE, CONTNAME1, CONTNAME2 from BAS_CUSTOMERS_CONTACTS where ID=:ID"),
        QStringLiteral("ID"), kontaktZeile.isNull() ? QVariant(0) : kontaktZeile);
    // The address is already in ziel here; only the contact keeps its earlier values.
    if (c.leer())
        return;
    ziel.kontaktID = c["ID"];
    const char* const spalten[] = { "CONTADDR", "CONTTITLE", "CONTNAME1", "CONTNAME2" };
    for (int i = 0; i < 4; ++i)
        ziel.kontakt[i] = c[spalten[i]];
}

Kopfanschrift VorgaengerAnschriftLesen(fb::Connection& v, fb::Transaction& t, const QString& tabelle, int id,
    int kundeID, const char* praefix, const char* kontaktSpalte)
{
    Kopfanschrift a;
    // Without a contact the header gets empty strings, not nulls, together with the contact ID 0
    // that Kopfanschrift starts with.
    for (QVariant& feld : a.kontakt)
        feld = QString();
    if (kundeID == GeloeschterKunde) {
        EigeneAnschriftLesen(v, t, tabelle, id, a);
        return a;
    }
    // Selects just the columns that KundenanschriftLesen will read: for "INV" these are INVADDRESS
    // to INVCITY, plus the contact column.
    QStringList spalten;
    for (const char* feld : AnschriftFelder)
        spalten << QLatin1String(praefix) + QLatin1String(feld);
    spalten << QLatin1String(kontaktSpalte);
    feldwerte::Zeile kunde(v, t,
        QStringLiteral("select ID, %1 from BAS_CUSTOMERS where ID=:ID").arg(spalten.join(QStringLiteral(", "))),
        QStringLiteral("ID"), kundeID);
    KundenanschriftLesen(v, t, kunde, praefix, kunde[kontaktSpalte], a);
    return a;
}

int KopfAnlegen(fb::Query& kopf, const char* tabelle, const char* generator)
{
    kopf.setSql(QStringLiteral("select * from %1 where ID = -1000").arg(QLatin1String(tabelle)));
    kopf.setRequestLive(true);
    // Must be set before append, because the ID is read straight afterwards while the row is still
    // unposted. Posting is left to the caller.
    kopf.setGeneratorLinks({ QStringLiteral("ID=%1").arg(QLatin1String(generator)) });
    kopf.open();
    kopf.append();
    return kopf.fieldByName(QStringLiteral("ID")).asInteger();
}

void AnschriftSetzen(fb::Query& kopf, const Kopfanschrift& anschrift)
{
    for (int i = 0; i < 9; ++i)
        setzen(kopf, AnschriftFelder[i], anschrift.anschrift[i]);
    // The ID goes before the names: on a bound header its change event fills the contact fields
    // from the lookup, and the values written next must have the last word.
    setzen(kopf, "CONTACTID", anschrift.kontaktID);
    for (int i = 0; i < 4; ++i)
        setzen(kopf, KontaktFelder[i], anschrift.kontakt[i]);
}

void BearbeiterSetzen(fb::Connection& v, fb::Transaction& t, fb::Query& kopf, int mitarbeiterID)
{
    feldwerte::Zeile mitarbeiter(v, t,
        QStringLiteral("select ID, ADDRESS, TITLE, NAME1, NAME2 from BAS_EMPLOYEES where ID=:ID"), QStringLiteral("ID"),
        mitarbeiterID);
    // EMPLID comes first for the same reason: its event fills the other four fields, which are
    // then written from the row read here.
    const char* const felder[][2] = { { "EMPLID", "ID" }, { "EMPLADDR", "ADDRESS" }, { "EMPLTITLE", "TITLE" },
        { "EMPLNAME1", "NAME1" }, { "EMPLNAME2", "NAME2" } };
    for (const auto& [ziel, quelle] : felder)
        setzen(kopf, ziel, mitarbeiter[quelle]);
}

bool IndividuelleFelderAktiv()
{
    // " True " counts as on, "1" or an empty value as off; so does a main data module that does
    // not exist yet.
    return DataModuleMain
        && DataModuleMain->HoleOptionsWert(120).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void IndividuelleFelderUebernehmen(fb::Query& kopf, feldwerte::Zeile& vorgaenger)
{
    if (!IndividuelleFelderAktiv())
        return;
    // The row of the earlier document must contain all five columns; when the option is off it is
    // not touched.
    for (const char* feld : IndividuelleFelder)
        setzen(kopf, feld, vorgaenger[feld]);
}

} // namespace kopffelder
