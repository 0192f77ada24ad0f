// velmaro-dbtool: creates a new client database file of the program's schema version on
// the embedded engine, optionally with the sample data.
//
//   velmaro-dbtool create PATH [--sample | --user] [--password TEXT]
//     --user: no sample data, only the default user
//   velmaro-dbtool create PATH --until VERSION   (an older database: the chain up to VERSION)
//   velmaro-dbtool update PATH      (brings an existing database to the program's version)
//
// Exit status 0 when the database was made, 1 when it could not be made, 2 for a wrong
// command line. The scripts ("sql/") and the chart-of-accounts file ("SKR/") are taken
// from the program folder.
#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"
#include "velmaro/dbadmin/tools/Musterdaten.h"
#include "velmaro/dbadmin/uUpdateKontext.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int aufruf()
{
    std::fprintf(stderr,
        "Aufruf: velmaro-dbtool create DATEI [--sample | --user] [--password KENNWORT]\n       velmaro-dbtool update "
        "DATEI\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // the schema update runs without a window: no display and no window system
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.size() == 2 && args.at(0) == QLatin1String("update")) {
        dbadmin::AnlegenOptionen o;
        o.pfad = args.at(1);
        o.statusMeldung = [](const QString& text) { std::printf("%s\n", qPrintable(text)); };
        const dbadmin::AnlegenErgebnis e = dbadmin::KundenDatenbankAktualisieren(o);
        if (!e.ok) {
            std::fprintf(stderr, "velmaro-dbtool: Die Datenbank %s wurde nicht aktualisiert.\n%s\n", qPrintable(o.pfad),
                qPrintable(e.fehler));
            return 1;
        }
        std::printf("Datenbank %s hat die Version %s.\n", qPrintable(o.pfad), qPrintable(e.version));
        return 0;
    }
    if (args.size() < 2 || args.at(0) != QLatin1String("create"))
        return aufruf();
    dbadmin::AnlegenOptionen o;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sample"))
            o.muster = true;
        else if (args.at(i) == QLatin1String("--user"))
            o.benutzer = true;
        else if (args.at(i) == QLatin1String("--password") && i + 1 < args.size())
            o.musterKennwort = args.at(++i);
        else if (args.at(i) == QLatin1String("--until") && i + 1 < args.size())
            o.bis = args.at(++i);
        else if (o.pfad.isEmpty() && !args.at(i).startsWith(QLatin1String("--")))
            o.pfad = args.at(i);
        else
            return aufruf();
    }
    if (o.pfad.isEmpty())
        return aufruf();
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
