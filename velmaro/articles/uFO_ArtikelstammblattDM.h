#pragma once
// The article master sheet: the article with its figures, its sales prices, stock and
// purchasing data, suppliers with their price scales and properties as the pipelines
// "ARTICLES_DATA", "ARTICLE_PRICES", "STOCK_DATA", "SUPPLIER_PRICE_DATA" and
// "ARTICLES_PROPERTIES", shown by the list preview (list 30, "Artikelstammblatt.01") or, without
// one, by a preview of its own.
#include "platform/report/data/Pipeline.h"

#include <QString>

#include <memory>

namespace fb {
class Transaction;
}
namespace report {
class Template;
}

struct TArtikelstammblattDaten
{
    std::shared_ptr<report::RowSetPipeline> Artikel, Preise, Lager, Lieferanten, Merkmale;
    report::PipelineSet alle() const { return { Artikel, Preise, Lager, Lieferanten, Merkmale }; }
};

// the pipelines of article id, read in transaktion (none: the main transaction); jahr is
// the current year of the figures
TArtikelstammblattDaten ArtikelstammblattDatenLesen(fb::Transaction* transaktion, int id, int jahr);

// the figures of the sheet: ordered quantity (decimal), net turnover and gross profit of
// article id in year jahr, or in total for jahr 0
double AnzahlArtikel(int id, int jahr);
double UmsatzArtikel(int id, int jahr);
double RohertragArtikel(int id, int jahr);
// the label of unit id; false and empty when there is no such unit
bool EinheitHolen(int einheitId, QString& text);

// "<Templates>/30/Artikelstammblatt.01.rtm" when present, else the sheet of this program
report::Template ArtikelstammblattVorlage();

// prepares the data of article id and shows the preview modally
void ArtikelstammblattSeitenansicht(fb::Transaction* transaktion, int id);
