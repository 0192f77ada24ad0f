// The growable array of the network search and its text routines.
#include "velmaro/core/server/Dim.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Reads the array back through ForEach; the callback returns 0 so that the walk reaches the last
// item. The items must be of int size.
std::vector<int> inhalt(TDynamicArray& a)
{
    std::vector<int> out;
    a.ForEach([&](int, void* item) {
        out.push_back(*static_cast<int*>(item));
        return 0;
    });
    return out;
}

// The message of the index error fn raises, or an empty string when it raises none. Other
// exceptions pass through and fail the test.
std::string fehler(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const EDynArray& e) {
        return e.what();
    }
    return {};
}

} // namespace

// Walks one int array through its operations, each step building on the contents the step before
// left, and then checks the errors, the early stop of ForEach and the empty array.
TEST(TDynamicArray, ItemsMoveAndIndexErrorsNameClassAndIndex)
{
    TDynamicArray a(0, sizeof(int));
    for (int v : { 1, 2, 3 })
        a.AddItem(&v);
    int vier = 4;
    a.InsertItem(a.Count(), &vier); // at the count: appends
    EXPECT_EQ(inhalt(a), (std::vector<int> { 1, 2, 3, 4 }));
    int null = 0;
    a.InsertItem(1, &null);
    EXPECT_EQ(inhalt(a), (std::vector<int> { 1, 0, 2, 3, 4 }));
    a.Delete(1);
    // The delete has restored 1, 2, 3, 4; swapping the ends gives 4, 2, 3, 1.
    a.Swap(0, 3);
    EXPECT_EQ(inhalt(a), (std::vector<int> { 4, 2, 3, 1 }));
    int raus = 0;
    // The removed value is copied out before its slot goes.
    a.DeleteItem(3, &raus);
    EXPECT_EQ(raus, 1);
    a.Extend(2); // new items are zero
    EXPECT_EQ(inhalt(a), (std::vector<int> { 4, 2, 3, 0, 0 }));
    // Five items less one leaves four, so index 4 is the first without an address.
    a.Trim(1);
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.ItemAddress(4), nullptr);

    // The cases run on the four items left above. Index 4 would still be valid for an insert, so 5
    // is the first that fails.
    const struct
    {
        const char* fall;
        std::function<void()> fn;
        const char* text;
    } faelle[] = {
        { "insert past the count", [&] { a.Insert(5); }, "Array TDynamicArray item index is out of bounds (5)" },
        { "swap out of range", [&] { a.Swap(0, 9); }, "Array TDynamicArray item index is out of bounds (9)" },
        { "read out of range", [&] { a.GetItem(-1, &raus); }, "Array TDynamicArray item index is out of bounds (-1)" },
        { "delete in an empty array",
            [] {
                // The highest valid index of an empty array is -1, which makes index 0 an error.
                TDynamicArray leer(0, 4);
                leer.Delete(0);
            },
            "Array TDynamicArray item index is out of bounds (0)" },
    };
    for (const auto& c : faelle)
        EXPECT_EQ(fehler(c.fn), c.text) << c.fall;
    // The check comes before any change, so the failed calls have left the count alone.
    EXPECT_EQ(a.Count(), 4);

    // ForEach stops at the first non-zero result and returns it
    int aufrufe = 0;
    // Index 0 yields 0 and the walk goes on; index 1 yields 7 and ends it, so the callback runs
    // twice for four items.
    EXPECT_EQ(a.ForEach([&](int index, void*) {
        ++aufrufe;
        return index == 1 ? 7 : 0;
    }),
        7);
    EXPECT_EQ(aufrufe, 2);

    a.SetCount(0);
    EXPECT_EQ(a.Count(), 0);
    // The callback would return 1, so a result of 0 shows that it was not called.
    EXPECT_EQ(a.ForEach([](int, void*) { return 1; }), 0);
}

