#pragma once
// The article list beside the lines of a line editor, shared by the sales and the
// purchase-order line editors: "Artikelstamm" with its close button, the category choice,
// the list of numbers and descriptions, "Anzeige einzeilig" and "Übernehmen". The sales
// editor adds a search field below the category.
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace fb {
class Query;
}
namespace ui {
class DataGrid;
class DataSource;
class GridView;
} // namespace ui

namespace positionen {

struct Artikelpanel
{
    QWidget* panel = nullptr; // PanelArtikelliste, hidden
    QPushButton* schliessen = nullptr; // ButtonArtikellisteSchliessen
    QComboBox* kategorien = nullptr; // ComboBoxArtikelKategorien
    QLineEdit* suche = nullptr; // RzEditSucheingabe, only with mitSuche
    ui::DataGrid* grid = nullptr; // cxGridArtikel
    ui::GridView* view = nullptr; // cxGridArtikelDBTableView1
    ui::DataSource* quelle = nullptr; // the list's data source, owned by owner
    QCheckBox* einzeilig = nullptr; // CheckBoxAnzeigeEinzeilig, checked
    QPushButton* uebernehmen = nullptr; // ButtonUebernehmen
};

// builds the panel as a child of owner on the article query artikel
Artikelpanel artikelpanelAnlegen(QWidget* owner, fb::Query& artikel, bool mitSuche);

} // namespace positionen
