/*
 * Checks the text routines with tables of calls and expected results, and the password routines by
 * sealing and opening texts in temporary folders. The key belongs to a folder, so the password
 * tests first set up a program folder, and one of them a second folder that stands for another
 * installation. Opening is expected to succeed only with the key that sealed the text.
 */
#include "velmaro/core/routines/MyStringRoutines.h"

#include "platform/rtl/SecretStore.h"
#include "testing/TempDir.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>

TEST(MyStringRoutines, CutByCount)
{
    const struct
    {
        const char* name;
        // The call itself runs while the table is being built, which lets one table cover three
        // routines; the loop merely compares.
        QString result;
        const char* expected;
    } cases[] = {
        { "left longer than text", MyLeftS("Datum", 10), "Datum" },
        { "left 0", MyLeftS("Datum", 0), "" },
        { "left negative", MyLeftS("Datum", -1), "" },
        { "left 2", MyLeftS("Datum", 2), "Da" },
        { "right 2", MyRightS("Datum", 2), "um" },
        { "right 0", MyRightS("Datum", 0), "" },
        { "right negative", MyRightS("Datum", -3), "" },
        { "right longer than text", MyRightS("Datum", 9), "Datum" },
        { "mid 1,2", MyMidS("Datum", 1, 2), "at" },
        { "mid 0,5", MyMidS("Datum", 0, 5), "Datum" },
        { "mid count 0", MyMidS("Datum", 1, 0), "" },
        { "mid count negative", MyMidS("Datum", 1, -1), "" },
        { "mid past the end", MyMidS("Datum", 3, 10), "um" },
        { "mid start past the end", MyMidS("Datum", 7, 2), "" },
        { "mid start before the text", MyMidS("Datum", -2, 4), "Da" },
        { "mid huge count", MyMidS("Datum", 2, INT_MAX), "tum" },
        { "mid of empty text", MyMidS("", 0, 3), "" },
        { "Windows characters count as one", MyMidS(QString::fromUtf8("1 € – x"), 2, 3), "€ –" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null QString and an empty one compare equal, so the rows expecting "" accept either.
        EXPECT_EQ(c.result, QString::fromUtf8(c.expected));
    }
}

// With a delimiter at both ends, as in ":abc:", the text before the first and the text after the
// last are both empty, while MyRightFromS still gives "abc:". When nothing matches, MyRightUntilS
// returns the whole text but MyRightFromS an empty one.
TEST(MyStringRoutines, CutAtDelimiter)
{
    const struct
    {
        const char* text;
        const char* delimiter;
        const char* leftUntil;
        const char* rightUntil;
        const char* rightFrom;
    } cases[] = {
        { "a:b:c", ":", "a", "c", "b:c" },
        { "abc", ":", "abc", "abc", "" },
        { "", ":", "", "", "" },
        { ":abc:", ":", "", "", "abc:" },
        { "a::b", "::", "a::b", "a::b", "" }, // only a one-character delimiter can match
        { "a:b", "", "a:b", "a:b", "" },
        { "Müller;Straße", ";", "Müller", "Straße", "Straße" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.delimiter);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(MyLeftUntilS(text, c.delimiter), QString::fromUtf8(c.leftUntil));
        EXPECT_EQ(MyRightUntilS(text, c.delimiter), QString::fromUtf8(c.rightUntil));
        EXPECT_EQ(MyRightFromS(text, c.delimiter), QString::fromUtf8(c.rightFrom));
    }
}

// Both routines act on all occurrences, not just the first: "1,000,5" becomes "1.000.5".
TEST(MyStringRoutines, ReplaceAndRemove)
{
    EXPECT_EQ(MySubstS("1,5", u',', u'.'), QString("1.5"));
    EXPECT_EQ(MySubstS("1,000,5", u',', u'.'), QString("1.000.5"));
    EXPECT_EQ(MySubstS("", u',', u'.'), QString());
    EXPECT_EQ(MyCleanS("1.000.000", u'.'), QString("1000000"));
    EXPECT_EQ(MyCleanS("...", u'.'), QString());
    EXPECT_EQ(MyCleanS("abc", u'.'), QString("abc"));
}

TEST(MyStringRoutines, PasswordRoundTripInTheProgramFolder)
{
    // The folder object must exist before the first password call and outlive the last one,
    // because the routines without a folder argument look up the program folder each time.
    testing_support::ProgramFolder pf;
    // The samples cover a trailing blank, characters outside ASCII, a single character, and signs
    // that have a meaning in settings files, with a line break.
    const char* passwords[] = { "geheim", "Kennwort mit Blanks ", "Müller€", "x", "a=b;[c]\n" };
    for (const char* pw : passwords) {
        SCOPED_TRACE(pw);
        const QString plain = QString::fromUtf8(pw);
        const QString scrambled = PasswordVerschluesseln(plain);
        EXPECT_FALSE(scrambled.isEmpty());
        if (plain.size() >= 6) { // a short text may turn up in random Base64 by chance
            EXPECT_FALSE(scrambled.contains(plain));
        }
        EXPECT_EQ(PasswordEntschluesseln(scrambled), plain);
    }
    EXPECT_EQ(PasswordVerschluesseln(""), QString());
    EXPECT_EQ(PasswordEntschluesseln(""), QString());
    EXPECT_TRUE(std::filesystem::exists(pf / rtl::SecretStore::KeyFileName));
}

TEST(MyStringRoutines, UndecodableTextIsAnError)
{
    testing_support::ProgramFolder pf;
    const QString scrambled = PasswordVerschluesseln("geheim");
    // One bit of the middle byte is flipped and the bytes are encoded again. The text stays valid
    // Base64, so the error must come from checking the content and not from decoding. An exclusive
    // or with 4 is certain to change the byte, whatever it was.
    QByteArray raw = QByteArray::fromBase64(scrambled.toLatin1());
    raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 4);
    EXPECT_THROW(PasswordEntschluesseln("das ist kein Base64"), rtl::SecretError);
    EXPECT_THROW(PasswordEntschluesseln(QString::fromLatin1(raw.toBase64())), rtl::SecretError);
    // a text from another installation
    testing_support::TempDir other;
    const QString foreign = PasswordVerschluesseln("geheim", QString::fromStdString(other.str()));
    EXPECT_THROW(PasswordEntschluesseln(foreign), rtl::SecretError);
    // Opening the same text with its own folder shows that the error above came from the key and
    // not from a damaged text.
    EXPECT_EQ(PasswordEntschluesseln(foreign, QString::fromStdString(other.str())), QString("geheim"));
}
