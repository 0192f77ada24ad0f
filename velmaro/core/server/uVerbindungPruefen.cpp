/*
 * Brings the main connection up step by step and shows a message for the step that fails.
 * VerbindungPruefen handles this machine apart from others: a remote server is pinged first, then
 * dienstPruefen sees to the service and verbindenUndBenutzerAnlegen connects, adding the program's
 * user if the login is refused. When a remote server fails, another may be chosen, and the
 * function calls itself for it. Outside calls go through the slots of the one shared
 * TVerbindungPruefenDienste, so a replaced slot acts on every later check until it is reset.
 */
#include "velmaro/core/server/uVerbindungPruefen.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Error.h"
#include "platform/fb/ServerFacts.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/core/server/uServerFunktionen.h"

#include <QFileInfo>

#include <thread>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString Dienst = QString::fromLatin1(winsys::DBGuardService);
// The client databases stand in the sections "Database 0" to "Database 9"; the start-up fills the
// same ten with the server it was given, so both loops must change together.
constexpr int DatenbankAbschnitte = 10;

void fehlerZeigen(const QString& text)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = QStringLiteral("Verbindungsfehler...");
    r.text = text;
    ui::showMessage(r);
}

QString q(const QString& server)
{
    return QLatin1Char('\'') + server + QLatin1Char('\'');
}

QString einstellungsDateiName()
{
    return QLatin1Char('\'') + QFileInfo(TPfade::EinstellungsDatei()).fileName() + QLatin1Char('\'');
}

QString mInstall(const QString& s)
{
    return QStringLiteral("Der Datenbank-Dienst ist auf dem Server ") + q(s) + QStringLiteral("nicht installiert.")
        + CRLF + QStringLiteral("Bitte installieren Sie diesen Dienst.");
}

QString mManager(const QString& s, bool mitLeerzeichen)
{
    return QStringLiteral("Der Service-Manager auf dem Server ") + q(s)
        + (mitLeerzeichen ? QStringLiteral(" konnte nicht geöffnet werden.")
                          : QStringLiteral("konnte nicht geöffnet werden."))
        + CRLF + QStringLiteral("Eventuell haben Sie nicht die notwendigen Berechtigungen.");
}

QString mUser(const QString& s, int code)
{
    QString t = QStringLiteral("Es wurde versucht den Benutzer 'PARVEILN' auf dem Server ") + q(s)
        + QStringLiteral("anzulegen.") + CRLF;
    switch (code) {
    case 252:
        return t + QStringLiteral("Dabei trat ein allgemeiner Fehler auf.");
    case 253:
        return t + QStringLiteral("Der Benutzer 'SYSDBA' existiert nicht oder das Standardkennwort wurde geändert.");
    case 254:
        return t + QStringLiteral("Dem Benutzer 'SYSDBA' fehlen die Berechtigungen zum Anlegen eines Benutzers.");
    default:
        return t + QStringLiteral("Es konnte dabei keine Verbindung zu diesem Server aufgebaut werden.") + CRLF
            + QStringLiteral("Eventuell haben Sie nicht die notwendigen Berechtigungen.");
    }
}

