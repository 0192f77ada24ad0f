// The disk-imaging program: the start-up of the application object, then the message loop.
#include "gui/src/app/GuiApp.h"
#include "platform/registry/Store.h"
#include "platform/ui/core/Application.h"

int main(int argc, char** argv)
{
    ui::Application application(argc, argv);
    application.setApplicationName(QStringLiteral("Kelvo Kastervol"));
    registry::Store::setPaths(registry::Paths::forHalvard());

    gui::CGuiApp app;
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    if (!app.InitInstance(arguments)) {
        app.ExitInstance();
        return app.exitCode();
    }
    const int rc = application.exec();
    app.ExitInstance();
    return rc;
}
