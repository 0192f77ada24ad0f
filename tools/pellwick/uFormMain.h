#pragma once
// The restore tool's window: the folder of the archive, what the archive holds and what of
// it to restore, the progress of a run and the buttons to start and to close.
#include "tools/common/Disktools.h"
#include "tools/common/uFensterHilfen.h"
#include "tools/common/uToolsCommon.h"
#include "tools/pellwick/uWiederherstellung.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;

namespace pellwick {

class TfrmMain : public QDialog, public tools::TFensterSteuerung
{
    Q_OBJECT
public:
    explicit TfrmMain(tools::TLaufwerk laufwerk = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void RzButton1Click();
    void btnBackupClick();
    void btnCancelClick();
    // Opens the archive in the folder of the field and shows what it holds.
    void ReadZipEntries();
    void MarkAllCheckBoxes();
    void UnmarkAllCheckBoxes();
    void ResetCheckBoxes();
    bool IsSelectionValid() const;

    tools::TToolsCommon common { tools::TToolKind::Restore };
    QString archivName; // "Datensicherung " + application name + ".qvb"
    QStringList eintraege; // entry names of the opened archive ("\" as separator)
    bool erfolg = false;
    bool abbruch = false;
    bool removable = false;

    QGroupBox* RzGroupBox1 = nullptr;
    QCheckBox* RzCheckBoxMandant1 = nullptr;
    QCheckBox* RzCheckBoxMandant1Reports = nullptr;
    QCheckBox* RzCheckBoxMandant2 = nullptr;
    QCheckBox* RzCheckBoxMandant2Reports = nullptr;
    QCheckBox* RzCheckBoxSettings = nullptr;
    QCheckBox* RzCheckBoxDocuments = nullptr;
    QCheckBox* RzCheckBoxArchiv = nullptr;
    QLabel* RzURLLabel1 = nullptr;
    QLabel* RzURLLabel2 = nullptr;

protected:
    void reject() override;

private:
    void zeigeAuswahl(bool visible);
    void aufraeumen();
    void abschluss();
    // Copies the volumes of a spanned archive from the removable drive into one file.
    QString sammleVolumes(const QString& folder);
    TAuswahl auswahl() const;
    // the folders of the archived settings file that sort the archive's entries
    tools::TArchivOrdner archivOrdner() const;

    tools::TLaufwerk laufwerk_;
    QString archivDatei_; // the opened archive; empty before one is opened
    QString temp_;
    bool laeuft_ = false;
};

} // namespace pellwick
