/*
 * Shows a list in a modal preview window or prints it directly. Both ways gather the pipelines
 * with alle and hand them to uFR_ListenvorschauDM together with the template and the list number.
 * For the preview the window lends its panel to the report module, which is released before the
 * window goes. The window keeps its placement in an ini file from one use to the next.
 */
#include "velmaro/reports/uFO_ListenvorschauDM.h"

#include "platform/ui/core/Modal.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/reports/uFR_ListenvorschauDM.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

report::PipelineSet TListenPipelines::alle() const
{
    report::PipelineSet s;
    // Null pipelines are skipped, the others keep their order from p1 to p5.
    for (const auto& p : { p1, p2, p3, p4, p5 })
        if (p)
            s.add(p);
    return s;
}

TFO_Listenvorschau01::TFO_Listenvorschau01(QWidget* parent)
    : ui::DialogBase(parent)
{
    setObjectName(QStringLiteral("FO_Listenvorschau01"));
    setWindowTitle(QStringLiteral("Druckvorschau"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* schliessen = actions().add(QStringLiteral("ActionSchliessen"), QStringLiteral("Schließen"),
        QKeySequence(Qt::Key_F12), [this] { setModalResult(mrOk); });
    schliessen->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    auto* v = new QVBoxLayout(clientArea());
    v->setContentsMargins(0, 0, 0, 0);
    PanelDruckbereich = new QWidget(clientArea());
    PanelDruckbereich->setObjectName(QStringLiteral("PanelDruckbereich"));
    v->addWidget(PanelDruckbereich);
    addFooterButton(schliessen, QStringLiteral("BitBtnSchliessen"), true);
    resize(1000, 760);
    // the placement of the last time
    QSettings s(lageDatei(), QSettings::IniFormat);
    // Without a stored placement the size set above stays.
    const QByteArray lage = s.value(QStringLiteral("FO_Listenvorschau01/Geometrie")).toByteArray();
    if (!lage.isEmpty())
        restoreGeometry(lage);
}

TFO_Listenvorschau01::~TFO_Listenvorschau01() = default;

QString TFO_Listenvorschau01::lageDatei() const
{
    return QDir(TPfade::GetFrontendPath()).filePath(QStringLiteral("Settings/FO_Listenvorschau01.ini"));
}

void TFO_Listenvorschau01::FormShow() { }

void TFO_Listenvorschau01::FormClose(int)
{
    // The folder may not exist yet, so it is created before the settings are written.
    QDir().mkpath(QFileInfo(lageDatei()).absolutePath());
    QSettings s(lageDatei(), QSettings::IniFormat);
    s.setValue(QStringLiteral("FO_Listenvorschau01/Geometrie"), saveGeometry());
}

void SeitenvorschauAnzeigen(
    const TListenPipelines& pipelines, const QString& standardVorlage, const QString& listenNummer)
{
    TFR_ListenvorschauDM* dm = nullptr;
    {
        TFO_Listenvorschau01 f;
        {
            // The wait cursor ends with this block, before the modal loop starts and the user
            // needs the normal pointer.
            const ui::WaitCursor sanduhr;
            dm = uFR_ListenvorschauDM::Aktivieren(pipelines.alle(), standardVorlage, listenNummer, f.PanelDruckbereich);
        }
        try {
            ui::execModal(f);
        } catch (...) {
            // Released on this way out too, because the module was given the panel of f, and f is
            // destroyed as the exception leaves the block.
            dm->Freigeben();
            throw;
        }
        dm->Freigeben();
    }
}

void BerichtDrucken(const TListenPipelines& pipelines, const QString& standardVorlage, const QString& listenNummer)
{
    uFR_ListenvorschauDM::Drucken(pipelines.alle(), standardVorlage, listenNummer, true);
}
