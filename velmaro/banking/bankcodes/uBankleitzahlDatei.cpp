/*
 * Turns the Bundesbank's fixed-column text into the SQLite directory. BankleitzahlenImportieren
 * runs the reader first and the writer only on its success, so a line that does not fit stops the
 * import before the target is touched. The reader passes each non-blank line to satzLesen, which
 * either fills a TBundesbankSatz or gives a reason that ends up in `fehler`. The writer builds a
 * new database beside the target through a SqliteVerbindung and swaps it in once that connection
 * is closed.
 */
#include "velmaro/banking/bankcodes/uBankleitzahlDatei.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/GermanFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace bankcodes {

namespace {

// Characters without the line end: the last field starts in column 161 and is 8 wide, so 161 + 8 -
// 1 = 168.
constexpr int kSatzLaenge = 168;

// True only for a non-empty run of ASCII digits; the toInt calls in satzLesen rely on this check,
// as toInt would turn unreadable text into 0 without a word.
bool nurZiffern(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// One line of the file; the reason when it does not fit the layout.
std::optional<TBundesbankSatz> satzLesen(const QString& zeile, QString& grund)
{
    if (zeile.size() != kSatzLaenge) {
        grund = QStringLiteral("%1 statt %2 Zeichen").arg(zeile.size()).arg(kSatzLaenge);
        return std::nullopt;
    }
    // Columns count from 1 as in the layout, while mid counts from 0: feld(9, 1) reads
    // zeile.mid(8, 1).
    auto feld = [&](int spalte, int breite) { return zeile.mid(spalte - 1, breite); };
    TBundesbankSatz s;
    const QString blz = feld(1, 8);
    const QString merkmal = feld(9, 1);
    const QString nummer = feld(153, 6);
    const QString loeschung = feld(160, 1);
    const QString nachfolger = feld(161, 8);
    // A code is kept as an int, so a leading zero would be lost: "01234567" would become 1234567
    // and no longer match a search by its first digits.
    if (!nurZiffern(blz) || blz.startsWith(QLatin1Char('0'))) {
        grund = QStringLiteral("ungültige Bankleitzahl \"%1\"").arg(blz);
        return std::nullopt;
    }
    if (merkmal != QLatin1String("1") && merkmal != QLatin1String("2")) {
        grund = QStringLiteral("ungültiges Merkmal \"%1\"").arg(merkmal);
        return std::nullopt;
    }
    if (!nurZiffern(nummer) || !nurZiffern(nachfolger)
        || (loeschung != QLatin1String("0") && loeschung != QLatin1String("1"))) {
        grund = QStringLiteral("ungültige Satznummer, Löschung oder Nachfolge-Bankleitzahl");
        return std::nullopt;
    }
    // These conversions cannot fail: the fields were checked as digits above, and the largest,
    // 99999999, fits an int.
    s.Bankleitzahl = blz.toInt();
    s.Merkmal = merkmal.toInt();
    s.Bankname = feld(10, 58).trimmed();
    s.Postleitzahl = feld(68, 5).trimmed();
    s.Ort = feld(73, 35).trimmed();
    s.Kurzbezeichnung = feld(108, 27).trimmed();
    s.Pan = feld(135, 5).trimmed();
    s.Bic = feld(140, 11).trimmed();
    s.Pruefzifferverfahren = feld(151, 2).trimmed();
    s.Datensatznummer = nummer.toInt();
    s.Aenderungskennzeichen = feld(159, 1);
    s.Loeschung = loeschung == QLatin1String("1");
    s.Nachfolger = nachfolger.toInt();
    // Tested after trimming, so a name field of blanks is refused; the other text fields may be
    // blank.
    if (s.Bankname.isEmpty()) {
        grund = QStringLiteral("kein Bankname");
        return std::nullopt;
    }
    return s;
}

// A connection of its own to one SQLite file, removed again when it goes
class SqliteVerbindung
{
public:
    // Qt keeps connections in a global list by name, so a fresh UUID keeps two of them from
    // replacing each other. The file is not opened here; that is left to the user of db(), who can
    // then report the error.
    explicit SqliteVerbindung(const QString& datei)
        : name_(QStringLiteral("bankcodes-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(datei);
    }
    // The inner block ends the local handle before removeDatabase, which must not run while a
    // QSqlDatabase or query still uses the connection. The same holds for handles taken through
    // db(): they have to be gone before this object is.
    ~SqliteVerbindung()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // A copy would share the name and remove the same connection a second time.
    SqliteVerbindung(const SqliteVerbindung&) = delete;
    SqliteVerbindung& operator=(const SqliteVerbindung&) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
};

} // namespace

std::optional<std::vector<TBundesbankSatz>> BundesbankDateiLesen(const QString& datei, QString& fehler)
{
    QFile f(datei);
    if (!f.open(QIODevice::ReadOnly)) {
        fehler = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(datei, f.errorString());
        return std::nullopt;
    }
    std::vector<TBundesbankSatz> saetze;
    int nummer = 0;
    while (!f.atEnd()) {
        QByteArray roh = f.readLine();
        // Skipped blank lines count too, so the number in the message is the one a text editor
        // shows.
        ++nummer;
        // Only the line end is cut off; trailing blanks belong to the 168 characters and must
        // stay.
        while (roh.endsWith('\n') || roh.endsWith('\r'))
            roh.chop(1);
        if (roh.trimmed().isEmpty())
            continue;
        QString grund;
        // Latin-1 gives one character per byte, umlauts included, which keeps the columns in
        // place.
        auto satz = satzLesen(QString::fromLatin1(roh), grund);
        if (!satz) {
            fehler = QStringLiteral("Zeile %1 der Datei \"%2\" passt nicht zum Aufbau der Bankleitzahlendatei: %3")
                         .arg(nummer)
                         .arg(datei, grund);
            return std::nullopt;
        }
        saetze.push_back(std::move(*satz));
    }
    // A file without any records gives an empty vector, not nullopt.
    return saetze;
}

bool VerzeichnisSchreiben(const std::vector<TBundesbankSatz>& saetze, const QString& ziel, QString& fehler)
{
    const QString neu = ziel + QStringLiteral(".neu");
    // A file left over from an interrupted run would already hold the table and make "create
    // table" fail.
    QFile::remove(neu);
    bool ok = false;
    {
        // The block closes the database before the file is renamed or removed: db is declared
        // after v and goes first, then v closes and drops the connection.
        SqliteVerbindung v(neu);
        QSqlDatabase db = v.db();
        auto scheitern = [&](const QSqlError& e) {
            fehler = QStringLiteral("Das Bankleitzahlenverzeichnis \"%1\" kann nicht geschrieben werden: %2")
                         .arg(ziel, e.text());
            return false;
        };
        // A lambda, so that every early return destroys the query q before v removes the
        // connection.
        auto schreiben = [&]() -> bool {
            if (!db.open())
                return scheitern(db.lastError());
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral(
                    "create table BANKCODES (BANKCODE integer not null, FEATURE integer, BANKNAME text, ZIPCODE "
                    "text, CITY text, SHORTNAME text, PAN text, BIC text, CHECKMETHOD text, RECORDNO integer, "
                    "CHANGEMARK text, DELETIONMARK integer, SUCCESSOR integer, \"GROUP\" integer)"))
                || !q.exec(QStringLiteral("create index BANKCODES_BANKCODE on BANKCODES (BANKCODE)")))
                return scheitern(q.lastError());
            // One transaction around all inserts; otherwise SQLite would commit every row on its
            // own, which is far slower.
            if (!db.transaction())
                return scheitern(db.lastError());
            if (!q.prepare(QStringLiteral("insert into BANKCODES values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
                return scheitern(q.lastError());
            for (const TBundesbankSatz& s : saetze) {
                // The order must match the columns of "create table", as the insert names none.
                // The last value is derived from the code: for 12345678, 12345678 / 10000 = 1234
                // and 1234 % 10 gives group 4.
                const QVariantList werte { s.Bankleitzahl, s.Merkmal, rtl::UpperGerman(s.Bankname), s.Postleitzahl,
                    rtl::UpperGerman(s.Ort), s.Kurzbezeichnung, s.Pan, s.Bic, s.Pruefzifferverfahren, s.Datensatznummer,
                    s.Aenderungskennzeichen, s.Loeschung ? 1 : 0, s.Nachfolger, s.Gruppe() };
                for (int i = 0; i < werte.size(); ++i)
                    q.bindValue(i, werte[i]);
                if (!q.exec())
                    return scheitern(q.lastError());
            }
            if (!db.commit())
                return scheitern(db.lastError());
            return true;
        };
        ok = schreiben();
    }
    // `fehler` is already set by scheitern; the directory at `ziel` has not been touched so far.
    if (!ok) {
        QFile::remove(neu);
        return false;
    }
    // the finished directory takes the place of the old one in one step
    if (rtl::publishFile(neu, ziel) != 0) {
        fehler = QStringLiteral("Das Bankleitzahlenverzeichnis \"%1\" kann nicht ersetzt werden.").arg(ziel);
        QFile::remove(neu);
        return false;
    }
    return true;
}

int BankleitzahlenImportieren(const QString& quelle, const QString& ziel, QString& fehler)
{
    const auto saetze = BundesbankDateiLesen(quelle, fehler);
    if (!saetze)
        return -1;
    if (!VerzeichnisSchreiben(*saetze, ziel, fehler))
        return -1;
    return int(saetze->size());
}

} // namespace bankcodes
