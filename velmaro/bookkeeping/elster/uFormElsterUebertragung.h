#pragma once
// "ELSTER-Übertragung": checks and previews or sends one stored VAT pre-return or annual VAT
// return and shows the processing log of the run, which can be saved as a text file.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/bookkeeping/elster/uFO_ElsterSchnittstelleDM.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class QRadioButton;

namespace fb {
class Transaction;
}

namespace elster {

class TFormElsterUebertragung : public ui::DialogBase
{
    Q_OBJECT
public:
    // `art` 1 pre-return, 0 annual return
    TFormElsterUebertragung(const TElsterFirma& firma, TElsterZeile zeile, int art, QWidget* parent = nullptr);
    ~TFormElsterUebertragung() override;

    QLabel* LabelVordruck;
    QLabel* LabelTestversand;
    QRadioButton* RadioVorschau;
    QRadioButton* RadioVersand;
    QPlainTextEdit* MemoProtokoll;
    QLabel* LabelErgebnis;
    QAction *ActionAusfuehren, *ActionSpeichern, *ActionSchliessen;

    // one run with the chosen function; true when it ended without an error
    bool AusfuehrenExecute();
    // saves the log as text (CR LF) under a name the user chooses
    void SpeichernExecute();
    const QString& Protokoll() const { return bericht_; }

private:
    std::unique_ptr<TElsterSchnittstelle> schnittstelle_;
    TElsterZeile zeile_;
    int art_;
    QString bericht_;
};

// Reads row `id` of MOV_TAX_USTVA (`art` 1) or MOV_TAX_USTEKL (0) and the firm in the
// transaction and shows the dialog: 1 (the program is never updated from here)
int ElsterExportAusfuehren(fb::Transaction& transaktion, int id, int art);

} // namespace elster
