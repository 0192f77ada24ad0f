#pragma once
// The settings dialogs of the two bookkeeping systems the program exports to:
// "Einstellungen DATEV-Schnittstelle" (row 1 of SYS_FINACCSYSTEMS) and "Einstellungen
// DIAMANT-Schnittstelle" (row 4). The DATEV password is not kept in the table: it is
// sealed in the installation's settings (TFIBUExport::KennwortSetzen) and never shown
// back; the password fields start empty and stay so when it is not to be changed.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/bookkeeping/chart/uFibuGrundlagen.h"

#include <QMap>
#include <QString>

class QLineEdit;
class QSpinBox;

// one row of SYS_FINACCSYSTEMS in the dialog's transaction
class TFO_FibuSystemKonfigurationDM : public TFibuTransaktion
{
public:
    TFO_FibuSystemKonfigurationDM(fb::Transaction* transaktion, int systemId);

    int SystemID;
    bool ZeileVorhanden = false;
    QMap<QString, QString> Werte; // column -> text, as read

    void Lesen();
    // writes the columns given (and the edit user and time); false when the row is missing.
    // Throws on database errors.
    bool Schreiben(const QMap<QString, QString>& spalten);
};

class TFO_FibuSystemKonfiguration01 : public ui::DialogBase
{
    Q_OBJECT
public:
    TFO_FibuSystemKonfiguration01(TFO_FibuSystemKonfigurationDM& dm, QWidget* parent);

    QAction *ActionOK, *ActionAbbrechen;
    void ActionOKExecute();

protected:
    // the broken rule's message, or empty
    virtual QString DatenPruefen() const = 0;
    // stores the fields; false when nothing was stored (a message was shown where needed)
    virtual bool DATEVEinstellungenSpeichern() = 0;
    void reject() override;
    QLineEdit* textFeld(const char* name, const QString& hinweis = {});

    TFO_FibuSystemKonfigurationDM& dm_;
    class QFormLayout* formular_ = nullptr;
    class QLabel* kopf_ = nullptr;

private:
    bool abbrechen_ = false;
};

class TFO_DATEVKonfiguration01 : public TFO_FibuSystemKonfiguration01
{
    Q_OBJECT
public:
    TFO_DATEVKonfiguration01(TFO_FibuSystemKonfigurationDM& dm, QWidget* parent = nullptr);

    QLineEdit *RzEdit_Beraternummer, *RzEdit_Beratername, *RzEdit_Mandantennummer, *RzEdit_Passwort, *RzEdit_Passwort2;
    QSpinBox* cxSpinEditStellenSachkonten;

protected:
    void FormShow() override;
    QString DatenPruefen() const override;
    bool DATEVEinstellungenSpeichern() override;
};

class TFO_DIAMANTKonfiguration01 : public TFO_FibuSystemKonfiguration01
{
    Q_OBJECT
public:
    TFO_DIAMANTKonfiguration01(TFO_FibuSystemKonfigurationDM& dm, QWidget* parent = nullptr);

    QLineEdit *RzEdit_Mandantennummer, *RzEdit_BelegnummernkreisRechnungen, *RzEdit_BelegnummernkreisGutschriften,
        *RzEdit_BelegnummernkreisKassenbuch, *RzEdit_BelegnummernkreisZahlungseingaenge;

protected:
    void FormShow() override;
    QString DatenPruefen() const override;
    bool DATEVEinstellungenSpeichern() override;
};

namespace uFO_DATEVKonfigurationDM {
// true when the dialog closed with OK and the row was saved
bool Anzeigen(fb::Transaction* transaktion);
} // namespace uFO_DATEVKonfigurationDM

namespace uFO_DIAMANTKonfigurationDM {
bool Anzeigen(fb::Transaction* transaktion);
} // namespace uFO_DIAMANTKonfigurationDM
