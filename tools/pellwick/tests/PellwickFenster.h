#pragma once
// The restore window in the tests: opening an archive and reading the run log it shows.
#include "platform/ui/testing/MessageScript.h"
#include "platform/ui/testing/ModalScript.h"
#include "platform/ui/testing/UiTest.h"
#include "tools/pellwick/uFormMain.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

namespace tools_test {

// Answers the log window and keeps its lines.
struct LogFenster
{
    ui::test::ModalScript dialogs;
    QStringList lines;
    LogFenster()
    {
        dialogs.always("FormFehlerProtokoll", [this](QDialog& d) {
            lines = d.findChild<QPlainTextEdit*>("RzMemo1")->toPlainText().split('\n');
            d.reject();
        });
    }
};

// Opens the archive in folder through the start button (first click).
inline void oeffne(pellwick::TfrmMain& w, const QString& folder)
{
    ui::test::MessageScript messages;
    messages.expect("Der Inhalt der Sicherungsdatei wird jetzt überprüft und angezeigt.\nBitte wählen Sie dann die "
                    "wiederherzustellenden Dateien aus.",
        ui::Ok);
    w.RzEditBackupPath->setText(folder);
    ui::test::click(w.btnBackup);
}

} // namespace tools_test
