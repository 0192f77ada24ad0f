/*
 * Drives the export writer through its record calls and checks the outcome three ways: against
 * expected bytes, through an independent Python CSV parser, and by reading the file back. The
 * helpers feed records in the order the interface needs (open, create a temp set, set fields,
 * write, close) and hand back the pending file. A closed file stays under its pending name until
 * it is published, so the tests look at the folder before and after that step. The remaining tests
 * cover refused values, calls out of order, abandoned files and the result texts. Each test works
 * in its own temporary folder, which starts empty, so checks on the folder's content are exact.
 */
#include "platform/datev/DatevFormat.h"

#include "platform/rtl/Cp1252.h"
#include "testing/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<QString, QString>>;

// Runs one complete record cycle. An ASSERT in here leaves only this helper, so after a failure
// the calling test goes on and may report follow-up errors as well.
void record(datev::Writer& w, const QString& name, const Fields& fields)
{
    ASSERT_EQ(w.CreateTempSet(name), datev::Ok) << name.toStdString();
    for (const auto& [field, value] : fields)
        ASSERT_EQ(w.SetField(field, value), datev::Ok) << field.toStdString();
    ASSERT_EQ(w.WriteTempSet(), datev::Ok) << name.toStdString();
}

// Fixed stamp for the header line, down to the millisecond: it appears there as 20080402101112345.
// With the current time the byte comparisons could not hold.
const QDateTime kCreated(QDate(2008, 4, 2), QTime(10, 11, 12, 345));

// A file that cannot be opened gives empty bytes, so it shows up as a mismatch in the comparison
// that uses the result.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// the heading line of a file kind as DATEV's sample file has it, followed by the line end
QString headings(const char* name)
{
    // The folder comes from the environment variable VELMARO_TEST_DATA. The stored text is UTF-8
    // and may end in any line end: trimming removes it, and exactly one CR LF is put back, as the
    // written file has it.
    const QString path = QDir(qEnvironmentVariable("VELMARO_TEST_DATA")).filePath(QString::fromLatin1(name));
    return QString::fromUtf8(readAll(path)).trimmed() + "\r\n";
}

// the file of the writer under its final name, copied to the test output for a person
QString keep(datev::Writer& w, const QString& name)
{
    EXPECT_TRUE(w.publish());
    const QString out = QString::fromStdString(testing_support::TestOutputFile("datev", name.toStdString()));
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first; otherwise the
    // Python check would read stale content.
    QFile::remove(out);
    QFile::copy(w.finalFile(), out);
    return out;
}

// Writes the two-booking batch that several tests share and returns the pending path; publishing
// or discarding is left to the caller. The folder is passed with a trailing backslash, and the
// callers still expect the file directly inside the folder.
QString writeBookings(const QString& folder, datev::Writer& w)
{
    w.setCreated(kCreated);
    EXPECT_EQ(w.Open("Datev-FBOP-BW-KNE", 0, folder + "\\", 2, 16144), datev::Ok);
    // The last two digits of the accounting number are the year: 000108 gives a fiscal year
    // starting 20080101, and 010308 to 310308 become 20080301 and 20080331. The password is
    // accepted but does not appear in the expected header line.
    record(w, "Datev-FBOP-Vollvorlauf-KNE",
        { { "Berater", "29098" }, { "Mandant", "55003" }, { "Abrechnungsnummer", "000108" }, { "Datum-von", "010308" },
            { "Datum-bis", "310308" }, { "Passwort", "geheim" } });
    // This record gets no line of its own. Its length of 4 ends up as the account length in the
    // header line.
    record(w, "Datev-FBOP-Versionssatz", { { "Versionskennzeichen", "1,4,4,SELF" } });
    // Covers a negative amount and a tax key: -11900 cents become 119,00 with "H", date 503
    // becomes 0503, and key "09" is written as "9".
    record(w, "Datev-FBOP-Buchungssatz-KNE",
        { { "Umsatz", "-11900" }, { "Belegfeld1", "RE-2008/0001" }, { "Text", "Müller & Söhne Strae 5" },
            { "Gegenkonto", "8400" }, { "Konto", "10000" }, { "Datum", "503" }, { "BU-Schluessel", "09" },
            { "Waehrungskennung", "EUR" } });
    // The counterpart: 50 cents become 0,50 with "S", key "00" becomes an empty text field, and
    // the quotes inside the text have to be doubled.
    record(w, "Datev-FBOP-Buchungssatz-KNE",
        { { "Umsatz", "50" }, { "Belegfeld1", "RE-2008/0002" }, { "Text", "Skonto \"bar\"" }, { "Gegenkonto", "10000" },
            { "Konto", "1000" }, { "Datum", "1503" }, { "EG-ID", "ATU12345678" }, { "BU-Schluessel", "00" },
            { "Waehrungskennung", "EUR" } });
    // The closing record has no fields and adds no line; the expected file ends with the second
    // booking.
    record(w, "Datev-Mandantenende", {});
    EXPECT_EQ(w.Close(), datev::Ok);
    return w.pendingFile();
}

} // namespace

