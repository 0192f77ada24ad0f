#pragma once
// The weather page of the start page: a choice of sixteen regions; the chosen region's
// forecast page of a public weather site opens in the desktop's browser (the program
// embeds no browser engine).
#include "platform/ui/core/Frame.h"

#include <QString>

class QComboBox;
class QLabel;
namespace ui {
class Panel;
}

struct TWetterRegion
{
    const char* Name;
    const char* Adresse;
};
// the sixteen regions in the order of the choice
extern const TWetterRegion WetterRegionen[16];

class TFrameRSSWetter : public ui::Frame
{
    Q_OBJECT
public:
    explicit TFrameRSSWetter(QWidget* parent = nullptr);

    ui::Panel* RzPanelWetterTitel;
    QComboBox* cxImageComboBoxWetter;
    QLabel* LabelWetterHinweis;

    bool Activate();
    bool Deactivate();
    void cxImageComboBoxWetterPropertiesChange();

private:
    void oeffnen();
};
