#include "velmaro/settings/uOnlineUpdateDienste.h"

#include "platform/rtl/ProgramFolder.h"
#include "platform/update/Installation.h"
#include "platform/winsys/Process.h"
#include "velmaro/core/commands/uFormMainBefehle.h"
#include "velmaro/core/mainwindow/uFormMain.h"
#include "velmaro/settings/uFO_OnlineUpdate01.h"
#include "velmaro/settings/uFO_OnlineUpdateEinstellungen01.h"
#include "velmaro/settings/uUN_VoskDataServiceInternetFunktionen.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace {

// runs while the application object is made: the library is bound before any window exists,
// and an update installed by the run before counts as confirmed once the event loop runs
void beimAnwendungsstart()
{
    UseQuenbyInet::Init_QuenbyInetDLL();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { update::updateAbschliessen(rtl::programFolder()); });
}

void beimAnwendungsende()
{
    UseQuenbyInet::Freigeben();
}

} // namespace

void OnlineUpdateDiensteEinrichten()
{
    auto& h = HauptfensterDienste();
    // the download counter of the first start is not kept here
    h.UpdateVerfuegbar = [](bool fragen, bool fortfahren, bool nurFreigabe, int) {
        return UpdateVerfuegbar(fragen, fortfahren, nurFreigabe);
    };
    h.OnlineUpdate = [](bool internetVerbunden) { return OnlineUpdate(internetVerbunden); };
    auto& m = MenueDienste();
    m.Dialoge[QStringLiteral("ActionEinstellungenOnlineUpdate")] = [] { return OnlineUpdateEinstellungen(); };
    m.Dialoge[QStringLiteral("ActionVoskEinstellungenInternetzugang")]
        = [] { return Vosk_InternetZugangKonfigurieren() ? 1 : 0; };
    m.VoskInternetVerbindung = Vosk_InternetVerbindung;
    m.VoskInternetZugangKonfiguriert = Vosk_InternetZugangKonfiguriert;
    m.VoskHoleProxy = [](QString& proxy, QString& port) {
        int p = 0;
        const bool ok = Vosk_HoleProxy(proxy, p);
        port = QString::number(p);
        return ok;
    };
    qAddPreRoutine(beimAnwendungsstart);
    qAddPostRoutine(beimAnwendungsende);
}

std::optional<int> OnlineUpdateAnwenden(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString programm = rtl::executableFolder() + rtl::executableName();
    return update::updateAnwendenBefehl(args, rtl::programFolder(), [&programm]() -> qint64 {
        QProcess p;
        p.setProgram(programm);
        // a detached start runs no child modifier: our files are marked beforehand
        winsys::closeInheritedDescriptorsOnExec();
        qint64 pid = 0;
        return p.startDetached(&pid) ? pid : 0;
    });
}
