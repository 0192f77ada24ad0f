/*
 * Implements a growable array of raw fixed-size items, an array of owned entries on top of it, a
 * string list that wraps the latter, and a few trimming routines. The base class moves bytes only
 * and checks indexes before it changes anything; the entry array stores one pointer per slot and
 * overrides each operation that makes or drops a slot, so that entries are created and freed along
 * with it. Calls between the operations are virtual, which is how the base's Add reaches the entry
 * array's Insert.
 */
#include "velmaro/core/server/Dim.h"

#include <algorithm>
#include <cstring>

EDynArray::EDynArray(const QString& klasse, int index)
    : std::out_of_range(
        QStringLiteral("Array %1 item index is out of bounds (%2)").arg(klasse).arg(index).toStdString())
{
}

// A virtual call made here reaches only this class's SetCount; a derived class that must fill its
// slots passes 0 and calls its own SetCount afterwards.
TDynamicArray::TDynamicArray(int count, int itemSize)
    : itemSize_(std::max(0, itemSize))
{
    SetCount(count);
}

// The limit itself is allowed: Insert passes the count, the other callers the count less one. In
// an empty array that is -1, so even index 0 raises the error.
void TDynamicArray::Pruefen(int i, int grenze) const
{
    if (i < 0 || i > grenze)
        throw EDynArray(ClassName(), i);
}

void TDynamicArray::SetCount(int n)
{
    if (n <= 0) {
        daten_ = {};
        count_ = 0;
        SizeChanged();
        return;
    }
    if (n == count_)
        return;
    // The new block is complete before it is swapped in, so a failed allocation leaves the array
    // as it was.
    std::vector<unsigned char> neu(size_t(n) * size_t(itemSize_), 0);
    std::copy_n(daten_.begin(), size_t(std::min(n, count_)) * size_t(itemSize_), neu.begin());
    daten_.swap(neu);
    count_ = n;
    SizeChanged();
}

int TDynamicArray::Add()
{
    Insert(count_);
    return count_ - 1;
}

// The item is read after Insert has replaced the block, so it must not point into this array's own
// storage.
int TDynamicArray::AddItem(const void* item)
{
    const int i = Add();
    PutItem(i, item);
    return i;
}

void TDynamicArray::Insert(int i)
{
    Pruefen(i, count_);
    std::vector<unsigned char> neu(size_t(count_ + 1) * size_t(itemSize_), 0);
    // Bytes before the gap. With three 4-byte items and i = 1 this is 4: bytes 0 to 3 stay, bytes
    // 4 to 11 move to 8 to 15, and 4 to 7 remain zero.
    const size_t vorne = size_t(i) * size_t(itemSize_);
    std::copy_n(daten_.begin(), vorne, neu.begin());
    std::copy(daten_.begin() + std::ptrdiff_t(vorne), daten_.end(), neu.begin() + std::ptrdiff_t(vorne + itemSize_));
    daten_.swap(neu);
    ++count_;
    SizeChanged();
}

void TDynamicArray::InsertItem(int i, const void* item)
{
    Insert(i);
    PutItem(i, item);
}

void TDynamicArray::Delete(int i)
{
    Pruefen(i, count_ - 1);
    std::vector<unsigned char> neu(size_t(count_ - 1) * size_t(itemSize_), 0);
    const size_t vorne = size_t(i) * size_t(itemSize_);
    std::copy_n(daten_.begin(), vorne, neu.begin());
    std::copy(daten_.begin() + std::ptrdiff_t(vorne + itemSize_), daten_.end(), neu.begin() + std::ptrdiff_t(vorne));
    daten_.swap(neu);
    --count_;
    SizeChanged();
}

void TDynamicArray::DeleteItem(int i, void* item)
{
    GetItem(i, item);
    Delete(i);
}

// Both indexes are checked before the first write, so an error leaves the two items untouched.
// Only the stored bytes trade places; in the entry array these are pointers, and the entries keep
// their addresses.
void TDynamicArray::Swap(int i, int j)
{
    Pruefen(i, count_ - 1);
    Pruefen(j, count_ - 1);
    std::vector<unsigned char> puffer(static_cast<size_t>(itemSize_));
    GetItem(i, puffer.data());
    PutItem(i, ItemAddress(j));
    PutItem(j, puffer.data());
}

int TDynamicArray::ForEach(const std::function<int(int, void*)>& fn)
{
    for (int i = 0; i < count_; ++i)
        if (const int r = fn(i, ItemAddress(i)))
            return r;
    return 0;
}

void* TDynamicArray::ItemAddress(int i)
{
    if (i < 0 || i >= count_)
        return nullptr;
    return daten_.data() + size_t(i) * size_t(itemSize_);
}

