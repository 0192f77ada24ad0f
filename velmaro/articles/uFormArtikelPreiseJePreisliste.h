#pragma once
// The basic sales prices of all articles in all price lists as one table (a column per
// price list), typed or changed in bulk and saved together, and the bulk dialog.
#include "platform/ui/core/DialogBase.h"
#include "velmaro/articles/uArtikelPreislisten.h"

#include <map>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QRadioButton;
namespace memtable {
class Table;
}
namespace ui {
class DataGrid;
class DataSource;
class GradientPanel;
class GridView;
}

class TFormArtikelPreiseJePreisliste : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormArtikelPreiseJePreisliste(QWidget* parent = nullptr);
    ~TFormArtikelPreiseJePreisliste() override;

    // the table of tabelle (read already) in the grid
    void TabelleFuellen();
    // the bulk dialog and its action on the table
    void Massenaenderung();
    void BeschreibungenZeigen(bool an);

    TArtikelPreisTabelle Tabelle;
    std::unique_ptr<memtable::Table> TablePRICES;
    ui::DataSource* DataSourcePRICES;
    ui::DataGrid* cxGrid1;
    ui::GridView* cxGrid1DBTableView1;
    QLabel* LabelAenderungen;
    QCheckBox* CheckBoxBeschreibungen;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionSpeichern;
    QAction* ActionAbbrechen;
    QAction* ActionMassenaenderung;
    QAction* ActionBeschreibungen;
    // "Ja" to the question on cancelling: the prices are saved
    bool SpeichernGewaehlt = false;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    // the cells of the table written again from Tabelle (not recorded)
    void zellenAktualisieren();
    int zeileVon(int artId) const;
    bool fuellen_ = false;
    std::map<int, int> zeilen_; // article id -> row of Tabelle
};

class TFormArtikelPreiseJePreislisteAktionen : public ui::DialogBase
{
    Q_OBJECT
public:
    explicit TFormArtikelPreiseJePreislisteAktionen(QWidget* parent = nullptr);

    // the settings as chosen
    TPreislistenAktion Aktion() const;

    QRadioButton* RadioButtonKopieren;
    QRadioButton* RadioButtonProzent;
    QGroupBox* GroupBoxKopieren;
    QGroupBox* GroupBoxProzent;
    QComboBox* ComboBoxQuelle;
    QComboBox* ComboBoxZiel;
    QCheckBox* CheckBoxUeberschreiben;
    QComboBox* ComboBoxPreisliste;
    QDoubleSpinBox* EditProzent;
    QRadioButton* RadioButtonMarkiert;
    QRadioButton* RadioButtonAlle;
    QRadioButton* RadioButtonKategorie;
    QComboBox* ComboBoxKategorie;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;

protected:
    void FormShow() override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void zustand();
};

namespace uFormArtikelPreiseJePreisliste {
// The price table of the articles with ARCHIV below archiviert: 1 saved, 255 saving failed,
// 0 cancelled, no article, or a user without the article right (refused with its message).
int Anzeigen(int archiviert = 1);
}

// The bulk dialog: 1 with the settings in aktion after OK, 0 otherwise.
int PreislistenAktion(TPreislistenAktion& aktion);