TEST(DatevFormat, BookingBatchEqualsGoldenBytesAndReadsInPython)
{
    QTemporaryDir dir;
    datev::Writer w;
    const QString pending = writeBookings(dir.path(), w);
    ASSERT_FALSE(pending.isEmpty());
    EXPECT_TRUE(datev::fileSets(dir.path()).isEmpty()) << "an unpublished file is not listed";

    // The expected bytes are built from what writeBookings hands in. Text columns show as "" when
    // empty and other columns as nothing between the semicolons, so a column of the wrong kind
    // fails the comparison even though a CSV parser would see no difference.
    const QString head
        = "\"EXTF\";700;21;\"Buchungsstapel\";13;20080402101112345;;\"RE\";\"\";\"\";29098;55003;20080101;4;20080301;"
          "20080331;\"\";\"\";1;0;0;\"EUR\";;\"\";;;\"\";;;\"\";\"\"\r\n";
    const QString columns = headings("booking-batch-headings.txt");
    const QString row1 = QString("119,00;\"H\";\"EUR\";;;\"\";10000;8400;\"9\";0503;\"RE-2008/0001\";\"\";;\"Müller & "
                                 "Söhne Strae 5\";;\"\";;;;\"\";\"\";"
                                 "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                 ";\"\";;\"\";;;;;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                 "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                 "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;;\"\";;;;\"\";\"\";;"
                                 "\"\";;;;\"\";\"\";;\"\";;\"\";;\"\";\"\";;\"\";;;;;;\"\";;\"\";\"\";;\"\";;")
        + "\r\n";
    const QString row2 = QString("0,50;\"S\";\"EUR\";;;\"\";1000;10000;\"\";1503;\"RE-2008/0002\";\"\";;\"Skonto "
                                 "\"\"bar\"\"\";;\"\";;;;\"\";\"\";\"\";\"\";\"\";\"\";"
                                 "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;\"ATU12345678\";;"
                                 "\"\";;;;;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                 "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                 "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;;\"\";;;;\"\";\"\";;"
                                 "\"\";;;;\"\";\"\";;\"\";;\"\";;\"\";\"\";;\"\";;;;;;\"\";;\"\";\"\";;\"\";;")
        + "\r\n";
    // The comparison is made on Windows-1252 bytes, where an umlaut is one byte, so output in
    // UTF-8 would fail here.
    EXPECT_EQ(readAll(pending), rtl::toCp1252(head + columns + row1 + row2));

    const QString kept = keep(w, "EXTF_Buchungsstapel.csv");
    // Publishing makes the file visible to the folder listing under its final name, and the
    // pending name is gone afterwards, so no second copy remains.
    EXPECT_EQ(datev::fileSets(dir.path()), QStringList { w.finalFile() });
    EXPECT_FALSE(QFile::exists(pending));

    // Parses the file with code that shares nothing with the writer. Opening with newline=""
    // leaves the CR LF to the csv module, and each booking must have exactly as many columns as
    // the heading line, 125.
    const char* script = R"py(
import csv, sys
with open(sys.argv[1], encoding="cp1252", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
assert rows[0][0] == "EXTF" and rows[0][2] == "21", rows[0]
assert len(rows[0]) == 31, len(rows[0])
names = rows[1]
rec = dict(zip(names, rows[2]))
assert rec["Umsatz (ohne Soll/Haben-Kz)"] == "119,00" and rec["Soll/Haben-Kennzeichen"] == "H", rec
assert rec["Buchungstext"] == "Müller & Söhne Strae 5", rec
assert dict(zip(names, rows[3]))["Buchungstext"] == 'Skonto "bar"'
assert len(names) == 125 and all(len(r) == len(names) for r in rows[2:])
print("ok")
)py";
    QProcess py;
    // With -c, Python puts the first extra argument into sys.argv[1]. A failed assert ends the
    // script with a nonzero exit code and its traceback on stderr, which the check below prints.
    py.start("python3", { "-c", script, kept });
    ASSERT_TRUE(py.waitForFinished(120000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

TEST(DatevFormat, DebtorFileEqualsGoldenBytesAndReadsInPython)
{
    QTemporaryDir dir;
    datev::Writer w;
    w.setCreated(kCreated);
    ASSERT_EQ(w.Open("Datev-OPOS-ST-KNE", 0, dir.path(), 2, 16144), datev::Ok);
    // No period is given here, so both date columns of the expected header stay empty. The year
    // comes again from the last two digits: 018908 gives 20080101.
    record(w, "Datev-OPOS-Kurzvorlauf-KNE",
        { { "Berater", "29098" }, { "Mandant", "55003" }, { "Abrechnungsnummer", "018908" },
            { "Passwort", "geheim" } });
    record(w, "Datev-OPOS-Versionssatz", { { "Versionskennzeichen", "1,6,6,SELF" } });
    ASSERT_EQ(w.CreateTempSet("Datev-Stammsatz-KNE"), datev::Ok);
    // Field number and value pairs of one debtor, deliberately usable in any column order: 133 is
    // set after 130 but stands before it in the row. Numbers 101 and 104 are accepted, yet their
    // values do not appear in the expected row. "DE 123456789" is split into the two columns "DE"
    // and "123456789".
    const Fields debtor { { "101", "1" }, { "102", "100001" }, { "104", "4711" }, { "103", "Müller & Söhne" },
        { "203", "Abt. \"Einkauf\"" }, { "108", "Hauptstr. 5" }, { "702", "DE" }, { "106", "12345" }, { "107", "Köln" },
        { "500", "DE 123456789" }, { "130", "Sparkasse" }, { "133", "37050198" }, { "132", "1234567" } };
    // One temp set serves all the pairs: it stays usable after WriteTempSet, so each pass only
    // overwrites both fields. The thirteen writes together produce a single row.
    for (const auto& [code, value] : debtor) {
        ASSERT_EQ(w.SetField("Kennziffer", code), datev::Ok);
        ASSERT_EQ(w.SetField("Wert", value), datev::Ok);
        ASSERT_EQ(w.WriteTempSet(), datev::Ok) << code.toStdString();
    }
    record(w, "Datev-Mandantenende", {});
    ASSERT_EQ(w.Close(), datev::Ok);

    const QString head = "\"EXTF\";700;16;\"Debitoren/Kreditoren\";5;20080402101112345;;\"RE\";\"\";\"\";29098;55003;"
                         "20080101;6;;;\"\";\"\";;;;\"\";;\"\";;;\"\";;;\"\";\"\"\r\n";
    const QString columns = headings("debtor-headings.txt");
    const QString row = QString("100001;\"Müller & "
                                "Söhne\";\"\";\"\";\"\";\"\";\"2\";\"\";\"DE\";\"123456789\";\"\";\"\";\"\";\"\";\"\";"
                                "\"Hauptstr. 5\";\"\";\"12345\";"
                                "\"Köln\";\"DE\";\"\";\"Abt. "
                                "\"\"Einkauf\"\"\";\"\";\"\";\"\";;;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                "\"\";\"\";\"37050198\";"
                                "\"Sparkasse\";\"1234567\";\"\";\"\";\"\";\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";"
                                "\"\";\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;"
                                "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                "\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;\"\";;;;;;;;;;;"
                                ";;;;;;;;;;;;;;;\"\";\"\";;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                "\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";"
                                "\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";"
                                "\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;\"\";\"\";"
                                "\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;"
                                "\"\";;\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";\"\";;;;;;;;;;;;;"
                                "\"\";;;\"\";;\"\";;;;;")
        + "\r\n";
    EXPECT_EQ(readAll(w.pendingFile()), rtl::toCp1252(head + columns + row));

    const QString kept = keep(w, "EXTF_Debitoren_Kreditoren.csv");
    datev::Reader r;
    ASSERT_EQ(r.Open("Datev-OPOS-ST-KNE", 0, kept, 2), datev::Ok);
    ASSERT_EQ(r.CreateTempSet("Datev-Stammsatz-KNE"), datev::Ok);
    ASSERT_EQ(r.ReadTempSet(), datev::Ok);
    // Values are asked for by field number. Number 500 comes back as DE123456789, joined from its
    // two columns, so the blank that was handed in is not restored.
    for (const auto& [code, value] : Fields { { "102", "100001" }, { "103", "Müller & Söhne" },
             { "203", "Abt. \"Einkauf\"" }, { "107", "Köln" }, { "500", "DE123456789" }, { "132", "1234567" } }) {
        QString read;
        EXPECT_EQ(r.GetField(code, read), datev::Ok) << code.toStdString();
        EXPECT_EQ(read, value) << code.toStdString();
    }
    // The file holds one debtor, so a second read has to report the end of the data.
    EXPECT_EQ(r.ReadTempSet(), datev::ReadFailed);
    const char* script = R"py(
import csv, sys
with open(sys.argv[1], encoding="cp1252", newline="") as f:
    rows = list(csv.reader(f, delimiter=";"))
assert rows[0][0] == "EXTF" and rows[0][2] == "16", rows[0]
rec = dict(zip(rows[1], rows[2]))
assert rec["Konto"] == "100001" and rec["Ort"] == "Köln" and rec["Adresszusatz"] == 'Abt. "Einkauf"', rec
assert len(rows[1]) == 254 and len(rows[2]) == 254, len(rows[1])
assert len(rows) == 3
print("ok")
)py";
    QProcess py;
    py.start("python3", { "-c", script, kept });
    ASSERT_TRUE(py.waitForFinished(120000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

// library conventions the layer converts, and the values it refuses with a listed error
TEST(DatevFormat, RefusedValuesAndCallsGiveCodeAndErrorEntry)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* what;
        QString record;
        Fields fields;
        std::int16_t code;
        QString field;
    };
    // Setting a field succeeds in each of these cases, even for an unknown name; the refusal comes
    // from WriteTempSet. A missing account is listed under "Umsatz", not under "Konto". In the
    // last case 000124 means 2024: 011224 lies inside that year, 310125 does not, so the end date
    // is the field reported.
    const std::vector<Case> cases {
        { "amount with decimal point", "Datev-FBOP-Buchungssatz-KNE",
            { { "Umsatz", "119.00" }, { "Konto", "1000" }, { "Datum", "503" } }, datev::WriteFailed, "Umsatz" },
        { "amount zero", "Datev-FBOP-Buchungssatz-KNE", { { "Umsatz", "0" }, { "Konto", "1000" }, { "Datum", "503" } },
            datev::WriteFailed, "Umsatz" },
        { "date of five digits", "Datev-FBOP-Buchungssatz-KNE",
            { { "Umsatz", "100" }, { "Konto", "1000" }, { "Datum", "15033" } }, datev::WriteFailed, "Datum" },
        { "no account", "Datev-FBOP-Buchungssatz-KNE", { { "Umsatz", "100" }, { "Datum", "503" } },
            datev::MandatoryRecordsMissing, "Umsatz" },
        { "unknown field", "Datev-FBOP-Buchungssatz-KNE",
            { { "Umsatz", "100" }, { "Konto", "1000" }, { "Datum", "503" }, { "Skontobetrag", "3" } }, datev::NotFound,
            "Skontobetrag" },
        { "version record without length", "Datev-FBOP-Versionssatz", { { "Versionskennzeichen", "1,,,SELF" } },
            datev::WriteFailed, "Versionskennzeichen" },
        { "accounting number too short", "Datev-FBOP-Vollvorlauf-KNE",
            { { "Berater", "1" }, { "Mandant", "2" }, { "Abrechnungsnummer", "108" } }, datev::WriteFailed,
            "Abrechnungsnummer" },
        { "period beyond the fiscal year", "Datev-FBOP-Vollvorlauf-KNE",
            { { "Berater", "1" }, { "Mandant", "2" }, { "Abrechnungsnummer", "000124" }, { "Datum-von", "011224" },
                { "Datum-bis", "310125" } },
            datev::WriteFailed, "Datum-bis" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh writer per case keeps the error lists apart. It is destroyed without Close, and
        // the folder is shared, so the later check for an empty folder also covers these writers.
        datev::Writer w;
        ASSERT_EQ(w.Open("Datev-FBOP-BW-KNE", 0, dir.path(), 2, 16144), datev::Ok);
        ASSERT_EQ(w.CreateTempSet(c.record), datev::Ok);
        for (const auto& [field, value] : c.fields)
            ASSERT_EQ(w.SetField(field, value), datev::Ok);
        EXPECT_EQ(w.WriteTempSet(), c.code);
        datev::FieldError e;
        ASSERT_EQ(w.GetFirstError(e), datev::Ok);
        EXPECT_EQ(e.number, c.code);
        EXPECT_EQ(e.fieldName, c.field);
        EXPECT_EQ(e.description, datev::resultText(c.code));
        // Exactly one entry may be listed per refusal, and deleting the errors must leave nothing
        // for GetFirstError.
        EXPECT_NE(w.GetNextError(e), datev::Ok);
        w.DeleteAllErrors();
        EXPECT_NE(w.GetFirstError(e), datev::Ok);
    }

    datev::Writer w;
    // One writer goes through all the wrong calls in turn, which also shows that a failed Open
    // does not block a later good one. The folder "fehlt" does not exist and must not be created.
    EXPECT_EQ(w.CreateTempSet("Datev-FBOP-Buchungssatz-KNE"), datev::NotOpen);
    EXPECT_EQ(w.Open("Datev-FIBU-ST-KNE", 0, dir.path(), 2, 16144), datev::WriterOpenFailed);
    EXPECT_EQ(w.Open("Datev-FBOP-BW-KNE", 0, dir.filePath("fehlt"), 2, 16144), datev::WriterOpenFailed);
    ASSERT_EQ(w.Open("Datev-FBOP-BW-KNE", 0, dir.path(), 2, 16144), datev::Ok);
    EXPECT_EQ(w.WriteTempSet(), datev::NoTempSetForWrite);
    EXPECT_EQ(w.Close(), datev::MandatoryRecordsMissing) << "a file without header record";
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // the carrier file of the older format: accepted, nothing written, and a file set
    // closed before it stays pending until it is published
    const QString pending = writeBookings(dir.path(), w);
    ASSERT_EQ(w.Open("Datev-DVSW-KNE", 0, dir.filePath("EV01"), 2, 16144), datev::Ok);
    record(w, "Datentraegerkennsatz-KNE", { { "Beraternummer", "29098" }, { "Anzahl_Vorlaeufe", "" } });
    EXPECT_EQ(w.Close(), datev::Ok);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QFileInfo(pending).fileName() });
    // The path EV01 was never written, but reading with the carrier template succeeds all the
    // same. The value starts as "x" to prove that GetField really sets it to empty.
    datev::Reader r;
    ASSERT_EQ(r.Open("Datev-DVSW-KNE", 0, dir.filePath("EV01"), 2), datev::Ok);
    ASSERT_EQ(r.CreateTempSet("Datentraegerkennsatz-KNE"), datev::Ok);
    ASSERT_EQ(r.ReadTempSet(), datev::Ok);
    QString value = "x";
    EXPECT_EQ(r.GetField("Anzahl_Vorlaeufe", value), datev::Ok);
    EXPECT_EQ(value, "");
    EXPECT_EQ(r.Close(), datev::Ok);
    ASSERT_TRUE(w.publish());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QFileInfo(w.finalFile()).fileName() });
}

