#pragma once
// Counts the writes to the option table made through the main data module, so that a reader
// that keeps options knows when to read them again; the statement that reads all options.
#include <atomic>

// every row of the option table (ID, OPTIONVALUE): the readers of all options use this one
// text, so that they share its prepared statement on a connection
inline constexpr const char* AlleOptionenLesen = "SELECT ID, OPTIONVALUE FROM SYS_OPTIONS";

inline std::atomic<unsigned>& OptionenGeschrieben()
{
    static std::atomic<unsigned> zaehler { 0 };
    return zaehler;
}
