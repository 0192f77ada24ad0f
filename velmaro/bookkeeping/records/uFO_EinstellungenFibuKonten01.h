#pragma once
// The dialog "Einstellungen Standardkonten / Exportformat": the standard booking accounts,
// the taxation switch, the firm's default bank account and the standard export format.
#include "platform/ui/core/DialogBase.h"

#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QFormLayout;
class QLineEdit;
class TFO_EinstellungenFibuKontenDM;

class TFO_EinstellungenFibuKonten01 : public ui::DialogBase
{
    Q_OBJECT
public:
    TFO_EinstellungenFibuKonten01(TFO_EinstellungenFibuKontenDM& dm, QWidget* parent = nullptr);

    QLineEdit *EditKasse, *EditDebitoren, *EditErloeseFrei, *EditErloese1, *EditErloese2, *EditUSt1, *EditUSt2,
        *EditSkonti, *EditZuschlaege, *EditProvisionen, *EditKassenausgaben, *EditKasseneinnahmen, *EditVorsteuer1,
        *EditVorsteuer2, *EditBankgebuehren, *EditIstErloeseFrei, *EditIstErloese1, *EditIstErloese2, *EditIstUSt1,
        *EditIstUSt2;
    QLabel *LabelErloese1, *LabelErloese2, *LabelUSt1, *LabelUSt2, *LabelVorsteuer1, *LabelVorsteuer2,
        *LabelIstErloese1, *LabelIstErloese2, *LabelIstUSt1, *LabelIstUSt2;
    QCheckBox* CheckBoxIstVersteuerung;
    QGroupBox* GroupBoxIstVersteuerung;
    QComboBox* ComboBoxBankverbindung;
    QComboBox* ComboBoxExportformat;
    QAction *ActionOK, *ActionAbbrechen, *ActionBankverbindungen, *ActionEinstellungen;

    // the first missing field's message, or empty
    QString DatenPruefen() const;
    bool Speichern();
    void ActionOKExecute();

protected:
    void FormShow() override;
    void reject() override;

private:
    QLineEdit* kontoFeld(QWidget* eltern, const char* name);
    // a labelled account field; the label's text is set later (it names a VAT rate)
    QLineEdit* kontoZeile(QWidget* eltern, QFormLayout* form, QLabel*& label, const char* name);
    // an account field in a row with the given label text
    QLineEdit* kontoZeile(QWidget* eltern, QFormLayout* form, const QString& text, const char* name);
    void bankverbindungenFuellen();
    // the rate-dependent labels and which fields of a rate are enabled
    void satzBeschriftungen();

    TFO_EinstellungenFibuKontenDM& dm_;
    bool abbrechen_ = false;
};
