#pragma once
// The window that lists what stops the booking-record generation: missing settings,
// accounts missing in the chart and the errors found while booking; the list can be kept
// as a text file.
#include "platform/ui/core/DialogBase.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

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

// The text field of an export log: a captioned group with a text field that neither wraps nor
// hides its scroll bars, added to the column with all the room left.
QPlainTextEdit* ProtokollFeldAnlegen(
    QWidget* eltern, QVBoxLayout* spalte, const QString& titel, const QString& gruppenName, const QString& feldName);
// Writes a log to the file; a failure shows the system's reason over the window and gives false.
bool ProtokollDateiSchreiben(QWidget* fenster, const QString& datei, const QByteArray& text);

// Shows the description and the lines modally: 1 closed with "Schließen", 0 closed
// otherwise, -1 when the window could not be shown.
int FibuFehlerAnzeigen(const QString& beschreibung, const QStringList& zeilen);
