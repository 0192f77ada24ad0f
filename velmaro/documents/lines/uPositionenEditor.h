#pragma once
// The base of the line editors of sales documents and purchase orders: the components both
// hold under the same names, the flags of one run, and the line work that is the same in both
// (inserting, moving, copying, pasting and dropping a line, blank lines, the batch pick, the
// stored grid settings). An editor names its line query, its table and its document; what
// differs stays with the editor.
#include "platform/ui/core/Frame.h"
#include "velmaro/documents/lines/uPositionenArtikelpanel.h"
#include "velmaro/documents/lines/uPositionenTabelle.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QAction;
class QDropEvent;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;
class TDataModuleVorgaenge;

namespace positionen {

// the grid's row height when the settings file has none
inline constexpr int kStandardZeilenhoehe = 30;

// a whole number from a settings file, or the default when missing or not a whole number
int iniZahl(const QString& datei, const char* abschnitt, const char* schluessel, int vorgabe);
// the settings file datei in the workstation's settings folder
QString einstellungsDatei(const char* datei);

// what tells one kind of line editor from the other
struct EditorArt
{
    PositionenTabelle tabelle;
    const char* nummerSpalte; // the column with the document's number ("ORDERNO")
    const char* leerzeileSpalten; // the further columns of an inserted blank line ...
    const char* leerzeileWerte; // ... and their values
    const char* summenFeld; // the total that tells a finished line
    const char* neueZeileSpalte; // the column focused on an inserted line (nullptr: the grid's)
    bool zelleSchliessenVorVerschieben; // an open cell editor is closed before a line moves
    bool kopieAufSichSelbst; // a line copied onto itself is put before itself
    bool amListenendeZumLetzten; // Down in the article-number cell on the list's last article stays on it
    bool summeNachLoeschen; // the totals follow a deleted line at once
};

class ZeilenEditor : public ui::Frame
{
public:
    // creates the line query, the article list and the query of new blank lines
    ZeilenEditor(QWidget* parent, const EditorArt& art);
    ~ZeilenEditor() override;

    bool Aktiv() const { return aktiv_; }
    bool Geaendert() const { return geaendert_; }

    // ---- line operations (actions of the grid and the line-functions menu)
    // a blank line before the current one (first with none), focused and put in edit
    void ZeileEinfuegen();
    void ZeileKopieren();
    void KopieEinfuegen();
    void ZeileNachOben();
    void ZeileNachUnten();
    // moves (or copies) the line quellId to the place of the line numbered ziel (before it,
    // or after it when vor is false); the caller renumbers
    void ZeileVerschieben(int ziel, int quellId, bool vor, bool kopieren);
    // the line quellId dropped on the grid's source row zielZeile (with Ctrl: copied)
    void ZeileFallenLassen(int zielZeile, int quellId, bool kopieren);
    // blank lines below the last
    void LeereZeilenAnfuegen(int anzahl = 1);
    // the grid scrolled: when its end is in view, one more blank line to type into
    void GridGescrollt();

    // the list positioned on the first number beginning with text
    virtual bool ArtikellistePositionieren(const QString& text) = 0;
    // the list's current article into the current line
    virtual void ArtikelAusListeUebernehmen() = 0;
    // the prices and the total of the current line
    virtual void PreiseBerechnen() = 0;
    // the document totals into the header; the gross total
    virtual double GesamtwertBerechnen() = 0;

    // ---- components (object names as the frame's component names)
    ui::DataSource* DataSourcePositionen;
    ui::DataSource* DataSourceArtikel;
    ui::DataGrid* cxGridPositionsBearbeitung;
    ui::GridView* cxGridPositionsBearbeitungDBTableView1;
    ui::DataGrid* cxGridArtikel;
    ui::GridView* cxGridArtikelDBTableView1;
    QWidget* PanelArtikelliste;
    QCheckBox* CheckBoxArtikellisteEinblenden;
    QComboBox* ComboBoxArtikelKategorien;
    QCheckBox* CheckBoxAnzeigeEinzeilig;
    QPushButton* ButtonUebernehmen;
    QLabel* LabelNettobetrag;
    QLabel* LabelBruttobetrag;
    QMenu* PopupMenuGrid;
    QMenu* PopupMenuZeilenFunktionen;
    QAction *ActionNeuePosition, *ActionPositionLoeschen, *ActionZeileKopieren, *ActionKopierenEinfuegen,
        *ActionZeileNachOben, *ActionZeileNachUnten, *ActionStapelHolen, *ActionSpaltenDefinieren,
        *ActionAutoSpaltenbreite;

protected:
    TDataModuleVorgaenge& engine() const;
    fb::Transaction& transaktion() const; // the document transaction
    fb::Query& zeilen() const { return *zeilen_; } // the line query of the grid
    fb::Query& artikel() const { return *artikel_; } // the article list
    virtual int kopfID() const = 0; // the open document
    virtual int kopfNr() const = 0; // its number
    virtual void neueZeile(fb::Query& q) = 0; // the defaults of a new blank line
    virtual void zeileInitialisieren() = 0; // a blank current line gets its defaults
    virtual void vorDemBuchen(fb::Query& q) = 0; // a line about to be saved
    virtual void artikelnummerGeaendert() = 0; // the line's article number was typed or chosen
    // another line became the current one (a post stays on its line)
    virtual void zeileBetreten(fb::Query& q) = 0;
    virtual void artikellisteZeigen() = 0; // the article list shown for the focused cell
    // the list's article into the line and on to the next line
    virtual void artikelAusListeMitWeitergehen() = 0;
    // Esc in the article-number cell, after it shows the line's number vorher again
    virtual void artikelnummerZurueck(QLineEdit* edit, const QString& vorher) = 0;
    // Return in the article-number cell with a number typed, before the editor moves on
    virtual void artikelnummerBestaetigen(QLineEdit* edit) = 0;

