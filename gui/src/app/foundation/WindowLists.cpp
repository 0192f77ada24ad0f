/*
 * Adds lookup, replacement and ordering to vectors that own their records; pointers handed out
 * stay valid only while the record is in its list.
 */
#include "gui/src/app/foundation/WindowLists.h"

#include <algorithm>

namespace gui {

namespace {

// a stamp as (date, time) numbers; false when empty
bool StampOf(const QString& stamp, uint64_t* date, uint64_t* time)
{
    if (stamp.isEmpty())
        return false;
    *date = stamp.left(8).toULongLong();
    *time = stamp.size() >= 6 ? stamp.right(6).toULongLong() : 0;
    return true;
}

} // namespace

void CDialogList::DeleteAll()
{
    for (auto& p : *this)
        if (p)
            p->dialog.reset();
    clear();
}

_TAB_PROPERTIES* CTabList::Find(uint32_t id) const
{
    for (const auto& t : *this)
        if (t && t->id == id)
            return t.get();
    return nullptr;
}

void CImageFileList::AddOrReplace(std::unique_ptr<_IMGFILE_PROPERTIES> record)
{
    if (!record)
        return;
    // Runs before the move below, since the comparison still reads the new record's path.
    std::erase_if(*this, [&](const auto& r) { return r && r->path == record->path; });
    push_back(std::move(record));
    Sort();
}

void CImageFileList::Sort()
{
    // Records must not be null here. "20240305143000" compares as 20240305, then 143000. Equal
    // stamps, two empty ones included, keep their order, so a newly added record follows its
    // equals.
    std::stable_sort(begin(), end(), [](const auto& a, const auto& b) {
        uint64_t ad = 0, at = 0, bd = 0, bt = 0;
        const bool ha = StampOf(a->date, &ad, &at), hb = StampOf(b->date, &bd, &bt);
        if (!ha || !hb)
            return ha && !hb;
        if (ad != bd)
            return ad > bd;
        return at > bt;
    });
}

} // namespace gui
