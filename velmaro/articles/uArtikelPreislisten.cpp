/*
 * Keeps a table of articles against price lists in memory, changes prices there singly or in bulk,
 * and writes the changes back. Reading fills the price lists first, because each row holds its
 * prices in the same order as Preislisten. Every change goes through PreisSetzen, which updates
 * the cell and notes it in Aenderungen; saving works from those notes and not from the table.
 * Throughout, a price of 0 means that there is no price: a missing row is read as 0, and saving 0
 * deletes the row.
 */
#include "velmaro/articles/uArtikelPreislisten.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/articles/uArtikelMeldung.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QDateTime>

#include <algorithm>
#include <map>

namespace {

// The description is cut to this number of characters when it is read.
constexpr int BeschreibungZeichen = 1024;
// The lower limit keeps a remainder of the price: -99 turns 200 into 2, while -100 would give 0,
// which Speichern takes as a deletion.
constexpr double ProzentMin = -99;
constexpr double ProzentMax = 10000;

} // namespace

// Returns the message for the first rule that is broken, or an empty string when the action can
// run. A negative list id means that no list is chosen.
QString PreislistenAktionPruefen(const TPreislistenAktion& a)
{
    if (a.Aktion == AktionKopieren) {
        if (a.ListeA == a.ListeB)
            return QStringLiteral("Die Ziel-Preisliste kann nicht die Quell-Preisliste sein!");
        if (a.ListeA < 0 || a.ListeB < 0)
            return QStringLiteral("Geben Sie die Quell-Preisliste und die Ziel-Preisliste an!");
        return QString();
    }
    if (a.ListeA < 0)
        return QStringLiteral("Geben Sie die Preisliste an!");
    if (a.Prozent < ProzentMin || a.Prozent > ProzentMax)
        return QStringLiteral("Der eingegebene Wert ist ungültig!");
    if (a.Prozent == 0)
        return QStringLiteral("Geben Sie den prozentualen Änderungswert ein!");
    return QString();
}

