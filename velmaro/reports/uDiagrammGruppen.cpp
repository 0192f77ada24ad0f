/*
 * Turns the rows of a group query into the list data of a ranked chart. Each row becomes a
 * TDiagrammZeile and goes into a TRangliste, which keeps the first groups and sums up the others;
 * the resulting rows are then written to the target with the period and the header columns. The
 * order of the query decides which groups stand on their own, so it has to deliver them already
 * ranked.
 */
#include "velmaro/reports/uDiagrammGruppen.h"

#include "platform/fb/Statement.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/reports/uBerichtsRahmen.h"
#include "velmaro/reports/uDiagrammHilfen.h"

#include <QDateTime>

namespace {

QString ArtikelBeschreibung(fb::Cursor& beschreibung, const QString& artikelNr)
{
    if (artikelNr.isEmpty())
        return {};
    // Closing after each lookup lets the same cursor run again with the next article number.
    const fb::CloseAtEnd zu { &beschreibung };
    beschreibung.paramByName(QStringLiteral("ARTNO")).setString(artikelNr);
    beschreibung.open();
    return beschreibung.eof() ? QString() : fb::Field(&beschreibung, 0).asString();
}

} // namespace

std::shared_ptr<TListenDaten> GruppenDiagrammListe(const QString& name)
{
    using T = report::FieldType;
    QList<report::FieldDef> felder { Feld("LABEL1", T::String, 50), Feld("LABEL2", T::String, 50),
        Feld("NUMBER_OF_ITEMS", T::Float), Feld("REVENUE", T::Float), Feld("DATE_FROM", T::DateTime),
        Feld("DATE_TO", T::DateTime) };
    return std::make_shared<TListenDaten>(name, felder + KopfFelder());
}

void GruppenDiagrammFuellen(
    fb::Cursor& abfrage, fb::Transaction* transaktion, const TGruppenDiagramm& art, TListenDaten& ziel)
{
    fb::Cursor beschreibung(DataModuleMain->IB_ConnectionMain, transaktion);
    beschreibung.setSql(QStringLiteral("select DESCRIPTION from BAS_ARTICLES where ARTNO = :ARTNO"));
    TRangliste rang;
    const fb::CloseAtEnd zu { &abfrage };
    // Quantity and sum are the last two columns: 1 and 2 as a rule, 2 and 3 for kind 6, whose city
    // sits in column 1.
    const int letzte = art.berichtsart == 6 ? 3 : 2;
    for (abfrage.open(); !abfrage.eof(); abfrage.next()) {
        TDiagrammZeile z;
        z.anzahl = fb::Field(&abfrage, letzte - 1).asDouble();
        z.betrag = fb::Field(&abfrage, letzte).asDouble();
        if (art.berichtsart == 5 && art.alleMengenRunden)
            z.anzahl = RundenHalbGerade(z.anzahl);
        // Checked before hinzufuegen counts the row, so counts 0 to 22 stand for the first 23
        // groups. Later groups go into the remainder without labels, which also spares their
        // article lookup.
        if (rang.anzahlGruppen() < TRangliste::kEinzeln) {
            const QString label = fb::Field(&abfrage, 0).asString();
            if (art.berichtsart == 4) {
                z.label1 = label.isEmpty() ? QStringLiteral("---") : label;
                z.label2 = ArtikelBeschreibungLabel(ArtikelBeschreibung(beschreibung, label));
            } else if (art.berichtsart == 5) {
                z.label1 = label.isEmpty() ? QStringLiteral("(keine Angabe)") : label;
                if (!art.alleMengenRunden)
                    z.anzahl = RundenHalbGerade(z.anzahl);
            } else if (art.berichtsart == 6) {
                z.label1 = KundenLabel(label, fb::Field(&abfrage, 1).asString());
            } else {
                z.label1 = label;
            }
        }
        rang.hinzufuegen(z);
    }
    // Cleared only after the reading is done, so a failing query leaves the old rows in place.
    ziel.leeren();
    for (const TDiagrammZeile& r : rang.zeilen()) {
        const int z = ziel.anhaengen();
        ziel.setzen(z, QStringLiteral("LABEL1"), r.label1.left(50));
        ziel.setzen(z, QStringLiteral("LABEL2"), r.label2);
        ziel.setzen(z, QStringLiteral("NUMBER_OF_ITEMS"), r.anzahl);
        ziel.setzen(z, QStringLiteral("REVENUE"), r.betrag);
        ziel.setzen(z, QStringLiteral("DATE_FROM"), QDateTime(art.von, QTime(0, 0)));
        ziel.setzen(z, QStringLiteral("DATE_TO"), QDateTime(art.bis, QTime(0, 0)));
        KopfSpaltenSetzen(ziel, z, art.filterBeschreibung);
    }
}
