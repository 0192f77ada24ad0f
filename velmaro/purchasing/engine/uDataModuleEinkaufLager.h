#pragma once
// The purchasing and stock engine: one non-visual module that writes stock movements (goods
// receipts, stock withdrawals of delivery notes, stocktaking corrections) and purchase proposals,
// and computes the stock figures of an article. Stock is never stored: the real stock is the
// sum of the movements, reserved and ordered quantities come from open order and purchase
// lines.
//
// Results are 1 done, 0 nothing done (or declined), -1 failed. Every routine takes a
// transaction or none: given one it works in it and neither commits nor rolls back; given none
// it works in the module's own snapshot transaction, which the entry routines commit first
// (fresh snapshot), commit again on success and roll back on failure.
#include "platform/fb/Connection.h"
#include "platform/fb/Transaction.h"
#include "velmaro/documents/engine/uBestellvorschlagspositionen.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace fb {
class Statement;
class Cursor;
} // namespace fb

// one pending stock movement
struct TLagerbewegungDaten
{
    int ARTID = 0;
    int PURCHASEPOSID = 0; // 0 = none
    int DELPOSID = 0; // 0 = none
    QDate MOVDATE;
    double AMOUNT = 0; // signed: positive into stock
    QString DESCRIPTION;
};

// one pending purchase proposal
struct TBestellvorschlagDaten
{
    int ARTID = 0;
    int ORDERPOSID = 0; // 0 = none
    int SUPPLIERID = 0; // 0 = none
    double AMOUNT = 0; // after order-unit rounding
    QDate LASTPURCHASEDATE;
};

// the proposals the proposals list hands to the purchase-order engine: TBestellvorschlagspositionen

// planning kinds of an article (BAS_ARTICLES.STOCKKIND)
enum TDispositionsArt : int {
    daKeine = 0,
    daAuftragsbezogen = 1,
    daLagerhaltung = 2,
    daStueckliste = 3,
};

// batch kinds of the proposal computation
enum TBestellvorschlagsLauf : int {
    blAuftrag = 1, // from a customer order
    blArtikelPruefung = 2, // stock check of one article
};

// what ArtikeldatenHolen reads of an article (a missing article reads as all zero)
struct TArtikelLagerdaten
{
    int Dispositionsart = 0;
    double BestandReal = 0;
    double Mindestbestand = 0;
    int LieferantId = 0;
    int Wiederbeschaffungstage = 0;
};

class TDataModuleEinkaufLager
{
public:
    explicit TDataModuleEinkaufLager(fb::Connection& verbindung);
    ~TDataModuleEinkaufLager();
    TDataModuleEinkaufLager(const TDataModuleEinkaufLager&) = delete;
    TDataModuleEinkaufLager& operator=(const TDataModuleEinkaufLager&) = delete;

    fb::Connection& Verbindung() const { return verbindung_; }

    // the module's own transaction: snapshot, record versions off
    fb::Transaction IB_TransactionEinkaufLager;

    // the pending lists and the batch flags (reset by the entry routine of each batch)
    std::vector<TLagerbewegungDaten> Lagerbewegungsliste;
    std::vector<TBestellvorschlagDaten> Bestellvorschlagsliste;
    bool LagerbewegungEingetragen = false;
    bool BestellvorschlagGefragt = false;
    bool BestellvorschlagAkzeptiert = false;

    // the transaction a routine works in: the caller's, or the module's own
    fb::Transaction& Arbeitstransaktion(fb::Transaction* transaktion)
    {
        return transaktion ? *transaktion : IB_TransactionEinkaufLager;
    }

    // --- stock movements -------------------------------------------------------------------
    // Writes one movement; a delivery-note line keeps one movement per article (written again,
    // it is replaced). 1 written, 0 amount 0, -1 failed.
    int LagerbewegungSchreiben(fb::Transaction* transaktion, int artId, int purchasePosId, int delPosId,
        const QDate& datum, double menge, const QString& text);
    // Appends the movement of an article to the pending list, exploding bills of material into
    // their components (a component reached twice is summed into one entry). 1 an entry was
    // appended in this batch, 0 none, -1 failed (also a cycle in the bills of material).
    int LagerbewegunglisteFuellen(fb::Transaction* transaktion, int artId, int purchasePosId, int delPosId,
        double menge, bool neueListe, const QDate& datum, const QString& text);
    // 1 read, -1 failed
    int ArtikeldatenHolen(fb::Transaction* transaktion, int artId, TArtikelLagerdaten& daten);
    // 1 the article exists, 0 it does not, -1 failed
    int IstArtikelImStamm(fb::Transaction* transaktion, int artId);
    // open order lines up to a date (an invalid date counts every open line); 1 or -1
    int AnzahlReservierteArtikelBisDatum(fb::Transaction* transaktion, int artId, const QDate& datum, double& anzahl);
    // open purchase lines up to a date (an invalid date counts every open line); 1 or -1
    int AnzahlBestellteArtikelBisDatum(fb::Transaction* transaktion, int artId, const QDate& datum, double& anzahl);

