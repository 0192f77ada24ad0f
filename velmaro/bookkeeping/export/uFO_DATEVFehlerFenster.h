#pragma once
// The two windows at the end of a DATEV export: the report "Exportbericht" with the status
// messages of the run, and the list of the writer's errors "Ergebnis Export", which can be
// saved as a tab-separated log.
#include "platform/datev/DatevFormat.h"
#include "platform/ui/core/DialogBase.h"

#include <QList>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
namespace ui {
class GradientPanel;
}

class TFO_DATEVFehlerMemo : public ui::DialogBase
{
    Q_OBJECT
public:
    // `fehlerVorhanden` shows "Details anzeigen..." for the error list of `tabelle`
    TFO_DATEVFehlerMemo(const QString& bericht, bool fehlerVorhanden, const QList<datev::FieldError>& tabelle,
        QWidget* parent = nullptr);

    QPlainTextEdit* MemoStatus;
    QAction *ActionDetails, *ActionSchliessen;

protected:
    void FormShow() override;

private:
    QList<datev::FieldError> tabelle_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

class TFO_DATEVFehlerliste : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_DATEVFehlerliste(const QList<datev::FieldError>& tabelle, QWidget* parent = nullptr);

    QTableWidget* GridFehler;
    QAction *ActionProtokollSpeichern, *ActionSchliessen;

    // asks for a file and writes the log into it; a failure is shown, the window stays
    void ActionProtokollSpeichernExecute();

protected:
    void FormShow() override;

private:
    QList<datev::FieldError> tabelle_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// shows the report window modally
void ErzeugeFehlerFenster(const QString& bericht, bool fehlerVorhanden, const QList<datev::FieldError>& tabelle);
// shows the error list window modally
void ErzeugeDebugGrid(const QList<datev::FieldError>& tabelle, QWidget* parent = nullptr);
