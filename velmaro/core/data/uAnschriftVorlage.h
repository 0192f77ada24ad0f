#pragma once
// The address format the program uses when no text module of kind 7 is the default.
#include <QString>

// the country code stands before the postcode only for an address outside the client firm's
// country; lines end with CR LF
QString StandardAnschriftVorlage();
