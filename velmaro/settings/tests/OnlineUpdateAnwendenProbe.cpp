// The program's start as far as the online update takes part in it, for the tests: with
// "--apply-update" the install run; otherwise a start that binds the internet library,
// confirms an installed update once its event loop runs, and ends.
#include "velmaro/settings/uOnlineUpdateDienste.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    if (const auto r = OnlineUpdateAnwenden(argc, argv))
        return *r;
    OnlineUpdateDiensteEinrichten();
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