    // the events of the line query that both editors handle alike: saving and deleting a
    // line, moving to another line and a changed article number
    void zeilenEreignisseBinden();
    // the handler of a number field the line's price depends on: outside the computation
    // guard and on a line with an article or a text, a cleared value becomes 0 and the line
    // is recomputed (when rechnen, if given, agrees)
    std::function<void(fb::Query&, fb::Field)> preisfeldAenderung(std::function<bool()> rechnen = {});
    // the frame's layout as both editors have it: on top "Spalten definieren..." and
    // "Artikelliste einblenden" at the far end, below them the line grid with the article list
    // beside it (with a search field when mitSuche); the row below is the editor's
    struct Rahmen
    {
        QVBoxLayout* haupt;
        QHBoxLayout* oben; // the editor adds between the button and the check box
        QPushButton* spalten; // "Spalten definieren..."
        Artikelpanel artikel;
    };
    Rahmen rahmenAnlegen(bool mitSuche);
    // what both editors wire alike: the grid's context menu, the article-number cell's keys,
    // blank lines while scrolling, line drags, the article list's take-over and single-line
    // view, and every change of the lines as a change of the document
    void gemeinsamVerbinden(QPushButton* schliessen);
    // the keys of the article-number cell: true when handled
    bool artikelnummerTaste(QWidget* editor, int taste);

    // the grid's stored layout and row height from the settings file ini, "Automatische
    // Spaltenbreite" as the layout has it
    void einstellungenLesen(const QString& ini);
    // the grid's layout, its row height and whether the article list is shown into ini
    void einstellungenSpeichern(const QString& ini);
    // the article categories of sql (with :ARCHIVIERT) behind "- alle -", which is chosen
    void kategorienFuellen(const char* sql, fb::Transaction* t);
    // the open document's lines into the grid; the editor is active and unchanged
    void zeilenOeffnen();
    // the grid on its first line, initialised
    void ersteZeileWaehlen();
    // at the close: the blank lines go (one stays when nothing else is left) and the lines
    // are numbered 1..n
    void zeilenAbschliessen();
    // The close of a run under a wait cursor: abschluss does the editor's work with the editor
    // inactive; 1 when lines changed, 0 when not. A failure goes back to savepoint, closes the
    // lines (and auchSchliessen) and is shown, with its cause when mitUrsache; 255 then. The
    // savepoint is released either way.
    unsigned char abschliessen(const QString& savepoint, const std::function<void()>& abschluss, bool mitUrsache,
        fb::Query* auchSchliessen = nullptr);
    // the position a new line at the end of the open document gets
    int naechstePosition();

    // renumbers the open document's lines under the line query, keeping the current one
    void offeneNummerieren();
    // the blank lines of the open document (no article number, no text) deleted
    void leereZeilenLoeschen();
    // the question whether to delete the current line; on yes it goes, the rest is renumbered
    void zeileLoeschenNachFrage(const QString& frage);
    // a line that is delivered in part or whole stays: says so
    static void geliefertMelden();
    // the batch pick's articles into the blank lines after the last filled one: fuellen
    // fills the line in edit with one article number, which is saved (with gesperrt under the
    // computation guard); the totals follow
    void stapelEinfuegen(
        const QStringList& nummern, const std::function<void(const QString&)>& fuellen, bool gesperrt = false);
    // a drop of a grid line (mime type mime) on the grid; false when d carries none
    bool zeileAbgelegt(QDropEvent* d, const char* mime);
    // the list's current article into the current line, in edit, the article number focused
    void artikelInZeile();
    // the keys of the article list that move in it (taking the article into the line) or
    // go back to the grid; true when handled
    bool listenTaste(int taste);
    // the list's article into the line in edit, shown in the open cell edit
    void artikelnummerUebernehmen(QLineEdit* edit);

    const EditorArt art_;
    bool aktiv_ = false;
    bool geaendert_ = false;
    bool rechenSperre_ = false;
    bool beschaeftigt_ = false;
    int zeilenHoehe_ = kStandardZeilenhoehe;
    QVariant kopierteZeile_; // the ID of the remembered line
    QVariant fokusZeile_; // the ID of the line last initialised on a move
    QVariant vorigeArtikelnummer_; // the line's number before it was put in edit
    QPoint dragStart_;
    int dragZeile_ = -1;
    std::unique_ptr<fb::Query> neueZeilen_; // appends the blank lines

private:
    std::unique_ptr<fb::Query> zeilen_;
    std::unique_ptr<fb::Query> artikel_;

    // a line one place up (schritt -1) or down (+1)
    void umEinsVerschieben(int schritt);
};

} // namespace positionen
