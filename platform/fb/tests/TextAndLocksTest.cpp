// Windows-1252 text, blobs, lock conflicts, and the same work on the test server.
#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/testing/TestDatabase.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

using testing_support::ServerTestDatabase;
using testing_support::TestDatabase;

namespace {

// The euro sign and the dash are bytes 0x80 and 0x96 in Windows-1252, where Latin-1 has control
// characters, so mixing up the two character sets shows.
const QString kGerman = QString::fromUtf8("Größe € 5 – Müller");

// the table every backend test uses: text, blobs, the stored bytes
void textAndBlobRoundTrip(fb::Connection& c)
{
    c.executeImmediate("create table TXT (ID integer not null primary key, NAME varchar(40), CODE char(10), "
                       "NOTES blob sub_type text, DATA blob)");
    // One mebibyte is more than a single blob segment can hold (at most 65535 bytes), so writing
    // and reading must both work in pieces.
    QByteArray big(1024 * 1024, Qt::Uninitialized);
    // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern: byte 0 is 0,
    // byte 256 is 1 and byte 65536 is 5, so a lost or swapped piece changes the comparison.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7 + i / 251) & 0xff);
    fb::Statement ins(c);
    ins.setSql("insert into TXT values (:ID, :NAME, :CODE, :NOTES, :DATA)");
    ins.paramByName("ID").setInteger(1);
    ins.paramByName("NAME").setString(kGerman);
    ins.paramByName("CODE").setString("€");
    ins.paramByName("NOTES").setString(kGerman + "\r\n" + kGerman);
    ins.paramByName("DATA").setBytes(big);
    ins.execute();

    fb::Cursor cur(c);
    // The cast to octets returns the bytes as stored, without conversion. Comparing RAW with
    // toCp1252 proves the encoding in the table, which a round trip with two matching mistakes
    // would not.
    cur.setSql("select NAME, CODE, NOTES, DATA, cast(NAME as varchar(40) character set octets) as RAW from TXT");
    cur.open();
    ASSERT_FALSE(cur.eof());
    EXPECT_EQ(cur.fieldByName("NAME").asString(), kGerman);
    // A char(10) column is padded with blanks, so this also expects the padding to be gone from
    // the text.
    EXPECT_EQ(cur.fieldByName("CODE").asString(), QString("€"));
    EXPECT_EQ(cur.fieldByName("NOTES").asString(), kGerman + "\r\n" + kGerman);
    EXPECT_EQ(cur.fieldByName("RAW").asBytes(), rtl::toCp1252(kGerman));
    const QByteArray back = cur.fieldByName("DATA").asBytes();
    EXPECT_EQ(back.size(), big.size());
    // Compared as a bool, so that a mismatch does not print a megabyte of bytes.
    EXPECT_TRUE(back == big);
    // searching with the text as a parameter finds it
    fb::Statement q(c);
    q.setSql("select count(*) from TXT where NAME = :N and NAME like :P");
    q.paramByName("N").setString(kGerman);
    q.paramByName("P").setString("%€%");
    q.execute();
    EXPECT_EQ(q.fields(0).asInteger(), 1);
}

// two connections: a NO WAIT update of a row the other holds fails with the lock conflict
void lockConflict(fb::Connection& a, fb::Connection& b)
{
    a.executeImmediate("create table L (ID integer not null primary key, LOCATION integer)");
    a.executeImmediate("insert into L values (1, 1000)");
    // ta stays open with its update uncommitted. Setting LOCATION to itself changes no value but
    // still writes a new record version, and that is what holds the row against b.
    fb::Transaction ta(a);
    ta.setIsolation(fb::Isolation::Concurrency);
    fb::Statement sa(a, &ta);
    sa.setSql("update L set LOCATION=LOCATION where ID=:ID");
    sa.paramByName("ID").setInteger(1);
    sa.execute();

    fb::Transaction tb(b);
    tb.setIsolation(fb::Isolation::Concurrency);
    // Without this, the update below would wait for ta, which is committed later by this same
    // thread, and the test would hang.
    tb.setLockWait(false);
    fb::Statement sb(b, &tb);
    sb.setSql("update L set LOCATION=LOCATION where ID=:ID");
    sb.paramByName("ID").setInteger(1);
    try {
        sb.execute();
        FAIL() << "no lock conflict";
    } catch (const fb::Error& e) {
        EXPECT_EQ(e.code(), fb::isc::lock_conflict) << e.what();
    }
    // tb must end before its retry. Its snapshot is older than the commit of ta, so another update
    // in the same transaction would conflict again.
    tb.rollback();
    ta.commit();
    // a fresh unit of work after the other committed succeeds
    EXPECT_TRUE(sb.execute());
    EXPECT_EQ(sb.rowsAffected(), 1);
    tb.commit();
}

TEST(FbText, EmbeddedRoundTrip)
{
    TestDatabase db;
    auto c = db.connect();
    textAndBlobRoundTrip(*c);
}

// a text parameter fills at most its 1024 bytes (one for each character); a longer one is
// refused with the truncation error before anything reaches the database
TEST(FbText, TextParametersFitTheirBuffer)
{
    TestDatabase db;
    auto c = db.connect();
    c->executeImmediate("create table FIT (ID integer not null primary key, V varchar(1024), C char(1024))");
    // One character, but two UTF-16 units in a QString. Windows-1252 has no such character, and
    // the table below expects a single '?' for it.
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The letter ä takes one byte in Windows-1252 and two in UTF-8, so 1024 of them fit only if
    // the limit counts Windows-1252 bytes.
    const QString full(1024, QChar(0xE4));
    // The limit counts converted bytes, not QString units: 1023 letters and the pair are 1025
    // units but 1024 bytes and fit, while 1024 letters and the pair make 1025 bytes and are
    // refused.
    const struct
    {
        const char* name;
        QString text;
        bool fits;
        QString stored;
    } cases[] = {
        { "full", full, true, full },
        { "one more", full + QLatin1Char('a'), false, QString() },
        { "pair in the last byte", QString(1023, QLatin1Char('a')) + smiley, true,
            QString(1023, QLatin1Char('a')) + QLatin1Char('?') },
        { "pair beyond", QString(1024, QLatin1Char('a')) + smiley, false, QString() },
        { "empty", QString(), true, QString() },
    };
    int id = 0;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        for (const char* column : { "V", "C" }) {
            fb::Statement ins(*c);
            ins.setSql(QStringLiteral("insert into FIT (ID, %1) values (:ID, :T)").arg(column));
            // The id also advances for refused rows, so an accepted row is always looked up by the
            // id it was inserted with.
            ins.paramByName("ID").setInteger(++id);
            ins.paramByName("T").setString(t.text);
            try {
                ins.execute();
                EXPECT_TRUE(t.fits) << column;
            } catch (const fb::Error& e) {
                EXPECT_FALSE(t.fits) << column;
                // The engine reports string truncation under its general arithmetic exception
                // code.
                EXPECT_TRUE(e.hasCode(fb::isc::arith_except)) << e.what();
                // A refused text has left no row to read back.
                continue;
            }
            fb::Statement sel(*c);
            sel.setSql(QStringLiteral("select %1 from FIT where ID = :ID").arg(column));
            sel.paramByName("ID").setInteger(id);
            sel.execute();
            EXPECT_EQ(sel.fields(0).asString(), t.stored) << column;
        }
    }
    fb::Statement count(*c);
    count.setSql("select count(*) from FIT");
    count.execute();
    // Three of the five cases fit, each in both columns: 3 * 2 = 6 rows. A refused insert that
    // left a row behind would raise the count.
    EXPECT_EQ(count.fields(0).asInteger(), 6);
}

