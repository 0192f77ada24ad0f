/*
 * Resolves the settings of an update run: folders, tools, database user, SQL dialect and the parts
 * of a database name. A value set in UpdateKontext wins, an empty one leads to a default, mostly
 * derived from the program folder. Folder results end with a slash because callers append file
 * names directly.
 */
#include "velmaro/dbadmin/uUpdateKontext.h"

#include "platform/fb/Connection.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QFile>

#include <stdexcept>

namespace dbadmin {

namespace {
// the built-in database user of the client databases
constexpr const char* StandardBenutzer = "PARVELIN";
constexpr const char* StandardKennwort = "Kw9zNam";

// Empty text stays empty; a slash added to it would name the root folder.
QString mitSchraegstrich(QString s)
{
    if (!s.isEmpty() && !s.endsWith('/'))
        s += '/';
    return s;
}
} // namespace

QString programmEinstellungsDatei()
{
    return ProgrammEinstellungsDatei();
}

DatenbankZugang programmDatenbankZugang()
{
    const QString datei = programmEinstellungsDatei();
    DatenbankZugang z;
    z.benutzer = rtl::IniFile::read(datei, "Database Server", "ProgramUser");
    z.kennwort = rtl::IniFile::read(datei, "Database Server", "ProgramPassword");
    if (z.benutzer.isEmpty())
        z.benutzer = StandardBenutzer;
    if (z.kennwort.isEmpty()) {
        z.kennwort = StandardKennwort;
    } else {
        // kept sealed under the installation's key; an older set-up wrote it in plain text
        try {
            // When the call throws, the assignment does not happen and the value stays as it was
            // read.
            z.kennwort = PasswordEntschluesseln(z.kennwort);
        } catch (const std::exception&) {
        }
    }
    return z;
}

QString UpdateKontext::ordner() const
{
    return programmOrdner.isEmpty() ? rtl::programFolder() : mitSchraegstrich(programmOrdner);
}

QString UpdateKontext::skriptOrdner() const
{
    return sqlOrdner.isEmpty() ? ordner() + "sql/" : mitSchraegstrich(sqlOrdner);
}

QString UpdateKontext::sicherungsWerkzeug() const
{
    return werkzeuge.sicherung.isEmpty() ? ordner() + "savrow" : werkzeuge.sicherung;
}

QString UpdateKontext::wiederherstellungsWerkzeug() const
{
    return werkzeuge.wiederherstellung.isEmpty() ? ordner() + "pellwick" : werkzeuge.wiederherstellung;
}

void datenbankVerbinden(fb::Connection& verbindung)
{
    // The dialect is asked for before connecting; the database's own can be read only afterwards
    // and may lower it.
    verbindung.setSqlDialect(3);
    verbindung.connect();
    dialektAngleichen(verbindung);
}

void dialektAngleichen(fb::Connection& verbindung)
{
    const int dialekt = verbindung.databaseSqlDialect();
    // The dialect is lowered, not raised: a database of dialect 1 takes a connection from 3 to 1.
    // A value of 0 or less leaves it alone.
    if (dialekt > 0 && dialekt < verbindung.sqlDialect())
        verbindung.setSqlDialect(dialekt);
}

DatenbankZugang UpdateKontext::zugang() const
{
    // The user name alone decides: once it is set, the password beside it is used even if it is
    // empty.
    return programmZugang.benutzer.isEmpty() ? programmDatenbankZugang() : programmZugang;
}

QString sqlSkriptLesen(const UpdateKontext& k, const QString& dateiName)
{
    // Opened without text mode, so line ends arrive as they are in the file.
    QFile f(k.skriptOrdner() + dateiName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("Das Skript %1 konnte nicht gelesen werden.").arg(f.fileName()).toStdString());
    return QString::fromUtf8(f.readAll());
}

namespace {
// position of the ':' that ends the server part, -1 for a local name
qsizetype serverEnde(const QString& name)
{
    // The first colon counts: "srv:C:\x.gdb" gives 3, and the path keeps its drive letter. A colon
    // at the very start names no server.
    const qsizetype i = name.indexOf(':');
    if (i <= 0)
        return -1;
    // "C:\..." style drive letters are not servers
    if (i == 1 && name.size() > 2 && (name[2] == '\\' || name[2] == '/'))
        return -1;
    return i;
}
} // namespace

QString datenbankServer(const QString& datenbankName)
{
    const qsizetype i = serverEnde(datenbankName);
    return i < 0 ? QString() : datenbankName.left(i);
}

QString datenbankPfad(const QString& datenbankName)
{
    const qsizetype i = serverEnde(datenbankName);
    return i < 0 ? datenbankName : datenbankName.mid(i + 1);
}

QString datenbankDateiName(const QString& datenbankName)
{
    const QString pfad = datenbankPfad(datenbankName);
    // Both kinds of slash are looked for, as the server may run another system. With neither, the
    // larger index is -1 and mid(0) returns the whole path.
    const qsizetype i = std::max(pfad.lastIndexOf('/'), pfad.lastIndexOf('\\'));
    return pfad.mid(i + 1);
}

} // namespace dbadmin
