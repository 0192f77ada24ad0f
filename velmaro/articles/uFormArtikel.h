#pragma once
// The article form "Artikel erfassen/bearbeiten...": one article with its sales prices, in
// its own transaction or in the caller's behind the savepoint "Artikel".
#include "platform/ui/core/DialogBase.h"

#include "platform/ui/data/ValueListCombo.h"
#include "velmaro/articles/uArtikelMerkmale.h"
#include "velmaro/articles/uArtikelStueckliste.h"
#include "velmaro/core/data/uDataModuleMain.h"

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
namespace fb {
class Query;
class Transaction;
}
namespace memtable {
class Table;
}
namespace ui {
class DataGrid;
class DataSource;
class DbNumberEdit;
class LookupCombo;
class GradientPanel;
class GridView;
class PageControl;
}

class TFormArtikel : public ui::DialogBase
{
    Q_OBJECT
public:
    // transaktion: the caller's (nothing is committed or rolled back then), else the own one
    explicit TFormArtikel(fb::Transaction* transaktion = nullptr, QWidget* parent = nullptr);
    ~TFormArtikel() override;

    std::unique_ptr<fb::Transaction> IB_TransactionArtikel;
    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLES;
    std::unique_ptr<fb::Query> IBOQuerySUP_ARTICLES_UNITS;
    std::unique_ptr<fb::Query> IBOQuerySUP_RATELISTS;
    std::unique_ptr<fb::Query> IBOQueryKunden;
    ui::DataSource* DataSourceBAS_ARTICLES;
    ui::DataSource* DataSourceBAS_ARTICLES_PRICES;
    ui::DataSource* DataSourceKunden;

    ui::PageControl* PageControlArtikel;
    // Artikel
    QLineEdit* DBEditArtikelnummer;
    QLabel* LabelArtikelart;
    QComboBox* DBComboBoxArtikelart;
    QComboBox* DBComboBoxMwSt;
    QComboBox* DBLookupEinheit;
    QPlainTextEdit* DBMemoBeschreibung;
    QPlainTextEdit* DBMemoAnmerkungen;
    QPushButton* ButtonFeldVariablen;
    QPushButton* ButtonDatumsVariablen;
    QMenu* PopupMenuDatumsVariablen;
    QLabel* DBImageBild;
    QPushButton* ButtonBildEinfuegen;
    QPushButton* ButtonBildLoeschen;
    // Preise
    QWidget* PanelPreisliste;
    QComboBox* ComboBoxPreisliste;
    QPushButton* ButtonNeuePreisliste;
    ui::DataGrid* wwDBGridVerkaufspreise;
    ui::GridView* GridViewVerkaufspreise;
    QAction* ActionZeileNeu;
    QAction* ActionZeileLoeschen;
    QAction* ActionKalkulation;
    QAction* ActionNeuePreisliste;
    // Preisbezug
    std::array<QLineEdit*, 5> DBEditBezeichnung {};
    std::array<QCheckBox*, 5> DBCheckBoxEingabe {};
    std::array<ui::DbNumberEdit*, 5> DBEditWert {};
    QLineEdit* DBEditFormel;
    QPushButton* ButtonVorlageLaden;
    // Material and Produktion (live in the form's transaction)
    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLES_MATERIAL;
    std::unique_ptr<fb::Query> IBOQueryArtikelAuswahl;
    std::unique_ptr<fb::Query> IBOQueryBAS_ARTICLES_PRODUCTION;
    std::unique_ptr<fb::Query> IBOQuerySUP_PRODSTEPS;
    std::unique_ptr<fb::Query> IBOQuerySUP_MACHINES;
    ui::DataSource* DataSourceMaterial;
    ui::DataSource* DataSourceArtikelAuswahl;
    ui::DataSource* DataSourceProduktion;
    ui::DataSource* DataSourceProduktionsvorgaenge;
    ui::DataSource* DataSourceMaschinen;
    ui::DataGrid* wwDBGridMaterialbedarf;
    ui::GridView* GridViewMaterial;
    ui::DataGrid* wwDBGridProduktionsvorgang;
    ui::GridView* GridViewProduktion;
    QAction* ActionZeilenKopieren;
    QAction* ActionZeilenEinfuegen;
    QAction* ActionProduktionsvorgaengeOeffnen;
    QAction* ActionMaschinenOeffnen;
    // Statistik
    QComboBox* DBLookupKategorie;
    QPushButton* ButtonNeueKategorie;
    std::map<QString, QLabel*> LabelStatistik; // by the figure's name ("VerkauftGesamt", ...)
    QWidget* PanelRohertrag;
    // Sonstiges
    std::array<QLabel*, 5> LabelIndividuell {};
    std::array<QLineEdit*, 5> DBEditIndividuell {};
    QPushButton* ButtonIndividuelleFelder;
    ui::DbNumberEdit* DBEditGewicht;
    ui::DbNumberEdit* DBEditVolumen;
    QCheckBox* DBCheckBoxNichtRabattfaehig;
    QWidget* GroupBoxFibukonten;
    std::array<QLabel*, 3> LabelFibukonto {};
    std::array<QLineEdit*, 3> DBEditFibukonto {};
    std::array<QPushButton*, 3> ButtonFibukonto {};
    QWidget* GroupBoxWebshopNummer;
    QLineEdit* DBEditWebshopNummerSonstiges;
    // Dokumente
    QWidget* TabSheetDokumente;
    // Einkauf/Lager
    QComboBox* DBComboBoxDispositionsart;
    QLineEdit* DBEditLagerort;
    QComboBox* DBLookupStandardLieferant;
    QWidget* GroupBoxLager;
    QLabel* LabelLagerbestand;
    QLabel* LabelReserviert;
    QLabel* LabelBestellt;
    ui::DbNumberEdit* DBEditMindestbestand;
    ui::DbNumberEdit* DBEditWiederbeschaffungsdauer;
    ui::DbNumberEdit* DBEditEinkaufspreis;
    QPushButton* ButtonLieferantenZuordnen;
    QAction* ActionLagerbewegungen;
    QAction* ActionOffeneAuftraege;
    QAction* ActionOffeneBestellungen;
    QAction* ActionBestandErfassen;
    // Merkmale
    ui::DataGrid* cxGridMerkmale;
    ui::GridView* GridViewMerkmale;
    QPushButton* ButtonMerkmaleDefinieren;
    // Webshop
    QCheckBox* DBCheckBoxWebshop;
    QComboBox* DBLookupWebshopPreisliste;
    QLineEdit* DBEditKurzbeschreibung;
    QLineEdit* DBEditWebshopNummer;
    QTextEdit* DBRichEditDetailbeschreibung;
    QLineEdit* DBEditWebshopKategorie;
    // footer
    ui::GradientPanel* RzBackgroundFrameFooter;
    QLabel* ImageFooter;
    QAction* ActionOK;
    QAction* ActionAbbrechen;
    QAction* ActionArtikelstammblatt;
    QAction* ActionZeichnung;

