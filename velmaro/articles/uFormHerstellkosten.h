#pragma once
// The manufacturing costs of an article: the tree of its cost components, the material and
// production single costs with their overhead percentages, and the manufacturing cost.
#include "platform/ui/core/DialogBase.h"

#include <QString>

class QDoubleSpinBox;
class QLabel;
class QStandardItemModel;
class QTreeView;
namespace fb {
class Transaction;
}
namespace ui {
class GradientPanel;
}
struct TKalkulationsKnoten;

class TFormHerstellkosten : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormHerstellkosten(QWidget* parent = nullptr);

    // shows the figures from MEK, FEK and the two percentages
    void Rechnen();
    // the components below the root node "Bestandteile"
    void BaumFuellen(const TKalkulationsKnoten& wurzel);

    double MEK = 0, FEK = 0, Summe = 0;
    double MGK = 0, MK = 0, FGK = 0, FK = 0, HK = 0;

    QTreeView* TreeViewKalkulationsbaum;
    QStandardItemModel* ModellKalkulationsbaum;
    QDoubleSpinBox* cxSpinEditMGKZ;
    QDoubleSpinBox* cxSpinEditFGKZ;
    QLabel* LabelMEK;
    QLabel* LabelMGK;
    QLabel* LabelMK;
    QLabel* LabelFEK;
    QLabel* LabelFGK;
    QLabel* LabelFK;
    QLabel* LabelHK;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionSchliessen;

protected:
    void FormShow() override;
};

// the settings file of the window: MGKZ, FGKZ and its bounds
QString HerstellkostenEinstellungsDatei();

// Calculates the costs of article artId (read in transaktion, none: the main transaction)
// and shows them modally: 1. -1 without a window when the calculation fails (shown).
int FormHerstellkostenZeigen(fb::Transaction* transaktion, int artId, const QString& nummer);
