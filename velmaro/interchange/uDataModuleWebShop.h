#pragma once
// Orders of the firm's web shop brought into the client database: every road fills the flat
// import table (one row per ordered line), and the writer turns each order number found there
// into one row of EXT_ORDERS with its lines in EXT_ORDERS_POSITIONS and its buyer in
// EXT_CUSTOMERS. Orders already in the database are skipped. The shop connection fetches the
// shop's XML answer over HTTP, keeps it in WebShop/ImportFiles/, maps it through the mapping
// file WebShop/Config/XMLVelmaroZuordnung.txt (see README.md) and acknowledges each new order
// to the shop.
#include "platform/fb/Transaction.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class TWebshop;
class TNummernSperre;

// --- the import table ------------------------------------------------------------------------

enum class TImportFeldTyp { Ganzzahl, Zahl, DatumZeit, Text };

struct TImportFeld
{
    QString name;
    TImportFeldTyp typ;
    int laenge; // texts: the width; 0 otherwise
    QString gruppe; // empty: always used
};

// every field of the import table, in the table's order
const std::vector<TImportFeld>& ImportFelder();
// the field of that name (nullptr for a name the table does not have)
const TImportFeld* ImportFeld(const QString& name);
// the nineteen field groups the writer can switch
const QStringList& ImportFeldGruppen();

// a value of the import table's type and width from the text of an outside source; an
// invalid QVariant for an empty or unreadable text
QVariant ImportWertAusText(const TImportFeld& feld, const QString& text);

using TImportZeile = QHash<QString, QVariant>;

// SQLMemTableImportKomplett: the rows of one import, read grouped by BestellnummerShop
class TImportTabelle
{
public:
    // Appends a row after the completion of country codes and salutations (vervollstaendigen);
    // fields the table does not have and fields of switched-off groups are dropped.
    void anhaengen(TImportZeile zeile);
    const std::vector<TImportZeile>& zeilen() const { return zeilen_; }
    bool leer() const { return zeilen_.empty(); }
    void leeren() { zeilen_.clear(); }

    // called before a row enters the table
    std::function<void(TImportZeile&)> vervollstaendigen;
    // the switched-off groups
    std::set<QString> ausgeschaltet;

private:
    std::vector<TImportZeile> zeilen_;
};

// --- the data module -------------------------------------------------------------------------

class TDataModuleWebShop
{
public:
    TDataModuleWebShop();
    ~TDataModuleWebShop();
    TDataModuleWebShop(const TDataModuleWebShop&) = delete;
    TDataModuleWebShop& operator=(const TDataModuleWebShop&) = delete;

    // The transaction the writer works in: the caller's, or the module's own one (concurrency,
    // main connection). With the caller's transaction each order is a savepoint of it and
    // nothing is committed; with the own one each order is committed by itself.
    void TransaktionSetzen(fb::Transaction* transaktion);
    fb::Transaction& Transaktion() const { return *t_; }
    bool EigeneTransaktion() const { return t_ == &IB_TransactionWebShop; }

    // all groups on (shop connection, plug-in, template import)
    void AlleGruppenEinschalten();
    // the wizard's rule: the groups from the web-shop settings and the feature switches
    void GruppenAusEinstellungen(const TWebshop& einstellungen, bool kundenPflege, bool artikelPflege);
    bool GruppeAn(const QString& gruppe) const;

    // The writer: the number of orders written, -1 after an unexpected failure. vorhanden:
    // the orders skipped because their number is already in EXT_ORDERS. An order that
    // BestellungPruefen refuses is named in a message and not written (counted in Abgelehnt).
    int SQLMemTableImportKomplettVerarbeiten(int& vorhanden);
    // Why the rows von..bis of one order number cannot become the order the shop sold: two
    // orders under one number, no buyer, a line without quantity or article, a text the
    // database cannot keep. Empty when the order can be written.
    static QStringList BestellungPruefen(const std::vector<TImportZeile>& zeilen, size_t von, size_t bis);
    int Abgelehnt = 0; // the orders of the last run that were refused
    // SQLMemTableImportKomplettBeforePost: country codes from country names, salutations
    // from the sex letter
    void SQLMemTableImportKomplettBeforePost(TImportZeile& zeile);

