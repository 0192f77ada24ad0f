#pragma once
// The login dialog of a client-database switch, shown when the current login is not valid
// in the database the user switches to.
#include "platform/ui/core/DialogBase.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
namespace ui {
class GradientPanel;
}

class TFormLoginDBWechsel : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormLoginDBWechsel(QWidget* parent = nullptr);

    QLabel* ImageTop;
    QLabel* Label4;
    QLabel* Label1;
    QLineEdit* EditName;
    QLabel* Label2;
    QLineEdit* EditPassword;
    QLabel* Label3;
    QComboBox* ComboBoxDatabase;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    QAction* ActionDatenbanken;

    QString DatenbankNummer;
    QString DatenbankName;
    bool Angemeldet = false;

    void ActionOKExecute();
    void ActionAbbrechenExecute();
    void ActionDatenbankenExecute() { }

protected:
    void FormCreate() override;
    void FormShow() override;
};

namespace uFormLoginDBWechsel {
// 1 logged in to database `nummer`, 0 cancelled, 255 an exception occurred.
int CheckLogin(const QString& nummer);
}
