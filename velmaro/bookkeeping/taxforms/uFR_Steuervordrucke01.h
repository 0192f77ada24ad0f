#pragma once
// Frame 35 of the main window, "Steuervordrucke": three picture buttons that open the profit
// statement, the list of VAT pre-returns and (announced only) the annual VAT return.
#include <QFrame>

#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QToolButton;

namespace fb {
class Transaction;
}

namespace ui {
class GradientPanel;
}

class TFR_Steuervordrucke01 : public QFrame
{
    Q_OBJECT
public:
    explicit TFR_Steuervordrucke01(QWidget* parent = nullptr);

    ui::GradientPanel* PanelHeader;
    QLabel* LabelTitel;
    QWidget* PanelClient;
    QWidget* PanelButtons;
    QAction *ActionEUER, *ActionUSTVA, *ActionUSTEKL;

    void ActionEUERExecute();
    void ActionUSTVAExecute();
    void ActionUSTEKLExecute();
    // the heading bar in the colours of the current layout
    void LayoutAnwenden();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// the frame's transactions: a read-only one of its own and the caller's
class TFR_SteuervordruckeDM
{
public:
    explicit TFR_SteuervordruckeDM(fb::Transaction* transaktion);
    ~TFR_SteuervordruckeDM();
    fb::Transaction& IB_TransactionSteuervordrucke() const { return *eigene_; }
    fb::Transaction* Aufrufer() const { return aufrufer_; }

private:
    std::unique_ptr<fb::Transaction> eigene_;
    fb::Transaction* aufrufer_;
};

namespace uFR_SteuervordruckeDM {

// builds the frame into the panel (once) and shows it
void Aktivieren(fb::Transaction* transaktion, QWidget* panel);
// hides and frees the frame and its data module
void Deaktivieren();
// the frame while it exists (tests)
TFR_Steuervordrucke01* Frame();

} // namespace uFR_SteuervordruckeDM

// what the frame's buttons call, filled by the program (tests replace them)
struct TSteuervordruckeFrameDienste
{
    // closes the main window after an online update of the program from the ELSTER wizard
    std::function<void()> HauptfensterSchliessen;
};
TSteuervordruckeFrameDienste& SteuervordruckeFrameDienste();

// registers frame 35 with the main window
void SteuervordruckeFrameRegistrieren();
