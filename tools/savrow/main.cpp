// The backup tool.
#include "tools/common/uBackupArchive.h"
#include "tools/savrow/uSavrow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.first();
    if (mode == QLatin1String("U") || mode == QLatin1String("u")) {
        tools::TToolsCommon common(tools::TToolKind::Backup);
        return savrow::UpdateBackupExecute(common, tools::UpdateNummer(args));
    }
    return 2;
}
