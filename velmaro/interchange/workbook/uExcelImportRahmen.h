#pragma once
// The analysis frame of the workbook import, shared by customers and articles: the sheet
// layout of each mode, the row loop with its counters, marks and failure codes, the checks
// of a chosen workbook, and the marking after a take-over or discard. Nothing here shows a
// window; the wizard passes in what it needs to hear about and to ask.
#include "platform/desktop/CellWorkbook.h"
#include "platform/fb/Transaction.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace excelimport {

enum TImportModus { ImportKunden = 0, ImportArtikel = 1 };

inline constexpr const char* kBlattName = "Importdaten";
inline constexpr const char* kStatusAnalyse = "bislang keine Datenbankänderungen!";
inline constexpr const char* kStatusUebernommen = "Datenbankänderungen durchgeführt!";
inline constexpr const char* kErgebnisFehler = "FEHLER - wird nicht verarbeitet";
inline constexpr int kErsteDatenzeile = 3;

// the row colours of the sheet (the spreadsheet's values 32768, 33023 and 255)
inline constexpr QRgb kFarbeImportiert = 0xFF008000;
inline constexpr QRgb kFarbeKorrigiert = 0xFFFF8000;
inline constexpr QRgb kFarbeFehler = 0xFFFF0000;

// The sheet frame of one mode.
struct TImportBlatt
{
    QString kennungA1; // exact text of A1
    QString kennungD2; // D2 begins with it
    QString kennungD2Alt; // D2 of a workbook made from an older template
    int schluesselSpalte; // data rows go on while this cell is filled
    QString statusZelle;
    int ergebnisSpalte;
    int meldungsSpalte;
    int letzteFarbSpalte; // the row is coloured from column 1 to this one
    bool meldungenAnhaengen; // false: a message replaces the one before
    QString modusWort; // "Kunden", "Artikel"
    QString funktion; // the routine named in failure captions
    QString vorlage; // template file in the folder Import
    QString anleitung; // the guide workbook named in messages
    QString protokoll; // protocol copy in the program folder
    QString dateiAnfang; // "Kundenimport vom "
};
const TImportBlatt& ImportBlatt(TImportModus modus);

// the headings of the result and message columns during the analysis and after a take-over
QString ErgebnisUeberschrift(bool uebernommen);
QString MeldungsUeberschrift(bool uebernommen);

// Counters of one run.
struct TImportZaehler
{
    int analysiert = 0;
    int fehlerhaft = 0;
    int korrigiert = 0;
    int aktualisiert = 0;

    int fehlerfrei() const { return analysiert - fehlerhaft - korrigiert; }
    int summe() const { return analysiert - fehlerhaft; } // the processed count
    int neu() const { return analysiert - fehlerhaft - aktualisiert; }
};

// A failure that stops the run: its code (1 to 10) and, for the log, what failed.
struct TImportFehler
{
    int code;
    QString detail;
};

// The widths of the text columns of the tables an import writes.
class TFeldbreiten
{
public:
    // reads the character widths of the text columns of the given tables
    void laden(fb::Transaction& t, const QStringList& tabellen);
    // the width of a text column; 0 for a column without a width (blobs, numbers, unknown)
    int breite(const QString& tabelle, const QString& spalte) const;

private:
    std::map<QString, int> breiten_; // "TABLE.COLUMN"
};

// One data row while the row step reads and marks it.
class TImportZeile
{
public:
    TImportZeile(desktop::CellSheet& blatt, const TImportBlatt& rahmen, const TFeldbreiten& breiten, int zeile);

    int zeile() const { return zeile_; }
    desktop::CellSheet& blatt() const { return blatt_; }
    QVariant wert(int spalte) const { return blatt_.value(zeile_, spalte); }
    QString text(int spalte) const { return blatt_.text(zeile_, spalte); }
    bool leer(int spalte) const { return text(spalte).trimmed().isEmpty(); }

    // a rejected value: the row is not imported, the cell set bold (unless fett is false)
    void ablehnen(int spalte, const QString& meldung, bool fett = true);
    // a value replaced by a safe one: the row stays importable and counts as corrected
    void korrigieren(int spalte, const QString& meldung);
    // writes a message as the mode does (append with ", " or replace)
    void meldung(const QString& text, bool ersetzen = false);
    // A text of the cell for TABLE.COLUMN: a longer text than the column holds rejects the row, and
    // so does an error value of the spreadsheet (with the message ungueltig, or one naming the column).
    QString feldText(int spalte, const QString& tabelle, const QString& feld, const QString& ungueltig = {});
    // true for a cell that holds an error value of the spreadsheet ("#DIV/0!")
    bool fehlerwert(int spalte) const { return blatt_.isError(zeile_, spalte); }