// Returns 0 when no article matches, with the price lists already filled but no rows.
int TArtikelPreisTabelle::Einlesen(fb::Connection& verbindung, int archiviert)
{
    ui::WaitCursor sanduhr;
    Preislisten.clear();
    Zeilen.clear();
    // Changes that have not been saved are dropped, since they belong to the rows just cleared.
    Aenderungen.clear();
    fb::Transaction t(verbindung);
    // A snapshot, so lists, categories, articles and prices all come from the same state of the
    // database even if others save meanwhile.
    t.setIsolation(fb::Isolation::Concurrency);
    {
        fb::Cursor listen(verbindung, &t);
        listen.setSql(QStringLiteral("select ID, RATELIST from SUP_RATELISTS"));
        for (listen.open(); !listen.eof(); listen.next())
            Preislisten.push_back({ listen.fields(0).asInteger(), listen.fields(1).asString() });
    }
    // Loaded once into a map, so the label needs no query per article.
    std::map<int, QString> kategorien;
    {
        fb::Cursor k(verbindung, &t);
        k.setSql(QStringLiteral("select ID, LABEL from SUP_ARTCATEGORIES"));
        for (k.open(); !k.eof(); k.next())
            kategorien[k.fields(0).asInteger()] = k.fields(1).asString();
    }
    // the description is cut on this side, so no function of the server is needed
    fb::Cursor artikel(verbindung, &t);
    // The comparison is "less than": with archiviert 1, articles with ARCHIV 0 or null appear;
    // with 2, those with ARCHIV 1 as well. Ids of 0 and below are left out.
    artikel.setSql(QStringLiteral("select ID, ARTNO, ARTCATEGORY, DESCRIPTION from BAS_ARTICLES "
                                  "WHERE (BAS_ARTICLES.ID > 0) AND ((BAS_ARTICLES.ARCHIV<:ARCHIVIERT) or "
                                  "(BAS_ARTICLES.ARCHIV is null)) order by ARTNO"));
    artikel.paramByName(QStringLiteral("ARCHIVIERT")).setInteger(archiviert);
    artikel.open();
    if (artikel.eof()) {
        artikel.close();
        t.commit();
        ArtikelMeldung(ui::Icon::Information, QStringLiteral("Information..."),
            QStringLiteral("Es wurden keine Artikel gefunden."));
        return 0;
    }
    try {
        fb::Statement preis(verbindung, &t);
        // CUSTID -100 together with AMOUNT 1 selects the prices this table deals with; rows for
        // other customers or quantities are neither shown nor changed. Speichern must use the same
        // values.
        preis.setSql(QStringLiteral("select PRICE from BAS_ARTICLES_PRICES where ((ARTID =:ARTID) and (CUSTID =-100) "
                                    "and (RATELISTID =:RATELISTID) and (AMOUNT =1))"));
        for (; !artikel.eof(); artikel.next()) {
            TPreisZeile z;
            z.Id = artikel.fields(0).asInteger();
            z.Artikelnummer = artikel.fields(1).asString();
            z.Kategorie = artikel.fields(2).asInteger();
            const auto k = kategorien.find(z.Kategorie);
            z.KategorieBezeichnung = k == kategorien.end() ? QString() : k->second;
            z.Beschreibung = artikel.fields(3).asString().left(BeschreibungZeichen);
            // One lookup per article and list, so 1000 articles with 5 lists mean 5000 executions.
            // The loop order puts the price of Preislisten[i] at Preise[i].
            for (const TPreisliste& l : Preislisten) {
                preis.paramByName(QStringLiteral("ARTID")).setInteger(z.Id);
                preis.paramByName(QStringLiteral("RATELISTID")).setInteger(l.Id);
                preis.execute();
                // A missing row and a null price both become 0.
                z.Preise.push_back(preis.hasRow() && !preis.fields(0).isNull() ? preis.fields(0).asDouble() : 0);
            }
            // Added only when its prices are complete, so each row in Zeilen has as many prices as
            // there are lists.
            Zeilen.push_back(std::move(z));
        }
    } catch (const std::exception& e) {
        ArtikelMeldung(ui::Icon::Error, QString(),
            QStringLiteral("Fehler beim Einlesen der Artikel: ") + QString::fromUtf8(e.what()));
    }
    artikel.close();
    t.commit();
    return 1;
}

// Turns a list id into its position in Preislisten and in every row's Preise. With the ids 0, 3
// and 7 in that order, id 7 gives 2; an unknown id gives -1.
int TArtikelPreisTabelle::ListenIndex(int preislisteId) const
{
    for (size_t i = 0; i < Preislisten.size(); ++i)
        if (Preislisten[i].Id == preislisteId)
            return int(i);
    return -1;
}

// Expects positions for row and list, not ids. A position out of range throws before anything is
// changed, a negative one too, as the cast makes it very large.
void TArtikelPreisTabelle::PreisSetzen(int zeile, int listenIndex, double wert)
{
    TPreisZeile& z = Zeilen.at(size_t(zeile));
    z.Preise.at(size_t(listenIndex)) = wert;
    const int liste = Preislisten.at(size_t(listenIndex)).Id;
    // Each pair of article and list has at most one entry. Setting 10 and then 12 leaves one entry
    // with 12, so saving writes the last value once.
    for (TPreisAenderung& a : Aenderungen)
        if (a.ArtId == z.Id && a.PreislisteId == liste) {
            a.Wert = wert;
            return;
        }
    Aenderungen.push_back({ z.Id, liste, wert });
}

QString TArtikelPreisTabelle::AenderungsText() const
{
    return QString::number(Aenderungen.size()) + QStringLiteral(" Preise geändert");
}

