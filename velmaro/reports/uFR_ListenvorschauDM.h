#pragma once
// One shown list: its preview frame, built into a report frame's page, refreshed when the
// caller's data change, and freed with it; and printing a list without a preview.
#include "platform/report/data/Pipeline.h"

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;
class TFR_Listenvorschau01;

class TFR_ListenvorschauDM
{
public:
    TFR_ListenvorschauDM();
    ~TFR_ListenvorschauDM();

    // renders the list again after the caller's data changed
    void Aktualisieren();
    // destroys the frame and the instance
    void Freigeben();

    TFR_Listenvorschau01* Frame() const;
    QPointer<TFR_Listenvorschau01> frame_;
};

namespace uFR_ListenvorschauDM {

// Builds a preview of the list into `parent` (filling it) and shows its first page: the
// template choice of list folder `listenNummer`, the default template, the pipelines. The
// instance belongs to the module-wide list until it is freed.
TFR_ListenvorschauDM* Aktivieren(
    report::PipelineSet pipelines, const QString& standardVorlage, const QString& listenNummer, QWidget* parent);

// Prints the list without a preview: 1 printed, 0 when the template cannot be loaded, the
// list has no row or the print dialog was cancelled. Frees its instance in every case.
int Drucken(
    report::PipelineSet pipelines, const QString& standardVorlage, const QString& listenNummer, bool druckdialog);

// the instances alive
int AnzahlInstanzen();

} // namespace uFR_ListenvorschauDM
