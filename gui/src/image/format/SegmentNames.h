#pragma once
// Names of the segment files of an image: x.kzi, x(1).kzi, x(2).kzi ... A "(" or ")" is the
// last one in the name; the extension is the text from the last "." behind the last "/".
#include "gui/src/basement/CUString.h"

#include <cstdint>
#include <string>

namespace image {

std::u16string GetNextPartName(const std::u16string& name);
std::u16string GetPreviousPartName(const std::u16string& name);
// N of a trailing "(N)" before the extension; -1 when missing or negative
int64_t GetPartNumber(const std::u16string& name);
std::u16string GetBaseImageName(const std::u16string& name);
std::u16string GetFileNamePart(const std::u16string& name);
std::u16string GetFolderPart(const std::u16string& name);
std::u16string JoinFolderAndFileName(const std::u16string& folder, const std::u16string& path);

basement::CUString GetNextPartName(const basement::CUString& name);
basement::CUString GetPreviousPartName(const basement::CUString& name);
int64_t GetPartNumber(const basement::CUString& name);
basement::CUString GetBaseImageName(const basement::CUString& name);
basement::CUString GetFileNamePart(const basement::CUString& name);
basement::CUString GetFolderPart(const basement::CUString& name);
basement::CUString JoinFolderAndFileName(const basement::CUString& folder, const basement::CUString& path);

} // namespace image
