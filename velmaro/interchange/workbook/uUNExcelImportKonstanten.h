/*
 * Holds the customer sheet's columns as letters in a zero-based table, so column n stands at index
 * n - 1: column 27 is ExcelSpalten[26], "AA".
 */
#pragma once
// The column letters of the customer import sheet: column 1 is "A", column 83 "CE".
#include <array>

inline constexpr int ExcelKundenSpaltenAnzahl = 83;
// 26 + 26 + 26 + 5 entries give the 83; a shorter list would leave null pointers at the end.
inline constexpr std::array<const char*, ExcelKundenSpaltenAnzahl> ExcelSpalten = { "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "AA", "AB", "AC",
    "AD", "AE", "AF", "AG", "AH", "AI", "AJ", "AK", "AL", "AM", "AN", "AO", "AP", "AQ", "AR", "AS", "AT", "AU", "AV",
    "AW", "AX", "AY", "AZ", "BA", "BB", "BC", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BK", "BL", "BM", "BN", "BO",
    "BP", "BQ", "BR", "BS", "BT", "BU", "BV", "BW", "BX", "BY", "BZ", "CA", "CB", "CC", "CD", "CE" };
