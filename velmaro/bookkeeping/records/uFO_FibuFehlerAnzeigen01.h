#pragma once
// The window that lists what stops the booking-record generation: missing settings,
// accounts missing in the chart and the errors found while booking; the list can be kept
// as a text file.
#include "platform/ui/core/DialogBase.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;

class TFO_FibuFehlerAnzeigen01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_FibuFehlerAnzeigen01(QWidget* parent = nullptr);

    QLabel* LabelBeschreibung;
    QPlainTextEdit* MemoMeldungen;
    QAction *ActionSchliessen, *ActionProtokollSpeichern;

    void ActionProtokollSpeichernExecute();
};

// Shows the description and the lines modally: 1 closed with "Schließen", 0 closed
// otherwise, -1 when the window could not be shown.
int FibuFehlerAnzeigen(const QString& beschreibung, const QStringList& zeilen);