// Applies the action to the rows of the chosen range and returns how many prices were set. The
// changes stay in memory until Speichern. An unknown list id results in 0 changes.
int TArtikelPreisTabelle::Massenaenderung(
    const TPreislistenAktion& aktion, const std::vector<int>& markiert, int aktuelleZeile)
{
    std::vector<int> zeilen;
    switch (aktion.Bereich) {
    case BereichMarkiert:
        // markiert holds article ids, so the rows are searched for them; this also yields the rows
        // in table order.
        if (markiert.size() > 1) {
            for (size_t i = 0; i < Zeilen.size(); ++i)
                if (std::find(markiert.begin(), markiert.end(), Zeilen[i].Id) != markiert.end())
                    zeilen.push_back(int(i));
        } else if (markiert.size() == 1 && aktuelleZeile >= 0 && aktuelleZeile < int(Zeilen.size())) {
            // With a single mark the current row counts, given as a position and not as an article
            // id.
            zeilen.push_back(aktuelleZeile);
        }
        break;
    case BereichAlle:
        for (size_t i = 0; i < Zeilen.size(); ++i)
            zeilen.push_back(int(i));
        break;
    case BereichKategorie:
        // Compared by label, so categories of the same name are treated as one.
        for (size_t i = 0; i < Zeilen.size(); ++i)
            if (Zeilen[i].KategorieBezeichnung == aktion.Kategorie)
                zeilen.push_back(int(i));
        break;
    default:
        break;
    }
    const int a = ListenIndex(aktion.ListeA);
    const int b = ListenIndex(aktion.ListeB);
    int geaendert = 0;
    for (int zeile : zeilen) {
        const TPreisZeile& z = Zeilen[size_t(zeile)];
        if (aktion.Aktion == AktionKopieren && a >= 0 && b >= 0) {
            const double s = z.Preise[size_t(a)];
            const double t = z.Preise[size_t(b)];
            // With overwriting, a source of 0 also clears a target of 5, and saving then deletes
            // that price; two zeros are skipped. Without overwriting, only an empty target is
            // filled, and only from a source that has a price.
            const bool aendern = aktion.Ueberschreiben ? (s != 0 || t != 0) : (s != 0 && t == 0);
            if (aendern) {
                PreisSetzen(zeile, b, s);
                ++geaendert;
            }
        } else if (aktion.Aktion == AktionProzent && a >= 0) {
            const double p = z.Preise[size_t(a)];
            // A missing price stays missing, as a percentage of 0 would be 0 anyway.
            if (p != 0) {
                // Calculated as Money and rounded before it goes back to double: 10 with 5 percent
                // becomes 10 + 0.50 = 10.50.
                const rtl::Money preis = rtl::Money::fromDouble(p);
                PreisSetzen(
                    zeile, a, (preis + preis.percent(rtl::Money::fromDouble(aktion.Prozent))).rounded().toDouble());
                ++geaendert;
            }
        }
    }
    return geaendert;
}

