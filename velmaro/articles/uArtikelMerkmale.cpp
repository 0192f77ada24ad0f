/*
 * Reads an article's properties into one list for editing and writes the edited list back. The
 * list joins two sources: property names the article does not use yet, with an empty value, and
 * its stored rows. On writing, the label decides which row an entry belongs to, and an empty value
 * stands for "no row". Both functions work in the transaction they are handed and do not commit
 * it, so that stays with the caller.
 */
#include "velmaro/articles/uArtikelMerkmale.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"

#include <QDateTime>

namespace {

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

} // namespace

std::vector<TArtikelMerkmal> MerkmaleLesen(fb::Transaction* transaktion, int artId)
{
    std::vector<TArtikelMerkmal> liste;
    fb::Cursor frei(verbindung(), transaktion);
    // Excludes the labels the article already has, so a property does not appear both empty and
    // with its value.
    frei.setSql(QStringLiteral(
        "SELECT ID, LABEL FROM SUP_ARTICLES_PROPERTIES WHERE not SUP_ARTICLES_PROPERTIES.LABEL in (SELECT "
        "BAS_ARTICLES_PROPERTIES.LABEL FROM BAS_ARTICLES_PROPERTIES WHERE BAS_ARTICLES_PROPERTIES.ARTID=:ARTID) "
        "order by SUP_ARTICLES_PROPERTIES.LABEL Collate DE_DE"));
    frei.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    for (frei.open(); !frei.eof(); frei.next())
        liste.push_back({ frei.fields(0).asInteger(), frei.fields(1).asString(), QString() });
    frei.close();
    fb::Cursor gesetzt(verbindung(), transaktion);
    gesetzt.setSql(QStringLiteral("select * from BAS_ARTICLES_PROPERTIES where ARTID=:ARTID"));
    gesetzt.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    for (gesetzt.open(); !gesetzt.eof(); gesetzt.next())
        liste.push_back({ gesetzt.fieldByName(QStringLiteral("ID")).asInteger(),
            gesetzt.fieldByName(QStringLiteral("LABEL")).asString(),
            gesetzt.fieldByName(QStringLiteral("PROPVALUE")).asString() });
    gesetzt.close();
    return liste;
}

void MerkmaleSchreiben(fb::Transaction* transaktion, int artId, const std::vector<TArtikelMerkmal>& merkmale)
{
    // The four statements get their text once and are run repeatedly with new parameters.
    fb::Statement suchen(verbindung(), transaktion);
    suchen.setSql(QStringLiteral("select ID from BAS_ARTICLES_PROPERTIES where (ARTID=:ARTID) and (LABEL=:LABEL)"));
    fb::Statement einfuegen(verbindung(), transaktion);
    einfuegen.setSql(QStringLiteral(
        "insert into BAS_ARTICLES_PROPERTIES (ID, ARTID, LOCATION, LABEL, PROPVALUE, EDITUSER, EDITDATE) values "
        "(gen_id(BAS_ART_PROPS_PRIMARYKEY, 1), :ARTID, :LOCATION, :LABEL, :PROPVALUE, :EDITUSER, :EDITDATE)"));
    fb::Statement loeschen(verbindung(), transaktion);
    loeschen.setSql(QStringLiteral("delete from BAS_ARTICLES_PROPERTIES where ID=:ID"));
    fb::Statement aendern(verbindung(), transaktion);
    aendern.setSql(QStringLiteral("update BAS_ARTICLES_PROPERTIES set PROPVALUE=:PROPVALUE, EDITUSER=:EDITUSER, "
                                  "EDITDATE=:EDITDATE where ID=:ID"));
    // One time for the whole call, so all rows written together carry the same EDITDATE.
    const QDateTime jetzt = QDateTime::currentDateTime();
    for (const TArtikelMerkmal& m : merkmale) {
        // Looks the row up by label rather than by m.Id, which for an unused name is not the id of
        // a stored row.
        suchen.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        suchen.paramByName(QStringLiteral("LABEL")).setString(m.Merkmal);
        suchen.execute();
        if (!suchen.hasRow()) {
            // Nothing stored and nothing entered: without this skip every unused name would get an
            // empty row.
            if (m.Wert.isEmpty())
                continue;
            einfuegen.paramByName(QStringLiteral("ARTID")).setInteger(artId);
            einfuegen.paramByName(QStringLiteral("LOCATION")).setInteger(DataModuleMain->LocationNummer());
            einfuegen.paramByName(QStringLiteral("LABEL")).setString(m.Merkmal);
            einfuegen.paramByName(QStringLiteral("PROPVALUE")).setString(m.Wert);
            einfuegen.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
            einfuegen.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
            einfuegen.execute();
        } else if (m.Wert.isEmpty()) {
            // Example: a stored "Farbe" whose value was cleared is deleted here, while a new text
            // for it goes to the update below.
            loeschen.paramByName(QStringLiteral("ID")).setInteger(suchen.fields(0).asInteger());
            loeschen.execute();
        } else {
            // There is no comparison with the stored value, so user and time are also written for
            // an entry that was not edited.
            aendern.paramByName(QStringLiteral("PROPVALUE")).setString(m.Wert);
            aendern.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
            aendern.paramByName(QStringLiteral("EDITDATE")).setDateTime(jetzt);
            aendern.paramByName(QStringLiteral("ID")).setInteger(suchen.fields(0).asInteger());
            aendern.execute();
        }
    }
}
