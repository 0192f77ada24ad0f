// The growable array of the network search and its text routines.
#include "velmaro/core/Dim.h"

#include <gtest/gtest.h>

namespace {

// Copies the items out through ForEach. The callback returns 0 because any other result would end
// the walk early, and each item is read as an int, so the array must have been built with
// sizeof(int).
std::vector<int> inhalt(TDynamicArray& a)
{
    std::vector<int> out;
    a.ForEach([&](int, void* item) {
        out.push_back(*static_cast<int*>(item));
        return 0;
    });
    return out;
}

// Gives the message of an EDynArray thrown by fn. An empty result means nothing was thrown, so a
// call that wrongly succeeds cannot match an expected text; other exception types pass through to
// the test.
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
    // After Delete(1) the items are 1, 2, 3, 4, so exchanging the first and last gives 4, 2, 3, 1.
    a.Swap(0, 3);
    EXPECT_EQ(inhalt(a), (std::vector<int> { 4, 2, 3, 1 }));
    int raus = 0;
    // The removed item is copied into raus: the 1 at index 3 goes there and 4, 2, 3 remain.
    a.DeleteItem(3, &raus);
    EXPECT_EQ(raus, 1);
    a.Extend(2); // new items are zero
    EXPECT_EQ(inhalt(a), (std::vector<int> { 4, 2, 3, 0, 0 }));
    // One item comes off the end, five become four. Index 4 is then just past the last item, for
    // which ItemAddress gives nullptr instead of throwing.
    a.Trim(1);
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.ItemAddress(4), nullptr);

    // The array holds four items here, so 4 would still be a valid insert position and 5 is the
    // first bad one. For the swap the message must name the bad index 9, not the good 0.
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
                TDynamicArray leer(0, 4);
                leer.Delete(0);
            },
            "Array TDynamicArray item index is out of bounds (0)" },
    };
    for (const auto& c : faelle)
        EXPECT_EQ(fehler(c.fn), c.text) << c.fall;
    // The rejected calls must not have changed the count.
    EXPECT_EQ(a.Count(), 4);

    // ForEach stops at the first non-zero result and returns it
    int aufrufe = 0;
    // Index 0 returns 0 and the walk goes on; index 1 returns 7 and ends it, hence two calls
    // although there are four items.
    EXPECT_EQ(a.ForEach([&](int index, void*) {
        ++aufrufe;
        return index == 1 ? 7 : 0;
    }),
        7);
    EXPECT_EQ(aufrufe, 2);

    a.SetCount(0);
    EXPECT_EQ(a.Count(), 0);
    // With no items the callback never runs, so its 1 is not seen and the result is 0.
    EXPECT_EQ(a.ForEach([](int, void*) { return 1; }), 0);
}

TEST(Dim, TextRoutines)
{
    EXPECT_EQ(TrimStr("xxaxx", 'x'), QStringLiteral("a"));
    EXPECT_EQ(TrimStr("xxx", 'x'), QString());
    EXPECT_EQ(LeftTrim("xxab", 'x'), QStringLiteral("ab"));
    EXPECT_EQ(RightTrim("abxx", 'x'), QStringLiteral("ab"));
    // The explicit length 9 covers the seven letters and both blanks. CleanUp cuts at the null
    // character and so drops "Rest"; the blanks go only when the second argument is true.
    EXPECT_EQ(CleanUp(QString::fromUtf8(" Rechner ", 9) + QChar(0) + "Rest"), QStringLiteral(" Rechner "));
    EXPECT_EQ(CleanUp(QString::fromUtf8(" Rechner ", 9) + QChar(0) + "Rest", true), QStringLiteral("Rechner"));
}
