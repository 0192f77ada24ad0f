#pragma once
// The scanner's dialog: the device, the colour mode and the resolution of a scan, or (for
// the choice of the workstation's scanner) the device alone.
#include "platform/desktop/Scanner.h"
#include "platform/ui/core/DialogBase.h"

class QAction;
class QComboBox;
class QLabel;
class QSpinBox;

class TFormScannen : public ui::DialogBase
{
    Q_OBJECT
public:
    // nurGeraet: only the device is chosen (mode and resolution are hidden)
    TFormScannen(const QList<desktop::ScanDevice>& geraete, bool nurGeraet, QWidget* parent = nullptr);

    QLabel* LabelScanner;
    QComboBox* ComboBoxScanner;
    QLabel* LabelFarbmodus;
    QComboBox* ComboBoxFarbmodus;
    QLabel* LabelAufloesung;
    QSpinBox* SpinEditAufloesung;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // selects the device of that SANE name (the first one when it is not listed)
    void SetGeraet(const QString& name);
    QString Geraet() const;
    void SetFarbmodus(int modus); // 0 black and white ... 5 true colour
    int Farbmodus() const;
    void SetAufloesung(int dpi);
    int Aufloesung() const;
};
