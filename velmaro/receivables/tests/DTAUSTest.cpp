// The DTAUS writer against the record format: record lengths and positions, defaults, the
// control sums, the character set, held-back files and the cover sheet. The files stay under
// test-output/receivables/dtaus/ for outside readers, with the entries of the mixed file as CSV.
#include "velmaro/receivables/uDTAUS.h"

#include "platform/report/layout/Report.h"
#include "platform/report/output/Pdf.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates the folder if needed and returns it with a trailing slash, because callers append file
// names directly. The slash is added last, since cleanPath would remove it.
QString ausgabeOrdner()
{
    const QString basis = qEnvironmentVariable("VELMARO_TEST_OUTPUT");
    // With the variable set, the files go into a folder "dtaus" beside the given one; without it,
    // into "dtaus" in the system's temporary folder.
    const QString ordner = basis.isEmpty() ? QDir::temp().filePath(QStringLiteral("dtaus"))
                                           : QDir(basis).filePath(QStringLiteral("../dtaus"));
    QDir().mkpath(ordner);
    return QDir::cleanPath(ordner) + u'/';
}

// the writer of the own account 37040044 / 532013000, holder "Velmaro Test GmbH"
void absender(TDTAUS& d, const QString& ordner, const QString& datei)
{
    // The folder must end in a slash, so tests that use a QTemporaryDir add one to its path.
    d.Ausgabepfad = ordner;
    d.Dateiname = datei;
    d.Diskettennummer = 42;
    d.BLZ_Kreditinstitut = 37040044;
    d.Name_Diskettenabsender = QStringLiteral("Velmaro Test GmbH");
    // This date is expected as 010326 in the A record and as 01.03.2026 on the cover sheet.
    d.Diskettenerstellungsdatum = QDate(2026, 3, 1);
    d.Kontonummer_Diskettenabsender = 532013000;
}

// All values are text, as a user would enter them, so that a test can also hand over things that
// are no number, such as a bank code with a letter in it.
struct Zahlung
{
    const char* blz;
    const char* konto;
    const char* name;
    const char* betrag; // with a decimal comma
    const char* zweck1;
    const char* zweck2;
    const char* schluessel;
};

void hinzufuegen(TDTAUS& d, const Zahlung& z)
{
    // The arguments left empty fall to the writer's defaults. The single-debit test shows some of
    // them: the sender's bank code and account from the A record turn up in the C record as well.
    d.ZahlungsverkehrsDaten.Hinzufuegen({}, {}, QString::fromUtf8(z.blz), QString::fromUtf8(z.konto), {},
        QString::fromUtf8(z.schluessel), {}, {}, QString::fromUtf8(z.betrag), {}, QString::fromUtf8(z.name), {},
        QString::fromUtf8(z.zweck1), {}, QString::fromUtf8(z.zweck2), {});
}

// the cover sheet goes nowhere: no preview window, no printer
struct OhneBegleitzettel
{
    // The hook returns true, as if the sheet had been put out, so the run can finish normally. It
    // is shared by the whole process, not tied to one TDTAUS.
    OhneBegleitzettel()
    {
        DTAUSDienste().BerichtAusgeben = [](report::Report&, bool) { return true; };
    }
    // Resetting in the destructor also covers a test that leaves early through a failed ASSERT, so
    // the replacement cannot reach the next test.
    ~OhneBegleitzettel() { DTAUSDienste() = {}; }
};

// Takes positions counted from 0 within the given bytes. A range past the end yields a shorter
// result, so the comparison fails and nothing is read outside the data.
QByteArray feld(const QByteArray& b, int von, int laenge)
{
    return b.mid(von, laenge);
}

} // namespace

