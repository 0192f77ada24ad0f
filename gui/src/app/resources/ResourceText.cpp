/*
 * Cuts multi-line resource strings into lines and titles, checks paths typed by the user, and
 * lists and sums up the files of split images. An image path is normalised and split by
 * CheckImagePath, which passes the folder on to CheckTargetFolder; both report problems through
 * Box, which fetches the text by id, so the resource module must be installed first. The path
 * checks rewrite the caller's string, so the caller goes on with the normalised path.
 */
#include "gui/src/app/resources/ResourceText.h"
#include "gui/src/app/resources/OperationHelpers.h"

#include "gui/src/app/resources/ResourceLibrary.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Message.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <filesystem>

namespace gui {

namespace {

// The argument replaces each "%s" of the text or, when there is none, follows after a blank line.
// A null QString means no argument; an empty one that is not null is still inserted.
ui::Button Box(uint32_t id, const QString& argument, ui::Icon icon, unsigned buttons)
{
    QString text = MakeResString(id);
    if (!argument.isNull())
        text = text.contains(QLatin1String("%s")) ? QString(text).replace(QLatin1String("%s"), argument)
                                                  : text + QStringLiteral("\n\n") + argument;
    return ShowProductMessage(icon, text, nullptr, buttons);
}

QString Normalised(const QString& path)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    return p;
}

} // namespace

// A text without a line feed gives an empty string, not the whole text.
QString StringLine1(const QString& text)
{
    const qsizetype lf = text.indexOf(u'\n');
    return lf < 0 ? QString() : text.left(lf);
}

// For "a\nb\nc" the line feeds are at 1 and 3, so one character from index 2 is taken: "b". "a\nb"
// gives "b" as well.
QString StringLine2(const QString& text)
{
    const qsizetype first = text.indexOf(u'\n');
    if (first < 0)
        return QString();
    const qsizetype second = text.indexOf(u'\n', first + 1);
    return second < 0 ? text.mid(first + 1) : text.mid(first + 1, second - first - 1);
}

QString StringTitle(const QString& text)
{
    // Without a line feed lastIndexOf gives -1, so the title starts at 0 and is the whole text.
    QString title = text.mid(text.lastIndexOf(u'\n') + 1);
    title.remove(u'&');
    return title;
}

QString LoadStringLine1(uint32_t id)
{
    return StringLine1(MakeResString(id));
}

QString LoadStringLine2(uint32_t id)
{
    return StringLine2(MakeResString(id));
}

QString LoadStringTitle(uint32_t id)
{
    return StringTitle(MakeResString(id));
}

QString EnsureImageExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    // A dot counts only after the last slash: "/a.kzi/b" has its dot at 2 and its slash at 6 and
    // becomes "/a.kzi/b.kzi". Another extension is kept, so "x.txt" becomes "x.txt.kzi".
    if (dot >= 0 && dot > slash && path.mid(dot + 1).compare(QLatin1String(kImageExtension), Qt::CaseInsensitive) == 0)
        return path;
    QString out = path;
    if (!out.endsWith(u'.'))
        out += u'.';
    return out + QLatin1String(kImageExtension);
}

bool CheckTargetFolder(QString* pathInOut)
{
    if (!pathInOut)
        return false;
    QString path = Normalised(*pathInOut);
    // Has to be tested before cleanPath, which would quietly merge the doubled slashes.
    if (path.contains(QLatin1String("//"))) {
        *pathInOut = path;
        Box(kMsgInvalidPath, QString(), ui::Icon::Error, ui::buttonBit(ui::Ok));
        return false;
    }
    if (path.isEmpty())
        path = QStringLiteral("/");
    else if (!QDir::isAbsolutePath(path))
        path = QDir::current().absoluteFilePath(path);
    path = QDir::cleanPath(path);
    *pathInOut = path;
    if (QFileInfo::exists(path))
        return true;
    // Any answer other than Yes counts as a refusal.
    if (Box(kMsgCreateFolder, path, ui::Icon::Error, ui::buttons(ui::Yes, ui::No)) != ui::Yes)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path.toStdString(), ec);
    // The error code overload reports failure without throwing; the folder is then looked up
    // again, so success means that it is really there.
    if (ec || !QFileInfo(path).isDir()) {
        Box(kMsgFolderNotCreated, path, ui::Icon::Error, ui::buttonBit(ui::Ok));
        return false;
    }
    return true;
}

