#pragma once
// The export dialog of the stored data exports (second variant): file format (CSV or
// spreadsheet), separator, heading line, date format and target file. Its options are kept
// in the definition's ".cfg" file when one exists.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/interchange/export/uExportTabelle.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormDatenExport : public ui::DialogBase
{
    Q_OBJECT
public:
    enum Format { FormatCsv = 0, FormatXlsx = 1 };

    explicit TFormDatenExport(QWidget* parent = nullptr);

    QLabel* LabelZeilen;
    QComboBox* ComboBoxFormat;
    QLineEdit* EditTrennzeichen;
    QCheckBox* CheckBoxUeberschrift;
    QLineEdit* EditDatumsformat;
    QLineEdit* EditDatei;
    QPushButton* ButtonDatei;
    QAction* ActionExportieren;
    QAction* ActionAbbrechen;

    // the options as the dialog shows them
    TExportFormat ExportFormat() const;
    Format GewaehltesFormat() const;
    QString Datei() const;

    // Reads the options from the file (missing keys keep what the dialog shows).
    void OptionenLaden(const QString& cfgDatei);
    // Writes them; false when the file cannot be written.
    bool OptionenSpeichern(const QString& cfgDatei) const;

private:
    void ButtonDateiClick();
    void FormatGeaendert();
    void ActionExportierenExecute();
};
