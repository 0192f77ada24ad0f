// velmaro-dbtool: creates a new client database file of the program's schema version on
// the embedded engine, optionally with the sample data, or brings an existing one up to
// the program's version. The usage text below lists every command and option.
//
// Exit status 0 when the database was made or is at the program's version, 1 when it
// could not be made or updated, 2 for a wrong command line. The scripts ("sql/") and
// the chart-of-accounts file ("SKR/") are taken from the program folder. The tool needs
// no window system.
#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"
#include "velmaro/dbadmin/tools/Musterdaten.h"
#include "velmaro/dbadmin/uUpdateKontext.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char* Aufruf = "Aufruf: velmaro-dbtool create DATEI [--sample | --user] [--password KENNWORT] [--until VERSION]\n"
                     "       velmaro-dbtool update DATEI [--backup-dir ORDNER | --no-backup]\n"
                     "       velmaro-dbtool --help\n"
                     "\n"
                     "  create             legt eine neue Kundendatenbank der Programmversion an\n"
                     "    --sample         mit den Musterdaten (Benutzer, Kunden, Artikel, Vorgänge)\n"
                     "    --user           ohne Musterdaten, nur mit dem ersten Benutzer\n"
                     "    --password TEXT  das erste Kennwort des Benutzers\n"
                     "    --until VERSION  eine ältere Datenbank: die Schritte nur bis zu dieser Version\n"
                     "  update             bringt eine bestehende Datenbank auf die Programmversion; ein\n"
                     "                     abgebrochenes Update wird beim nächsten Aufruf fortgesetzt\n"
                     "    --backup-dir ORDNER  die Sicherung vor dem Update in diesen Ordner\n"
                     "                     (ohne Angabe: neben die Datenbank)\n"
                     "    --no-backup      ohne Sicherung vor dem Update\n"
                     "  --help             diese Übersicht\n";

int falscherAufruf()
{
    std::fputs(Aufruf, stderr);
    return 2;
}

int aktualisieren(dbadmin::AnlegenOptionen& o)
{
    o.statusMeldung = [](const QString& text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
    };
    const dbadmin::AnlegenErgebnis e = dbadmin::KundenDatenbankAktualisieren(o);
    if (e.bereitsAktuell) {
        std::printf("Datenbank %s hat bereits die Version %s.\n", qPrintable(o.pfad), qPrintable(e.version));
        return 0;
    }
    if (!e.ok) {
        std::fprintf(stderr, "velmaro-dbtool: Die Datenbank %s wurde nicht aktualisiert.\n%s\n", qPrintable(o.pfad),
            qPrintable(e.fehler));
        return 1;
    }
    std::printf("Datenbank %s hat die Version %s.\n", qPrintable(o.pfad), qPrintable(e.version));
    if (!e.sicherungsDatei.isEmpty())
        std::printf("Die Sicherung vor dem Update liegt in %s.\n", qPrintable(e.sicherungsDatei));
    return 0;
}

int anlegen(const dbadmin::AnlegenOptionen& o)
{
    const dbadmin::AnlegenErgebnis e = dbadmin::KundenDatenbankAnlegen(o);
    if (!e.ok) {
        std::fprintf(stderr, "velmaro-dbtool: Die Datenbank %s wurde nicht angelegt.\n%s\n", qPrintable(o.pfad),
            qPrintable(e.fehler));
        return 1;
    }
    std::printf("Datenbank %s angelegt (Version %s)%s.\n", qPrintable(o.pfad), qPrintable(e.version),
        o.muster ? " mit Musterdaten" : "");
    // the password itself is never printed
    if (o.muster || o.benutzer)
        std::printf("Anmeldung: Benutzer \"%s\"%s (bitte das Kennwort nach der ersten Anmeldung ändern).\n",
            dbadmin::MusterLogin, o.musterKennwort.isEmpty() ? ", Kennwort wie dokumentiert" : "");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // the schema update runs without a window: no display and no window system
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(Aufruf, stdout);
        return 0;
    }
    if (args.isEmpty() || (args.at(0) != QLatin1String("create") && args.at(0) != QLatin1String("update")))
        return falscherAufruf();
    const bool update = args.at(0) == QLatin1String("update");
    dbadmin::AnlegenOptionen o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool wert = i + 1 < args.size();
        if (!update && a == QLatin1String("--sample"))
            o.muster = true;
        else if (!update && a == QLatin1String("--user"))
            o.benutzer = true;
        else if (!update && a == QLatin1String("--password") && wert)
            o.musterKennwort = args.at(++i);
        else if (!update && a == QLatin1String("--until") && wert)
            o.bis = args.at(++i);
        else if (update && a == QLatin1String("--backup-dir") && wert)
            o.sicherungsOrdner = args.at(++i);
        else if (update && a == QLatin1String("--no-backup"))
            o.sicherung = false;
        else if (o.pfad.isEmpty() && !a.startsWith(QLatin1String("--")))
            o.pfad = a;
        else
            return falscherAufruf();
    }
    if (o.pfad.isEmpty() || (!o.sicherung && !o.sicherungsOrdner.isEmpty()))
        return falscherAufruf();
    return update ? aktualisieren(o) : anlegen(o);
}
