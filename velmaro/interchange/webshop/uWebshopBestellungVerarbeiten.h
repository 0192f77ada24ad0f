#pragma once
// An imported web-shop order (a row of EXT_ORDERS with its lines and its buyer) turned into a
// quote or an order of the document engine and, on request, at once into the delivery note and
// the invoice that follow from it. The buyer is mapped to a customer (found by number or shop
// number, or created), every line to an article, freight and surcharges become lines of their
// configured articles, and the web-shop order is linked to the new order.
#include "platform/fb/Transaction.h"

class TDataModuleWebShop;

// what the processing makes of a web-shop order
enum class TWebshopBeleg : unsigned char {
    Angebot = 1,
    Auftrag = 2,
    Lieferschein = 3, // an order and a delivery note over all its lines
    Rechnung = 4, // an order, a delivery note and an invoice over the note
};

// The ID of the last document made (the quote or order, the delivery note, the invoice); -1
// when the customer or an article could not be determined, the customer could not be created,
// or after an unexpected failure; -2 when the web-shop order does not exist, is processed
// already or in work on another workstation, or the engine made none of the documents.
//
// Without a transaction the routine owns its unit of work. A customer created or brought up to
// date is committed before the documents are written. A quote or an order is made in the
// engine's document transaction and left there, with the link, for the document editor to save
// or discard; the web-shop order row stays locked until then. Processing refuses to start while
// the document transaction holds an unsaved document. The delivery note and the invoice are
// made with their order in a unit of work of their own that is committed when all of them were
// made. A failure rolls back every document. With a transaction nothing is committed or rolled
// back.
//
// reserviert is not read; drucken and druckOption go to the delivery note and the invoice.
int WebshopBestellungVerarbeiten(fb::Transaction* transaktion, int bestellungID, TWebshopBeleg art,
    bool reserviert = true, bool drucken = false, int druckOption = 0);

// The data module of the web-shop routines; created on first use, nullptr when it could not be
// created (the message was shown). The processing frees a module it created itself.
TDataModuleWebShop* DataModuleWebShop();
void DataModuleWebShopFreigeben();