    // --- purchase proposals ------------------------------------------------------------------
    // The proposals one article (and the components of a bill of material) needs; 1 batch
    // accepted, 0 not, -1 failed. datum invalid: none.
    int BestellvorschlaglisteFuellen(fb::Transaction* transaktion, int artId, int orderPosId, double menge,
        bool neueListe, bool fragen, int lauf, const QDate& datum);
    // Writes or increases the open proposal of its key; 1 written, 0 amount not above 0, -1
    int BestellVorschlagSchreiben(fb::Transaction* transaktion, int orderPosId, int artId, int lieferantId,
        double menge, const QDate& letztesBestelldatum);
    // rounds menge up to the order unit; 1 or -1
    int LosgroesseVerrechnen(fb::Transaction* transaktion, double& menge, double einheit);
    // the assignment of an article to a supplier (order unit 1 when there is none); 1 or -1
    int DatenDer_ArtikelLieferantenZuordnung_Holen(fb::Transaction* transaktion, int artId, int lieferantId,
        QString& lieferantenArtNr, QString& lieferantenArtText, double& bestelleinheit);
    // open proposals of an article; 1 or -1
    int AnzahlVorgeschlageneArtikel(fb::Transaction* transaktion, int artId, double& anzahl);
    // every proposal of an article for one order line, ordered or not; 1 or -1
    int AnzahlVorgeschlageneArtikelZuAuftragsPos(
        fb::Transaction* transaktion, int orderPosId, int artId, double& anzahl);

    // writes the pending proposals in list order; 1, or -1 at the first failed write
    int BestellvorschlaegeSchreiben(fb::Transaction* transaktion);
    // writes the pending movements in list order; 1, or -1 at the first failed write
    int LagerbewegungenSchreiben(fb::Transaction* transaktion);

    // A withdrawal batch of one delivery note in t: until StapelBeenden the stock kinds and
    // bills of material read are kept, and the note's existing movements are read once
    // instead of being looked up for every write.
    void StapelBeginnen(fb::Transaction& t, int delId);
    void StapelBeenden();

private:
    void bewegungAnhaengen(fb::Transaction& t, int artId, int purchasePosId, int delPosId, double menge,
        const QDate& datum, const QString& text, std::vector<int>& pfad);
    void vorschlaegeBerechnen(fb::Transaction& t, int artId, int orderPosId, double menge, bool neueListe, bool fragen,
        int lauf, const QDate& datum, std::vector<int>& pfad, bool& abgelehnt);
    TArtikelLagerdaten artikeldaten(fb::Transaction& t, int artId);
    double vorgeschlagen(fb::Transaction& t, int artId);
    double reserviert(fb::Transaction& t, int artId, const QDate& datum);
    double bestellt(fb::Transaction& t, int artId, const QDate& datum);
    struct Stuecklistenzeile
    {
        int komponente;
        double menge;
    };
    std::vector<Stuecklistenzeile> stueckliste(fb::Transaction& t, int artId);
    // the stock kind of an article, -1 when it does not exist
    int dispositionsart(fb::Transaction& t, int artId);
    void zyklusPruefen(fb::Transaction& t, int artId, const std::vector<int>& pfad);
    // the statement of a text, prepared once and run in t
    fb::Statement& anweisung(fb::Transaction& t, const QString& sql);

    struct Stapel
    {
        fb::Transaction* t = nullptr;
        std::map<int, int> arten;
        std::map<int, std::vector<Stuecklistenzeile>> stuecklisten;
        std::map<std::pair<int, int>, int> bewegungen; // (DELPOSID, ARTID) -> ID
    };
    std::unique_ptr<Stapel> stapel_;
    std::map<QString, std::unique_ptr<fb::Statement>> anweisungen_;

    fb::Connection& verbindung_;
};

// the one instance (nullptr until the first routine needs it)
extern TDataModuleEinkaufLager* DataModuleEinkaufLager;
// creates the module on the main connection when it is missing; 1, or -1 after the message
int DataModuleEinkaufLagerErzeugen();
void DataModuleEinkaufLagerFreigeben();

// the deepest nesting of bills of material the explosion follows
constexpr int MaxStuecklistenTiefe = 32;
// the date that stands for "no date" in the stock figures
QDate KeinDatumBis();

// --- entry routines -----------------------------------------------------------------------------
// goods receipt of a whole purchase order: 1 received, 0 no lines, -1 failed
int BestellungKomplettlieferung(int purchaseId, bool meldungen, fb::Transaction* transaktion);
// the stock withdrawal of a delivery note: 1 done, 0 no lines, -1 failed
int LagerbewegungenAusLieferscheinErzeugen(fb::Transaction* transaktion, int delId, int delNo, const QDate& datum);
// stocktaking correction: 1 done, 0 old and new stock equal, -1 failed
int ArtikelbestandAktualisieren(fb::Transaction* transaktion, int artId, const QString& text, double alterBestand,
    double neuerBestand, bool vorschlaegePruefen);
// proposals for the article lines of a customer order: 1 written, 0 none or declined, -1
int BestellVorschlagAusAuftragErzeugen(int orderId, fb::Transaction* transaktion, bool fragen);
// stock check of one article: 1 proposals written, 0 none, -1 failed
int BestellvorschlagArtikelPruefenErzeugen(fb::Transaction* transaktion, int artId, bool fragen);
// rounds a purchase line's quantity to the order unit of its supplier: 1 or -1
int LosGroessePruefenUndVerrechnen(fb::Transaction* transaktion, int artId, int lieferantId, double& menge);
// the open proposal quantity of an article (reads only): 1 or -1
int AnzahlArtikelInDenBestellvorschlaegenErmitteln(fb::Transaction* transaktion, int artId, double& menge);