TEST(Dim, TextRoutines)
{
    EXPECT_EQ(TrimStr("xxaxx", 'x'), QStringLiteral("a"));
    EXPECT_EQ(TrimStr("xxx", 'x'), QString());
    EXPECT_EQ(LeftTrim("xxab", 'x'), QStringLiteral("ab"));
    EXPECT_EQ(RightTrim("abxx", 'x'), QStringLiteral("ab"));
    // The 9 is the byte length of the text with both its blanks. The NUL is appended as a QChar,
    // since it would end a plain literal.
    EXPECT_EQ(CleanUp(QString::fromUtf8(" Rechner ", 9) + QChar(0) + "Rest"), QStringLiteral(" Rechner "));
    EXPECT_EQ(CleanUp(QString::fromUtf8(" Rechner ", 9) + QChar(0) + "Rest", true), QStringLiteral("Rechner"));
}

// Every slot of the entry array holds its own entry; the sanitizer build catches an entry
// that is lost or freed twice on the way.
TEST(TStringObjectArray, SlotsMakeAndFreeTheirEntries)
{
    // One list serves all the steps in order; each expected content is the starting point of the
    // next step.
    TStringObjectList l;
    int wert = 0;
    const struct
    {
        const char* fall;
        std::function<void()> schritt;
        QStringList danach;
    } faelle[] = {
        { "add keeps the order", [&] { l.Add("b"), l.Add("c"); }, { "b", "c" } },
        { "insert at 0", [&] { l.Insert(0, "a"); }, { "a", "b", "c" } },
        { "insert at the count appends", [&] { l.Insert(l.Count(), "d"); }, { "a", "b", "c", "d" } },
        { "exchange", [&] { l.Exchange(0, 3); }, { "d", "b", "c", "a" } },
        { "delete frees the entry", [&] { l.Delete(1); }, { "d", "c", "a" } },
        { "put and data stay with their entry",
            [&] {
                // Slot 0 holds "d" before this. It becomes "x", gets both pointers and trades
                // places with slot 2, so the pointers must turn up at 2 and slot 0 must have none.
                l.Put(0, "x");
                l.SetData(0, &wert);
                l.PutObject(0, &l);
                l.Exchange(0, 2);
            },
            { "a", "c", "x" } },
        { "clear", [&] { l.Clear(); }, {} },
    };
    for (const auto& c : faelle) {
        c.schritt();
        EXPECT_EQ(l.Strings(), c.danach) << c.fall;
        // Checked after this step alone, because the next one empties the list.
        if (std::string_view(c.fall).starts_with("put")) {
            EXPECT_EQ(l.GetData(2), &wert);
            EXPECT_EQ(l.GetObject(2), &l);
            EXPECT_EQ(l.GetData(0), nullptr);
        }
    }
    // The list is empty by now: 0 is no entry to delete or read, and an insert could only go to 0.
    EXPECT_EQ(fehler([&] { l.Delete(0); }), "Array TStringObjectArray item index is out of bounds (0)");
    EXPECT_EQ(fehler([&] { l.Insert(2, "z"); }), "Array TStringObjectArray item index is out of bounds (2)");
    EXPECT_EQ(fehler([&] { (void)l.Get(0); }), "Array TStringObjectArray item index is out of bounds (0)");

    // growing makes empty entries, shrinking frees the slots that go
    TStringObjectArray a(2);
    // The count goes from 2 to 5, to 1 and to 3. The trim frees the slot with this text, and the
    // later growth has to make fresh empty entries.
    a.Entry(1).Value = QStringLiteral("bleibt");
    a.Extend(3);
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(a.Entry(4).Value, QString());
    a.Trim(4);
    EXPECT_EQ(a.Count(), 1);
    a.SetCount(3);
    EXPECT_EQ(a.Entry(2).Value, QString());

    // an entry given to AddItem belongs to the array; DeleteItem hands it back
    auto* fremd = new TStringObject { QStringLiteral("fremd"), nullptr, nullptr };
    // The array has three entries, so this lands at index 3. The same address must come back from
    // Entry, which shows that the entry is taken over and not copied.
    const int i = a.AddItem(&fremd);
    EXPECT_EQ(&a.Entry(i), fremd);
    TStringObject* zurueck = nullptr;
    a.DeleteItem(i, &zurueck);
    EXPECT_EQ(zurueck, fremd);
    EXPECT_EQ(a.Count(), 3);
    // The entry left the array through DeleteItem, so the test has to free it; the array frees the
    // others when it goes.
    delete zurueck;
    TStringObject* keins = nullptr;
    a.InsertItem(0, &keins); // no entry given: the new empty one stays
    EXPECT_EQ(a.Entry(0).Value, QString());
}
