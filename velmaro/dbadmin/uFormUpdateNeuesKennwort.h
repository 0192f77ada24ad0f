#pragma once
// The dialog that asks for the password of the database server's administrator when the
// conversion of a first-generation database cannot log in with the default one.
#include "velmaro/dbadmin/uUpdateKontext.h"

#include "platform/ui/core/DialogBase.h"

class QLabel;
class QLineEdit;

namespace fb {
class Connection;
}

namespace dbadmin {

// Shows the dialog modally; true when the connection is open as the administrator with
// the password entered (it then stays open).
bool NeuesPasswortEingeben(fb::Connection& verbindung, const UpdateLayout& layout = {});

// the message shown when the administrator's login fails
QString falschesKennwortText(const QString& benutzer);

class TFormUpdateNeuesKennwort : public ui::DialogBase
{
    Q_OBJECT
public:
    TFormUpdateNeuesKennwort(fb::Connection& verbindung, const UpdateLayout& layout, QWidget* parent = nullptr);

    QLineEdit* EditName = nullptr;
    QLineEdit* EditPassword = nullptr;
    QAction* ActionOK = nullptr;
    QAction* ActionAbbrechen = nullptr;

    void ActionOKExecute();
    void ActionAbbrechenExecute();

protected:
    void FormShow() override;

private:
    fb::Connection& verbindung_;
};

} // namespace dbadmin
