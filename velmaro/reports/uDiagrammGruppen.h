#pragma once
// The ranked group charts of turnover and order intake (per order category, article, article
// category, customer, customer category): one row per group read from the chart's query,
// the top groups labelled, the rest summed up in "Sonstige", written to the chart's list data.
#include <QDate>
#include <QString>

#include <memory>

class TListenDaten;
namespace fb {
class Cursor;
class Transaction;
} // namespace fb

struct TGruppenDiagramm
{
    // 4 article (label the article number, the description looked up), 5 article category,
    // 6 customer (name and city); any other kind shows the group's label as it stands
    int berichtsart = 0;
    // the category chart's quantities rounded in every row, the remainder's sum too;
    // otherwise only in the groups shown on their own
    bool alleMengenRunden = false;
    QString filterBeschreibung;
    QDate von, bis;
};

// The list data of a group chart under the pipeline name: LABEL1, LABEL2, NUMBER_OF_ITEMS,
// REVENUE, DATE_FROM, DATE_TO and the header fields.
std::shared_ptr<TListenDaten> GruppenDiagrammListe(const QString& name);

// Reads the-to-be query abfrage (label, for the customer chart the city, then the
// quantity and the sum) and fills ziel. Article descriptions are read in transaktion.
void GruppenDiagrammFuellen(
    fb::Cursor& abfrage, fb::Transaction* transaktion, const TGruppenDiagramm& art, TListenDaten& ziel);