    // GET of address + "/velmaro_osc.php", the whole body written to datei (mode 0600).
    // 1 when saved, -1 otherwise (a file failure shows its message).
    int SpeichereDatenVonURLinDatei(const QString& adresse, const QString& datei);
    // Reads the saved answer through the mapping file into the import table. 1 when the rows
    // were written, -1 when the mapping could not be prepared (message shown).
    int XMLTabellenInMemTableSchreiben(const QString& datei);
    // the shop is told that the order was fetched; true when it answered "Erfolgreich".
    // Raises when the request fails.
    bool XMLBestellstatusSetzen(int bestellnummer);
    // sends XMLBestellstatusSetzen when the acknowledgement switch is on, else false
    bool BestellungImportiert(int bestellnummer);

    // Lookups of the order processing, each one statement in the module's transaction.
    // HoleArtID...: the article's ID, -1000 when none, -1 after a failure.
    int HoleArtIDVonArtikelnummer(const QString& artikelnummer);
    int HoleArtIDVonWSArtikelNO(const QString& wsArtikelnummer);
    // the customer's number; -1 when there is none or after a failure
    int HoleKundennummerVonKundenID(int kundenID);
    // HoleKundenID...: the customer's ID, 0 when none, -1 after a failure
    int HoleKundenIDVonKundennummer(int kundennummer);
    int HoleKundenIDVonWebshopKundennummer(int wsKundennummer);
    // the shop keeps no customer numbers of the program: nothing is sent, false
    bool KundennummerImShopEintragen() { return false; }

    fb::Transaction IB_TransactionWebShop;
    TImportTabelle SQLMemTableImportKomplett;
    // dxMemDataBestellKoepfe: the order numbers written in the current run
    std::vector<int> BestellKoepfe;
    bool Quittieren = false; // the acknowledgement switch
    QString ShopAdresse; // folder address of the shop connection (for the acknowledgement)
    QString Zuordnungsdatei; // the mapping file of the shop connection

private:
    struct Sperre;
    void sperren();
    bool bereitsVorhanden(int bestellnummer);
    void bestellungSchreiben(const std::vector<TImportZeile>& zeilen, size_t von, size_t bis);
    int kundeSchreiben(const TImportZeile& z);
    int nachschlagen(const QString& sql, const QString& param, const QVariant& wert, int spalte, int keiner);

    fb::Transaction* t_;
    std::shared_ptr<Sperre> sperre_;
    std::set<QString> aus_; // switched-off groups
    double vollerSteuersatz_ = 0;
};

// --- the roads -------------------------------------------------------------------------------

// The shop connection: the number of orders written (1 or more); 0 when the data module could
// not be made; -1 after a failure with message; -2 when no order was written. The flag for all
// orders is accepted and not used: the shop's script decides which orders it sends.
int WebShopBestellungenImportierenShopanbindung(fb::Transaction* transaktion, bool alleBestellungen);

// The common end of every road: writes the import table when it holds rows (quittieren: each
// new order is acknowledged to the shop), shows the result, empties the table and commits the
// module's own transaction, or rolls it back when nothing was written. The number of orders
// written, -2 when none, -1 after the writer failed.
int WebShopImportAbschliessen(TDataModuleWebShop& dm, bool quittieren);

// A road that failed with an exception: names the routine and the message, rolls the
// module's own transaction back; -1.
int WebShopImportFehlgeschlagen(TDataModuleWebShop& dm, const QString& routine, const std::exception& e);

// the folder of the raw answers (below the program folder, with a trailing slash)
QString WebShopImportOrdner();
// the days a raw answer is kept (program settings, section WEBSHOP, key
// ANTWORTEN_AUFBEWAHREN_TAGE; default 90)
int WebShopAntwortenAufbewahrenTage();
// removes the raw answers older than tage days; the number removed
int WebShopAlteAntwortenLoeschen(int tage, const QDateTime& jetzt = QDateTime::currentDateTime());