TEST(DatevFormat, DiscardedOrAbandonedFileLeavesNothing)
{
    QTemporaryDir dir;
    {
        // The inner scope ends the writer's life while its file is still pending: the destructor
        // has to remove the file.
        datev::Writer w;
        writeBookings(dir.path(), w);
        ASSERT_TRUE(QFile::exists(w.pendingFile()));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    datev::Writer w;
    writeBookings(dir.path(), w);
    w.discard();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(DatevFormat, ResultTexts)
{
    // Code 6 has a text although the Result enum does not list it. Codes 70 and -1 check the
    // fallback text above and below the known range.
    const std::vector<std::pair<int, QString>> cases { { 0, "Verarbeitung ohne Fehler beendet." },
        { 6, "Der angegebene Schlüssel konnte nicht gefunden werden" },
        { 55, "Low-Level-IO-Fehler (z.B. Diskette voll)" }, { 62, "Kein TempSet für Lesezugriff vorhanden." },
        { 70, "Diese Exception ist nicht definiert." }, { -1, "Diese Exception ist nicht definiert." } };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(datev::resultText(code), text) << code;
}

// the files of the writer read back give the values handed in
TEST(DatevFormat, ReaderGivesBackTheWrittenValues)
{
    QTemporaryDir dir;
    datev::Writer w;
    writeBookings(dir.path(), w);
    ASSERT_TRUE(w.publish());

    datev::Reader r;
    // The reader compares the file's category with the template. After this refusal the same
    // reader must open the file normally with the matching template.
    ASSERT_EQ(r.Open("Datev-OPOS-ST-KNE", 0, w.finalFile(), 2), datev::ReaderOpenFailed)
        << "category 21 is no debtor file";
    ASSERT_EQ(r.Open("Datev-FBOP-BW-KNE", 0, w.finalFile(), 2), datev::Ok);
    // Each call reads the next record before comparing, so the order of the calls has to follow
    // the file. The first argument only labels failures; the record type is chosen by
    // CreateTempSet beforehand.
    auto expectFields = [&](const QString& recordTemplate, const Fields& fields) {
        SCOPED_TRACE(recordTemplate.toStdString());
        ASSERT_EQ(r.ReadTempSet(), datev::Ok);
        for (const auto& [name, expected] : fields) {
            QString value;
            EXPECT_EQ(r.GetField(name, value), datev::Ok) << name.toStdString();
            EXPECT_EQ(value, expected) << name.toStdString();
        }
    };
    ASSERT_EQ(r.CreateTempSet("Datev-FBOP-Vollvorlauf-KNE"), datev::Ok);
    // The version mark is answered by the header record too, rebuilt from the account length 4,
    // although it was written as a separate record. There is one header, so the read after it
    // fails.
    expectFields("Datev-FBOP-Vollvorlauf-KNE",
        { { "Berater", "29098" }, { "Mandant", "55003" }, { "Abrechnungsnummer", "000108" }, { "Datum-von", "010308" },
            { "Datum-bis", "310308" }, { "Versionskennzeichen", "1,4,4,SELF" } });
    EXPECT_EQ(r.ReadTempSet(), datev::ReadFailed);
    ASSERT_EQ(r.CreateTempSet("Datev-FBOP-Buchungssatz-KNE"), datev::Ok);
    expectFields("first booking",
        { { "Umsatz", "-11900" }, { "Belegfeld1", "RE-2008/0001" }, { "Text", "Müller & Söhne Strae 5" },
            { "Gegenkonto", "8400" }, { "Konto", "10000" }, { "Datum", "503" }, { "BU-Schluessel", "09" },
            { "Waehrungskennung", "EUR" }, { "EG-ID", "" } });
    // The conversions run backwards: an empty key column gives "00" again, and 0,50 with "S" gives
    // 50.
    expectFields("second booking",
        { { "Umsatz", "50" }, { "Text", "Skonto \"bar\"" }, { "Datum", "1503" }, { "BU-Schluessel", "00" },
            { "EG-ID", "ATU12345678" } });
    EXPECT_EQ(r.ReadTempSet(), datev::ReadFailed);
    QString value;
    EXPECT_EQ(r.GetField("Passwort", value), datev::NotFound) << "the password is not in the file";
    r.Close();
    // Close also drops the temp set, so a read afterwards reports that none exists instead of the
    // end of the data.
    EXPECT_EQ(r.ReadTempSet(), datev::NoTempSetForRead);

    QFile notDatev(dir.filePath("plain.csv"));
    ASSERT_TRUE(notDatev.open(QIODevice::WriteOnly));
    notDatev.write("Konto;Name\r\n1;2\r\n");
    // Closing flushes the text to disk; without it the reader might be refused for an empty file
    // and not for the wrong first line.
    notDatev.close();
    EXPECT_EQ(r.Open("Datev-FBOP-BW-KNE", 0, notDatev.fileName(), 2), datev::ReaderOpenFailed);
    EXPECT_EQ(r.Open("Datev-FBOP-BW-KNE", 0, dir.filePath("fehlt.csv"), 2), datev::ReaderOpenFailed);
}