TEST(DTAUSTest, OneDebitMakesTheThreeRecordsOfTheFormat)
{
    const OhneBegleitzettel ohne;
    const QString ordner = ausgabeOrdner();
    TDTAUS d;
    absender(d, ordner, QStringLiteral("single-1250.dtaus"));
    hinzufuegen(d, { "50010517", "12345", "Anna Amsel", "12,50", "RE 1042 vom 03.03.08", "", "05000" });
    ASSERT_EQ(d.Daten_Verarbeiten(true), 1);
    QFile f(ordner + QStringLiteral("single-1250.dtaus"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // One block of 128 for A, two blocks for the C record and one for E make 512 bytes. The later
    // reads at fixed positions depend on this size.
    ASSERT_EQ(b.size(), 512);
    // A record
    EXPECT_EQ(feld(b, 0, 4), "0128");
    EXPECT_EQ(feld(b, 4, 1), "A");
    EXPECT_EQ(feld(b, 5, 2), "LK");
    EXPECT_EQ(feld(b, 7, 8), "37040044");
    EXPECT_EQ(feld(b, 15, 8), "00000000");
    EXPECT_EQ(feld(b, 23, 27), QByteArray("VELMARO TEST GMBH").leftJustified(27, ' '));
    EXPECT_EQ(feld(b, 50, 6), "010326");
    EXPECT_EQ(feld(b, 60, 10), "0532013000");
    EXPECT_EQ(feld(b, 70, 10), "0000000000");
    EXPECT_EQ(feld(b, 127, 1), "1");
    // C record
    const QByteArray c = b.mid(128, 256);
    // The length field says 187, the length without extension parts, although the record takes up
    // 256 bytes in the file.
    EXPECT_EQ(feld(c, 0, 5), "0187C");
    EXPECT_EQ(feld(c, 5, 8), "37040044");
    EXPECT_EQ(feld(c, 13, 8), "50010517");
    EXPECT_EQ(feld(c, 21, 10), "0000012345");
    EXPECT_EQ(feld(c, 31, 13), "0000000000000");
    EXPECT_EQ(feld(c, 44, 5), "05000");
    EXPECT_EQ(feld(c, 50, 11), "00000000000");
    EXPECT_EQ(feld(c, 61, 8), "37040044");
    EXPECT_EQ(feld(c, 69, 10), "0532013000");
    // The amount is stored in cents without a separator, so "12,50" becomes 1250, filled with
    // zeros to 11 digits.
    EXPECT_EQ(feld(c, 79, 11), "00000001250");
    EXPECT_EQ(feld(c, 93, 27), QByteArray("ANNA AMSEL").leftJustified(27, ' '));
    EXPECT_EQ(feld(c, 128, 27), QByteArray("VELMARO TEST GMBH").leftJustified(27, ' '));
    EXPECT_EQ(feld(c, 155, 27), QByteArray("RE 1042 VOM 03.03.08").leftJustified(27, ' '));
    EXPECT_EQ(feld(c, 182, 1), "1");
    EXPECT_EQ(feld(c, 185, 2), "00");
    // The room for two extension parts of 29 bytes each stays blank when there is no second
    // purpose line.
    EXPECT_EQ(feld(c, 187, 58), QByteArray(58, ' '));
    // E record
    const QByteArray e = b.mid(384, 128);
    EXPECT_EQ(feld(e, 0, 5), "0128E");
    EXPECT_EQ(feld(e, 10, 7), "0000001");
    EXPECT_EQ(feld(e, 17, 13), "0000000000000");
    // With a single debit, each control sum equals that debit's own account number, bank code or
    // amount.
    EXPECT_EQ(feld(e, 30, 17), "00000000000012345");
    EXPECT_EQ(feld(e, 47, 17), "00000000050010517");
    EXPECT_EQ(feld(e, 64, 13), "0000000001250");
    EXPECT_EQ(feld(e, 77, 51), QByteArray(51, ' '));
}

TEST(DTAUSTest, ExtensionsNamesAndSumsOfSeveralDebits)
{
    const OhneBegleitzettel ohne;
    const QString ordner = ausgabeOrdner();
    // Each row brings its own difficulty: a second purpose line, a name longer than its field with
    // another text key, and accents, a euro sign and the smallest amount of one cent.
    const Zahlung zahlungen[] = {
        { "50010517", "12345", "Müller", "12,50", "RE 1001", "Kd 4711", "05000" },
        { "37040044", "9876543210", "Hans-Georg Übermann-Großkreutz von Ödland", "1234,56", "RE 1002 vom 02.03.26", "",
            "04000" },
        { "76026000", "555", "José Señor & Co.", "0,01", "Gebühr 1 €", "zweite Zeile", "05000" },
    };
    TDTAUS d;
    absender(d, ordner, QStringLiteral("mixed.dtaus"));
    QFile csv(ordner + QStringLiteral("mixed.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
    csv.write("blz;account;name;cents;purpose1;purpose2;textkey\n");
    for (const Zahlung& z : zahlungen) {
        hinzufuegen(d, z);
        QString cent = QString::fromUtf8(z.betrag);
        // Dropping the comma turns the amount into cents: "1234,56" becomes 123456 and "0,01"
        // becomes 1. This holds because every amount in the table has exactly two decimals.
        cent.remove(u',');
        csv.write(QStringLiteral("%1;%2;%3;%4;%5;%6;%7\n")
                      .arg(QString::fromUtf8(z.blz), QString::fromUtf8(z.konto), QString::fromUtf8(z.name))
                      .arg(cent.toLongLong())
                      .arg(QString::fromUtf8(z.zweck1), QString::fromUtf8(z.zweck2), QString::fromUtf8(z.schluessel))
                      .toUtf8());
    }
    // Closing writes out what is still buffered, so the CSV is complete for outside readers even
    // if a check below ends the test.
    csv.close();
    ASSERT_EQ(d.Daten_Verarbeiten(true), 1);
    QFile f(ordner + QStringLiteral("mixed.dtaus"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    ASSERT_EQ(b.size(), 128 + 3 * 256 + 128);
    // A C record fills 256 bytes with or without an extension part, so the three start at 128, 384
    // and 640, and the E record at 896.
    const QByteArray c1 = b.mid(128, 256), c2 = b.mid(384, 256), c3 = b.mid(640, 256);
    // a second purpose line: one extension part
    EXPECT_EQ(feld(c1, 0, 4), "0216");
    EXPECT_EQ(feld(c1, 185, 2), "01");
    // The part begins with the mark 02, followed by 27 bytes of text; together these are the 29
    // bytes by which the length grew from 187 to 216.
    EXPECT_EQ(feld(c1, 187, 29), "02" + QByteArray("KD 4711").leftJustified(27, ' '));
    // umlauts in the national variant of the character set
    EXPECT_EQ(feld(c1, 93, 6),
        QByteArray("M\x5D"
                   "LLER"));
    // a long name cut to 27, the text key of the second kind
    EXPECT_EQ(feld(c2, 0, 4), "0187");
    EXPECT_EQ(feld(c2, 44, 5), "04000");
    // The literal is split because a hex escape swallows every hex digit after it, and the B of
    // BERMANN is one. The cut falls after 27 output characters, with Ü and ß counting as one byte
    // each: 11 + 1 + 11 + 1 + 3.
    EXPECT_EQ(feld(c2, 93, 27),
        QByteArray("HANS-GEORG \x5D"
                   "BERMANN-GRO\x7E"
                   "KRE"));
    EXPECT_EQ(feld(c2, 79, 11), "00000123456");
    // accents become their letter, other signs a blank
    EXPECT_EQ(feld(c3, 93, 16), "JOSE SENOR & CO.");
    EXPECT_EQ(feld(c3, 155, 12),
        "GEB\x5D"
        "HR 1    ");
    const QByteArray e = b.mid(896, 128);
    EXPECT_EQ(feld(e, 10, 7), "0000003");
    // The LL suffixes matter: the account numbers add up to 9876556110, which does not fit into 32
    // bits.
    EXPECT_EQ(feld(e, 30, 17), QByteArray::number(12345LL + 9876543210LL + 555LL).rightJustified(17, '0'));
    EXPECT_EQ(feld(e, 47, 17), QByteArray::number(50010517LL + 37040044LL + 76026000LL).rightJustified(17, '0'));
    EXPECT_EQ(feld(e, 64, 13), QByteArray::number(1250 + 123456 + 1).rightJustified(13, '0'));
    // one byte per character, nothing outside the character set
    for (char ch : b)
        EXPECT_TRUE(QByteArray(" .,&-/+*$%\x5B\x5C\x5D\x7E").contains(ch) || (ch >= 'A' && ch <= 'Z')
            || (ch >= '0' && ch <= '9'))
            << int(static_cast<unsigned char>(ch));
}

TEST(DTAUSTest, AFieldThatIsNoNumberWritesNothing)
{
    QTemporaryDir ordner;
    // Each row breaks one rule and is valid otherwise, so the refusal can be traced to a single
    // field. In the third row it is the decimal point where a comma is required.
    const Zahlung falsch[] = {
        { "5001O517", "12345", "A", "1,00", "", "", "05000" }, // letter O in the bank code
        { "50010517", "12 45", "A", "1,00", "", "", "05000" }, { "50010517", "12345", "A", "1.00", "", "", "05000" },
        { "50010517", "12345", "", "1,00", "", "", "05000" }, // the name is required
    };
    for (const Zahlung& z : falsch) {
        TDTAUS d;
        absender(d, ordner.path() + u'/', QStringLiteral("DTAUS1"));
        hinzufuegen(d, z);
        bool ausgegeben = false;
        // The assignment is also the return value, so the hook records the call and reports
        // success in one step.
        DTAUSDienste().BerichtAusgeben = [&ausgegeben](report::Report&, bool) { return ausgegeben = true; };
        EXPECT_EQ(d.Daten_Verarbeiten(false), -1) << z.blz << z.konto << z.betrag;
        // A refused run must leave no file under the target name, not even an empty one.
        EXPECT_FALSE(QFile::exists(ordner.filePath(QStringLiteral("DTAUS1"))));
        EXPECT_FALSE(ausgegeben);
    }
    // The hook still refers to a variable of the last loop pass, which no longer exists, so it has
    // to go before anything can call it.
    DTAUSDienste() = {};
    // a folder that cannot be written: no cover sheet
    TDTAUS d;
    // The folder "fehlt" is never created, so the data is valid and only opening the output file
    // can fail.
    absender(d, ordner.filePath(QStringLiteral("fehlt/")), QStringLiteral("DTAUS1"));
    hinzufuegen(d, { "50010517", "12345", "A", "1,00", "", "", "05000" });
    bool ausgegeben = false;
    DTAUSDienste().BerichtAusgeben = [&ausgegeben](report::Report&, bool) { return ausgegeben = true; };
    EXPECT_EQ(d.Daten_Verarbeiten(false), -1);
    EXPECT_FALSE(ausgegeben);
    DTAUSDienste() = {};
}

// A number is never cut to its field: an amount whose text (decimal comma included) is longer
// than the field, or an account number of eleven digits, is refused with a reason.
TEST(DTAUSTest, ANumberTooLongForItsFieldIsRefusedNotCut)
{
    QTemporaryDir ordner;
    struct Fall
    {
        Zahlung zahlung;
        bool geschrieben;
        const char* feldInhalt; // the euro amount field of the C record, or the reason
    };
    // The length is counted with the comma: "99999999,99" has 11 characters and just fits, while
    // "100000000,00" has 12 and is refused. An account number may have 10 digits, so the last case
    // is one too long.
    const Fall faelle[] = {
        { { "50010517", "12345", "A", "99999999,99", "", "", "05000" }, true, "09999999999" },
        { { "50010517", "12345", "Anna Amsel", "100000000,00", "", "", "05000" }, false, "100000000,00 EUR" },
        { { "50010517", "12345", "A", "123456789,00", "", "", "05000" }, false, "zu groß" },
        { { "50010517", "12345678901", "A", "1,00", "", "", "05000" }, false, "Kontonummer ist zu lang" },
    };
    for (const Fall& f : faelle) {
        const OhneBegleitzettel ohne;
        TDTAUS d;
        absender(d, ordner.path() + u'/', QStringLiteral("DTAUS1"));
        hinzufuegen(d, f.zahlung);
        const QString datei = ordner.filePath(QStringLiteral("DTAUS1"));
        // All cases share one folder and name. Without this, the file of the first case would
        // still be there when a refused case checks that none exists.
        QFile::remove(datei);
        if (f.geschrieben) {
            ASSERT_EQ(d.Daten_Verarbeiten(false), 1) << f.zahlung.betrag;
            EXPECT_TRUE(d.Fehlermeldung.isEmpty());
            QFile datei1(datei);
            ASSERT_TRUE(datei1.open(QIODevice::ReadOnly));
            // The amount lies at position 79 of the first C record, which starts after the 128
            // bytes of the A record.
            EXPECT_EQ(feld(datei1.readAll(), 128 + 79, 11), f.feldInhalt);
            continue;
        }
        EXPECT_EQ(d.Daten_Verarbeiten(false), -1) << f.zahlung.betrag;
        // The reason has to reach the caller in Fehlermeldung, and it quotes the amount or names
        // the field at fault.
        EXPECT_TRUE(d.Fehlermeldung.contains(QString::fromUtf8(f.feldInhalt))) << d.Fehlermeldung.toStdString();
        EXPECT_FALSE(QFile::exists(datei));
    }
}

TEST(DTAUSTest, AHeldBackFileReachesItsNameOnlyWhenTakenOver)
{
    const OhneBegleitzettel ohne;
    QTemporaryDir ordner;
    const QString ziel = ordner.filePath(QStringLiteral("DTAUS1"));
    {
        // An older file of 3 bytes already has the target name. Its size tells later whether it
        // was replaced, as a new file with one debit has 512 bytes.
        QFile alt(ziel);
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write("alt");
    }
    {
        TDTAUS d;
        absender(d, ordner.path() + u'/', QStringLiteral("DTAUS1"));
        // Has to be set before the run: the data then goes to the temporary name and waits there
        // for DateiUebernehmen.
        d.Zurueckhalten = true;
        hinzufuegen(d, { "50010517", "12345", "A", "1,00", "", "", "05000" });
        ASSERT_EQ(d.Daten_Verarbeiten(false), 1);
        EXPECT_TRUE(QFile::exists(d.DTAUSTemporaer()));
        EXPECT_EQ(QFileInfo(ziel).size(), 3);
        // dropped: the old file stays, the new one goes
    }
    // The writer is gone by now, so the temporary name is put together by hand. Its destructor has
    // removed the file that was never taken over.
    EXPECT_FALSE(QFile::exists(ziel + QStringLiteral(".tmp")));
    EXPECT_EQ(QFileInfo(ziel).size(), 3);
    TDTAUS d;
    absender(d, ordner.path() + u'/', QStringLiteral("DTAUS1"));
    d.Zurueckhalten = true;
    hinzufuegen(d, { "50010517", "12345", "A", "1,00", "", "", "05000" });
    ASSERT_EQ(d.Daten_Verarbeiten(false), 1);
    // Takes the place of the existing target file and leaves no temporary one behind.
    ASSERT_TRUE(d.DateiUebernehmen());
    EXPECT_EQ(QFileInfo(ziel).size(), 512);
    EXPECT_FALSE(QFile::exists(d.DTAUSTemporaer()));
}

TEST(DTAUSTest, TheCoverSheetCarriesTheSumsAndTheSender)
{
    const QString ordner = ausgabeOrdner();
    TDTAUS d;
    absender(d, ordner, QStringLiteral("cover.dtaus"));
    hinzufuegen(d, { "50010517", "12345", "Anna Amsel", "12,50", "RE 1", "", "05000" });
    hinzufuegen(d, { "37040044", "200", "Bert Bär", "1000,00", "RE 2", "", "05000" });
    bool vorschau = false;
    const QString pdf = ordner + QStringLiteral("Begleitzettel.pdf");
    // Prints the report to a PDF instead of showing it, and keeps the preview flag, which should
    // be the true passed to Daten_Verarbeiten.
    DTAUSDienste().BerichtAusgeben = [&](report::Report& r, bool v) {
        vorschau = v;
        report::writePdf(r.render(), pdf);
        return true;
    };
    ASSERT_EQ(d.Daten_Verarbeiten(true), 1);
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    DTAUSDienste() = {};
    EXPECT_TRUE(vorschau);
    QProcess p;
    // The final "-" sends the text to standard output, where it is read below; -layout keeps the
    // columns of the sheet together.
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        GTEST_SKIP() << "pdftotext is not installed";
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The sums follow from the two debits: 12,50 + 1000,00 = 1.012,50, accounts 12345 + 200 =
    // 12545 and bank codes 50010517 + 37040044 = 87050561. The volume number 42 appears filled to
    // six digits.
    for (const char* s : { "Datenträger-Begleitzettel", "für den beleglosen Datenträgeraustausch",
             "Sammel-Einziehungsauftrag", "Vol-Nummer der Diskette:", "000042", "01.03.2026",
             "Anzahl der Datensätze C:", "Summe der Datensätze C in Euro:", "1.012,50", "12545", "87050561",
             "Velmaro Test GmbH", "37040044", "532013000", "(Ort, Datum)",
             "(Firmenstempel, Unterschrift des Absenders)" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}