bool CheckImagePath(QString* pathInOut, QString* folder, QString* fileName)
{
    if (!pathInOut)
        return false;
    QString path = Normalised(*pathInOut);
    *pathInOut = path;
    if (path.indexOf(QLatin1String("//"), 1) >= 0 || path.startsWith(QLatin1String("//"))) {
        Box(kMsgInvalidPath, QString(), ui::Icon::Error, ui::buttonBit(ui::Ok));
        return false;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/x.kzi" has its slash at 0 and keeps "/" as the folder; "x.kzi" has none and leaves the
    // folder empty.
    QString dir = slash < 0 ? QString() : path.left(slash == 0 ? 1 : slash);
    const QString name = path.mid(slash + 1);
    if (name.isEmpty()) {
        Box(kMsgNoFileName, QString(), ui::Icon::Error, ui::buttonBit(ui::Ok));
        return false;
    }
    // Filled in here because CheckTargetFolder takes an empty path for the root.
    if (dir.isEmpty())
        dir = QDir::currentPath();
    if (!CheckTargetFolder(&dir))
        return false;
    *pathInOut = dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
    if (folder)
        *folder = dir;
    if (fileName)
        *fileName = name;
    return true;
}

bool DeleteFileSilently(const QString& path)
{
    std::error_code ec;
    const std::filesystem::path p = path.toStdString();
    // Folders are refused first, since remove would also delete an empty one. A file that does not
    // exist gives false too, as nothing was removed.
    if (std::filesystem::is_directory(p, ec))
        return false;
    return std::filesystem::remove(p, ec) && !ec;
}

QString FormatDateTime(const std::tm& time)
{
    std::tm t = time;
    char text[128] = {};
    // A result of 0 means that the text did not fit the buffer, whose content is then not usable.
    if (std::strftime(text, sizeof text, "%x, %X", &t) == 0)
        return QString();
    return QString::fromLocal8Bit(text);
}

std::vector<QString> ImageFileParts(const QString& first)
{
    const QFileInfo info(first);
    // The base name runs to the last dot, so "a.b.kzi" splits into "a.b" and ".kzi".
    QString stem = info.path() + u'/' + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    // a later part names the same image: its parts are counted from the first
    static const QRegularExpression later(QStringLiteral("\\(\\d+\\)$"));
    // Given "x(2).kzi", counting starts from "x.kzi" if that exists; otherwise the brackets are
    // taken as part of the image's own name.
    if (const QRegularExpressionMatch m = later.match(stem);
        m.hasMatch() && QFileInfo::exists(stem.left(m.capturedStart()) + suffix))
        stem = stem.left(m.capturedStart());
    std::vector<QString> parts { stem + suffix };
    // The first gap ends the list: with x(1) and x(3) present but no x(2), only x and x(1) are
    // returned.
    for (int n = 1; n < 10000; ++n) {
        const QString part = QStringLiteral("%1(%2)%3").arg(stem).arg(n).arg(suffix);
        if (!QFileInfo::exists(part))
            break;
        parts.push_back(part);
    }
    return parts;
}

QString ImageFilesSummary(const QString& label, const QString& firstPart, int64_t milliseconds)
{
    return ImageFilesSummary(label, QStringList { firstPart }, milliseconds);
}

QString ImageFilesSummary(const QString& label, const QStringList& firstParts, int64_t milliseconds)
{
    // Duplicates are not removed, so an image listed twice counts twice. A missing file adds to
    // the number of parts but 0 bytes to the size.
    std::vector<QString> parts;
    for (const QString& first : firstParts)
        for (const QString& part : ImageFileParts(first))
            parts.push_back(part);
    qint64 bytes = 0;
    for (const QString& part : parts)
        bytes += QFileInfo(part).size();
    // Rounds to the nearest second: 3725600 ms become 3726 s, shown as 01:02:06.
    const int64_t seconds = (milliseconds + 500) / 1000;
    return QStringLiteral("%1: %2 %3, %4 Bytes, Dauer %5:%6:%7")
        .arg(label)
        .arg(parts.size())
        .arg(parts.size() == 1 ? QStringLiteral("Teil") : QStringLiteral("Teile"))
        .arg(rtl::GermanLocale().toString(bytes))
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace gui
