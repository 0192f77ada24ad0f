// purchasing_stock_probe: opens a client database on the embedded engine and prints the stock
// figures of one article as the purchasing engine computes them, for checks from outside:
//
//     purchasing_stock_probe DB ARTID [YYYY-MM-DD]
//     real=<r> reserved=<s> ordered=<o> proposed=<p>
//
// Reserved and ordered count the open lines up to the date (without one: every open line).
// Exit status 0 with the line, 1 when the database or a figure could not be read, 2 for a
// wrong command line. Messages of the engine go to standard error.
#include "platform/fb/Connection.h"
#include "platform/fb/ServerFacts.h"
#include "platform/ui/core/Message.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool zahlOk = false;
    const int artId = args.size() >= 2 ? args.at(1).toInt(&zahlOk) : 0;
    QDate datum;
    if (args.size() == 3)
        datum = QDate::fromString(args.at(2), Qt::ISODate);
    if (args.size() < 2 || args.size() > 3 || !zahlOk || (args.size() == 3 && !datum.isValid())) {
        std::fputs("Aufruf: purchasing_stock_probe DATENBANK ARTIKEL-ID [JJJJ-MM-TT]\n", stderr);
        return 2;
    }
    // no window here: the engine's messages and questions become lines on standard error
    const auto zeile = [](const QString& titel, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(titel), qPrintable(ui::normalizeLineBreaks(text)));
    };
    VorgaengeDienste().MeldungZeigen = [zeile](const TVorgangsMeldung& m) { zeile(m.titel, m.text); };
    VorgaengeDienste().Fragen = [zeile](const TVorgangsFrage& f) {
        zeile(f.titel, f.text);
        return TVorgangsFrage::OK;
    };
    try {
        fb::Connection verbindung;
        verbindung.setProtocol(fb::Protocol::Local);
        verbindung.setDatabaseName(args.at(0));
        verbindung.setUserName(QString::fromLatin1(fb::kAdministrator));
        verbindung.setCharSet(QStringLiteral("ISO8859_1"));
        verbindung.setSqlDialect(3);
        verbindung.connect();
        int ok = 1;
        double reserviert = 0, bestellt = 0, vorgeschlagen = 0;
        TArtikelLagerdaten daten;
        {
            TDataModuleEinkaufLager engine(verbindung);
            ok = std::min({ engine.ArtikeldatenHolen(nullptr, artId, daten),
                engine.AnzahlReservierteArtikelBisDatum(nullptr, artId, datum, reserviert),
                engine.AnzahlBestellteArtikelBisDatum(nullptr, artId, datum, bestellt),
                engine.AnzahlVorgeschlageneArtikel(nullptr, artId, vorgeschlagen) });
        }
        verbindung.disconnect();
        if (ok != 1)
            return 1;
        std::printf("real=%.2f reserved=%.2f ordered=%.2f proposed=%.2f\n", daten.BestandReal, reserviert, bestellt,
            vorgeschlagen);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "purchasing_stock_probe: %s\n", e.what());
        return 1;
    }
}
