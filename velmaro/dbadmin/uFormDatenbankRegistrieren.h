#pragma once
// The client databases 0 to 9 of the installation: the name of each client firm (empty: the
// entry is not in use) and whether its database lies on this computer or on a computer in
// the network. Only "DBName", "ServerType" and "ServerIP" of each "Database N" section of
// the settings file are written, and only on OK.
#include "platform/ui/core/DialogBase.h"

#include <QString>

#include <array>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabBar;
class QWidget;

class TFormDatenbankRegistrieren : public ui::DialogBase
{
    Q_OBJECT
public:
    static constexpr int Anzahl = 10;

    explicit TFormDatenbankRegistrieren(QWidget* parent = nullptr);

    QTabBar* RzPageControl1; // ten tabs on the left; the tab index is the database number
    QWidget* PanelEintrag; // the controls all tabs share
    QLabel* Label2;
    QLineEdit* RzEditName;
    QGroupBox* RzGroupBox1;
    QRadioButton* RzRadioButtonLokal;
    QRadioButton* RzRadioButtonRemote;
    QLabel* LabelComputername;
    QLineEdit* RzButtonEditComputer;
    QAction* ActionComputerSuchen; // the browse button of the computer edit
    QAction* ActionOK;
    QAction* ActionAbbrechen;

    // the entries by database number, as loaded and as taken over from the tabs
    std::array<QString, Anzahl> Namen;
    std::array<QString, Anzahl> ServerTypen;
    std::array<QString, Anzahl> ServerAdressen;

    // reads the three keys of the ten sections
    void Laden();
    // writes them, and makes database 1 the one in use when the entry in use was emptied
    void Speichern();
    // shows the entry of that number in the shared controls
    void EintragAnzeigen(int nummer);
    // takes the shown entry over for that number; false (with the message shown and the
    // focus on the field to correct) when it cannot be taken
    bool EintragUebernehmen(int nummer);

    void RzRadioButtonLokalClick();
    void RzRadioButtonRemoteClick();
    void ActionComputerSuchenExecute();
    void ActionOKExecute();

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void reiterGewechselt(int nummer);

    int reiter_ = 0; // the tab whose entry is shown
    bool zurueck_ = false; // a refused tab change is being undone
};

namespace uFormDatenbankRegistrieren {
// The dialog "Mandantenverwaltung": 1 when the user confirmed and the entries were written,
// 0 otherwise.
int Mandantenverwaltung();
} // namespace uFormDatenbankRegistrieren