    bool importierbar = true;
    bool vorhanden = false;
    bool korrigiert = false;

private:
    desktop::CellSheet& blatt_;
    const TImportBlatt& rahmen_;
    const TFeldbreiten& breiten_;
    int zeile_;
};

// A key a run gave a new record, checked again before the take-over: number or article
// number and the ID of the row the import made.
struct TNeuerSchluessel
{
    QString tabelle;
    QString spalte;
    QVariant wert;
    int id;
};

// What the frame tells the window and asks of it.
struct TImportRueckmeldung
{
    std::function<void(const QString&)> fortschrittText;
    std::function<void(int zeile, int anzahl)> fortschritt;
    std::function<void(const TImportZaehler&)> zaehler;
    std::function<bool()> abbruchGewuenscht;
    // articles: the purchase-price question; true for Yes
    std::function<bool()> rohertragFrage;
};

// The per-row steps of a mode.
class TImportSchritte
{
public:
    virtual ~TImportSchritte() = default;
    // before the first row (the run's questions, the field widths)
    virtual void vorbereiten(fb::Transaction& t, const desktop::CellSheet& blatt, int anzahl,
        const TImportRueckmeldung& rueckmeldung, TFeldbreiten& breiten)
        = 0;
    // reads, converts and checks the row's cells and marks rejected or corrected ones
    virtual void zeilePruefen(TImportZeile& zeile) = 0;
    // writes an importable row (its result text and colour are set before); raises TImportFehler
    virtual void zeileSchreiben(TImportZeile& zeile, fb::Transaction& t) = 0;
    // keys of the new records written so far
    std::vector<TNeuerSchluessel> neueSchluessel;
};

std::unique_ptr<TImportSchritte> ImportSchritte(TImportModus modus);

// The analysis of a workbook in the given transaction. 1 when the run reached its end or was
// cancelled (abgebrochen set), -1 after a failure: fehler then holds the code and the
// transaction's writes are still there for the caller to roll back. The workbook keeps the
// marks written up to the end or the failure.
struct TAnalyse
{
    int ergebnis = -1;
    bool abgebrochen = false;
    TImportFehler fehler { 0, {} };
    TImportZaehler zaehler;
    std::vector<TNeuerSchluessel> neueSchluessel;
};
TAnalyse ImportAnalysieren(
    TImportModus modus, const QString& datei, fb::Transaction& t, const TImportRueckmeldung& rueckmeldung);

// the message of a failure code with the program folder in front of the guide's name
QString FehlerText(TImportModus modus, int code);
// the caption of the failure messages ("Fehler in Function: ExcelKundenImport in Unit: ...")
QString FehlerUeberschrift(TImportModus modus);

// The checks of a chosen workbook: readable, writable, sheet "Importdaten", identity cells.
enum class TDateiPruefung {
    InOrdnung,
    NichtLesbar,
    NichtBeschreibbar,
    KeinBlatt,
    FalscheDatei,
    AlteVersion,
};
// the check's message ("" for InOrdnung)
QString PruefungsText(TImportModus modus, TDateiPruefung pruefung, const QString& datei);
// reads the workbook and checks it; status receives the status cell
TDateiPruefung DateiPruefen(TImportModus modus, const QString& datei, QString* status = nullptr);
// the first checks alone (readable, writable, sheet), as before editing
TDateiPruefung DateiOeffnenPruefen(const QString& datei);

// The marked copy of a workbook after the take-over: status cell, take-over headings and the
// results turned into their past forms. Written beside the workbook; its path, or "" when it
// could not be written (the workbook is then left as it was).
QString UebernahmeKopieSchreiben(TImportModus modus, const QString& datei);
// where that copy is written (a hidden file beside the workbook)
QString UebernahmeKopiePfad(const QString& datei);
// puts the marked copy in place of the workbook
bool UebernahmeKopieEinsetzen(const QString& kopie, const QString& datei);

// A legacy .xls workbook saved as .xlsx beside it (" (n)" added when the name is taken); the
// new file's path, or "" when it could not be written.
QString AlsArbeitsmappeSpeichern(const QString& datei);

// the protocol copy of the workbook (program folder + "Kundenimport Protokoll.xlsx")
QString ProtokollPfad(TImportModus modus);
bool ProtokollSchreiben(TImportModus modus, const QString& datei);

// The new keys another workstation has committed meanwhile for other rows: "CUSTNO 1003", ...
// Read in a transaction of its own that sees only committed rows.
QStringList VergebeneSchluessel(fb::Connection& verbindung, const std::vector<TNeuerSchluessel>& schluessel);

// a cell value as whole number; false when it is none
bool alsGanzzahl(const QVariant& wert, int& zahl);
// a cell value as number ("12,5" and "12.5" in texts); false when it is none
bool alsZahl(const QVariant& wert, double& zahl);
// line feeds as carriage return plus line feed
QString mitZeilenwechseln(const QString& text);

} // namespace excelimport
