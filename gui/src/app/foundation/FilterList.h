#pragma once
// Ordered lists of file masks: the exclusion masks and the no-compression masks of a
// create-image profile. Masks pass to the engine unchanged; duplicates are kept.
#include "gui/src/app/foundation/RegistryAccess.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace gui {

class CFilterList : public QStringList
{
public:
    CFilterList() = default;

    // empties the list, then copies every entry of the other in order
    void Assign(const CFilterList& other);
    // appends every string in order; 87 and nothing appended for an empty sequence, else 0
    int AppendAll(const std::vector<QString>& strings);

    // One REG_MULTI_SZ value; an empty list removes the value instead.
    int Save(HKEY root, const QString& subKey, const QString& valueName) const;
    // Replaces the list by the value; a missing value leaves the list empty.
    int Load(HKEY root, const QString& subKey, const QString& valueName);
};

// the exclusion masks of the standard profile: "pagefile.sys", "hiberfil.sys"
const std::vector<QString>& DefaultExcludeMasks();
// the 26 no-compression masks of the standard profile ("*.7z" ... "*.wmv")
const std::vector<QString>& DefaultNoCompressMasks();

} // namespace gui
