#pragma once
// Input box and file dialogs. Each is a dialog run through execModal(), so a test
// answers it with ui::test::ModalScript under the object name given below.
#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

inline constexpr const char* kInputBoxName = "InputBox"; // a QInputDialog
inline constexpr const char* kOpenFileDialogName = "OpenFileDialog"; // a QFileDialog
inline constexpr const char* kSaveFileDialogName = "SaveFileDialog"; // a QFileDialog
inline constexpr const char* kFolderDialogName = "FolderDialog"; // a QFileDialog for folders

// Returns the text entered, or `value` unchanged when cancelled (*ok false).
QString inputBox(const QString& caption, const QString& prompt, const QString& value, bool* ok = nullptr);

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
