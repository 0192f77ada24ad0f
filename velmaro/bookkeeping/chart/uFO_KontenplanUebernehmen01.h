#pragma once
// The window of the chart import: the chart files of the folder "SKR", a progress bar and
// the button that takes the chosen file over.
#include "platform/ui/core/DialogBase.h"

class QListWidget;
class QProgressBar;
class TFO_KontenplanUebernehmenDM;

class TFO_KontenplanUebernehmen01 : public ui::DialogBase
{
    Q_OBJECT
public:
    TFO_KontenplanUebernehmen01(TFO_KontenplanUebernehmenDM& dm, QWidget* parent = nullptr);

    QListWidget* FileListBoxKontenplan;
    QProgressBar* ProgressBarImport;
    QAction *ActionUebernehmen, *ActionAbbrechen;

    void ActionUebernehmenExecute();
    void ActionAbbrechenExecute();

protected:
    void FormShow() override;

private:
    QString gewaehlteDatei() const;
    void auswahlGeaendert();

    TFO_KontenplanUebernehmenDM& dm_;
};
