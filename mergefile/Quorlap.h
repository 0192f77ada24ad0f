#pragma once
// Quorlap: writes WordPerfect 6.x secondary merge data files for the mail merge.
//
// Calling order: MRGInitDataFile, MRGCreateFieldNames, then per record MRGAddField for
// each field and MRGEndRecord, finally MRGCloseDataFile. The library serves one file at a
// time; its state is process-wide and unguarded, so the calls must come one after another.
//
// Texts are 8-bit ANSI text (Windows-1252). Characters above 0x7F are written as
// WordPerfect extended characters, spaces as WordPerfect soft spaces, line breaks as hard
// returns, tabs as left tabs.
#include <cstdint>

#if defined(_WIN32)
#define QUORLAP_API __declspec(dllexport)
#define QUORLAP_CALL __stdcall
#else
#define QUORLAP_API __attribute__((visibility("default")))
#define QUORLAP_CALL
#endif

extern "C" {

// Handle of an open merge data file; 0 means none. A handle is never handed out twice in
// one process; a closed or unknown handle is treated like 0 (the calls do nothing).
typedef std::intptr_t MRGHandle;

// Creates (or replaces) the file and writes the prefix. Only the low 8 bits of flag count:
// 0 writes minor version 0, anything else minor version 1. Returns 0 when the name is
// missing or the file cannot be created.
QUORLAP_API MRGHandle QUORLAP_CALL MRGInitDataFile(std::int32_t flag, const char* fileName);

// Writes the field-names record (names separated by ";"). Returns count + 1, computed in
// the low 16 bits.
QUORLAP_API std::int32_t QUORLAP_CALL MRGCreateFieldNames(MRGHandle handle, const char* names, std::int32_t count);

// Writes one field of the current record.
QUORLAP_API void QUORLAP_CALL MRGAddField(MRGHandle handle, const char* text);

// Ends the current record.
QUORLAP_API void QUORLAP_CALL MRGEndRecord(MRGHandle handle);

// Writes a merge code (its low byte). Returns 1.
QUORLAP_API std::int32_t QUORLAP_CALL MRGAddMergeCode(MRGHandle handle, std::uint32_t code);

// Stores the file length into the prefix and closes the file. Returns non-zero when the
// file was written and closed without error, 0 when any write failed or the handle is not that of an open file.
QUORLAP_API std::int32_t QUORLAP_CALL MRGCloseDataFile(MRGHandle handle);

} // extern "C"
