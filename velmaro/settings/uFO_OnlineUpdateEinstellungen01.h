#pragma once
// The settings of the online update: the frame (start-up action, day interval, proxy) and the
// dialog "Einstellungen Online-Update" around it.
#include "platform/ui/core/DialogBase.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TOnlineUpdate;

class TFR_OnlineUpdateEinstellungen01 : public QWidget
{
    Q_OBJECT
public:
    explicit TFR_OnlineUpdateEinstellungen01(QWidget* parent = nullptr);

    // fills the controls from the settings; edition 3 hides the proxy
    void Laden(const TOnlineUpdate& u, int edition);
    // takes the controls into the settings (not written)
    void Uebernehmen(TOnlineUpdate& u, int edition) const;
    int StartUp() const;

    QGroupBox* RadioGroupStartUp = nullptr;
    QRadioButton* RadioStartUp[4] = {}; // in the order shown: 0, 3, 2, 1
    QLabel* LabelTagesintervall = nullptr;
    QSpinBox* EditTagesintervall = nullptr;
    QCheckBox* CheckBoxProxy = nullptr;
    QGroupBox* GroupBoxProxy = nullptr;
    QLineEdit *EditProxyServer, *EditProxyUserID, *EditProxyPassword;

signals:
    void geaendert();

private:
    void Abhaengigkeiten();
};

class TFO_OnlineUpdateEinstellungen01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_OnlineUpdateEinstellungen01(QWidget* parent = nullptr);

    TFR_OnlineUpdateEinstellungen01* Frame = nullptr;
    bool Geaendert = false;
    bool Gespeichert = false;

    void Speichern();

protected:
    void FormCloseQuery(int result, bool& canClose) override;

private:
    int edition_ = 2;
};

// the dialog; 1 after OK (settings saved), 0 after cancel, 255 after an exception
int OnlineUpdateEinstellungen();