// the database service of the server (empty: this machine) is installed and runs afterwards
bool dienstPruefen(const QString& s, bool lokal)
{
    // Installation comes first, then the running state, then a start if needed. Each failure shows
    // one message and ends the check with false, so the caller must not add another. The slots use
    // different numbers for the same case: an unknown service is 254 from the installation test
    // but 253 from the running test and the start.
    auto& d = VerbindungPruefenDienste();
    try {
        const int r = d.IsServiceInstalledNT(s, Dienst);
        if (r == 254) {
            fehlerZeigen(mInstall(s));
            return false;
        }
        if (r == 255) {
            fehlerZeigen(mManager(s, !lokal));
            return false;
        }
    } catch (...) {
        fehlerZeigen(QStringLiteral("Der Datenbank-Dienst konnte auf dem Server ") + q(s)
            + QStringLiteral("nicht gefunden werden.") + CRLF
            + QStringLiteral("Stellen Sie sicher, dass der Dienst installiert ist."));
        return false;
    }
    try {
        const int r = d.IsServiceRunningNT(s, Dienst);
        if (r == 253) {
            fehlerZeigen(mInstall(s));
            return false;
        }
        if (r == 254) {
            fehlerZeigen(mManager(s, false));
            return false;
        }
        // With the real routines another machine always gives 255 here, because its running state
        // is not asked. Its guardian therefore gets a start request at each check, and 0 from that
        // request means the service runs.
        if (r == 255) {
            const int start = d.StartServiceNT(s, Dienst);
            if (start == 253) {
                fehlerZeigen(mInstall(s));
                return false;
            }
            if (start == 254) {
                fehlerZeigen(mManager(s, false));
                return false;
            }
            if (start == 255) {
                fehlerZeigen((lokal ? QStringLiteral("DerDatenbank-Dienst auf dem Server ")
                                    : QStringLiteral("Der Datenbank-Dienst auf dem Server "))
                    + q(s) + QStringLiteral("konnte nicht gestartet werden.") + CRLF
                    + QStringLiteral("Eventuell haben Sie nicht die notwendigen Berechtigungen."));
                return false;
            }
            // Only reached after a start that succeeded; the service gets a moment before the
            // caller connects. A service already reported as running goes on without the pause.
            d.Warten(std::chrono::seconds(1));
        }
    } catch (...) {
        fehlerZeigen(QStringLiteral("Der Datenbank-Dienst ist auf dem Server ") + q(s)
            + QStringLiteral("nicht gestartet.") + CRLF
            + QStringLiteral("Stellen Sie sicher, dass der Dienst gestartet ist."));
        return false;
    }
    return true;
}

// Closes an open connection first so that connect() starts afresh, with the server and user now
// set. Errors of both steps go to the caller.
void neuVerbinden(fb::Connection& c)
{
    if (c.connected())
        c.disconnect();
    c.connect();
}

// connects; a server that does not know the program's user gets it, then one more attempt
bool verbindenUndBenutzerAnlegen(TDataModuleMain& dm, const QString& u)
{
    fb::Connection& c = dm.IB_ConnectionMain;
    try {
        neuVerbinden(c);
        return true;
    } catch (const fb::Error& e) {
        if (e.hasCode(fb::isc::login)) {
            // Only a refused login leads to the user being added. Code 0, which also stands for a
            // user that was there already, falls through to the second attempt below; 252 to 255
            // end here with their own message.
            const int r = VerbindungPruefenDienste().AddQvUser(u);
            if (r >= 252 && r <= 255) {
                fehlerZeigen(mUser(u, r));
                return false;
            }
        }
    } catch (const std::exception&) {
        // any other failure: the second attempt below words it
    }
    // Runs after every failure of the first attempt that has not ended in a message, so a short
    // disturbance of the network gets a second chance too. This attempt is the last one and words
    // its error.
    try {
        neuVerbinden(c);
        return true;
    } catch (const std::exception& e) {
        // A database error carries the text of the server, which says more to the user than
        // what(); other exceptions have only what().
        const auto* fehler = dynamic_cast<const fb::Error*>(&e);
        const QString text = fehler ? fehler->serverText() : QString::fromUtf8(e.what());
        fehlerZeigen(QStringLiteral("Es konnte keine Verbindung zur Datenbank aufgebaut werden.") + CRLF
            + QStringLiteral("Bitte überprüfen Sie die Einstellungen in der Datei ") + einstellungsDateiName() + CRLF
            + CRLF + QStringLiteral("Fehlermeldung: ") + text);
        return false;
    }
}