void TDynamicArray::GetItem(int i, void* item) const
{
    Pruefen(i, count_ - 1);
    std::memcpy(item, daten_.data() + size_t(i) * size_t(itemSize_), size_t(itemSize_));
}

void TDynamicArray::PutItem(int i, const void* item)
{
    Pruefen(i, count_ - 1);
    // memmove, because the source may be the very same slot, as in Swap(i, i).
    std::memmove(daten_.data() + size_t(i) * size_t(itemSize_), item, size_t(itemSize_));
}

// The base starts with no items, since its constructor would leave slots with null pointers
// instead of entries.
TStringObjectArray::TStringObjectArray(int count)
    : TDynamicArray(0, int(sizeof(TStringObject*)))
{
    SetCount(count);
}

TStringObjectArray::~TStringObjectArray()
{
    for (int i = 0; i < Count(); ++i)
        delete zeiger(i);
}

TStringObject* TStringObjectArray::zeiger(int i) const
{
    TStringObject* p = nullptr;
    GetItem(i, &p);
    return p;
}

void TStringObjectArray::setzen(int i, TStringObject* entry)
{
    PutItem(i, &entry);
}

// The reference outlasts changes to other slots, because only the pointers move; it ends when this
// entry is freed.
TStringObject& TStringObjectArray::Entry(int i)
{
    return *zeiger(i);
}

const TStringObject& TStringObjectArray::Entry(int i) const
{
    return *zeiger(i);
}

// Going from 5 to 1 frees slots 1 to 4 before the base drops their pointers. A negative n is taken
// as 0 and frees them all. Growing runs only the second loop, which fills the slots the base left
// null.
void TStringObjectArray::SetCount(int n)
{
    const int alt = Count();
    // the entries of the slots that go are freed first
    for (int i = std::max(n, 0); i < alt; ++i)
        delete zeiger(i);
    TDynamicArray::SetCount(n);
    for (int i = alt; i < Count(); ++i)
        setzen(i, new TStringObject);
}

int TStringObjectArray::Add()
{
    // the base inserts at the end through Insert, which makes the entry
    return TDynamicArray::Add();
}

// The base's AddItem would overwrite the pointer of the entry that Add has just made and lose it,
// so that entry is freed before the given one takes its place.
int TStringObjectArray::AddItem(const void* item)
{
    const int i = Add();
    TStringObject* uebernommen = item ? *static_cast<TStringObject* const*>(item) : nullptr;
    if (uebernommen) {
        delete zeiger(i);
        setzen(i, uebernommen);
    }
    return i;
}

void TStringObjectArray::Insert(int i)
{
    TDynamicArray::Insert(i);
    setzen(i, new TStringObject);
}

void TStringObjectArray::InsertItem(int i, const void* item)
{
    Insert(i);
    TStringObject* uebernommen = item ? *static_cast<TStringObject* const*>(item) : nullptr;
    if (uebernommen) {
        delete zeiger(i);
        setzen(i, uebernommen);
    }
}

void TStringObjectArray::Delete(int i)
{
    // Read before the base removes the slot, as the pointer is gone afterwards.
    TStringObject* weg = ItemAddress(i) ? zeiger(i) : nullptr;
    TDynamicArray::Delete(i); // raises the index error before anything is freed
    delete weg;
}

// item must be the address of an entry pointer; the caller has to delete the entry it receives.
void TStringObjectArray::DeleteItem(int i, void* item)
{
    GetItem(i, item);
    setzen(i, nullptr); // handed over, so the delete frees nothing
    TDynamicArray::Delete(i);
}

int TStringObjectList::Add(const QString& text)
{
    const int i = items_.Add();
    items_.Entry(i).Value = text;
    return i;
}

void TStringObjectList::Insert(int i, const QString& text)
{
    items_.Insert(i);
    items_.Entry(i).Value = text;
}

QStringList TStringObjectList::Strings() const
{
    QStringList out;
    for (int i = 0; i < Count(); ++i)
        out << Get(i);
    return out;
}

QString LeftTrim(const QString& text, QChar zeichen)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == zeichen)
        ++i;
    return text.mid(i);
}

QString RightTrim(const QString& text, QChar zeichen)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == zeichen)
        --n;
    return text.left(n);
}

QString TrimStr(const QString& text, QChar zeichen)
{
    return RightTrim(LeftTrim(text, zeichen), zeichen);
}

// The cut comes before the trimming, so blanks just before the NUL go too: " a ", NUL, "b" gives
// "a" when trimmed and " a " otherwise.
QString CleanUp(const QString& text, bool trimmen)
{
    const qsizetype nul = text.indexOf(QChar(0));
    const QString t = nul < 0 ? text : text.left(nul);
    return trimmen ? t.trimmed() : t;
}
