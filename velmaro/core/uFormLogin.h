#pragma once
// The login dialog of the start-up: login name, password and client database.
#include "platform/ui/core/DialogBase.h"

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

// Shared by the login, database-switch and password dialogs: the footer's gradient
// background and picture ("RzBackgroundFrameFooter", "ImageFooter") inside PanelFrameFooter.
void FussBereichAnlegen(ui::DialogBase& form, ui::GradientPanel*& hintergrund, QLabel*& bild);
// The footer from the edition layout: gradient from the header colours in the layout's
// direction; with ShowFooterImage the picture FileFooterImage in place of the gradient (a
// missing file leaves the gradient; a file that is no picture raises std::runtime_error).
void FussBereichGestalten(ui::GradientPanel* hintergrund, QLabel* bild);
