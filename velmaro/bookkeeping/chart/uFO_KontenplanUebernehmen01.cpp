/*
 * Lists the chart files of the import folder and hands the chosen one to the data module. FormShow
 * fills the list, and each change of the row passes through auswahlGeaendert, which keeps the
 * take-over button in step with the selection. A successful import closes the window with mrOk; a
 * failed one leaves it open so that another file can be tried.
 */
#include "velmaro/bookkeeping/chart/uFO_KontenplanUebernehmen01.h"

#include "velmaro/bookkeeping/chart/uFO_KontenplanUebernehmenDM.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

TFO_KontenplanUebernehmen01::TFO_KontenplanUebernehmen01(TFO_KontenplanUebernehmenDM& dm, QWidget* parent)
    : ui::DialogBase(parent)
    , dm_(dm)
{
    setObjectName(QStringLiteral("FO_KontenplanUebernehmen01"));
    setWindowTitle(QStringLiteral("Kontenplan erzeugen..."));
    QWidget* client = clientArea();
    auto* spalte = new QVBoxLayout(client);
    auto* gruppe = new QGroupBox(QStringLiteral("Wählen Sie einen Kontenrahmen/ Kontenplan aus:"), client);
    gruppe->setObjectName(QStringLiteral("GroupBoxAuswahl"));
    auto* gl = new QVBoxLayout(gruppe);
    FileListBoxKontenplan = new QListWidget(gruppe);
    FileListBoxKontenplan->setObjectName(QStringLiteral("FileListBoxKontenplan"));
    gl->addWidget(FileListBoxKontenplan);
    spalte->addWidget(gruppe, 1);
    ProgressBarImport = new QProgressBar(client);
    ProgressBarImport->setObjectName(QStringLiteral("ProgressBarImport"));
    // Hidden until the progress callback in the data module makes it visible with its first
    // report.
    ProgressBarImport->setVisible(false);
    spalte->addWidget(ProgressBarImport);

    ActionUebernehmen = actions().add(QStringLiteral("ActionUebernehmen"),
        QStringLiteral("Kontenrahmen/ Kontenplan übernehmen"), {}, [this] { ActionUebernehmenExecute(); });
    ActionAbbrechen = actions().add(QStringLiteral("ActionAbbrechen"), QStringLiteral("Abbrechen"), Qt::Key_F12,
        [this] { ActionAbbrechenExecute(); });
    addFooterButton(ActionUebernehmen, QStringLiteral("ButtonUebernehmen"), true);
    addFooterButton(ActionAbbrechen, QStringLiteral("ButtonAbbrechen"));
    ActionUebernehmen->setEnabled(false);
    connect(FileListBoxKontenplan, &QListWidget::currentRowChanged, this, [this] { auswahlGeaendert(); });
    resize(460, 340);
}

void TFO_KontenplanUebernehmen01::FormShow()
{
    FileListBoxKontenplan->clear();
    FileListBoxKontenplan->setEnabled(true);
    const QDir ordner(TFO_KontenplanUebernehmenDM::Ordner());
    // The pattern takes one character after "fk", so "chart.fkp" is listed and "chart.fk" is not.
    // The entries are bare file names; gewaehlteDatei puts the folder in front.
    for (const QString& name : ordner.entryList({ QStringLiteral("*.fk?") }, QDir::Files, QDir::Name))
        FileListBoxKontenplan->addItem(name);
    // Called directly because refilling the list need not change the current row, and the button
    // would then keep its state from before.
    auswahlGeaendert();
}

QString TFO_KontenplanUebernehmen01::gewaehlteDatei() const
{
    const QListWidgetItem* item = FileListBoxKontenplan->currentItem();
    // The empty string stands for "nothing selected", and both callers test for it.
    return item ? TFO_KontenplanUebernehmenDM::Ordner() + item->text() : QString();
}

void TFO_KontenplanUebernehmen01::auswahlGeaendert()
{
    const QString datei = gewaehlteDatei();
    ActionUebernehmen->setEnabled(!datei.isEmpty() && QFileInfo(datei).isFile());
}

void TFO_KontenplanUebernehmen01::ActionUebernehmenExecute()
{
    const QString datei = gewaehlteDatei();
    // Checked again at the click, as the file can have disappeared since the row was selected.
    if (datei.isEmpty() || !QFileInfo(datei).isFile())
        return;
    // Locks the selection while its file is being imported; after a failure the list is released
    // again below.
    FileListBoxKontenplan->setEnabled(false);
    if (dm_.KontenplanUebernehmen(datei, ProgressBarImport)) {
        setModalResult(mrOk);
        return;
    }
    ProgressBarImport->setVisible(false);
    FileListBoxKontenplan->setEnabled(true);
}

void TFO_KontenplanUebernehmen01::ActionAbbrechenExecute()
{
    setModalResult(mrCancel);
}
