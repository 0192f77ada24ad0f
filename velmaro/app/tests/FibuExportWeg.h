#pragma once
// "Fibu-Export..." in the DATEV-Format as the user-path tests drive it: the tax adviser's
// settings typed once, then the export of a period with the chosen kinds of records into a
// folder of the test; the booking batches it wrote, read back by Python's csv module.
#include "velmaro/app/tests/ProgrammWeg.h"
#include "velmaro/bookkeeping/export/testing/ExtfLeser.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/documents/editor/uFormRechnungBearbeiten.h"
#include "velmaro/documents/header/uFrameVorgangAdresseingabe.h"
#include "velmaro/documents/lines/uFrameVorgangsPositionenBearbeiten.h"

#include "platform/rtl/IniFile.h"
#include "platform/ui/data/DbNumberEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QPushButton>
#include <QSpinBox>

namespace programmweg {

// the bookkeeping made part of this installation (the service console's switch)
inline void fibuFreischalten()
{
    rtl::IniFile::write(
        TAnwendungsparameter::FeatureSwitchDatei(), S("FUNKTIONSBEREICHE"), S("FUNKTIONSBEREICH_FIBUKONTEN"), S("1"));
}

// an amount with two decimals after a comma, no thousands dots ("1234,50")
inline QString kommaBetrag(double wert)
{
    return QString::number(wert, 'f', 2).replace(u'.', u',');
}

struct FibuExport
{
    QDate von, bis;
    QString ordner;
    // the record kinds ticked besides those ticked already ("CheckBoxRechnungen", "CheckBoxKassenbuch", ...)
    QStringList arten;

    // the dialogs of the export in the test's table: the DATEV settings of the adviser (number
    // 29098, client 55003, four-digit accounts), the export dialog filled from this struct (its
    // picture kept as bild(name) gives it), the error report closed
    void einrichten(
        std::map<QString, std::function<void(QDialog&)>>& dialoge, const std::function<QString(const QString&)>& bild)
    {
        dialoge[S("FO_DATEVKonfiguration01")] = [](QDialog& d) {
            ui::test::find<QLineEdit>(d, S("RzEdit_Beraternummer"))->setText(S("29098"));
            ui::test::find<QLineEdit>(d, S("RzEdit_Beratername"))->setText(S("Kanzlei Berg"));
            ui::test::find<QLineEdit>(d, S("RzEdit_Mandantennummer"))->setText(S("55003"));
            ui::test::find<QSpinBox>(d, S("cxSpinEditStellenSachkonten"))->setValue(4);
            ui::test::trigger(d, S("ActionOK"));
        };
        dialoge[S("FO_FibuExport01")] = [this, bild](QDialog& d) {
            ui::test::find<QComboBox>(d, S("ComboBoxFormat"))->setCurrentText(S("DATEV"));
            ui::test::click(ui::test::find<QPushButton>(d, S("ButtonEinstellungen")));
            ui::test::processEvents();
            ui::test::find<ui::DbDateEdit>(d, S("EditVon"))->setValue(von);
            ui::test::find<ui::DbDateEdit>(d, S("EditBis"))->setValue(bis);
            ui::test::find<QLineEdit>(d, S("EditExportPfad"))->setText(ordner);
            ui::test::find<QCheckBox>(d, S("CheckBoxEmail"))->setChecked(false);
            for (const QString& n : arten)
                ui::test::find<QCheckBox>(d, n)->setChecked(true);
            ui::test::grabTo(&d, bild(QFileInfo(ordner).fileName() + S(".png")));
            ui::test::trigger(d, S("ActionOK"));
        };
        dialoge[S("FO_DATEVFehlerMemo")] = [](QDialog& d) { ui::test::trigger(d, S("ActionSchliessen")); };
    }

    // "Fibu-Export..." of the main window into `folder`; the booking batches written there
    QList<export_testing::ExtfStapel> ausfuehren(QWidget& haupt, const QString& folder)
    {
        ordner = folder;
        QDir(ordner).removeRecursively();
        EXPECT_TRUE(ui::test::trigger(haupt, S("ActionFibuExport")));
        ui::test::processEvents(20);
        QList<export_testing::ExtfStapel> stapel;
        for (const QString& n :
            QDir(ordner).entryList({ S("EXTF_*.csv") }, QDir::Files, QDir::Name).filter(S("Buchungsstapel"))) {
            stapel << export_testing::extfLesen(QDir(ordner).filePath(n));
            EXPECT_TRUE(stapel.last().fehler.isEmpty()) << stapel.last().fehler.toStdString();
        }
        return stapel;
    }
};

// A document's address typed into its editor (the customer saved with it) and its first line:
// the article number picked in the line grid and the quantity typed. False when the article
// cell's editor does not open.
struct Anschrift
{
    QString name, strasse, plz, ort;
};
inline bool adresseUndErsteZeileTippen(
    TFormRechnungBearbeiten& f, const Anschrift& an, const QString& artikel, const QString& menge)
{
    f.PageControl->setCurrentIndex(TFormRechnungBearbeiten::Eingabemaske);
    ui::test::processEvents();
    TFrameVorgangAdresseingabe& a = *f.FrameVorgangAdresseingabe1;
    const std::pair<QLineEdit*, QString> felder[] = { { a.wwDBEditNameFirma, an.name },
        { a.wwDBEditStrasseFirma, an.strasse }, { a.wwDBEditPLZFirma, an.plz }, { a.wwDBEditOrtFirma, an.ort } };
    for (const auto& [feld, text] : felder) {
        ui::test::typeInto(feld, text);
        ui::test::pressKey(feld, Qt::Key_Tab);
    }
    if (!a.CheckBoxKundeSpeichern->isChecked())
        ui::test::click(a.CheckBoxKundeSpeichern);
    ui::GridView& view = *f.FrameVorgangsPositionenBearbeiten1->cxGridPositionsBearbeitungDBTableView1;
    const QModelIndex zelle = view.viewIndex(0, view.columnIndex(S("ARTNO")));
    view.setCurrentIndex(zelle);
    view.edit(zelle);
    ui::test::processEvents();
    auto* edit = view.findChild<QLineEdit*>(S("EditArtikelnummer"));
    if (!edit)
        return false;
    ui::test::typeInto(edit, artikel);
    ui::test::pressKey(edit, Qt::Key_Return);
    ui::test::processEvents();
    zelleTippen(view, 0, "INPUTAMOUNT", menge);
    return true;
}

} // namespace programmweg
