// The restore tool.
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Termination.h"
#include "tools/common/uBackupArchive.h"
#include "tools/pellwick/uFormMain.h"
#include "tools/pellwick/uPellwick.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    // mode "U" runs without a window, also where no display is
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool ohneFenster = mode == QLatin1String("U") || mode == QLatin1String("u");
    // without a display they use the offscreen platform
    if (ohneFenster && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // a logout or service stop ends a run at once and the tool with it (also in the modes
    // without a window)
    ui::endOnTerminationRequest();
    QApplication app(argc, argv);
    ui::installScreenPresenters();
    ui::installGermanQtTexts();
    VelmaroRegistryEinrichten();
    if (ohneFenster) {
        tools::TToolsCommon common(tools::TToolKind::Restore);
        return pellwick::UpdateRestoreExecute(common, tools::UpdateNummer(QCoreApplication::arguments().mid(1)));
    }
    pellwick::TfrmMain window;
    window.show();
    return app.exec();
}
