#pragma once
// "Mahnhistory": the dunning state of one invoice. Which of the four levels were dunned and
// when, when the next level falls due, and whether the invoice is excluded from dunning. Only
// the highest level dunned and the next one can be changed; the next dunning date follows a
// tick, an untick and a moved day of the highest level.
#include "platform/ui/core/DialogBase.h"

#include <QDate>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
namespace fb {
class Query;
class Transaction;
} // namespace fb
namespace ui {
class GradientPanel;
}

class TFormMahnhistory : public ui::DialogBase
{
    Q_OBJECT
public:
    // edits the current row of zeile (a row of MOV_INVOICES with the dunning columns)
    explicit TFormMahnhistory(fb::Query& zeile, QWidget* parent = nullptr);

    // the enabled check boxes follow the highest level dunned; the next-date label is rewritten
    void LayoutAnpassen();
    // the day that counts as today (tests fix it)
    void setHeute(const QDate& heute) { heute_ = heute; }

    QCheckBox* CheckBox[4] = {}; // "Zahlungserinnerung:" ... "Letzte Mahnung:"
    QDateEdit* DatePicker[4] = {};
    QLabel* LabelNEXTREMINDDATE = nullptr;
    QCheckBox* RzDBCheckBoxNichtMahnen = nullptr;
    QPlainTextEdit* DBMemoGrund = nullptr;
    QAction *ActionOK = nullptr, *ActionAbbrechen = nullptr;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void StufeKlick(int stufe);
    void DatumGeaendert(int stufe);
    // the days from dunning level k (0 to 3) to the next one, by the invoice's own days
    int abstandNachStufe(int k);
    void NichtMahnenKlick();
    void GrundGeaendert();
    void bearbeiten();

    fb::Query& zeile_;
    QDate heute_;
    bool gefuellt_ = false;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// The dunning history of the invoice in transaktion (the main transaction when none is given):
// 1 after OK (posted and committed), 0 after cancel (rolled back), -1 when it could not be shown.
int Anzeigen_FormMahnhistory(int rechnungID, fb::Transaction* transaktion = nullptr);
// The dunning history of the current row of the invoice editor's header: 1 after OK (posted, not
// committed: the editor saves the document), 0 after cancel (the pending edit is cancelled), -1
// when it could not be shown.
int Anzeigen_FormMahnhistory_Aus_Rechnung(fb::Query& kopf);
