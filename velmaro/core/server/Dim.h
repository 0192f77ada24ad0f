#pragma once
// The containers of the network search: a growable array of fixed-size items with its
// index error, and the small text routines that go with them.
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

// An item index outside the array: "Array <class> item index is out of bounds (<index>)".
class EDynArray : public std::out_of_range
{
public:
    EDynArray(const QString& klasse, int index);
};

// Items of one fixed size, stored without spare room: every change of size makes a new
// zero-filled block of exactly the new number of items.
class TDynamicArray
{
public:
    TDynamicArray(int count, int itemSize);
    virtual ~TDynamicArray() = default;
    TDynamicArray(const TDynamicArray&) = delete;
    TDynamicArray& operator=(const TDynamicArray&) = delete;

    int Count() const { return count_; }
    int ItemSize() const { return itemSize_; }

    // n <= 0 empties; otherwise the first min(n, count) items stay, the rest are zero
    virtual void SetCount(int n);
    // a zero item at the end; returns its index
    virtual int Add();
    virtual int AddItem(const void* item);
    // a zero item at i (0 to count), the items from i on move up by one
    virtual void Insert(int i);
    virtual void InsertItem(int i, const void* item);
    virtual void Delete(int i);
    virtual void DeleteItem(int i, void* item);
    void Extend(int n) { SetCount(count_ + n); }
    void Trim(int n) { SetCount(count_ - n); }
    void Swap(int i, int j);
    // calls fn(index, item) from index 0 upwards until it returns non-zero; returns that
    // value, or 0
    int ForEach(const std::function<int(int index, void* item)>& fn);

    // the item's address, or nullptr when i is out of range
    void* ItemAddress(int i);
    void GetItem(int i, void* item) const;
    void PutItem(int i, const void* item);

protected:
    // called after every change of size
    virtual void SizeChanged() { }
    // the name the index error shows
    virtual QString ClassName() const { return QStringLiteral("TDynamicArray"); }
    void Pruefen(int i, int grenze) const;

private:
    std::vector<unsigned char> daten_;
    int itemSize_;
    int count_ = 0;
};

// One entry of a string list: its text, an untyped pointer and a reference to another
// object, which the entry does not own.
struct TStringObject
{
    QString Value;
    void* Data = nullptr;
    void* RefObj = nullptr;
};

// An array of references to entries it creates and frees itself: every new slot gets a new
// entry, a removed slot's entry is freed with it. `AddItem` and `InsertItem` take the
// address of an entry pointer and take that entry over (a null pointer keeps the new empty
// one); `DeleteItem` hands the entry over to the caller instead of freeing it.
class TStringObjectArray : public TDynamicArray
{
public:
    explicit TStringObjectArray(int count = 0);
    ~TStringObjectArray() override;

    void SetCount(int n) override;
    int Add() override;
    int AddItem(const void* item) override;
    void Insert(int i) override;
    void InsertItem(int i, const void* item) override;
    void Delete(int i) override;
    void DeleteItem(int i, void* item) override;

    // the entry at i; the index error when i is out of range
    TStringObject& Entry(int i);
    const TStringObject& Entry(int i) const;

protected:
    QString ClassName() const override { return QStringLiteral("TStringObjectArray"); }

private:
    TStringObject* zeiger(int i) const;
    void setzen(int i, TStringObject* entry);
};

// A string list whose entries carry a pointer (`Data`) and an object reference, stored in a
// `TStringObjectArray`. Index errors are the array's.
class TStringObjectList
{
public:
    TStringObjectList() = default;
    virtual ~TStringObjectList() = default;
    TStringObjectList(const TStringObjectList&) = delete;
    TStringObjectList& operator=(const TStringObjectList&) = delete;

    int Count() const { return items_.Count(); }
    QString Get(int i) const { return items_.Entry(i).Value; }
    void Put(int i, const QString& text) { items_.Entry(i).Value = text; }
    void* GetObject(int i) const { return items_.Entry(i).RefObj; }
    void PutObject(int i, void* object) { items_.Entry(i).RefObj = object; }
    void* GetData(int i) const { return items_.Entry(i).Data; }
    void SetData(int i, void* data) { items_.Entry(i).Data = data; }
    void Exchange(int i, int j) { items_.Swap(i, j); }

    // the new entry's index
    virtual int Add(const QString& text);
    virtual void Clear() { items_.SetCount(0); }
    virtual void Delete(int i) { items_.Delete(i); }
    virtual void Insert(int i, const QString& text);

    // all texts in order
    QStringList Strings() const;

private:
    TStringObjectArray items_;
};

// `text` without the runs of `zeichen` at its start, its end, or both
QString LeftTrim(const QString& text, QChar zeichen);
QString RightTrim(const QString& text, QChar zeichen);
QString TrimStr(const QString& text, QChar zeichen);
// the text up to its first NUL character, with blanks trimmed when asked
QString CleanUp(const QString& text, bool trimmen = false);
