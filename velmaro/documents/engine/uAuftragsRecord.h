#pragma once
// The record of a quote or an order filled from outside data (a web-shop order) for the
// document engine's writer (uAuftragAnlegen.h), and the one sales line that the engine's
// line amounts work on (uPositionsBetraege.h). Fields hold the markers of
// velmaro/core/data/uUN_Recordtypen.h when they are not given.
#include "velmaro/core/data/uUN_Recordtypen.h"

#include <QString>

#include <vector>

// a document header with its customer (MOV_ORDERS)
struct TAuftragsKopf
{
    int ID = 0; // above 0: that document, otherwise a new one
    short ORDERTYPE = 2; // 1 quote, 2 order
    int ORDERNO = 0; // 0 or -32768: the next free number
    double ORDERDATE = 0, CUSTORDDATE = 0, DELDATE = 0; // date-times as day numbers
    short ORDERCATEGORY = 0;
    TKundenRecord KUNDE;
    QString INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5;
    QString NOTES;
    int EXT_ORDERSID = 0;
    QString DELCONDITIONNAME, PAYCONDITIONNAME;
    double SOURCETOTALNET = 0, SOURCETOTALGROSS = 0;
};

// one document line (MOV_ORDERS_POSITIONS)
struct TAuftragsposition
{
    int ARTID = 0; // 0 or below: a line without article
    QString ARTDESCR;
    double AMOUNT = 0;
    double PRICENET = 0;
    double DISCPERC = 0;
    double DISCOUNT = 0; // per unit, net
    double PRICENET_AD = 0;
    double VAT_PERC = 0;
    double VAT_VALUE = 0; // as the source delivers it
    double PRICEGROSS = 0;
    double PRICEGROSS_AD = 0;
    double TOTALNET = 0;
    double TOTALNET_AD = 0;
    double TOTALGROSS = 0;
    double TOTALGROSS_AD = 0;
    QString INDIVIDUAL1, INDIVIDUAL2, INDIVIDUAL3, INDIVIDUAL4, INDIVIDUAL5;
    unsigned char NETENTRY = 1; // 1: the net unit price was entered
    double PURCHASEPRICE = 0;
    double TOTALGROSSPROFIT = 0;
};

struct TAuftrag
{
    TAuftragsKopf KOPF;
    std::vector<TAuftragsposition> POSITIONEN;
};

// mark every field as not given (the header's ID and the customer's ids keep their values)
void AuftragskopfRecordBearbeitungInitialisieren(TAuftragsKopf& r);
void AuftragspositionRecordBearbeitungInitialisieren(TAuftragsposition& r);
