#pragma once
// Free helpers of the dialogs, views and models: lines of multi-line resource strings,
// the image file extension, the checks of a target folder and an image path, silent
// deletion and the date text.
#include <QString>

#include <ctime>
#include <vector>

namespace gui {

// messages of the path checks
inline constexpr uint32_t kMsgCreateFolder = 507; // asks to create a missing folder
inline constexpr uint32_t kMsgFolderNotCreated = 562;
inline constexpr uint32_t kMsgNoFileName = 565;
inline constexpr uint32_t kMsgInvalidPath = 576;

inline constexpr const char* kImageExtension = "kzi";

// the text before the first line feed (empty when there is none)
QString LoadStringLine1(uint32_t id);
// the text between the first and the second line feed, or all after the first
QString LoadStringLine2(uint32_t id);
// the text after the last line feed without any "&" (page and dialog titles)
QString LoadStringTitle(uint32_t id);
// the same rules on a text at hand
QString StringLine1(const QString& text);
QString StringLine2(const QString& text);
QString StringTitle(const QString& text);

// appends ".kzi" ("kzi" after a final dot) unless the extension is "kzi" in any case
QString EnsureImageExtension(const QString& path);

// Trims the path; "\" become "/". A doubled "/" gives message 576 and false. A relative
// path is made absolute against the working folder (empty: the root). An existing path
// gives true; otherwise message 507 asks to create the folder chain (failure: message 562,
// false; no: false). The checked path is written back in every case.
bool CheckTargetFolder(QString* path);
// Trims and normalises the path as above (576 for a doubled "/"), splits it into folder
// and file name (an empty name: message 565, false) and checks the folder with
// CheckTargetFolder. The path is always written back; folder and name only on success.
bool CheckImagePath(QString* path, QString* folder, QString* fileName);

// the files of a split image: x.kzi, x(1).kzi, x(2).kzi ... while they exist (the first
// always)
std::vector<QString> ImageFileParts(const QString& first);

// "<label>: N Teile, B Bytes, Dauer hh:mm:ss" of the files of an image and a time in ms
QString ImageFilesSummary(const QString& label, const QString& firstPart, int64_t milliseconds);
// the same over several images (an image and the images it builds on): every part of each
QString ImageFilesSummary(const QString& label, const QStringList& firstParts, int64_t milliseconds);

// deletes a file without asking, showing progress or errors; true when it is gone
bool DeleteFileSilently(const QString& path);

// the local date and time text "%x, %X" of a calendar record
QString FormatDateTime(const std::tm& time);

} // namespace gui
