#include "guardian/protocol/uGuardianRecord.h"

#include <gtest/gtest.h>

using guardian::TGuardianRecord;

TEST(GuardianRecord, FieldLayoutAndTexts)
{
    TGuardianRecord r;
    r.setText(TGuardianRecord::Command, QStringLiteral("!LIST"));
    r.setText(TGuardianRecord::DatabaseName(9), QStringLiteral("Größe.GDB"));
    r.setText(TGuardianRecord::Path, QString(300, u'x'));
    r.setResultFlag(1);
    const QByteArray b = r.toBytes();
    ASSERT_EQ(b.size(), 2624);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b.mid(1, 5), "!LIST");
    // name 9 at 56 + 9 * 151, in Windows-1252
    EXPECT_EQ(static_cast<unsigned char>(b[1415]), 9);
    EXPECT_EQ(b.mid(1416, 9),
        QByteArray("Gr\xf6\xdf"
                   "e.GDB"));
    // the path is cut to its 250 characters, and the next field stays zero
    EXPECT_EQ(static_cast<unsigned char>(b[1566]), 250);
    EXPECT_EQ(b[1566 + 250], 'x');
    EXPECT_EQ(b[1817], 0);
    EXPECT_EQ(b[2621], 1);

    auto back = TGuardianRecord::fromBytes(b);
    EXPECT_EQ(back.text(TGuardianRecord::DatabaseName(9)), QStringLiteral("Größe.GDB"));
    EXPECT_TRUE(back.commandIs("!LIST"));
    EXPECT_FALSE(back.commandIs("!LIS"));
    EXPECT_FALSE(back.commandIs("!list"));

    // a shorter text clears what a longer one left behind
    r.setText(TGuardianRecord::Command, QStringLiteral("!A"));
    EXPECT_EQ(r.toBytes().mid(0, 6), QByteArray("\x02!A\0\0\0", 6));
}

TEST(GuardianRecord, LengthByteBeyondTheFieldIsClamped)
{
    QByteArray b(2624, '\0');
    b[2470] = static_cast<char>(255); // claims more than the 150 characters of the field
    for (int i = 0; i < 153; ++i)
        b[2471 + i] = 'n';
    auto r = TGuardianRecord::fromBytes(b);
    EXPECT_EQ(r.rawText(TGuardianRecord::NameOrResult).size(), 150);
}
