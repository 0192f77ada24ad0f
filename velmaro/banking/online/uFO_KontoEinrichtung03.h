#pragma once
// The four-page wizard that sets one own bank account up: offline (booked by hand) or
// online through the banking engine, which is asked for the bank's access kinds, the input
// fields the bank demands and then creates the account.
#include "platform/banking/Engine.h"
#include "platform/banking/Protocol.h"
#include "platform/ui/core/DialogBase.h"

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace banking {

class TFO_KontoEinrichtung03 : public ui::DialogBase
{
    Q_OBJECT
public:
    // the pages, counted from 1 as the user sees them
    enum Seite { SeiteBank = 1, SeiteKonto = 2, SeiteParameter = 3, SeiteFertig = 4 };

    explicit TFO_KontoEinrichtung03(QWidget* parent = nullptr);
    ~TFO_KontoEinrichtung03() override;

    QLabel* LabelHilfe;
    QStackedWidget* PageControl1;
    // page 1
    QLineEdit* EditBLZ;
    QPushButton* ButtonBLZSuche;
    QLineEdit* EditBankname;
    QComboBox* ComboBoxVerarbeitung;
    QCheckBox* CheckBoxAktiv;
    // page 2
    QLineEdit* EditKontoname;
    QLineEdit* EditKontoinhaber;
    QLineEdit* EditKontonummer;
    QLabel* LabelFibuKonto;
    QLineEdit* EditFibuKonto;
    QPushButton* ButtonFibuKonto;
    // page 3
    QGroupBox* GroupBoxHBCI;
    std::array<QLabel*, kOnlineParamAnzahl> LabelParam {};
    std::array<QLineEdit*, kOnlineParamAnzahl> EditParam {};
    // page 4
    QLabel* LabelFertig;
    QAction* ActionAbbrechen;
    QAction* ActionZurueck;
    QAction* ActionWeiter;
    QAction* ActionOK;

    // the engine the wizard asks (owned by the window)
    std::unique_ptr<Engine> Paydrel;

    int Seite() const;
    void SeiteZeigen(int seite);
    bool Erfolg() const { return erfolg_; }
    const QString& EndText() const { return endText_; }
    const TOnlineParams& Parameter() const { return params_; }
    int OnlineZeitraum() const { return onlineZeitraum_; }
    bool BLZSuche() const { return blzSuche_; }
    void setBLZSuche(bool an);

    void Action_AssistentWeiterExecute();
    void Action_AssistentZurueckExecute();
    void PageControl1Change();
    // 1 HBCI_PLUS offered, 0 no engine or no answer, 2 other kinds only, 254 no kinds, 255 error
    int ZugangsartPruefenHBCIPLUS();
    bool BankparameterHolen();
    bool PruefeDaten();
    bool KontoAnlegen();
    void ButtonBLZSucheClick();
    void ButtonFibuKontoClick();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void misserfolg(const QString& text);
    void blzSuchen(bool immerListe);
    // the four rows' captions and input texts, each cut to its maximum length
    TOnlineParams eingaben() const;

    bool blzSuche_ = false;
    QString antwort_;
    TOnlineParams params_ {};
    int onlineZeitraum_ = 0;
    bool erfolg_ = false;
    QString endText_;
};

namespace uFO_KontoEinrichtung03 {

// Runs the wizard. `bearbeiten`: an existing account is edited. 1 finished with OK (the
// record and the out-values then hold the result), 0 cancelled (nothing changed), 255 failed.
std::uint8_t KontoEinrichtungAnzeigen(
    bool bearbeiten, TBankverbindung& konto, QString& zugangsArt, TOnlineParams& params, int& onlineZeitraum);

} // namespace uFO_KontoEinrichtung03

} // namespace banking
