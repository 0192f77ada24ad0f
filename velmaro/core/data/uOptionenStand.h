#pragma once
// Counts the writes to the option table made through the main data module, so that a reader
// that keeps options knows when to read them again.
#include <atomic>

inline std::atomic<unsigned>& OptionenGeschrieben()
{
    static std::atomic<unsigned> zaehler { 0 };
    return zaehler;
}
