#pragma once
// Input box, password box, colour and file dialogs. Each is a dialog run through execModal(), so a test
// answers it with ui::test::ModalScript under the object name given below.
#include <QString>
#include <QStringList>

#include <optional>

class QColor;
class QFont;
class QWidget;

namespace ui {

inline constexpr const char* kInputBoxName = "InputBox"; // a QInputDialog
inline constexpr const char* kColorDialogName = "ColorDialog"; // a QColorDialog
inline constexpr const char* kFontDialogName = "FontDialog"; // a QFontDialog
inline constexpr const char* kOpenFileDialogName = "OpenFileDialog"; // a QFileDialog
inline constexpr const char* kSaveFileDialogName = "SaveFileDialog"; // a QFileDialog
inline constexpr const char* kFolderDialogName = "FolderDialog"; // a QFileDialog for folders

// Returns the text entered, or `value` unchanged when cancelled (*ok false).
QString inputBox(const QString& caption, const QString& prompt, const QString& value, bool* ok = nullptr);
// A password typed into a box that shows dots; nullopt when cancelled. objectName is the name
// a test answers the box by.
std::optional<QString> passwordBox(const QString& caption, const QString& prompt, const QString& objectName);
// The colour chosen, starting from `initial`; false and `color` unchanged when cancelled.
bool colorBox(const QColor& initial, QColor& color, QWidget* parent = nullptr, const QString& caption = QString());
// The font chosen, starting from `initial`; false and `font` unchanged when cancelled. The
// platform's own dialog only when nativeDialog is set.
bool fontBox(const QFont& initial, QFont& font, QWidget* parent = nullptr, const QString& caption = QString(),
    bool nativeDialog = false);

struct FileRequest
{
    QString caption {};
    QString folder {}; // initial folder
    QString fileName {}; // proposed file name
    QStringList filters {}; // "PDF-Dateien (*.pdf)", ...
    QString defaultSuffix {}; // appended when the user types none ("pdf")
    bool overwritePrompt = true; // save only
    QWidget* parent = nullptr;
    QString* selectedFilter = nullptr; // receives the filter the file was chosen with
    QString objectName {}; // the name a test answers the dialog by; empty: the standard one
};

// The chosen file's full path, or an empty text when cancelled.
QString openFileName(const FileRequest& request);
QString saveFileName(const FileRequest& request);
// The chosen files (several may be marked), or an empty list when cancelled.
QStringList openFileNames(const FileRequest& request);
// The chosen folder's full path, or an empty text when cancelled; request.folder is the one
// shown first (filters, file name and suffix do not apply).
QString folderName(const FileRequest& request);

} // namespace ui
