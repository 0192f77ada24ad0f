/*
 * Overwrites a header or line record with the markers for values that were not given, one each for
 * whole numbers, floating-point numbers and texts, and has the customer part of the header reset
 * by its own routine.
 */
#include "velmaro/documents/engine/uAuftragsRecord.h"

#include <initializer_list>

namespace {

void texteNichtAngegeben(std::initializer_list<QString*> felder)
{
    for (QString* f : felder)
        *f = kNichtAngegebenText;
}

} // namespace

void AuftragskopfRecordBearbeitungInitialisieren(TAuftragsKopf& r)
{
    r.ORDERTYPE = r.ORDERCATEGORY = kNichtAngegebenZahl;
    r.ORDERNO = r.EXT_ORDERSID = kNichtAngegebenZahl;
    r.ORDERDATE = r.CUSTORDDATE = r.DELDATE = r.SOURCETOTALNET = r.SOURCETOTALGROSS = kNichtAngegebenFloat;
    texteNichtAngegeben({ &r.INDIVIDUAL1, &r.INDIVIDUAL2, &r.INDIVIDUAL3, &r.INDIVIDUAL4, &r.INDIVIDUAL5, &r.NOTES,
        &r.DELCONDITIONNAME, &r.PAYCONDITIONNAME });
    KundenRecordBearbeitungInitialisieren(r.KUNDE);
}

void AuftragspositionRecordBearbeitungInitialisieren(TAuftragsposition& r)
{
    r.ARTID = kNichtAngegebenZahl;
    texteNichtAngegeben(
        { &r.ARTDESCR, &r.INDIVIDUAL1, &r.INDIVIDUAL2, &r.INDIVIDUAL3, &r.INDIVIDUAL4, &r.INDIVIDUAL5 });
    for (double* f : { &r.AMOUNT, &r.PRICENET, &r.DISCPERC, &r.DISCOUNT, &r.PRICENET_AD, &r.VAT_PERC, &r.VAT_VALUE,
             &r.PRICEGROSS, &r.PRICEGROSS_AD, &r.TOTALNET, &r.TOTALNET_AD, &r.TOTALGROSS, &r.TOTALGROSS_AD,
             &r.PURCHASEPRICE, &r.TOTALGROSSPROFIT })
        *f = kNichtAngegebenFloat;
    // The one line field without a marker: a line that nobody filled still counts as one whose net
    // unit price was entered.
    r.NETENTRY = 1;
}
