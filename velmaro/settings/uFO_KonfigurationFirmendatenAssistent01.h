#pragma once
// The set-up wizard "Einrichtungs-Assistent" of a new client database: a welcome page, the
// company fields (checked before the page is left) and the page that sets up the own bank
// accounts; the welcome and bank pages differ by edition.
#include <QWizard>

class QPushButton;
class TFO_KonfigurationFirmendatenDM;
class TFirmendatenSeite;

class TFO_KonfigurationFirmendatenAssistent01 : public QWizard
{
    Q_OBJECT
public:
    explicit TFO_KonfigurationFirmendatenAssistent01(TFO_KonfigurationFirmendatenDM& dm, QWidget* parent = nullptr);

    bool validateCurrentPage() override;

protected:
    bool event(QEvent* e) override;

public:
    // the page ids in the order shown
    int SeiteStart = -1, SeiteFirmendaten = -1, SeiteBank = -1;
    TFirmendatenSeite* Firmendaten = nullptr;
    QPushButton* ButtonBank = nullptr;

private:
    void bankEinrichten();
    void seiteGewechselt(int id);

    bool edition3_ = false;
};

// shows the wizard on the module's data and returns its modal result (1 after finishing)
int AssistentDialogZeigen(TFO_KonfigurationFirmendatenDM& dm);
