#pragma once
// "Fibu-Daten exportieren...": the user's entry to the bookkeeping export. The dialog takes
// the format (DATEV or Diamant/2), the period, the kinds of data and the export folder,
// checks them and offers to export an already exported period again; FibuExport then clears
// the format's earlier files out of the folder when the box says so (deleted only when the
// user confirms they were handed over, else kept in a subfolder), generates the booking
// records of the period, runs the format's exporter and can hand the files it wrote to the
// mail program. Each client has its own default export folder.
#include "platform/ui/core/DialogBase.h"

#include <QDate>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace fb {
class Transaction;
}
namespace ui {
class DbDateEdit;
class GradientPanel;
class PropertyStore;
} // namespace ui

class TFO_FibuExport01 : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFO_FibuExport01(QWidget* parent = nullptr);
    ~TFO_FibuExport01() override;

    // the dialog's transaction, in which a confirmed re-export deletes the exported rows
    fb::Transaction& IB_TransactionFibuExport() const { return *transaktion_; }

    QComboBox* ComboBoxFormat;
    QPushButton* ButtonEinstellungen;
    ui::DbDateEdit *EditVon, *EditBis;
    QToolButton *ButtonKalenderVon, *ButtonKalenderBis;
    QCheckBox *CheckBoxRechnungen, *CheckBoxZahlungseingaengeBank, *CheckBoxKassenbuch, *CheckBoxDebitoren;
    QLineEdit* EditExportPfad;
    QToolButton* ButtonExportPfad;
    QCheckBox *CheckBoxAlteDateienLoeschen, *CheckBoxEmail;
    QLabel* LabelEmpfaenger;
    QLineEdit* EditEmpfaenger;
    QAction *ActionOK, *ActionAbbrechen;

    QString Format() const;
    QDate Von() const; // invalid when empty or no date
    QDate Bis() const;
    QString Exportpfad() const;

    void ActionOKExecute();
    // the input check with its messages; true when the export may run
    bool CheckRecord();
    void ComboBoxFormatChange();
    void CheckBoxEmailClick();
    void ButtonEinstellungenClick();
    void ButtonExportPfadClick();

protected:
    void FormShow() override;

private:
    // the question of an already exported period; false when the user keeps the data
    bool ErneutExportierenPruefen();
    bool fehler(const QString& caption, const QString& text, QWidget* fokus);

    std::unique_ptr<fb::Transaction> transaktion_;
    std::unique_ptr<ui::PropertyStore> zustand_, ordnerZustand_;
    ui::GradientPanel* RzBackgroundFrameFooter = nullptr;
    QLabel* ImageFooter = nullptr;
};

// The client's name as the name of its export folder (no separator, no leading dot).
QString MandantenOrdnername(const QString& mandant);
// The client's own default export folder: program folder + "/FibuExport/" + its folder name.
QString StandardExportordner(const QString& mandant);
// The earlier export files of `format` in `ordner`: the DATEV file sets for "DATEV", the
// "*.ER2" files for "Diamant/2", nothing else.
QStringList FruehereExportdateien(const QString& format, const QString& ordner);
// Deletes those files; the names of the files deleted.
QStringList AlteExportdateienLoeschen(const QString& format, const QString& ordner);
// Moves those files into the subfolder "Frühere Exporte" of `ordner`, a name taken there
// getting a number; the new names of the files moved.
QStringList AlteExportdateienAufbewahren(const QString& format, const QString& ordner);
// Asks whether the earlier files were handed over: "Ja" deletes them, "Nein" keeps them in
// "Frühere Exporte"; false when the user cancelled or they could not be moved (the export
// must not run then). True at once when there are none.
bool FruehereExportdateienAbraeumen(const QString& format, const QString& ordner);

// The dialog and the export: 1 exported, 0 cancelled, -1 failed (the reason was shown).
short FibuExport();

namespace bookkeeping {
// the main window's entry "Fibu-Export..."
void FibuExportDiensteEinrichten();
} // namespace bookkeeping
