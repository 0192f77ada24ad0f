#pragma once
// The words for an engine error record: its 40-digit text split into status, module,
// source file, line and code, and a name for each. The program carries these functions
// itself; LoadErrorTextLibrary fills the five process-wide pointers the error report calls
// when present.
#include "gui/src/basement/CUString.h"

#include <cstdint>

namespace gui {

using BuildErrorInformationFromErrorStringFn = int (*)(basement::CUString text, uint32_t* record);
using ErrorNumberAsStringFn = int (*)(uint32_t value, basement::CUString* text);

struct ErrorTextFunctions
{
    BuildErrorInformationFromErrorStringFn BuildErrorInformationFromErrorString = nullptr;
    ErrorNumberAsStringFn GetNTSTATUSAsString = nullptr;
    ErrorNumberAsStringFn GetModuleIDAsString = nullptr;
    ErrorNumberAsStringFn GetFileIDAsString = nullptr;
    ErrorNumberAsStringFn GetErrorCodeAsString = nullptr;
};

// the pointers the error report calls; all null until LoadErrorTextLibrary
ErrorTextFunctions& ErrorText();
// fills the pointers; true
bool LoadErrorTextLibrary();
// empties them again
void FreeErrorTextLibrary();

// 40 hexadecimal digits into five u32 (status, module, file, line, code); 0 on success,
// 87 for another text or no record
int BuildErrorInformationFromErrorString(basement::CUString text, uint32_t* record);
// the name of a status ("STATUS_ACCESS_DENIED (0xC0000022)"); 0 on success, 87 without text
int GetNTSTATUSAsString(uint32_t status, basement::CUString* text);
int GetModuleIDAsString(uint32_t module, basement::CUString* text);
int GetFileIDAsString(uint32_t file, basement::CUString* text);
int GetErrorCodeAsString(uint32_t code, basement::CUString* text);

} // namespace gui
