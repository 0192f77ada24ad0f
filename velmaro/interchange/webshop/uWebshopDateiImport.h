#pragma once
// The file road of fetching web-shop orders: a text file (CSV or TXT) exported by a shop is
// read into the import table through a column mapping, either in the import wizard or with a
// stored import template Import/<name>.imp of the program folder. The template is a text file
// of key=value lines (see README.md):
//   Datei=/pfad/auftraege.csv
//   Kodierung=Windows-1252        (or UTF-8, ISO-8859-1)
//   Trennzeichen=;                (one character; "Tab" for a tab)
//   Ueberschrift=1                (1: the first line holds the column names)
//   Feld.BestellnummerShop=1      (import field = column, counted from 1)
#include "platform/fb/Transaction.h"
#include "platform/ui/core/DialogBase.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableWidget;
class TDataModuleWebShop;
class TImportTabelle;

struct TImportVorlage
{
    QString Datei;
    QString Kodierung = QStringLiteral("Windows-1252");
    QChar Trennzeichen = u';';
    bool Ueberschrift = true;
    QMap<QString, int> Zuordnung; // import field -> column (1-based)

    // false when the file cannot be read (fehler says why)
    bool Laden(const QString& pfad, QString* fehler = nullptr);
    bool Speichern(const QString& pfad) const;
};

// the encodings the wizard offers
const QStringList& ImportKodierungen();

// The lines of a text file split into fields by the template's separator and encoding; double
// quotes enclose fields that hold the separator, a line break or doubled quotes. Raises
// std::runtime_error when the file cannot be read or is not text of that encoding.
std::vector<QStringList> ImportDateiLesen(const TImportVorlage& vorlage);

// Appends one row per data line of the file to the table through the mapping; a value that
// does not fit its field raises std::runtime_error naming line and field.
void ImportDateiInTabelle(const TImportVorlage& vorlage, TImportTabelle& tabelle);

// the template file of a template name (the folder Import/ of the program folder)
QString ImportVorlageDatei(const QString& name);

// The import wizard: the file with its encoding, separator and heading row, then the column
// of each import field the writer's field groups offer.
class TFormWebshopDateiImport : public ui::DialogBase
{
    Q_OBJECT
public:
    // felder: the import fields offered for mapping
    TFormWebshopDateiImport(const QStringList& felder, QWidget* parent = nullptr);

    void VorlageSetzen(const TImportVorlage& v);
    TImportVorlage Vorlage() const;
    // re-reads the file and fills the preview and the column lists; false when it cannot be read
    bool Vorschau();
    int Seite() const;
    void SeiteZeigen(int seite);

    QStackedWidget* Seiten;
    QLineEdit* EditDatei;
    QComboBox* ComboBoxKodierung;
    QComboBox* ComboBoxTrennzeichen;
    QCheckBox* CheckBoxUeberschrift;
    QTableWidget* TabelleVorschau;
    QTableWidget* TabelleZuordnung;
    QLabel* LabelFehler;
    QAction *ActionZurueck, *ActionWeiter, *ActionFertig, *ActionAbbrechen, *ActionDateiWaehlen,
        *ActionVorlageSpeichern, *ActionVorlageLaden;

private:
    void spaltenListen();
    void knoepfeEinstellen();
    QStringList felder_;
    QStringList spalten_;
};

// The wizard road: the fields of the groups the web-shop settings switch on, the wizard, then
// the writer. Orders written (1 or more); 0 when the data module could not be made or the wizard
// was cancelled; -1 after a failure with message; -2 when the file could not be read ("Fehler
// beim Import " + text, nothing written) or no order was written.
int WebShopBestellungenImportierenKomplettWizard(fb::Transaction* transaktion);
// The template road: every field group on, the wizard opened with the stored template and the
// template saved back when it is finished; results as the wizard road.
int WebShopBestellungenImportierenKomplettVorlage(fb::Transaction* transaktion, const QString& vorlage);
// the error log of the file import (ErrorLog/WebShopImport.log in the program folder): one line
// per failed import with time, file and reason
QString ImportFehlerprotokoll();
// The reading and writing of both roads without a window: the template's file into the table
// and the writer. Results as above.
int WebShopDateiImportAusfuehren(TDataModuleWebShop& dm, const TImportVorlage& vorlage);
