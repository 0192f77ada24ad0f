/*
 * Keeps copied grid rows in a small text file: a marker line, the form name, the grid name, then
 * one id per line. Copying writes the file as a whole, reading parses it strictly, and the lookup
 * by form and grid builds on reading. Windows therefore share the copy through the file alone, and
 * nothing is cached in the object.
 */
#include "velmaro/core/data/RowClipboard.h"

#include "platform/rtl/FileReplace.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QDir>
#include <QFile>

namespace {

constexpr char kKennung[] = "VELMARO-ROWCOPY 1";

} // namespace

RowClipboard::RowClipboard(QString folder)
{
    // Without a settings object an empty folder stays empty, and the file is then looked up
    // relative to the working directory.
    if (folder.isEmpty() && Global && Global->Pfade)
        folder = Global->Pfade->Settings;
    path_ = QDir(folder).filePath(QStringLiteral("SYSDCOPY.txt"));
}

bool RowClipboard::copy(const RowClipboardContent& content) const
{
    QByteArray text = QByteArray(kKennung) + '\n' + content.FormName.toUtf8() + '\n' + content.GridName.toUtf8() + '\n';
    for (int id : content.Ids)
        text += QByteArray::number(id) + '\n';
    return rtl::replaceFileContent(path_, text);
}

std::optional<RowClipboardContent> RowClipboard::read() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> zeilen = f.readAll().split('\n');
    // A copy without ids still splits into four parts, the last one empty, and reads back as an
    // empty list, not as nothing.
    if (zeilen.size() < 3 || zeilen[0] != kKennung)
        return std::nullopt;
    RowClipboardContent c;
    c.FormName = QString::fromUtf8(zeilen[1]);
    c.GridName = QString::fromUtf8(zeilen[2]);
    for (qsizetype i = 3; i < zeilen.size(); ++i) {
        if (zeilen[i].isEmpty())
            continue;
        bool ok = false;
        const int id = zeilen[i].toInt(&ok);
        // One line that is no number rejects the whole copy, so a paste gets all ids or none.
        if (!ok)
            return std::nullopt;
        c.Ids << id;
    }
    return c;
}

std::optional<QList<int>> RowClipboard::idsFor(const QString& formName, const QString& gridName) const
{
    const auto c = read();
    if (!c || c->FormName != formName || c->GridName != gridName)
        return std::nullopt;
    return c->Ids;
}