TEST(FbLocks, EmbeddedNoWaitConflict)
{
    TestDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    lockConflict(*a, *b);
}

TEST(FbServer, SameTableOverTcp)
{
    if (!testing_support::serverConfigured())
        GTEST_SKIP() << testing_support::noServerMessage();
    ServerTestDatabase db;
    auto c = db.connect();
    EXPECT_EQ(c->protocol(), fb::Protocol::Tcp);
    // Reading serverConfig() without a check relies on the skip above.
    EXPECT_TRUE(c->connectString().startsWith(testing_support::serverConfig()->server + ":"));
    EXPECT_EQ(c->databaseFileName(), QString::fromStdString(db.path().string()));
    textAndBlobRoundTrip(*c);
}

TEST(FbServer, NoWaitConflictOverTcp)
{
    if (!testing_support::serverConfigured())
        GTEST_SKIP() << testing_support::noServerMessage();
    ServerTestDatabase db;
    auto a = db.connect();
    auto b = db.connect();
    // Counts a and b, so nothing else may be attached to this database.
    EXPECT_EQ(a->attachmentCount(), 2);
    lockConflict(*a, *b);
}

TEST(FbServer, WrongPasswordIsRefused)
{
    if (!testing_support::serverConfigured())
        GTEST_SKIP() << testing_support::noServerMessage();
    ServerTestDatabase db;
    fb::Connection c;
    db.configure(c);
    // Set after configure, so that the wrong password is the one used.
    c.setPassword("wrong-password");
    try {
        c.connect();
        FAIL() << "connected";
    } catch (const fb::Error& e) {
        EXPECT_EQ(e.code(), fb::isc::login) << e.what();
        EXPECT_TRUE(e.message().contains("335544472"));
    }
}

} // namespace
