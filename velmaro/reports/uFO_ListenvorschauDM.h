#pragma once
// The lists of the other subsystems: shown in the window "Druckvorschau" or printed
// directly, from up to five pipelines (a template addresses them by their names).
#include "platform/report/data/Pipeline.h"
#include "platform/ui/core/DialogBase.h"

#include <memory>

class QWidget;
class TFR_ListenvorschauDM;

class TFO_Listenvorschau01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_Listenvorschau01(QWidget* parent = nullptr);
    ~TFO_Listenvorschau01() override;

    QWidget* PanelDruckbereich = nullptr;

protected:
    void FormShow() override;
    void FormClose(int result) override;

private:
    QString lageDatei() const;
};

// the pipelines of a list: the first is required, the others may be null
struct TListenPipelines
{
    std::shared_ptr<report::Pipeline> p1, p2, p3, p4, p5;
    report::PipelineSet alle() const;
};

// Shows the list in the modal window "Druckvorschau"; returns when it is closed.
void SeitenvorschauAnzeigen(
    const TListenPipelines& pipelines, const QString& standardVorlage, const QString& listenNummer);
// Prints the list through the print dialog without a preview; nothing for a list without rows.
void BerichtDrucken(const TListenPipelines& pipelines, const QString& standardVorlage, const QString& listenNummer);
