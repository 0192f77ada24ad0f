// The main connection after its database server went away: the question whether to connect
// again, taking it up again, and the quiet try after an error of a lost connection.
#include "velmaro/core/data/uDataModuleMain.h"

#include "platform/fb/ConnectionLost.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"

#include <QDateTime>
#include <QTimer>

namespace {

// the quiet tries to connect again come no closer than this (a server that does not answer
// may keep each try waiting for a while)
constexpr qint64 kVersuchAbstandMs = 5000;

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
    letzterVersuch_ = QDateTime::currentMSecsSinceEpoch();
    const bool erinnerungen = ThreadTimerAktiv();
    const bool ereignisse = IB_EventsMain.eventsPending();
    try {
        ui::WaitCursor sanduhr;
        fb::reconnect(IB_ConnectionMain);
    } catch (const std::exception&) {
        // the server does not answer yet (or refuses the login): the old state stays
        return false;
    }
    verbindungVerloren_ = false;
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
        if (verbindungVerloren_ && QDateTime::currentMSecsSinceEpoch() - letzterVersuch_ >= kVersuchAbstandMs)
            VerbindungWiederherstellen();
    });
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
