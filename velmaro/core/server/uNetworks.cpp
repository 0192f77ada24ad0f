/*
 * Collects the computers of the local network in groups. Refresh, run by the constructor, first
 * takes the groups from a section of the settings file and then adds one group of workstations
 * found through Avahi, where the program is built with it. The Avahi search runs its own short
 * event loop and gathers names through a callback into an AvahiSuche. ListComputers joins the
 * groups into one list.
 */
#include "velmaro/core/server/uNetworks.h"

#include "platform/rtl/IniFile.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#ifdef VELMARO_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#endif

namespace {

const QString Abschnitt = QStringLiteral("Network Neighborhood");
const QString AvahiGruppe = QStringLiteral("Avahi");

#ifdef VELMARO_AVAHI
constexpr int AvahiWarteMs = 2000; // the longest the search waits for the daemon's list

struct AvahiSuche
{
    QStringList namen;
    bool fertig = false;
    QString fehler;
};

void avahiGefunden(AvahiServiceBrowser*, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent ereignis, const char* name,
    const char*, const char*, AvahiLookupResultFlags, void* daten)
{
    auto* suche = static_cast<AvahiSuche*>(daten);
    switch (ereignis) {
    case AVAHI_BROWSER_NEW: {
        // a workstation announces itself as "name [hardware address]"
        QString rechner = QString::fromUtf8(name);
        // "pc7 [aa:bb]" has the blank at position 3 and is cut to "pc7"; a name without the
        // bracket gives -1 and stays whole.
        const qsizetype klammer = rechner.indexOf(QLatin1String(" ["));
        if (klammer > 0)
            rechner.truncate(klammer);
        // The browser covers all interfaces and protocols, so one workstation can be reported
        // several times under the same name.
        if (!rechner.isEmpty() && !suche->namen.contains(rechner))
            suche->namen << rechner;
        break;
    }
    case AVAHI_BROWSER_ALL_FOR_NOW:
        suche->fertig = true;
        break;
    case AVAHI_BROWSER_FAILURE:
        suche->fehler = QStringLiteral("Avahi: die Suche ist fehlgeschlagen");
        suche->fertig = true;
        break;
    default:
        break;
    }
}
#endif

// The workstations the Avahi daemon lists; `meldung` says why there are none when no daemon answers.
QStringList avahiRechner(QString& meldung)
{
#ifdef VELMARO_AVAHI
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (!poll) {
        meldung = QStringLiteral("Avahi: keine Ereignisschleife");
        return {};
    }
    int fehler = 0;
    AvahiClient* client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &fehler);
    if (!client) {
        meldung = QStringLiteral("Avahi: ") + QString::fromUtf8(avahi_strerror(fehler));
        avahi_simple_poll_free(poll);
        return {};
    }
    AvahiSuche suche;
    AvahiServiceBrowser* browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
        "_workstation._tcp", nullptr, AvahiLookupFlags(0), avahiGefunden, &suche);
    if (!browser) {
        meldung = QStringLiteral("Avahi: ") + QString::fromUtf8(avahi_strerror(avahi_client_errno(client)));
    } else {
        QElapsedTimer uhr;
        uhr.start();
        // One pass waits 100 ms at most, so the time limit is noticed soon after it is reached.
        // Running out of time is no error: the names found so far are returned and meldung stays
        // empty.
        while (!suche.fertig && uhr.elapsed() < AvahiWarteMs)
            if (avahi_simple_poll_iterate(poll, 100) != 0)
                break;
        meldung = suche.fehler;
        // Browser, client and poll are freed in the reverse order of their creation, since each
        // works on the one made before it.
        avahi_service_browser_free(browser);
    }
    avahi_client_free(client);
    avahi_simple_poll_free(poll);
    return suche.namen;
#else
    meldung = QStringLiteral("Avahi: nicht Teil dieses Programms");
    return {};
#endif
}

} // namespace

TNetworkNeighborhood::TNetworkNeighborhood()
{
    Refresh();
}

void TNetworkNeighborhood::Refresh()
{
    Clear();
    rtl::IniFile ini(TPfade::EinstellungsDatei());
    if (!ini.readable())
        throw ECannotFindNetwork();
    static const QRegularExpression trenner(QStringLiteral("[,\\s]+"));
    for (const QString& gruppe : ini.keys(Abschnitt)) {
        const int i = Add(gruppe);
        // "pc1, pc2" gives two names, since a run of commas and blanks counts as one separator; an
        // empty value gives a group without computers.
        Gruppen[size_t(i)].Computers = ini.readString(Abschnitt, gruppe).split(trenner, Qt::SkipEmptyParts);
    }
    // the workstations of the local network that announce themselves
    AvahiMeldung.clear();
    const QStringList gefunden = avahiRechner(AvahiMeldung);
    // No message means the search ran, so the group is added even when it found nobody; with a
    // message the group is left out.
    if (AvahiMeldung.isEmpty())
        Gruppen.push_back({ AvahiGruppe, gefunden });
}

int TNetworkNeighborhood::Add(const QString& workgroup)
{
    Gruppen.push_back({ workgroup, {} });
    return Count() - 1;
}

// Replaces the content of target. The groups from the settings come first and Avahi last, and
// duplicates stay in.
void TNetworkNeighborhood::ListComputers(QStringList& target) const
{
    target.clear();
    for (const TNetworkWorkgroup& g : Gruppen)
        target += g.Computers;
}
