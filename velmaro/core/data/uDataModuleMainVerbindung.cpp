// The main connection after its database server went away: the question whether to connect
// again, taking it up again, and the quiet try after an error of a lost connection.
#include "velmaro/core/data/uDataModuleMain.h"

#include "platform/fb/ConnectionLost.h"
#include "platform/fb/ServerFacts.h"
#include "platform/net/Reachability.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

// after a quiet try to connect again that waited this long for the server, the next comes
// no sooner than kVersuchAbstandMs later (a refused connection comes back at once)
constexpr qint64 kLangerVersuchMs = 500;
constexpr qint64 kVersuchAbstandMs = 5000;
// how long the server's port may take to answer before a try to connect again: the client
// library itself waits far longer for a machine that does not answer at all
constexpr std::chrono::milliseconds kPortWarten { 2000 };

// whether the server of c takes connections: its port answers (a local database always)
bool serverAntwortet(const fb::Connection& c)
{
    if (c.protocol() != fb::Protocol::Tcp)
        return true;
    const QString host = c.server().section(QLatin1Char('/'), 0, 0);
    bool zahl = false;
    const quint16 port = c.server().section(QLatin1Char('/'), 1, 1).toUShort(&zahl);
    return net::isPortOpen(host, zahl ? port : fb::kServerPort, kPortWarten);
}

QString verlorenText()
{
    return fb::connectionLostText()
        + QStringLiteral(" Ihre Eingaben bleiben erhalten.\r\n\r\nSoll die Verbindung wiederhergestellt werden?");
}

} // namespace

bool IstVerbindungsverlust(const std::exception& e)
{
    const auto* f = dynamic_cast<const fb::Error*>(&e);
    return f && fb::connectionLost(*f);
}

bool TDataModuleMain::VerbindungWiederherstellen()
{
    if (!verbindungVerloren_)
        return IB_ConnectionMain.connected();
    // a connection the program let go in the meantime (a log-off) is not attached behind its back
    if (!IB_ConnectionMain.connected())
        return false;
    const bool erinnerungen = ThreadTimerAktiv() || erinnerungenAngehalten_;
    const bool ereignisse = IB_EventsMain.eventsPending();
    if (!serverAntwortet(IB_ConnectionMain))
        return false;
    try {
        ui::WaitCursor sanduhr;
        fb::reconnect(IB_ConnectionMain);
    } catch (const std::exception&) {
        // the server does not answer yet (or refuses the login): the old state stays
        return false;
    }
    verbindungVerloren_ = false;
    erinnerungenAngehalten_ = false;
    if (ereignisse) {
        try {
            IB_EventsMain.registerEvents();
        } catch (const std::exception&) {
            // the lists are read again on the next action; only their prompt update is missing
        }
    }
    if (erinnerungen)
        ThreadTimerDeAktivieren(true);
    return true;
}

bool TDataModuleMain::VerbindungWiederherstellenFragen()
{
    // asked right after an error of a lost connection, whichever way it came
    verbindungVerloren_ = true;
    const ui::Button antwort = ui::showMessage({ ui::Icon::Warning, QStringLiteral("Verbindung unterbrochen..."),
        verlorenText(), ui::buttons(ui::Yes, ui::No) });
    if (antwort != ui::Yes)
        return false;
    if (VerbindungWiederherstellen())
        return true;
    ui::showMessage({ ui::Icon::Warning, QStringLiteral("Verbindung unterbrochen..."),
        QStringLiteral("Der Datenbankserver antwortet noch nicht. Ihre Eingaben bleiben erhalten; "
                       "versuchen Sie es später noch einmal."),
        ui::buttons(ui::Ok) });
    return false;
}

void TDataModuleMain::verbindungsverlustVormerken()
{
    verbindungVerloren_ = true;
    if (wiederherstellenVorgemerkt_)
        return;
    wiederherstellenVorgemerkt_ = true;
    // the timer of the module is the context: the try goes with the module
    QTimer::singleShot(0, JvThreadTimerKalenderErinnerungen.get(), [this] {
        wiederherstellenVorgemerkt_ = false;
        if (verbindungVerloren_)
            leiseWiederherstellen();
    });
}

bool TDataModuleMain::leiseWiederherstellen()
{
    verbindungVerloren_ = true;
    // taken up again in the thread of the program's windows only: a statement of another
    // thread that meets the lost connection leaves it to them
    const QCoreApplication* programm = QCoreApplication::instance();
    if (programm && QThread::currentThread() != programm->thread())
        return false;
    if (QDateTime::currentMSecsSinceEpoch() < naechsterVersuch_)
        return false;
    QElapsedTimer dauer;
    dauer.start();
    if (VerbindungWiederherstellen())
        return true;
    // a machine that does not answer at all kept the try waiting: the next waits a while
    if (dauer.elapsed() >= kLangerVersuchMs)
        naechsterVersuch_ = QDateTime::currentMSecsSinceEpoch() + kVersuchAbstandMs;
    return false;
}

bool BeiVerbindungsverlustWiederholen(const std::function<bool()>& arbeit)
{
    for (;;) {
        try {
            return arbeit();
        } catch (const std::exception& e) {
            if (!IstVerbindungsverlust(e) || !DataModuleMain)
                throw;
        }
        if (!DataModuleMain->VerbindungWiederherstellenFragen())
            return false;
    }
}
