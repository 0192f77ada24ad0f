/*
 * Keeps the material and production rows of an article consistent: it numbers them, checks
 * material rows and pastes copied ones. Both tables are handled by the same code, with the table
 * name chosen by TStuecklistenTabelle. ZeilenEinfuegen ties the parts together: it rereads each
 * copied row, sends material through MaterialZeilePruefen and its cycle search, and takes the line
 * number from NeuePosId. The functions work in the transaction handed in and neither commit nor
 * roll back.
 */
#include "velmaro/articles/uArtikelStueckliste.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/articles/uArtikelMeldung.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDateTime>

#include <set>

namespace {

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

QString tabellenName(TStuecklistenTabelle t)
{
    return t == TStuecklistenTabelle::Material ? QStringLiteral("BAS_ARTICLES_MATERIAL")
                                               : QStringLiteral("BAS_ARTICLES_PRODUCTION");
}

// Returns the ids of the articles directly contained in artId. The cursor is read to the end and
// closed first, so none stays open while enthaelt descends level by level.
std::vector<int> komponenten(fb::Transaction* transaktion, int artId)
{
    fb::Cursor q(verbindung(), transaktion);
    q.setSql(QStringLiteral("SELECT ID, ARTIDCONT FROM BAS_ARTICLES_MATERIAL WHERE ARTID=:ARTID ORDER BY POSID"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    std::vector<int> ids;
    for (q.open(); !q.eof(); q.next())
        ids.push_back(q.fields(1).asInteger());
    q.close();
    return ids;
}

// Depth-first search for artikel below komponente. Example: article 1 is to receive 2, where 2
// contains 3 and 3 contains 1. The parts of 2 are {3}, no match; the search descends to 3, whose
// parts are {1}, and returns true. The caller has to compare komponente itself, since only
// contained parts are compared here.
bool enthaelt(fb::Transaction* transaktion, int komponente, int artikel, std::set<int>& besucht, int tiefe)
{
    // The start has depth 0, so levels 0 to 64 are read and level 65 ends the whole search with
    // true. The row check then refuses the component as a cycle.
    if (tiefe > MaxZirkelTiefe)
        return true;
    // One set serves all branches. A part used in several assemblies is read once, and a ring that
    // does not include artikel comes to an end instead of recursing on.
    if (!besucht.insert(komponente).second)
        return false; // already followed: no path from there
    const std::vector<int> teile = komponenten(transaktion, komponente);
    // The direct parts are compared first, so a match on this level is found without reading any
    // deeper one.
    for (int t : teile)
        if (t == artikel)
            return true;
    for (int t : teile)
        if (enthaelt(transaktion, t, artikel, besucht, tiefe + 1))
            return true;
    return false;
}

ui::Button nachfragen(const char* text)
{
    ui::MessageRequest m;
    m.icon = ui::Icon::Information;
    m.text = QString::fromUtf8(text);
    m.buttons = ui::buttons(ui::Cancel, ui::Retry);
    return ui::showMessage(m);
}

QString anwendungsname()
{
    return Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameLang : QString();
}

} // namespace

// Gaps are not filled: rows 1, 2 and 5 give 6. For an article without rows max is null, which
// leads to 1.
int NeuePosId(fb::Transaction* transaktion, TStuecklistenTabelle tabelle, int artId)
{
    fb::Statement q(verbindung(), transaktion);
    q.setSql(QStringLiteral("select max(POSID) as MAXID from ") + tabellenName(tabelle)
        + QStringLiteral(" where ARTID=:ARTID"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    q.execute();
    return q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asInteger() + 1 : 1;
}

bool MaterialZirkelBezug(fb::Transaction* transaktion, int komponente, int artikel)
{
    // The direct self-reference needs its own test, because the search below looks only at what
    // komponente contains.
    if (komponente == artikel)
        return true;
    std::set<int> besucht;
    return enthaelt(transaktion, komponente, artikel, besucht, 0);
}

TMaterialPruefung MaterialZeilePruefen(fb::Transaction* transaktion, int artId, int artIdCont, double menge)
{
    TMaterialPruefung p;
    // The checks stop at the first failure, so a row raises at most one question. The cycle search
    // comes last because it reads the database, and it needs a valid component id.
    if (artIdCont <= 0) {
        p.Fehler = TMaterialFehler::KeinMaterial;
        p.Feld = QStringLiteral("ARTIDCONT");
        p.Antwort = nachfragen("Sie haben kein Material ausgewählt!\r\nKlicken Sie auf Wiederholen um ein Material zu "
                               "wählen\r\noder Abbrechen um die Erfassung abzubrechen.");
    } else if (!(menge > 0)) {
        // The negated comparison also catches a quantity that is not a number, which a test for <=
        // 0 would let pass.
        p.Fehler = TMaterialFehler::KeineMenge;
        p.Feld = QStringLiteral("QUANTITY");
        p.Antwort = nachfragen("Sie haben keine Menge angegeben!\r\nKlicken Sie auf Wiederholen um die Menge "
                               "einzugeben\r\noder Abbrechen um die Erfassung abzubrechen.");
    } else if (MaterialZirkelBezug(transaktion, artIdCont, artId)) {
        p.Fehler = TMaterialFehler::Zirkelbezug;
        p.Feld = QStringLiteral("ARTIDCONT");
        p.Antwort = nachfragen("Dieses Material enthält den Artikel selber und kann nicht verwendet werden!\r\n"
                               "Klicken Sie auf Wiederholen um ein anderes Material zu wählen\r\n"
                               "oder Abbrechen um die Erfassung abzubrechen.");
    }
    return p;
}

// Closes the gaps in the numbering: POSID 1, 3, 4 becomes 1, 2, 3. The ids are collected
// completely before the first update, so changing POSID cannot disturb a read that is sorted by
// it.
void PositionenNeuNummerieren(fb::Transaction* transaktion, TStuecklistenTabelle tabelle, int artId)
{
    std::vector<int> ids;
    {
        fb::Cursor q(verbindung(), transaktion);
        q.setSql(QStringLiteral("select ID from ") + tabellenName(tabelle)
            + QStringLiteral(" where ARTID=:ARTID order by POSID"));
        q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        for (q.open(); !q.eof(); q.next())
            ids.push_back(q.fields(0).asInteger());
        q.close();
    }
    fb::Statement u(verbindung(), transaktion);
    // One statement serves all rows; only the two parameters change between executions.
    u.setSql(QStringLiteral("update ") + tabellenName(tabelle) + QStringLiteral(" set POSID=:POSID where ID=:ID"));
    int pos = 1;
    for (int id : ids) {
        u.paramByName(QStringLiteral("POSID")).setInteger(pos++);
        u.paramByName(QStringLiteral("ID")).setInteger(id);
        u.execute();
    }
}

int ZeilenEinfuegen(fb::Transaction* transaktion, const TZeilenAblage& ablage, const QString& formName,
    const QString& gridName, TStuecklistenTabelle tabelle, int artId)
{
    // An empty clipboard is no error: it ends here without a message, before the names are
    // compared.
    if (ablage.Ids.empty())
        return 0;
    // Only the names of form and grid are compared. The ids are then looked up in tabelle, so the
    // caller must pass the table that belongs to gridName.
    if (ablage.FormName != formName || ablage.GridName != gridName) {
        ArtikelMeldung(ui::Icon::Error, QStringLiteral("Kopierfehler..."),
            QStringLiteral("Daten können nicht eingefügt werden. Die Quelltabelle stimmt nicht mit der Zieltabelle "
                           "überein."));
        return -1;
    }
    const bool material = tabelle == TStuecklistenTabelle::Material;
    int eingefuegt = 0;
    try {
        fb::Statement lesen(verbindung(), transaktion);
        lesen.setSql(QStringLiteral("select * from ") + tabellenName(tabelle) + QStringLiteral(" where ID = :ID"));
        for (int id : ablage.Ids) {
            lesen.paramByName(QStringLiteral("ID")).setInteger(id);
            lesen.execute();
            // A row deleted since it was copied is skipped silently and not counted.
            if (!lesen.hasRow())
                continue;
            fb::Statement neu(verbindung(), transaktion);
            if (material) {
                const int teil = lesen.fieldByName(QStringLiteral("ARTIDCONT")).asInteger();
                const double menge = lesen.fieldByName(QStringLiteral("QUANTITY")).asDouble();
                // A row that fails the check is left out whichever button is chosen, and the loop
                // goes on with the next one. The result can therefore be smaller than the number
                // of copied ids.
                if (!MaterialZeilePruefen(transaktion, artId, teil, menge).Ok())
                    continue;
                neu.setSql(QStringLiteral(
                    "insert into BAS_ARTICLES_MATERIAL (ID, LOCATION, ARTID, POSID, ARTIDCONT, QUANTITY, DIAMETER_MM, "
                    "THICKNESS_MM, LENGTH_MM, EDITUSER, EDITDATE) values (:ID, :LOCATION, :ARTID, :POSID, :ARTIDCONT, "
                    ":QUANTITY, :DIAMETER_MM, :THICKNESS_MM, :LENGTH_MM, :EDITUSER, :EDITDATE)"));
                neu.paramByName(QStringLiteral("ID"))
                    .setInteger(int(verbindung().genId(QStringLiteral("BAS_ART_MAT_PRIMARYKEY"))));
                // Each name addresses both the column read and the parameter written, so an
                // addition here also needs a place in the insert text.
                for (const char* f : { "ARTIDCONT", "QUANTITY", "DIAMETER_MM", "THICKNESS_MM", "LENGTH_MM" })
                    neu.paramByName(QString::fromLatin1(f)).setValue(lesen.fieldByName(QString::fromLatin1(f)).value());
            } else {
                // The duration is a literal null in the text and has no parameter, so it has to be
                // entered anew for the pasted step.
                neu.setSql(QStringLiteral(
                    "insert into BAS_ARTICLES_PRODUCTION (ID, LOCATION, ARTID, POSID, PRODSTEP, MACHINE, ADDINFO01, "
                    "NOTES, DURATIONMINUTES, EDITUSER, EDITDATE) values (:ID, :LOCATION, :ARTID, :POSID, :PRODSTEP, "
                    ":MACHINE, :ADDINFO01, :NOTES, null, :EDITUSER, :EDITDATE)"));
                neu.paramByName(QStringLiteral("ID"))
                    .setInteger(int(verbindung().genId(QStringLiteral("BAS_ART_PROD_PRIMARYKEY"))));
                for (const char* f : { "PRODSTEP", "MACHINE", "ADDINFO01", "NOTES" })
                    neu.paramByName(QString::fromLatin1(f)).setValue(lesen.fieldByName(QString::fromLatin1(f)).value());
            }
            neu.paramByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
            neu.paramByName(QStringLiteral("ARTID")).setInteger(artId);
            // Determined anew for each row after the previous insert has run, so the rows number
            // on: an article with 3 rows gets 4, then 5.
            neu.paramByName(QStringLiteral("POSID")).setInteger(NeuePosId(transaktion, tabelle, artId));
            neu.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
            neu.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
            neu.execute();
            ++eingefuegt;
        }
    } catch (const std::exception&) {
        // Rows inserted before the failure remain in the caller's transaction, and -1 does not
        // tell how many there are. The caller decides whether to roll back.
        ArtikelMeldung(ui::Icon::Error, QStringLiteral("Einfügefehler..."),
            QStringLiteral("Einfügevorgang fehlgeschlagen! Bitte beenden Sie ") + anwendungsname()
                + QStringLiteral(", starten dann neu und versuchen es erneut."));
        return -1;
    }
    return eingefuegt;
}
