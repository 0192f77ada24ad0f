#pragma once
// The sentences a user reads for a failed engine operation: one per code an image check,
// restore or creation can end with, naming the file or disk the failure is about, with the
// code after it. The windows and the command line take them from here.
#include "platform/native/NtTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace image {

// One code and its sentence; "%1" stands for the file or disk (the error record's subject),
// "%2" for the amount a target lacks. A code's sentence without a subject is the one
// without "%1" (withoutSubject).
struct FailureText
{
    int32_t code;
    const char* withSubject;
    const char* withoutSubject;
};

// the table, ascending by code
const std::vector<FailureText>& FailureTexts();

// the entry of a code, or null when the table has none
const FailureText* FindFailureText(int32_t code);

// "9 MiB", "17 KiB", "512 Bytes": an amount as the sentences name it, rounded up
std::string AmountText(uint64_t bytes);

// The sentence for a failure (UTF-8): the code's sentence with the subject, or, for a failed
// system call and a code the table lacks, the status's words; then " (Code N)" or, without
// a code, " (Status 0xSSSSSSSS)".
std::string FailureSentence(native::NTSTATUS status, int32_t code, const std::u16string& subject, uint64_t missing);

// FailureSentence of the process-wide error record
std::string FailureSentenceOfRecord();

} // namespace image
