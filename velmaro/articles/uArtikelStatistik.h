#pragma once
// The figures of an article: stock, reserved and ordered quantities, and the quantity
// sold, the net turnover and the gross profit of this year, last year and in total.

namespace fb {
class Transaction;
}

struct TArtikelBestand
{
    double Aktuell = 0; // GET_STOCK_REAL
    double Reserviert = 0; // GET_STOCK_RESERVED: undelivered order quantities
    double Bestellt = 0; // GET_STOCK_PURCHASED: ordered from suppliers, not yet received
};
// the stock figures of article artId (all 0 when it does not exist)
TArtikelBestand ArtikelBestandHolen(fb::Transaction* transaktion, int artId);

struct TArtikelStatistik
{
    double VerkauftLetztesJahr = 0, VerkauftDiesesJahr = 0, VerkauftGesamt = 0; // order quantities
    double UmsatzLetztesJahr = 0, UmsatzDiesesJahr = 0, UmsatzGesamt = 0; // invoiced net
    double RohertragLetztesJahr = 0, RohertragDiesesJahr = 0, RohertragGesamt = 0;
};
// the sales figures of article artId, "this year" being jahr, read in the main transaction
TArtikelStatistik ArtikelStatistikHolen(int artId, int jahr);
// the calendar year of the day the program was started
int ProgrammStartJahr();
