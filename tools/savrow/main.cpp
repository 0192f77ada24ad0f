// The backup tool.
#include "platform/ui/core/Application.h"
#include "platform/ui/core/Termination.h"
#include "tools/common/uBackupArchive.h"
#include "tools/savrow/uFormMain.h"
#include "tools/savrow/uSavrow.h"
#include "velmaro/core/data/uGlobalTeile.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    // modes "A" and "U" run without a window, also where no display is
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool ohneFenster = mode == QLatin1String("A") || mode == QLatin1String("a") || mode == QLatin1String("U")
        || mode == QLatin1String("u");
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
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString upper = mode.toUpper();
    if (upper == QLatin1String("U")) {
        tools::TToolsCommon common(tools::TToolKind::Backup);
        return savrow::UpdateBackupExecute(common, tools::UpdateNummer(args));
    }
    if (upper == QLatin1String("A")) {
        tools::TToolsCommon common(tools::TToolKind::Backup);
        common.LadeGrafiken();
        common.ReadINIEntries();
        savrow::TAutomatikParameter params;
        if (!savrow::CheckParams(args, common.ProgramFolder(), &params))
            return 2;
        return savrow::AutomaticBackupExecute(common, params);
    }
    savrow::TfrmMain window;
    window.show();
    return app.exec();
}