// Writes the noted changes in one transaction, all or none. Returns 1 when done, also when there
// was nothing to save, and 255 after an error.
int TArtikelPreisTabelle::Speichern(fb::Connection& verbindung)
{
    ui::WaitCursor sanduhr;
    fb::Transaction t(verbindung);
    // In a snapshot, an update of a row that someone else has changed since the start fails, and
    // the whole save is rolled back with it.
    t.setIsolation(fb::Isolation::Concurrency);
    try {
        // the article's few prices sorted by their key ("ID + 0": sorted as read through the
        // ARTID index; ordered by the key's own index the server walked every price of the
        // table for each article, and a save took the square of the articles)
        fb::Statement lesen(verbindung, &t);
        lesen.setSql(QStringLiteral("select ID from BAS_ARTICLES_PRICES WHERE (ARTID=:ARTID) AND (CUSTID=-100) AND "
                                    "(RATELISTID=:RATELISTID) AND (AMOUNT=1) ORDER BY ID + 0"));
        fb::Statement aendern(verbindung, &t);
        aendern.setSql(QStringLiteral(
            "update BAS_ARTICLES_PRICES set PRICE=:PRICE, EDITUSER=:EDITUSER, EDITDATE=:EDITDATE WHERE ID=:ID"));
        fb::Statement anfuegen(verbindung, &t);
        anfuegen.setSql(QStringLiteral(
            "insert into BAS_ARTICLES_PRICES (ID, ARTID, RATELISTID, LOCATION, AMOUNT, CUSTID, PRICE, EDITUSER, "
            "EDITDATE) values (gen_id(BAS_ART_PR_PRIMARYKEY, 1), :ARTID, :RATELISTID, :LOCATION, 1, -100, :PRICE, "
            ":EDITUSER, :EDITDATE)"));
        fb::Statement loeschen(verbindung, &t);
        loeschen.setSql(QStringLiteral("delete from BAS_ARTICLES_PRICES WHERE ID=:ID"));
        fb::Statement standard(verbindung, &t);
        standard.setSql(QStringLiteral("UPDATE BAS_ARTICLES SET DEFAULTPRICE=:DEFAULTPRICE WHERE ID=:ARTID"));
        const int location = DataModuleMain->LocationNummer();
        const QDateTime jetzt = QDateTime::currentDateTime();

        for (const TPreisAenderung& a : Aenderungen) {
            lesen.paramByName(QStringLiteral("ARTID")).setInteger(a.ArtId);
            lesen.paramByName(QStringLiteral("RATELISTID")).setInteger(a.PreislisteId);
            lesen.execute();
            // The row is looked up at saving time, so a price added since reading but before this
            // transaction began is updated instead of inserted twice.
            const bool vorhanden = lesen.hasRow();
            const int id = vorhanden ? lesen.fields(0).asInteger() : 0;
            if (a.Wert != 0) {
                // Both statements share the parameters PRICE, EDITUSER and EDITDATE; the branch
                // sets those in which they differ.
                fb::Statement& s = vorhanden ? aendern : anfuegen;
                if (vorhanden) {
                    s.paramByName(QStringLiteral("ID")).setInteger(id);
                } else {
                    s.paramByName(QStringLiteral("ARTID")).setInteger(a.ArtId);
                    s.paramByName(QStringLiteral("RATELISTID")).setInteger(a.PreislisteId);
                    s.paramByName(QStringLiteral("LOCATION")).setInteger(location);
                }
                s.paramByName(QStringLiteral("PRICE")).setDouble(a.Wert);
                s.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
                s.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
                s.execute();
                // The article row itself carries a copy of the price of list 0, which has to
                // follow when that price is set.
                if (a.PreislisteId == 0) {
                    standard.paramByName(QStringLiteral("DEFAULTPRICE")).setDouble(a.Wert);
                    standard.paramByName(QStringLiteral("ARTID")).setInteger(a.ArtId);
                    standard.execute();
                }
            } else if (vorhanden) {
                // A price of 0 removes the stored row. If there is none, nothing needs to be
                // written.
                loeschen.paramByName(QStringLiteral("ID")).setInteger(id);
                loeschen.execute();
            }
        }
        t.commit();
    } catch (const std::exception& e) {
        // A failing rollback must not leave the handler, otherwise the message about the actual
        // error would be lost.
        try {
            if (t.started())
                t.rollback();
        } catch (...) {
            // the connection is gone: the server drops the unit of work itself
        }
        ArtikelMeldung(ui::Icon::Error, QString(),
            QStringLiteral("Fehler beim Schreiben des Artikelpreises: ") + QString::fromUtf8(e.what()));
        // Aenderungen is left as it is here, so the save can be repeated.
        return 255;
    }
    if (!Aenderungen.empty())
        ArtikelMeldung(ui::Icon::Information, QStringLiteral("Information..."),
            QStringLiteral("Es wurden ") + QString::number(Aenderungen.size())
                + QStringLiteral(" Preise gespeichert."));
    // Cleared after the commit and after the message, which still needs the count.
    Aenderungen.clear();
    return 1;
}
