#pragma once
// Frame 32 of the main window: the stock-keeping articles with their real, reserved and ordered
// quantities, the article form's operations, the stocktaking list, the stock overview, the
// valuation and the proposal check of all listed articles.
#include "platform/report/data/Pipeline.h"
#include "platform/ui/lists/ListFrame.h"

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
struct TArtikelListenSuche;
namespace fb {
class Query;
}
namespace ui {
class SearchBar;
}

class TFrameLagerbestaende : public ui::ListFrame
{
    Q_OBJECT
    // the search bar shows (kept with the frame's settings)
    Q_PROPERTY(bool SucheSichtbar READ SucheSichtbar WRITE SetSucheSichtbar)
public:
    explicit TFrameLagerbestaende(ui::FrameHost* host, QWidget* parent = nullptr);
    ~TFrameLagerbestaende() override;

    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLESBestaende;
    ui::DataSource* DataSourceBestaende = nullptr;
    ui::DataGrid* cxGrid1 = nullptr;
    ui::GridView* cxGrid1DBTableViewLagerbestaende = nullptr;
    ui::SearchBar* SearchBarLagerbestaende = nullptr;
    QLabel* LabelTitel = nullptr;
    QPushButton* ButtonAlleAnzeigen = nullptr;
    QPushButton* ButtonSuchen = nullptr;
    QPushButton* ButtonWeitereFunktionen = nullptr;
    QAction* ActionBestaendeAktualisieren = nullptr;
    QAction* ActionInventurliste = nullptr;
    QAction* ActionBewerten = nullptr;
    QAction* ActionBestellvorschlaege = nullptr;
    QAction* ActionEinzeilig = nullptr;
    QMenu* PopupMenuBestaende = nullptr;
    QMenu* PopupMenuWeitere = nullptr;

    void FrameLagerbestaendeActivate(QWidget* panel);
    void FrameLagerbestaendeDeactivate();

    // Enter in the search field; false when the price text was no number (message shown)
    bool Suchen();
    void AlleAnzeigen();
    void SucheUmschalten();
    bool SucheSichtbar() const;
    void SetSucheSichtbar(bool sichtbar);
    int AktuelleID() const;
    // "Lagerbestände (n Einträge)": n counts every stock-keeping article, whatever a search shows
    QString Titel();

    void Neu();
    void Bearbeiten();
    void Loeschen();
    void BestaendeAktualisieren();
    void Inventurliste(bool vorschau = true);
    void Bewerten();
    // the proposal check of every listed article; the report text it showed
    QString BestellvorschlaegeErzeugen();
    void IndividuelleFelderPruefen();
    void AktionenAnpassen();

    // the rows of the stocktaking list as the pipeline "ARTICLES_DATA" offers them
    std::shared_ptr<report::Pipeline> Inventurdaten() const;

protected:
    void createFrame() override;
    void AfterScroll() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool listeLeer() const;
    void aktualisieren();
    void titelSetzen();
    TArtikelListenSuche suche();
};

// the frame's list: the stock-keeping articles of ARCHIVIERT with their three stock figures
// (description and notes whole on a Linux server, else cut to 1024 characters)
QString LagerbestaendeListenSql(bool linuxServer);

// the report text of the proposal check after a walk with or without failures and proposals
QString BestellvorschlagsPruefungMeldung(bool fehler, bool vorschlaege);

TFrameLagerbestaende* FrameLagerbestaende();
bool FrameLagerbestaendeActivate(QWidget* panel, ui::FrameHost* host = nullptr);
bool FrameLagerbestaendeDeactivate();
void FrameLagerbestaendeFreigeben();
// enters frame 32 in the main window's frame register
void LagerbestaendeFrameRegistrieren();