    // the article id after a save, -1000 when not saved
    int Ergebnis = -1000;
    // the number proposed for a new article (0 without one)
    int Vorschlag = 0;

    // opens article id (0: a new one) in the form's transaction
    void Oeffnen(int id);
    int ArtikelId() const;

    // writes the form's entries; false when a check refused (the message was shown). A lost
    // connection to the server says so in German and keeps the form open; where the form's
    // transaction lost its writes with the connection (fb::Transaction::writesLost) it says
    // that the entries must be entered again, and the form closes without saving.
    bool ArtikelSpeichern();
    // no two price rows of the list shown for one customer and quantity; false after the
    // message (the row stays as it is)
    bool CheckRecordBAS_ARTICLES_PRICES();
    // writes the rows shown so far and shows the prices of price list rid; a list without
    // prices gets one new row for all customers from quantity 1
    void PreislisteWaehlen(int rid);
    void ZeileNeu();
    // deletes the marked rows, or the current one, after asking
    void ZeileLoeschen();
    // saves the article, then lets the user edit the price lists
    void NeuePreisliste();
    // saves the article, then shows its drawings in the form's transaction
    void Zeichnung();
    // the gross price of net for the VAT code chosen (empty for an unknown code), and back
    QVariant Brutto(const QVariant& netto) const;
    QVariant Netto(double brutto) const;
    // the in-memory price rows of the list shown (ID, CUSTID, AMOUNT, PRICE, BRUTTO)
    memtable::Table& Preise() const { return *preise_; }

    fb::Transaction& transaktion() const { return *transaktion_; }

    // the template file of "Vorlage laden..." (empty: the program's)
    QString VorlagenDatei;

    // the page of this caption, -1 when there is none
    int SeitenIndex(const QString& titel) const;
    bool SeiteZeigen(const QString& titel);

    // Artikel: a picture file into PHOTO (as JPEG); false (and PHOTO as it was) when it is
    // no image or larger than 500 x 400 (told)
    bool BildLaden(const QString& datei);
    void BildLoeschen();
    QByteArray Bild() const { return bild_; }
    // a placeholder in place of the selection of the article text
    void VariableEinfuegen(const QString& platzhalter);
    // Preisbezug: inputs and formula from a template of the template file
    void VorlageLaden();

    // Material and Produktion: posts a row being edited (the row check applies to material
    // rows: false when refused, the row discarded or kept as answered)
    bool MaterialPosten();
    bool ProduktionPosten();
    void MaterialZeileNeu();
    void ProduktionZeileNeu();
    // deletes the marked rows, or the current one, after asking, then numbers the rest 1, 2, ...
    void StuecklistenZeilenLoeschen(TStuecklistenTabelle tabelle);
    void StuecklistenZeilenKopieren(TStuecklistenTabelle tabelle);
    void StuecklistenZeilenEinfuegen(TStuecklistenTabelle tabelle);
    // a step name not in the list: asks, adds it to SUP_PRODSTEPS and sets it in the current
    // row; false when declined
    bool ProduktionsvorgangNeu(const QString& name);
    void ProduktionsvorgaengeOeffnen();
    void MaschinenOeffnen();

