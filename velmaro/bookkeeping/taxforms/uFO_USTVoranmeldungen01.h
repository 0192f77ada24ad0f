#pragma once
// The window "Umsatzsteuer-Voranmeldungen...": the pre-returns by period with their advance
// payment, and the buttons that create, open and delete them; and the period dialog
// "Voranmeldungszeitraum".
#include "platform/ui/core/DialogBase.h"

#include <array>

class QRadioButton;
class QTableWidget;
class TFO_USTVoranmeldungenDM;

namespace fb {
class Transaction;
}

class TFO_USTVoranmeldungen01 : public ui::DialogBase
{
    Q_OBJECT
public:
    // the result of a list that closed itself after an online update from the ELSTER wizard
    static constexpr int kErgebnisOnlineUpdate = 20;

    explicit TFO_USTVoranmeldungen01(TFO_USTVoranmeldungenDM& dm, QWidget* parent = nullptr);

    QTableWidget* cxGridUSTVoranmeldungen;
    QAction *ActionNeu, *ActionAusfuehren, *ActionLoeschen, *ActionSchliessen;

    void ActionNeuExecute();
    void ActionAusfuehrenExecute();
    void ActionLoeschenExecute();
    void reject() override; // the close box: cancelled, asking when something changed
    bool Geaendert() const { return geaendert_; }

protected:
    void FormShow() override;

private:
    void listeAnzeigen(); // the rows of the query into the grid, the current row selected
    void zustand();
    TFO_USTVoranmeldungenDM& dm_;
    bool geaendert_ = false, fuellen_ = false;
};

class TFO_USTVoranmeldungszeitraum01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_USTVoranmeldungszeitraum01(QWidget* parent = nullptr);

    // "Januar" .. "Dezember", "1. Quartal" .. "4. Quartal" (codes 1 to 16)
    std::array<QRadioButton*, 16> RadioButtons {};
    QAction *ActionOK, *ActionAbbrechen;
    int Code() const { return code_; }
    void reject() override; // the close box asks whether to keep the choice

private:
    int code_ = 1;
    bool abbrechen_ = false;
};

namespace uFO_USTVoranmeldungszeitraumDM {

// the period dialog: the chosen code (1-16), 0 when cancelled
int Anzeigen(fb::Transaction* transaktion);

} // namespace uFO_USTVoranmeldungszeitraumDM
