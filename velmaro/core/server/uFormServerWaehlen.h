#pragma once
// The choice of the computer the database server runs on: the computers of the network
// neighbourhood, a typed name or address, and a test for the server on the chosen one.
#include "platform/ui/core/DialogBase.h"

#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;

class TFormServerWaehlen : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormServerWaehlen(QWidget* parent = nullptr);

    QGroupBox* RzGroupBox1;
    QLabel* Label3;
    QLabel* Label2;
    QListWidget* ListBoxServer;
    QLabel* Label1;
    QLineEdit* RzButtonEditIP;
    QAction* ActionComputerSuchen; // the browse button of RzButtonEditIP
    QAction* ActionSuchen;
    QAction* ActionTesteVerbindung;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    // the footer's gradient and the edition's footer picture
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;

    // fills the list with the computers of the network neighbourhood
    void QVServerSuchen();
    void ActionSuchenExecute();
    // the computer browse dialog "Datenbank-Server suchen..."; a chosen computer goes into the edit
    void ActionComputerSuchenExecute();
    void ActionTesteVerbindungExecute();
    void ActionOKExecute();

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;
};

namespace uFormServerWaehlen {
// True when the database server runs on the computer: its service is installed there, or
// (where the service cannot be asked) its port 5143 is open.
bool ServerAufDienstUeberpruefen(const QString& name);
// The chosen computer name or address (without port); empty when the user cancelled. The
// only computer found is taken without the dialog when the server runs there.
QString ServerWaehlen();
} // namespace uFormServerWaehlen
