#pragma once
// Brings the closing texts of the letter text modules (SYS_TEXTMODULES of KIND 6) into one
// uniform font: each text is read as rich text (plain text is taken as it is), the whole
// text gets the font "Arial" in 10 points and is stored back as RTF.
#include <cstdint>

namespace fb {
class Transaction;
}

namespace dbadmin {

// Works in the given transaction (the update's); commits nothing. 1 done, -1 an error
// occurred (rows changed before it stay in the transaction until the caller rolls back).
// statusFenster: the progress window shows the texts done (false without a display).
int8_t MemoDurchRTFErsetzen(fb::Transaction& transaktion, bool statusFenster = true);

} // namespace dbadmin
