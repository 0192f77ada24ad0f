/*
 * Builds Qt's standard dialogs, runs them through execModal() and hands back what was chosen. Each
 * dialog lives on the stack of its function, so its values are read before that returns. The
 * object name is set before execModal(), since an installed modal handler can recognise the dialog
 * by it. Only QDialog::Accepted counts as an answer; with other results the caller's colour, font
 * and filter variables stay untouched. The file functions share runFileDialog() and differ in the
 * Choice they pass and in returning one path or the list.
 */
#include "platform/ui/core/StdDialogs.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>

namespace ui {

QString inputBox(const QString& caption, const QString& prompt, const QString& value, bool* ok)
{
    QInputDialog dialog(mainWindow());
    dialog.setObjectName(QString::fromLatin1(kInputBoxName));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(value);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    const bool accepted = execModal(dialog) == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    // A cancelled box and one accepted without a change both return the same text; only ok tells
    // them apart.
    return accepted ? dialog.textValue() : value;
}

std::optional<QString> passwordBox(const QString& caption, const QString& prompt, const QString& objectName)
{
    QInputDialog dialog(mainWindow());
    dialog.setObjectName(objectName);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    // An empty password that was accepted comes back as an empty string, not as nullopt, so
    // callers can tell it from a cancel.
    if (execModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

bool colorBox(const QColor& initial, QColor& color, QWidget* parent, const QString& caption)
{
    QColorDialog dialog(initial, parent ? parent : mainWindow());
    dialog.setObjectName(QString::fromLatin1(kColorDialogName));
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    // An accepted dialog without a valid colour is treated like a cancel, so color never receives
    // an invalid value.
    if (execModal(dialog) != QDialog::Accepted || !dialog.selectedColor().isValid())
        return false;
    color = dialog.selectedColor();
    return true;
}

bool fontBox(const QFont& initial, QFont& font, QWidget* parent, const QString& caption, bool nativeDialog)
{
    QFontDialog dialog(initial, parent ? parent : mainWindow());
    dialog.setObjectName(QString::fromLatin1(kFontDialogName));
    // The option is a negative one, hence the inversion: nativeDialog false, the default, sets
    // DontUseNativeDialog.
    dialog.setOption(QFontDialog::DontUseNativeDialog, !nativeDialog);
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    if (execModal(dialog) != QDialog::Accepted)
        return false;
    font = dialog.selectedFont();
    return true;
}

namespace {

enum class Choice { Open, OpenSeveral, Save, Folder };

// Sets up one QFileDialog from the request, with the differences between the four choices decided
// by `choice`. An empty list means cancelled; optional request fields that are empty leave the
// dialog's own defaults in place.
QStringList runFileDialog(const FileRequest& r, Choice choice)
{
    const bool save = choice == Choice::Save;
    QFileDialog dialog(r.parent ? r.parent : mainWindow(), r.caption, r.folder);
    // Open and OpenSeveral share the open dialog's name, so a script can't tell them apart unless
    // the request brings its own objectName.
    const char* name = save ? kSaveFileDialogName : choice == Choice::Folder ? kFolderDialogName : kOpenFileDialogName;
    dialog.setObjectName(r.objectName.isEmpty() ? QString::fromLatin1(name) : r.objectName);
    // the Qt dialog, so that it can be worked like any other form
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    switch (choice) {
    case Choice::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Choice::OpenSeveral:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case Choice::Save:
        // AnyFile lets the user name a file that doesn't exist yet, which the ExistingFile modes
        // refuse.
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case Choice::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    // The dialog itself asks before an existing file is chosen for saving; a caller that clears
    // overwritePrompt gets the path without that question.
    if (save && !r.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!r.filters.isEmpty())
        dialog.setNameFilters(r.filters);
    // With the suffix "pdf", a typed "list" is returned as "list.pdf", while "list.txt" keeps its
    // own suffix.
    if (!r.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(r.defaultSuffix);
    if (!r.fileName.isEmpty())
        dialog.selectFile(r.fileName);
    dialog.setLabelText(QFileDialog::Accept,
        save                           ? QStringLiteral("Speichern")
            : choice == Choice::Folder ? QStringLiteral("Auswählen")
                                       : QStringLiteral("Öffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    if (execModal(dialog) != QDialog::Accepted)
        return {};
    // Written only after acceptance, so on cancel the caller's string keeps its earlier value.
    if (r.selectedFilter)
        *r.selectedFilter = dialog.selectedNameFilter();
    QStringList files = dialog.selectedFiles();
    // Normalises each path so that callers can compare them as text: "/a/../b//c" becomes "/b/c".
    for (QString& f : files)
        f = QDir::cleanPath(f);
    return files;
}

QString first(const QStringList& files)
{
    // Turns the empty list of a cancelled dialog into an empty text, as calling first() on an
    // empty list isn't allowed.
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString openFileName(const FileRequest& request)
{
    return first(runFileDialog(request, Choice::Open));
}
QString saveFileName(const FileRequest& request)
{
    return first(runFileDialog(request, Choice::Save));
}
QStringList openFileNames(const FileRequest& request)
{
    return runFileDialog(request, Choice::OpenSeveral);
}
QString folderName(const FileRequest& request)
{
    return first(runFileDialog(request, Choice::Folder));
}

} // namespace ui
