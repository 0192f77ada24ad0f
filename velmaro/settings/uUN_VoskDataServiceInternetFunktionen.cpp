/*
 * Binds a shared library at run time and wraps five of its entry points as plain yes/no calls. One
 * process-wide binding holds the library handle, the function pointers and a ready flag;
 * Init_QuenbyInetDLL fills it and Freigeben empties it. The wrappers test the flag before they go
 * through a pointer, so they answer false before binding and after release. The set-up call runs a
 * separate program and then asks the library for the result.
 */
#include "velmaro/settings/uUN_VoskDataServiceInternetFunktionen.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/winsys/Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>

#include <memory>

namespace {

using BoolFn = unsigned char (*)();
using ProxyFn = unsigned char (*)(char* server, int* anzahl, int* port);

struct Bindung
{
    std::unique_ptr<QLibrary> lib;
    BoolFn Connect = nullptr;
    BoolFn DisConnect = nullptr;
    BoolFn CheckConnection = nullptr;
    BoolFn CheckConfig = nullptr;
    ProxyFn GetHTTPProxy = nullptr;
    // True only when every required entry point was found; the pointers above may be set while
    // this is still false.
    bool bereit = false;
};

Bindung& bindung()
{
    static Bindung b;
    return b;
}

// the entry points that must be there although the program never calls them
const char* const NurVorhanden[] = { "CheckNewVersion", "DoHTTPGet", "DoHTTPPost", "CreateNewHTTPSession",
    "ClearHTTPSession", "SetHTTPParams", "DownloadFile", "GetFileSize" };

} // namespace

namespace UseQuenbyInet {

bool Init_QuenbyInetDLL()
{
    // Releasing first means that a failed rebind leaves nothing bound, not the earlier library.
    Freigeben();
    Bindung& b = bindung();
    // only the program folder's copy, by its absolute path: no search path is asked
    const QString pfad = rtl::programFile(QString::fromLatin1(BibliotheksName));
    if (!QFileInfo(pfad).isFile())
        return false;
    auto lib = std::make_unique<QLibrary>(QFileInfo(pfad).absoluteFilePath());
    if (!lib->load())
        return false;
    auto fn = [&](const char* name) { return lib->resolve(name); };
    b.Connect = reinterpret_cast<BoolFn>(fn("Connect"));
    b.DisConnect = reinterpret_cast<BoolFn>(fn("DisConnect"));
    b.CheckConnection = reinterpret_cast<BoolFn>(fn("CheckConnection"));
    b.CheckConfig = reinterpret_cast<BoolFn>(fn("CheckConfig"));
    b.GetHTTPProxy = reinterpret_cast<ProxyFn>(fn("GetHTTPProxy"));
    bool alle = b.Connect && b.DisConnect && b.CheckConnection && b.CheckConfig && b.GetHTTPProxy;
    // One missing name is enough: with GetFileSize absent, Connect is still bound but alle ends
    // false, so the wrappers refuse to call it.
    for (const char* name : NurVorhanden)
        alle = alle && fn(name) != nullptr;
    // The library stays loaded even when alle is false, until the next Freigeben.
    b.lib = std::move(lib);
    b.bereit = alle;
    return alle;
}

bool Bereit()
{
    return bindung().bereit;
}

void Freigeben()
{
    Bindung& b = bindung();
    b.bereit = false;
    b.Connect = b.DisConnect = b.CheckConnection = b.CheckConfig = nullptr;
    b.GetHTTPProxy = nullptr;
    // Destroying a QLibrary does not unload it, hence the explicit unload; the pointers are
    // cleared before it because they lead into the library's code.
    if (b.lib)
        b.lib->unload();
    b.lib.reset();
}

} // namespace UseQuenbyInet

bool Vosk_InternetVerbindung()
{
    return UseQuenbyInet::Bereit() && bindung().CheckConnection() != 0;
}

bool Vosk_InternetZugangKonfiguriert()
{
    return UseQuenbyInet::Bereit() && bindung().CheckConfig() != 0;
}

bool Vosk_InternetVerbindungAufbauen()
{
    return UseQuenbyInet::Bereit() && bindung().Connect() != 0;
}

bool Vosk_InternetVerbindungAbbauen()
{
    return UseQuenbyInet::Bereit() && bindung().DisConnect() != 0;
}

bool Vosk_HoleProxy(QString& proxy, int& port)
{
    // On this return and the next, proxy and port keep the caller's values.
    if (!Vosk_InternetZugangKonfiguriert())
        return false;
    char server[256] = {};
    int anzahl = 0;
    int p = 0;
    if (bindung().GetHTTPProxy(server, &anzahl, &p) == 0)
        return false;
    // Ends the text inside the buffer even if all 256 bytes were filled.
    server[255] = '\0';
    proxy = QString::fromLocal8Bit(server).trimmed();
    port = p;
    return anzahl > 0;
}

bool Vosk_InternetZugangKonfigurieren()
{
    const QString programm = rtl::programFile(QString::fromLatin1(UseQuenbyInet::EinrichtungsProgramm));
    if (!QFileInfo(programm).isExecutable())
        return false;
    // the set-up program gets the configuration file and the command as two arguments; the
    // wait for it to end keeps the windows painted
    QProcess p;
    p.setChildProcessModifier(winsys::closeInheritedDescriptorsOnExec);
    p.start(QFileInfo(programm).absoluteFilePath(),
        { rtl::programFile(QStringLiteral("update.cfg")), QStringLiteral("config") });
    // If the program does not start within 10 seconds the loop is skipped, and the answer is the
    // library's current state.
    if (p.waitForStarted(10000))
        while (p.state() != QProcess::NotRunning) {
            p.waitForFinished(200);
            QCoreApplication::processEvents();
        }
    // The set-up program's exit code is not consulted; without a bound library this is false even
    // after a completed set-up.
    return Vosk_InternetZugangKonfiguriert();
}
