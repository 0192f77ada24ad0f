#pragma once
// The small borderless wait indicator shown while the program talks to the bank, and the
// ten-dot animation it shares with the run window of the banking engine.
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace banking {

// Ten round dots "Shape1" .. "Shape10", lime; every 250 ms one red dot moves a step, back
// and forth between the ends.
class TPunktAnimation : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPunkte = 10;
    static constexpr int kTaktMs = 250;

    explicit TPunktAnimation(QWidget* parent = nullptr);

    // one tick of the timer
    void Schritt();
    // the red dot (1 .. 10), 0 before the first tick
    int RoterPunkt() const;
    QWidget* Punkt(int nummer) const; // 1 .. 10

private:
    void faerben(int nummer, bool rot);

    QWidget* punkte_[kPunkte] {};
    QTimer* timer_;
    int position_ = 1;
    bool vorwaerts_ = false;
};

// A borderless window with the layout's frame colour around a panel.
class TRahmenFenster : public QWidget
{
    Q_OBJECT
public:
    explicit TRahmenFenster(QWidget* parent = nullptr);
    // the frame colour of the layout
    void RahmenFaerben();
    QWidget* Innen() const { return innen_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    QWidget* innen_;
};

class TFO_Statusanzeige03 : public TRahmenFenster
{
    Q_OBJECT
public:
    explicit TFO_Statusanzeige03(QWidget* parent = nullptr);
    QLabel* LabelBeschriftung;
    TPunktAnimation* Animation;
};

namespace uFO_Statusanzeige03 {

// Creates the one window when needed, sets its label (when `text` is not empty), shows it
// without blocking and paints it at once.
void Anzeigen(const QString& text);
// Closes and releases the window when it is shown.
void Schliessen();
// the open window (nullptr when there is none)
TFO_Statusanzeige03* Fenster();

} // namespace uFO_Statusanzeige03

} // namespace banking
