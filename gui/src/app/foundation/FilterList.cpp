/*
 * Keeps ordered mask lists and moves them to and from one registry value through the string-list
 * functions of the registry layer; the two default sets are built on first use and shared by
 * reference.
 */
#include "gui/src/app/foundation/FilterList.h"

namespace gui {

void CFilterList::Assign(const CFilterList& other)
{
    // Clearing first would empty the source as well when both are the same list.
    if (&other == this)
        return;
    clear();
    for (const QString& s : other)
        append(s);
}

int CFilterList::AppendAll(const std::vector<QString>& strings)
{
    if (strings.empty())
        return 87;
    for (const QString& s : strings)
        append(s);
    return 0;
}

int CFilterList::Save(HKEY root, const QString& subKey, const QString& valueName) const
{
    // RegWriteStringList would store a lone zero for an empty list, so the removal has to be
    // chosen here.
    if (isEmpty())
        return RegRemoveValue(root, subKey, valueName);
    return RegWriteStringList(root, subKey, valueName, *this);
}

int CFilterList::Load(HKEY root, const QString& subKey, const QString& valueName)
{
    QStringList read;
    clear();
    // The list is already cleared, so a failed read leaves no earlier masks behind.
    if (!RegReadStringList(root, subKey, valueName, &read))
        return 0;
    for (const QString& s : read)
        append(s);
    return 1;
}

const std::vector<QString>& DefaultExcludeMasks()
{
    static const std::vector<QString> masks = { QStringLiteral("pagefile.sys"), QStringLiteral("hiberfil.sys") };
    return masks;
}

const std::vector<QString>& DefaultNoCompressMasks()
{
    static const std::vector<QString> masks = [] {
        std::vector<QString> m;
        for (const char* s : { "*.7z", "*.ace", "*.arj", "*.bz2", "*.cab", "*.gz", "*.iso", "*.lha", "*.lzh", "*.tgz",
                 "*.rar", "*.z", "*.zip", "*.ac3", "*.avi", "*.ogg", "*.ogm", "*.mov", "*.mp3", "*.mpg", "*.mpe",
                 "*.mpeg", "*.mpg4", "*.wma", "*.wmf", "*.wmv" })
            m.push_back(QString::fromLatin1(s));
        return m;
    }();
    return masks;
}

} // namespace gui
