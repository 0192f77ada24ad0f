#include "velmaro/core/data/uVerbindungWiederaufnahme.h"

#include "platform/fb/ConnectionLost.h"
#include "platform/fb/ServerFacts.h"
#include "platform/net/Reachability.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QStringList>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>

namespace {

// how long the port of the server may take to answer one look
constexpr std::chrono::milliseconds kPortWarten { 500 };

// the watch over the main data module's connection
struct TWaechter
{
    TDataModuleMain* dm = nullptr;
    QTimer versuche;
    bool verloren = false;
    // what ran before the connection was lost
    bool erinnerungen = false;
    bool events = false;
};
std::unique_ptr<TWaechter> waechter;

TWaechter* waechterVon(const TDataModuleMain& dm)
{
    return waechter && waechter->dm == &dm ? waechter.get() : nullptr;
}

// whether the server of a connection text ("host/port" or "host") answers its port
bool serverAntwortet(const QString& server)
{
    const QStringList teile = server.split(QLatin1Char('/'));
    bool zahl = false;
    const uint port = teile.size() > 1 ? teile.last().toUInt(&zahl) : 0;
    const quint16 ziel = zahl && port > 0 && port <= 65535 ? quint16(port) : fb::kServerPort;
    return net::isPortOpen(teile.first(), ziel, kPortWarten);
}

} // namespace

void VerbindungsWaechterAnlegen(TDataModuleMain& dm)
{
    waechter = std::make_unique<TWaechter>();
    waechter->dm = &dm;
    waechter->versuche.setInterval(kWiederaufnahmeAbstandMs);
    QObject::connect(&waechter->versuche, &QTimer::timeout, [] { VerbindungWiederaufnehmen(); });
}

void VerbindungsWaechterEntfernen(const TDataModuleMain& dm)
{
    if (waechterVon(dm))
        waechter.reset();
}

void VerbindungsfehlerBemerken(const TDataModuleMain& dm, const std::vector<long>& codes)
{
    TWaechter* w = waechterVon(dm);
    if (!w || w->verloren || !fb::connectionLost(codes) || !w->dm->IB_ConnectionMain.connected())
        return;
    w->verloren = true;
    // the reminder poll would only fail each second meanwhile
    w->erinnerungen = w->dm->ThreadTimerAktiv();
    w->dm->ThreadTimerDeAktivieren(false);
    w->events = w->dm->IB_EventsMain.registered();
    w->versuche.start();
}

void VerbindungHergestellt(const TDataModuleMain& dm)
{
    if (TWaechter* w = waechterVon(dm)) {
        w->verloren = false;
        w->versuche.stop();
    }
}

bool VerbindungVerloren()
{
    return waechter && waechter->verloren;
}

bool VerbindungWiederaufnehmen()
{
    if (!VerbindungVerloren())
        return true;
    TWaechter& w = *waechter;
    TDataModuleMain& dm = *w.dm;
    // a server machine that is gone entirely would hold the attach for minutes
    if (dm.IB_ConnectionMain.protocol() == fb::Protocol::Tcp && !serverAntwortet(dm.IB_ConnectionMain.server()))
        return false;
    try {
        fb::reconnect(dm.IB_ConnectionMain);
    } catch (const std::exception&) {
        // the port answers, the database not yet (the server is still starting): next round
        return false;
    }
    // the connect has ended the tries (VerbindungHergestellt)
    w.verloren = false;
    w.versuche.stop();
    // the program's further attachments (the numbering's lock) were lost with the server too
    if (const auto& trennen = DataModuleMainDienste().WeitereVerbindungenTrennen) {
        try {
            trennen();
        } catch (const std::exception&) {
            // they attach anew when next needed; one that cannot let go is gone with its server
        }
    }
    if (w.events) {
        try {
            dm.IB_EventsMain.registerEvents();
        } catch (const std::exception&) {
            // the lists then refresh when the user asks; nothing typed is lost
        }
    }
    if (w.erinnerungen)
        dm.ThreadTimerDeAktivieren(true);
    ui::MessageRequest r;
    r.icon = ui::Icon::Information;
    r.caption = QStringLiteral("Verbindung zum Datenbankserver...");
    r.text = QStringLiteral(
        "Die Verbindung zum Datenbankserver besteht wieder.\n\nWas Sie eingegeben haben, können Sie jetzt speichern.");
    r.buttons = ui::buttons(ui::Ok);
    ui::showMessage(r);
    return true;
}
