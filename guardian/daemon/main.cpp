// brenlow: the database guardian.
//   brenlow S   service mode: a foreground daemon for the system's service manager
//   brenlow A   tray mode: a tray program that keeps the database server program running
#include "guardian/daemon/uFormMain.h"
#include "guardian/daemon/uGuardianService.h"
#include "platform/ui/core/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "S") == 0 || std::strcmp(argv[1], "s") == 0)) {
        QCoreApplication app(argc, argv);
        return guardian::RunGuardianService();
    }
    QApplication app(argc, argv);
    ui::installScreenPresenters();
    ui::installGermanQtTexts();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return guardian::RunGuardianTray(args);
}
