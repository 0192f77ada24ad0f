#include "platform/ui/core/StdDialogs.h"

#include "platform/ui/core/Activation.h"
#include "platform/ui/core/Modal.h"

#include <QDir>
#include <QFileDialog>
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
    return accepted ? dialog.textValue() : value;
}

namespace {

QString runFileDialog(const FileRequest& r, bool save)
{
    QFileDialog dialog(r.parent ? r.parent : mainWindow(), r.caption, r.folder);
    dialog.setObjectName(QString::fromLatin1(save ? kSaveFileDialogName : kOpenFileDialogName));
    // the Qt dialog, so that it can be worked like any other form
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save && !r.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!r.filters.isEmpty())
        dialog.setNameFilters(r.filters);
    if (!r.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(r.defaultSuffix);
    if (!r.fileName.isEmpty())
        dialog.selectFile(r.fileName);
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("Speichern") : QStringLiteral("Öffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    if (execModal(dialog) != QDialog::Accepted)
        return {};
    if (r.selectedFilter)
        *r.selectedFilter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : QDir::cleanPath(files.first());
}

} // namespace

QString openFileName(const FileRequest& request)
{
    return runFileDialog(request, false);
}
QString saveFileName(const FileRequest& request)
{
    return runFileDialog(request, true);
}

} // namespace ui