bool lokalPruefen9x(TDataModuleMain& dm)
{
    auto& d = VerbindungPruefenDienste();
    const QString nichtInstalliert = QStringLiteral("Der Datenbank-Server ist auf diesem Rechner nicht installiert.");
    try {
        if (d.IsServiceInstalled98() != 0) {
            fehlerZeigen(nichtInstalliert + CRLF + QStringLiteral("Bitte installieren Sie diesen Dienst."));
            return false;
        }
    } catch (...) {
        fehlerZeigen(nichtInstalliert + CRLF + QStringLiteral("Bitte installieren Sie diesen Dienst."));
        return false;
    }
    try {
        // Must name the program StartService98 starts, or a running guardian would not be
        // recognized. section() drops the last part of the path:
        // "/opt/x/DB-Server/bin/Brenlow.ini" becomes "/opt/x/DB-Server/bin", and "/brenlow" is
        // added.
        const QString guardian = GuardianEinstellungsDatei().section(u'/', 0, -2) + QStringLiteral("/brenlow");
        if (!d.IsServiceRunning98(guardian)) {
            QString text;
            switch (d.StartService98()) {
            case 255:
                text = nichtInstalliert + CRLF + QStringLiteral("Bitte installieren Sie den Datenbank-Server.");
                break;
            case 254:
                text = QStringLiteral("Der Pfad zum Datenbank-Server konnte nicht aus der Registry gelesen werden.")
                    + CRLF + QStringLiteral("Eventuell haben Sie nicht die notwendigen Berechtigungen.");
                break;
            case 253:
                text = QStringLiteral("Der Pfad zum Datenbank-Server ist nicht korrekt eingetragen.") + CRLF
                    + QStringLiteral("Installieren Sie bitte den Datenbank-Server neu.");
                break;
            case 252:
                text = QStringLiteral(
                           "Die ausführbare Datei zum Starten des Datenbank-Server konnte nicht gefunden werden.")
                    + CRLF + QStringLiteral("Installieren Sie bitte den Datenbank-Server neu.");
                break;
            case 251:
                text = QStringLiteral("Der Datenbank-Server konnte nicht gestartet werden.") + CRLF
                    + QStringLiteral("Eventuell haben Sie nicht die notwendigen Berechtigungen.");
                break;
            default:
                break;
            }
            // A code without a text of its own, such as 0 after a start, goes on to the
            // connection, which words its own failure.
            if (!text.isEmpty()) {
                fehlerZeigen(text);
                return false;
            }
        }
    } catch (...) {
        fehlerZeigen(QStringLiteral("Der Datenbank-Server ist nicht gestartet."));
        return false;
    }
    return verbindenUndBenutzerAnlegen(dm, QString());
}

// "ServerIP" of every client database on the path now open becomes the chosen server
void datenbankenVerschieben(TDataModuleMain& dm, const QString& server)
{
    // The name may carry the server in front. "srv:/data/a.fdb" gives "/data/a.fdb", and a name
    // without a colon is taken whole, so the result can be compared with "DatabasePath", which
    // must match it letter for letter.
    const QString name = dm.IB_ConnectionMain.databaseName();
    const int doppelpunkt = name.indexOf(u':');
    const QString pfad = doppelpunkt < 0 ? name : name.mid(doppelpunkt + 1);
    const QString ini = TPfade::EinstellungsDatei();
    for (int i = 0; i < DatenbankAbschnitte; ++i) {
        const QString abschnitt = QStringLiteral("Database %1").arg(i);
        // Sections with another path keep their server. The port is cut off before writing:
        // "server01/5143" is stored as "server01".
        if (ReadINI(ini, abschnitt, QStringLiteral("DatabasePath")) == pfad)
            WriteINI(ini, abschnitt, QStringLiteral("ServerIP"), ServerRechner(server));
    }
}

} // namespace

namespace {

TVerbindungPruefenDienste echteDienste()
{
    // ServerWaehlen stays empty here; until someone fills that slot, a failed check offers no
    // other server.
    TVerbindungPruefenDienste d;
    d.PingServer = [](const QString& s, signed char w) { return PingServer(s, w); };
    d.IsServiceInstalledNT = [](const QString& s, const QString& n) { return IsServiceInstalledNT(s, n); };
    d.IsServiceRunningNT = [](const QString& s, const QString& n) { return IsServiceRunningNT(s, n); };
    d.StartServiceNT = [](const QString& s, const QString& n) { return StartServiceNT(s, n); };
    d.IsServiceInstalled98 = [] { return IsServiceInstalled98(); };
    d.IsServiceRunning98 = [](const QString& p) { return IsServiceRunning98(p); };
    d.StartService98 = [] { return StartService98(); };
    d.AddQvUser = [](const QString& s) { return AddQvUser(s); };
    d.Warten = [](std::chrono::milliseconds m) { std::this_thread::sleep_for(m); };
    return d;
}

} // namespace

