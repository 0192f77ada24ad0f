#pragma once
// The login dialog of the start-up: login name, password and client database.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/core/dialogs/uFussBereich.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
namespace ui {
class GradientPanel;
class Shape;
}

class TFormLogin : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormLogin(QWidget* parent = nullptr);

    ui::Shape* ShapeRahmen;
    ui::GradientPanel* RzBackgroundLogin;
    QLabel* Label1;
    QLineEdit* RzEditName;
    QLabel* Label2;
    QLineEdit* RzEditPassword;
    QLabel* Label3;
    QComboBox* ComboBoxDatabase;
    QLabel* Image1;
    ui::Shape* Shape3;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    bool Abgebrochen = false;
    bool Angemeldet = false;

    void ActionOKExecute();
    void ActionAbbrechenExecute();

protected:
    void FormShow() override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

namespace uFormLogin {
// Shows the login dialog: 1 logged in, 0 cancelled by the user, -1 closed in any other way.
// Exceptions pass to the caller after the dialog is released.
int CheckLogin();
}
