#pragma once
// The backup tool's window: the backup folder, what to save besides the databases, the
// progress of a run and the buttons to start and to stop it.
#include "tools/common/uToolsCommon.h"
#include "tools/savrow/uSicherungsLauf.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace savrow {

class TfrmMain : public QDialog
{
    Q_OBJECT
public:
    // Reads the edition, the settings file and the last backup folder.
    explicit TfrmMain(TSicherungsMedium medium = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void btnBackupClick();
    void btnCancelClick();
    void RzButton1Click();

    tools::TToolsCommon common { tools::TToolKind::Backup };
    bool erfolg = false;
    bool abbruch = false; // the cancel request of the running backup

    QLabel* ImageHeader = nullptr;
    QLineEdit* RzEditBackupPath = nullptr;
    QPushButton* RzButton1 = nullptr;
    QCheckBox* RzCheckBoxDokumente = nullptr;
    QCheckBox* RzCheckBoxArchiv = nullptr;
    QLabel* LabelPartProgress = nullptr;
    QProgressBar* pbMainPart = nullptr;
    QLabel* LabelTotalProgress = nullptr;
    QProgressBar* pbMainTotal = nullptr;
    QPushButton* btnBackup = nullptr;
    QPushButton* btnCancel = nullptr;

    // Called between the sections of a run; tests use it to cancel at a given point.
    std::function<void(const QString& section)> beiAbschnitt;

protected:
    void reject() override;

private:
    TSicherungsAnzeige anzeige();
    bool abbruchAngefordert();
    void laufEnde(bool cancelled);
    void fehler(const QString& text);

    TSicherungsMedium medium_;
    bool laeuft_ = false;
};

} // namespace savrow