TVerbindungPruefenDienste& VerbindungPruefenDienste()
{
    // Built at the first call and then shared by the whole program, so callers get a reference and
    // can replace single slots in place.
    static TVerbindungPruefenDienste d = echteDienste();
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(VerbindungPruefenDienste)

void VerbindungPruefenDiensteZuruecksetzen()
{
    auto& d = VerbindungPruefenDienste();
    // The choice must be taken out before the assignment, which would overwrite it with the empty
    // slot of echteDienste().
    auto waehlen = std::move(d.ServerWaehlen);
    d = echteDienste();
    d.ServerWaehlen = std::move(waehlen);
}

bool VerbindungPruefen(TDataModuleMain& dm, const QString& server)
{
    const bool nt = TWindowsSystem::GetIsWinNT();
    fb::Connection& c = dm.IB_ConnectionMain;

    // this machine: no ping and no server choice
    if (server.isEmpty() || server == QLatin1String("127.0.0.1")
        || server == fb::WithServerPort(QStringLiteral("127.0.0.1"))) {
        if (!nt)
            return lokalPruefen9x(dm);
        // The empty text stands for this machine in the service routines and in AddQvUser. A
        // failure in this branch returns directly, without the offer of another server further
        // down. Other names of this machine, such as "localhost", do not match the comparison
        // above and take the path with the ping.
        if (!dienstPruefen(QString(), true))
            return false;
        return verbindenUndBenutzerAnlegen(dm, QString());
    }

    bool ergebnis = false;
    try {
        bool erreicht = false;
        try {
            erreicht = VerbindungPruefenDienste().PingServer(server, 5);
        } catch (...) {
            erreicht = false; // worded below like no answer
        }
        if (!erreicht) {
            fehlerZeigen(QStringLiteral("Der ausgewählte Server (") + server
                + QStringLiteral(") konnte nicht erreicht werden.") + CRLF
                + QStringLiteral("Bitte überprüfen Sie die Einstellungen in der ") + einstellungsDateiName());
        } else if (nt) {
            // No connection is tried when the service check fails. The server is not set on the
            // connection here: it connects to what the connection already holds, so that must
            // agree with the text passed in.
            ergebnis = dienstPruefen(server, false) && verbindenUndBenutzerAnlegen(dm, server);
        } else {
            try {
                if (c.connected())
                    c.disconnect();
                // A text with its own port is kept, one without gets the program's port.
                c.setServer(server.contains(u'/') ? server : fb::WithServerPort(server));
                c.connect();
                ergebnis = true;
            } catch (const std::exception&) {
                ergebnis = false; // this kind of workstation words no message here
            }
        }
    } catch (const std::exception& e) {
        fehlerZeigen(QString::fromUtf8(e.what()));
        ergebnis = false;
    }

    // another server when this one failed; the client databases move to the chosen one
    if (!ergebnis) {
        // Reached after any failure of a server that is not this machine. An empty slot or an
        // empty answer ends the check with false.
        const auto& waehlen = VerbindungPruefenDienste().ServerWaehlen;
        const QString gewaehlt = waehlen ? waehlen() : QString();
        if (!gewaehlt.isEmpty()) {
            // Must come before the nested call, whose service branch connects with the server
            // stored in the connection. The nested check can offer a choice again, so the user may
            // go on until a server works or the choice is left empty. If A fails, then B, and C
            // connects, both levels write C into the settings, because each reads c.server()
            // afterwards.
            c.setServer(fb::WithServerPort(gewaehlt));
            ergebnis = VerbindungPruefen(dm, gewaehlt);
            // the server in use: a choice made inside the check of the chosen one wins
            if (ergebnis)
                datenbankenVerschieben(dm, c.server());
        }
    }
    return ergebnis;
}
