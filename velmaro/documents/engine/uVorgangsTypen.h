#pragma once
// Code sets of the document tables and of the engine's state: the kind of the open
// document, the delivery, invoicing, purchase and issue states, order types, VAT codes,
// price kinds and the numbering schemes.
#include <cstdint>

// the kind of the open document; one bit each, never combined
enum TVorgangsart : std::uint8_t {
    vaKeiner = 0,
    vaAngebot = 1,
    vaAuftrag = 2,
    vaLieferschein = 4,
    vaRechnung = 8, // invoices and credit notes
    vaMahnung = 16,
    vaBrief = 32,
    vaBestellung = 64,
};

// MOV_ORDERS.ORDERDELSTATE; quotes read the values as open, order created, order unlikely
enum TLieferstatus : std::int16_t {
    lsNochZuLiefern = 0,
    lsTeilweiseGeliefert = 1,
    lsKomplettGeliefert = 2,
};

// MOV_DELIVERIES.DELINVSTATE
enum TAbrechnungsstatus : std::int16_t {
    asNochAbzurechnen = 0,
    asTeilweiseAbgerechnet = 1,
    asKomplettAbgerechnet = 2,
};

// MOV_PURCHASE.PURCHASESTATE
enum TBestellstatus : std::int16_t {
    bsNochZuLiefern = 10,
    bsTeilweiseGeliefert = 20,
    bsKomplettGeliefert = 30,
};

// LOCKED of every header table: 10 issued, 0 or empty not issued
enum TAusgabestatus : std::int16_t {
    agNichtAusgegeben = 0,
    agAusgegeben = 10,
};

// MOV_ORDERS.ORDERTYPE
enum TAuftragstyp : std::int16_t {
    atAngebot = 1,
    atAuftrag = 2,
};

// VATCODE of the lines: no VAT, the header's first rate, its second
enum TMwstCode : std::int16_t {
    mcKeine = 0,
    mcSatz1 = 1,
    mcSatz2 = 2,
};

// PRICEKIND of orders and invoices
enum TPreisart : std::int16_t {
    paNetto = 0,
    paBrutto = 1,
};

// the category of the open document (numbers of the report template categories)
enum TTextbausteinArt : std::uint8_t {
    tbKeine = 0,
    tbAngebot = 1,
    tbAuftrag = 2,
    tbLieferschein = 3,
    tbRechnung = 4,
    tbMahnung = 5,
    tbBrief = 6,
    tbBestellung = 7,
};

// numbering scheme of a document kind
enum TNummernkreisArt : int {
    nkFortlaufend = 1, // running number from a start value
    nkJahr = 2, // start-up year and a counter of 1 to 6 digits
    nkTag = 3, // year, month, day and a two-digit counter
    nkMonat = 4, // year, month and a four-digit counter
};

// the result of the next-number routines when the range of the scheme is full
inline constexpr int NummernkreisVoll = -100;
// the result of the default routines for a full number range (NummernkreisVoll as a byte)
inline constexpr unsigned char NummernkreisVollErgebnis = static_cast<unsigned char>(NummernkreisVoll);
// the key that opens a header query on no row (a new document is appended to it)
inline constexpr int NeuerVorgangSchluessel = -1000;
// the option ("true") that has the order and delivery note of a 1:1 invoice take its
// individual fields
inline constexpr int OptionKetteIndividuell = 120;
