#pragma once
// The dialog "SMS-Versand": one short message of at most 160 characters to a mobile number,
// sent through the configured gateway; the dialog stays open for the next one.
#include "platform/ui/core/DialogBase.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TSMSVersand;
namespace ui {
class GradientPanel;
}

namespace output {

// the most characters of one message
constexpr int kMaxSMSZeichen = 160;

class TFO_SMSSchicken01 : public ui::DialogBase
{
    Q_OBJECT
public:
    // `versand`: the gateway settings the messages go out with
    explicit TFO_SMSSchicken01(const TSMSVersand& versand, QWidget* parent = nullptr);

    QLabel *LabelHinweis = nullptr, *LabelEmpfaenger = nullptr, *LabelText = nullptr;
    QLineEdit* EditEmpfaenger = nullptr;
    QPlainTextEdit* MemoText = nullptr;
    QAction *ActionSenden = nullptr, *ActionAbbrechen = nullptr;

    void ActionSendenExecute();

protected:
    void FormShow() override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void MemoTextChange();

    const TSMSVersand& versand_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// Shows the dialog modally, the recipient filled in when one is given. Errors end it
// silently.
void SMSSenden(const QString& empfaenger);

} // namespace output
