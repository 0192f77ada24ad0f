/*
 * Lays out the article panel for the line editors and returns its widgets in a plain struct. No
 * signal is connected and no category filled here: the caller keeps the pointers it needs, as
 * ZeilenEditor::rahmenAnlegen does, and does both afterwards.
 */
#include "velmaro/documents/lines/uPositionenArtikelpanel.h"

#include "platform/ui/core/Tag.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/grid/DataGrid.h"
#include "platform/ui/grid/GridView.h"
#include "velmaro/documents/lines/uPositionenGemeinsam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace positionen {

Artikelpanel artikelpanelAnlegen(QWidget* owner, fb::Query& artikel, bool mitSuche)
{
    Artikelpanel t;
    t.panel = ui::make<QWidget>(owner, S("PanelArtikelliste"));
    auto* liste = new QVBoxLayout(t.panel);
    liste->setContentsMargins(0, 0, 0, 0);
    auto* kopfzeile = new QHBoxLayout;
    kopfzeile->addWidget(ui::make<QLabel>(t.panel, S("LabelArtikelstamm"), S("Artikelstamm")), 1);
    t.schliessen = ui::make<QPushButton>(t.panel, S("ButtonArtikellisteSchliessen"), S("x"));
    t.schliessen->setFixedSize(18, 18);
    kopfzeile->addWidget(t.schliessen);
    liste->addLayout(kopfzeile);
    auto* kategorie = new QHBoxLayout;
    kategorie->addWidget(ui::make<QLabel>(t.panel, S("LabelKategorie"), S("Kategorie:")));
    t.kategorien = ui::make<QComboBox>(t.panel, S("ComboBoxArtikelKategorien"));
    kategorie->addWidget(t.kategorien, 1);
    liste->addLayout(kategorie);
    // Without mitSuche the pointer t.suche stays null, so code shared by both kinds of editor
    // cannot count on it.
    if (mitSuche) {
        auto* suche = new QHBoxLayout;
        suche->addWidget(ui::make<QLabel>(t.panel, S("LabelSuche"), S("Suche in Nr. u. Text:")));
        t.suche = ui::make<QLineEdit>(t.panel, S("RzEditSucheingabe"));
        suche->addWidget(t.suche, 1);
        liste->addLayout(suche);
    }
    t.grid = ui::make<ui::DataGrid>(t.panel, S("cxGridArtikel"));
    t.view = t.grid->addView(S("cxGridArtikelDBTableView1"));
    // The data source works on the caller's query without owning it. The query must outlive it or
    // be detached first, as the destructor of ZeilenEditor does.
    t.quelle = new ui::DataSource(artikel, owner);
    t.view->setDataSource(t.quelle);
    t.view->setRootIsDecorated(false);
    {
        std::vector<ui::GridColumn> sp(2);
        sp[0].field = S("ARTNO");
        sp[0].caption = S("Artikel-Nr.");
        sp[0].width = 90;
        sp[1].field = S("DESCRIPTION");
        sp[1].caption = S("Beschreibung");
        sp[1].width = 200;
        t.view->setColumns(std::move(sp));
    }
    liste->addWidget(t.grid, 1);
    auto* fuss = new QHBoxLayout;
    t.einzeilig = ui::make<QCheckBox>(t.panel, S("CheckBoxAnzeigeEinzeilig"), S("Anzeige einzeilig"));
    // Set before the caller connects to the box, so this starting value runs no toggled handler.
    t.einzeilig->setChecked(true);
    fuss->addWidget(t.einzeilig, 1);
    t.uebernehmen = ui::make<QPushButton>(t.panel, S("ButtonUebernehmen"), S("Übernehmen"));
    fuss->addWidget(t.uebernehmen);
    liste->addLayout(fuss);
    t.panel->setMinimumWidth(250);
    t.panel->setMaximumWidth(320);
    // Stays hidden until the caller shows it, as artikellisteZeigen does once the focus is in the
    // article cell.
    t.panel->hide();
    return t;
}

} // namespace positionen
