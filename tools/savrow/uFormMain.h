#pragma once
// The backup tool's window: the backup folder, what to save besides the databases, the
// progress of a run and the buttons to start and to stop it.
#include "tools/common/uFensterHilfen.h"
#include "tools/common/uToolsCommon.h"
#include "tools/savrow/uSicherungsLauf.h"

#include <QDialog>

class QCheckBox;

namespace savrow {

class TfrmMain : public QDialog, public tools::TFensterSteuerung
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

    QCheckBox* RzCheckBoxDokumente = nullptr;
    QCheckBox* RzCheckBoxArchiv = nullptr;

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
