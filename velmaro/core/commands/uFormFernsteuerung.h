#pragma once
// The remote-support dialog, which starts the remote-support program of the program
// folder, and the description window it opens for "Mehr Informationen...".
#include "velmaro/core/mainwindow/uFussDialog.h"

class QLabel;
class QStackedWidget;
class QTextEdit;
namespace ui {
class GradientPanel;
}

class TFormFernsteuerung : public TFussDialog
{
    Q_OBJECT
public:
    explicit TFormFernsteuerung(QWidget* parent = nullptr);

    QTextEdit* RichEditUeberschrift;
    QTextEdit* RichEditErklaerung;
    QLabel* RzURLLabel7;
    QAction* ActionStarten;
    QAction* ActionAbbrechen;

    void ActionStartenExecute();
    void ActionAbbrechenExecute();
    void RzURLLabel7Click();
};

// The window of fixed descriptions; the user sees only the page chosen.
class TFormBeschreibungen : public TFussDialog
{
    Q_OBJECT
public:
    explicit TFormBeschreibungen(QWidget* parent = nullptr);

    QStackedWidget* PageControl1;
    QAction* ActionSchliessen;
};

// The remote-support program of the program folder.
inline constexpr const char* kFernsteuerungsProgramm = "qvRemote";

// Shows the remote-support dialog; after "Starten" the remote-support program is started
// (not waited for).
void ZeigeFernsteuerung();
// Shows the description window at the page; returns 1.
short FormBeschreibungenZeigen(int seite);
