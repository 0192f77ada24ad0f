/*
 * Loads the whole bank-code table into memory when a TBankleitzahlVerzeichnis is constructed; the
 * searches then run over that vector and no longer touch the database. The database connection
 * exists only inside the constructor. Hits come back as copies in the order the query set, and
 * CodeBeginntMit depends on that order when it drops duplicates.
 */
#include "velmaro/banking/bankcodes/uBankleitzahlVerzeichnis.h"

#include "platform/rtl/ProgramFolder.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <set>
#include <stdexcept>
#include <utility>

namespace bankcodes {

QString VerzeichnisDatei()
{
    // The name is appended without a separator, so rtl::programFolder() has to end with one.
    return rtl::programFolder() + QStringLiteral("BANKCODES.sqlite");
}

bool VerzeichnisVorhanden()
{
    return QFileInfo(VerzeichnisDatei()).isFile();
}

TBankleitzahlVerzeichnis::TBankleitzahlVerzeichnis(const QString& datei)
{
    // SQLite would create a missing file; the directory is never written here
    if (!QFileInfo(datei).isFile())
        throw std::runtime_error(
            QStringLiteral("Das Bankleitzahlenverzeichnis \"%1\" ist nicht vorhanden.").arg(datei).toStdString());
    const QString name = QStringLiteral("bankcodes-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Carries the error out of the block below, so that the connection is removed before anything
    // is thrown.
    QString fehler;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(datei);
        // Connect options take effect only when set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            fehler = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Within one code the bank's own record (feature 1) comes before its branches (feature
            // 2). GROUP is an SQL keyword and needs the quotes.
            if (!q.exec(QStringLiteral("select BANKCODE, BANKNAME, CITY, \"GROUP\" from BANKCODES order by BANKCODE, "
                                       "FEATURE, RECORDNO"))) {
                fehler = q.lastError().text();
            } else {
                while (q.next())
                    eintraege_.push_back(
                        { q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt() });
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!fehler.isEmpty())
        throw std::runtime_error(QStringLiteral("Das Bankleitzahlenverzeichnis \"%1\" kann nicht gelesen werden: %2")
                                     .arg(datei, fehler)
                                     .toStdString());
}

namespace {
// Calls `passt` exactly once per entry and in order, which the remembering condition of
// CodeBeginntMit needs.
template<class Pruefung> std::vector<TBankEintrag> auswahl(const std::vector<TBankEintrag>& alle, Pruefung passt)
{
    std::vector<TBankEintrag> treffer;
    for (const TBankEintrag& e : alle)
        if (passt(e))
            treffer.push_back(e);
    return treffer;
}
} // namespace

// An empty text would match every row.
std::vector<TBankEintrag> TBankleitzahlVerzeichnis::OrtEnthaelt(const QString& text) const
{
    return auswahl(eintraege_, [&](const TBankEintrag& e) { return e.Ort.contains(text, Qt::CaseInsensitive); });
}

std::vector<TBankEintrag> TBankleitzahlVerzeichnis::NameEnthaelt(const QString& text) const
{
    return auswahl(eintraege_, [&](const TBankEintrag& e) { return e.Bankname.contains(text, Qt::CaseInsensitive); });
}

std::vector<TBankEintrag> TBankleitzahlVerzeichnis::CodeBeginntMit(int praefix) const
{
    // Compared as text: 123 finds 12345678 but not 41234567.
    const QString ziffern = QString::number(praefix);
    std::set<std::pair<int, QString>> gesehen;
    // insert().second is true only for a pair not seen before, so the first row in directory order
    // stands for its later repeats. The prefix is tested first, so only matching rows enter the
    // set.
    return auswahl(eintraege_, [&](const TBankEintrag& e) {
        return QString::number(e.Bankleitzahl).startsWith(ziffern)
            && gesehen.insert({ e.Bankleitzahl, e.Bankname }).second;
    });
}

} // namespace bankcodes