    // Statistik
    void StatistikLesen();
    void NeueKategorie();
    // Sonstiges
    void IndividuelleFelderLesen();
    void FibukontoWaehlen(int satz);
    // Einkauf/Lager
    void EinkaufLagerLesen();
    void LagerbestandLesen();
    void DispositionsartWaehlen(int art);
    void LieferantenZuordnen();
    void BestandErfassen();
    void Lagerbewegungen();
    bool BestellvorschlaegeVorhanden() const { return vorschlaege_; }
    // Merkmale: the in-memory rows (ID, MERKMAL, WERT) and their write-back
    memtable::Table& Merkmale() const { return *merkmale_; }
    void MerkmaleFuellen();
    void MerkmaleSchreiben();
    void MerkmaleDefinieren();
    // shows the proposal message when purchase proposals keep the standard supplier; true then
    bool StandardLieferantGesperrt();
    // Webshop: the flag as the user sets it (on: number and texts copied when empty; off:
    // the shop is told to take the article off)
    void WebshopUmschalten(bool aktiv);

protected:
    void FormShow() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void FormCloseQuery(int result, bool& canClose) override;

private:
    void verwerfen();
    // the form's transaction lost its writes with the connection: says so, drops the entries
    // and closes the form
    void eingabenVerloren();
    // the pages from the table of pages, each made by its member below
    void seitenAnlegen();
    QWidget* artikelSeite();
    void datumsVariablenUndBild(QWidget* artikel);
    QWidget* preiseSeite();
    QWidget* preisbezugSeite();
    QWidget* statistikSeite();
    QWidget* dokumenteSeite();
    QWidget* merkmaleSeite();
    QWidget* materialSeite();
    QWidget* produktionSeite();
    QWidget* einkaufLagerSeite();
    QWidget* sonstigesSeite();
    QWidget* webshopSeite();
    void seitenOeffnen();
    void seitenWerte(TParameterListe& werte) const;
    bool seitenPosten();
    void seiteWechseln(int von, int zu, bool& erlaubt);
    void seiteBetreten(int index);
    bool zeilenPostenMitPruefung();
    void materialPruefen(fb::Query& q);
    void stuecklisteLesen(TStuecklistenTabelle tabelle);
    void auswahlLesen(TStuecklistenTabelle tabelle);
    void bildZeigen();
    void lieferantenLesen();
    void lagerSchalter();
    void wiederbeschaffungPruefen();
    void editionAnwenden();
    void webshopFelder(bool aktiv);
    TStuecklistenTabelle aktuelleStueckliste() const;
    double mwstSatz(bool& bekannt) const;
    void preisSpaltenAnlegen(const std::vector<ui::ValueListItem>& kunden);
    void preislistenLesen();
    void bruttoNeuBerechnen();
    bool preisePosten();
    // the rows shown into the form's transaction: changed rows updated, new ones inserted,
    // deleted ones and rows without a net price removed (this article's only)
    bool preiseSchreiben();

    std::unique_ptr<memtable::Table> preise_;
    std::vector<int> geloeschtePreise_;
    std::map<int, QString> orte_;
    fb::Transaction* transaktion_ = nullptr;
    bool eigeneTransaktion_ = false;
    bool ok_ = false;
    bool abbrechen_ = false;
    bool eingabenVerloren_ = false; // eingabenVerloren: the form closes without a question
    bool imSchliessen_ = false; // FormCloseQuery runs
    bool umrechnen_ = false;
    int id_ = 0;
    int rid_ = 0;
    int dispositionsArt_ = 0;
    double mindestbestand_ = 0;
    double kritischerBestand_ = 0;
    QString ordner_;
    QByteArray bild_;
    bool bildGeaendert_ = false;
    bool vorschlaege_ = false;
    QVariant wiederbeschaffung_; // the replacement time stored (days; empty: none)
    bool materialAbbrechen_ = false;
    QString materialFeld_;
    std::unique_ptr<memtable::Table> merkmale_;
    bool dokumenteGezeigt_ = false;
    int wsInaktiv_ = 0;
    QVariant lieferant_; // the standard supplier stored
    bool wsTexteKopiert_ = false;
};

namespace uFormArtikel {

// Edits article id in transaktion (none: the form's own): the id when the form ended
// confirmed, -1000 when the changes were discarded or the user may not edit articles.
int Bearbeiten(fb::Transaction* transaktion, int id);
// Creates an article (artikelnummer "-1": the form proposes one) and edits it: the new id
// when saved, -1000 otherwise.
int Neu(fb::Transaction* transaktion, const QString& artikelnummer);

} // namespace uFormArtikel

// the user may change article master data (user right 5); otherwise shows why not
bool ArtikelRechtPruefen(bool meldungZeigen = true);
