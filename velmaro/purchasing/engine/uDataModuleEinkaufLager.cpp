/*
 * Books stock movements and writes purchase proposals for receipts, delivery notes, stock
 * corrections and customer orders. The free entry routines mostly run through mitTransaktion,
 * which creates the module and decides who commits; the module's methods then explode bills of
 * material into a list in memory, and a second call writes that list to the database. The lists
 * and the flags for "entered", "asked" and "accepted" are module members, so an entry routine
 * resets the flags it relies on before it fills a list. Results are 1 for done, 0 for nothing to
 * do and a negative value for failure, and the step that fails usually shows the message itself.
 * During a delivery note a batch keeps article kinds, bills of material and existing movements in
 * memory.
 */
#include "velmaro/purchasing/engine/uDataModuleEinkaufLager.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/documents/engine/uVorgaengeDienste.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

// The single shared instance. DataModuleEinkaufLagerErzeugen sets it and
// DataModuleEinkaufLagerFreigeben clears it; the work functions below dereference it without a
// check because their callers have created it first.
TDataModuleEinkaufLager* DataModuleEinkaufLager = nullptr;

namespace {

const QString Fehler = QStringLiteral("Fehler...");

void fehlerMeldung(const QString& text)
{
    VorgangMelden(TVorgangsMeldung { TVorgangsMeldung::Art::Fehler, Fehler, text });
}

// the routine's message, a line break and the exception's text in parentheses
void fehlerMeldung(const QString& routine, const std::exception& e)
{
    // The exception text is read as UTF-8, which matches the toStdString() calls in zyklusPruefen,
    // whose messages contain umlauts.
    fehlerMeldung(routine + QStringLiteral("\n(") + QString::fromUtf8(e.what()) + QStringLiteral(")"));
}

QString inDerFunktion(const char* methode)
{
    return QStringLiteral("In der Funktion TDataModuleEinkaufLager.") + QLatin1String(methode)
        + QStringLiteral(" ist ein Fehler aufgetreten!");
}

// a failure the step has already reported: ends the work with -1 without a further box
struct SchrittFehlgeschlagen
{
};

// A sum() over no rows is null in SQL, so an article without movements, orders or proposals counts
// as 0 here.
double zahl(const fb::Field& f)
{
    return f.isNull() ? 0 : f.asDouble();
}

int ganzzahl(const fb::Field& f)
{
    // A null id becomes 0, and the callers treat an id as present only when it is greater than 0.
    return f.isNull() ? 0 : f.asInteger();
}

// quantities (stock, a shortfall, what is still to be received) are compared in hundredths
bool gleicheMengen(double mengeA, double mengeB)
{
    // Comparing whole hundredths keeps a tiny binary rest, such as the one 0.1 + 0.2 leaves
    // against 0.3, from counting as a difference.
    return rtl::AmountToCents(mengeA) == rtl::AmountToCents(mengeB);
}

int location()
{
    // Without the main data module the rows are written with location 0 instead of failing.
    return DataModuleMain ? DataModuleMain->LocationNummer() : 0;
}

// Stores a missing id as null, not as 0. BestellVorschlagSchreiben searches such rows with "is
// null" and would not find a 0.
void nullOderId(fb::Param& p, int id)
{
    if (id > 0)
        p.setInteger(id);
    else
        p.clear();
}

// Runs the work of an entry routine under the transaction rule: in the caller's transaction
// as it is; else in the module's own, committed first (fresh snapshot), committed after the
// accepted results and rolled back after a failure.
int mitTransaktion(fb::Transaction* gegeben, int hoechsterCommit, const std::function<int(fb::Transaction&)>& arbeit)
{
    // Comes before everything else because the work functions use the module pointer unchecked. If
    // creation fails, its message has already been shown.
    if (DataModuleEinkaufLagerErzeugen() != 1)
        return -1;
    TDataModuleEinkaufLager& m = *DataModuleEinkaufLager;
    // The result goes back without commit or rollback, so after a -1 the caller still has the
    // partly written rows in its transaction and must roll them back.
    if (gegeben)
        return arbeit(*gegeben);
    fb::Transaction& eigene = m.IB_TransactionEinkaufLager;
    // With Concurrency isolation a transaction keeps reading the snapshot it started with. One
    // left open by an earlier call would hide what others have committed since.
    if (eigene.inTransaction())
        eigene.commit();
    const int ergebnis = arbeit(eigene);
    // With a limit of 1, the results 0 and 1 are committed, while -1 or a 2 is rolled back. The
    // inTransaction() checks cover work that ended without an open transaction.
    if (ergebnis < 0 || ergebnis > hoechsterCommit) {
        if (eigene.inTransaction())
            eigene.rollback();
    } else if (eigene.inTransaction()) {
        eigene.commit();
    }
    return ergebnis;
}

// Delivery line and article together identify a movement that is overwritten instead of inserted
// again.
const QString LagerbewegungVorhandenSql
    = QStringLiteral("select ID from MOV_STOCKMOVEMENTS where (DELPOSID = :DELPOSID) and (ARTID = :ARTID)");

} // namespace

QDate KeinDatumBis()
{
    // Stands in for a missing date, so the queries need only one form with "<=" instead of a
    // second one without a date condition.
    return QDate(2099, 12, 31);
}

// --- the module -----------------------------------------------------------------------------------

TDataModuleEinkaufLager::TDataModuleEinkaufLager(fb::Connection& verbindung)
    : IB_TransactionEinkaufLager(verbindung)
    , verbindung_(verbindung)
{
    // Stock, reservations, orders and proposals are read by separate queries. Snapshot isolation
    // lets them all see the same state within one run.
    IB_TransactionEinkaufLager.setIsolation(fb::Isolation::Concurrency);
    IB_TransactionEinkaufLager.setRecVersion(false);
}

TDataModuleEinkaufLager::~TDataModuleEinkaufLager()
{
    // The cached statements were built on this transaction or a caller's, so they are released
    // before the rollback.
    anweisungen_.clear();
    // Rolls back only while the connection is still up, and swallows a failure because an
    // exception leaving a destructor would end the program.
    if (IB_TransactionEinkaufLager.inTransaction() && verbindung_.connected()) {
        try {
            IB_TransactionEinkaufLager.rollback();
        } catch (const std::exception&) {
        }
    }
}

int DataModuleEinkaufLagerErzeugen()
{
    // Calling this again is harmless: an existing module is kept and counts as success.
    if (DataModuleEinkaufLager)
        return 1;
    try {
        // Thrown inside the try block so that a missing main module takes the same path as a
        // failed constructor: one message and -1, with the pointer still null.
        if (!DataModuleMain)
            throw std::runtime_error("Das Hauptdatenmodul ist nicht vorhanden.");
        DataModuleEinkaufLager = new TDataModuleEinkaufLager(DataModuleMain->IB_ConnectionMain);
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(QStringLiteral("Fehler beim Erzeugen von DataModuleEinkaufLager!"), e);
        return -1;
    }
}

void DataModuleEinkaufLagerFreigeben()
{
    delete DataModuleEinkaufLager;
    // Resetting the pointer lets a second call pass and a later DataModuleEinkaufLagerErzeugen
    // build a new module.
    DataModuleEinkaufLager = nullptr;
}

fb::Statement& TDataModuleEinkaufLager::anweisung(fb::Transaction& t, const QString& sql)
{
    // Statements are cached by their SQL text, and new text gets an empty entry here. Two uses of
    // the same text share one statement, so a result must be read before the next call with that
    // text. The returned object lives on the heap and does not move when the cache grows.
    std::unique_ptr<fb::Statement>& s = anweisungen_[sql];
    // A statement belongs to one connection, so a transaction on another connection gets a new one
    // in place of the cached one.
    if (!s || &s->connection() != &t.connection()) {
        s = std::make_unique<fb::Statement>(t.connection(), &t);
        s->setSql(sql);
    }
    // Set on each call because the same cached statement may serve the module's own transaction
    // now and a caller's next time.
    s->setTransaction(&t);
    return *s;
}

// Loads the movements already stored for a delivery note in one query, which spares
// LagerbewegungSchreiben a lookup for each line and component. The batch applies only to the
// transaction whose address it keeps.
void TDataModuleEinkaufLager::StapelBeginnen(fb::Transaction& t, int delId)
{
    stapel_ = std::make_unique<Stapel>();
    stapel_->t = &t;
    fb::Cursor c(t.connection(), &t);
    c.setSql(QStringLiteral("select ID, DELPOSID, ARTID from MOV_STOCKMOVEMENTS where DELPOSID in (select ID from "
                            "MOV_DELIVERIES_POSITIONS where DELID = :DELID)"));
    c.paramByName(QStringLiteral("DELID")).setInteger(delId);
    // The key is delivery line first, then article, and LagerbewegungSchreiben has to search in
    // the same order.
    for (c.open(); !c.eof(); c.next()) {
        // the first row of a line and article is the one that is overwritten
        stapel_->bewegungen.emplace(
            std::make_pair(ganzzahl(c.fields(1)), ganzzahl(c.fields(2))), c.fields(0).asInteger());
    }
    c.close();
}

void TDataModuleEinkaufLager::StapelBeenden()
{
    stapel_.reset();
}

int TDataModuleEinkaufLager::dispositionsart(fb::Transaction& t, int artId)
{
    // The cache is used only inside the batch's own transaction, since another transaction may see
    // different article data.
    const bool merken = stapel_ && stapel_->t == &t;
    if (merken) {
        auto it = stapel_->arten.find(artId);
        if (it != stapel_->arten.end())
            return it->second;
    }
    fb::Statement& q = anweisung(t, QStringLiteral("select STOCKKIND from BAS_ARTICLES where (ID = :ID)"));
    q.paramByName(QStringLiteral("ID")).setInteger(artId);
    q.execute();
    // Tells two cases apart: an article without a row gives -1, while one whose STOCKKIND is null
    // gives 0 and so still counts as existing in IstArtikelImStamm. The -1 is cached too, so an
    // unknown article costs one query per batch.
    const int art = q.hasRow() ? ganzzahl(q.fields(0)) : -1;
    if (merken)
        stapel_->arten[artId] = art;
    return art;
}

// --- article data and stock figures -----------------------------------------------------------

TArtikelLagerdaten TDataModuleEinkaufLager::artikeldaten(fb::Transaction& t, int artId)
{
    fb::Statement q(t.connection(), &t);
    // Stock is not a stored figure but the sum of all movements, with goods going out as negative
    // amounts: 12 and -3 give 9. A movement written earlier in the same transaction is therefore
    // included.
    q.setSql(QStringLiteral("select ID, STOCKKIND, STOCK_MINIMUM, STOCK_CRITICAL,"
                            " (select sum(AMOUNT) from MOV_STOCKMOVEMENTS where ARTID = BAS_ARTICLES.ID) as STOCK_REAL,"
                            " REPLACEMENT_DURATION, SUPPLIERID "
                            "from BAS_ARTICLES "
                            "where (ID = :ID)"));
    q.paramByName(QStringLiteral("ID")).setInteger(artId);
    q.execute();
    TArtikelLagerdaten d;
    // An unknown article is no error here: the struct's default values go back, and
    // ArtikeldatenHolen still returns 1.
    if (!q.hasRow())
        return d;
    d.Dispositionsart = ganzzahl(q.fields(1));
    d.Mindestbestand = zahl(q.fields(2));
    // The index follows the column order of the query. Column 3, STOCK_CRITICAL, is selected but
    // not copied.
    d.BestandReal = zahl(q.fields(4));
    d.Wiederbeschaffungstage = ganzzahl(q.fields(5));
    d.LieferantId = ganzzahl(q.fields(6));
    return d;
}

int TDataModuleEinkaufLager::ArtikeldatenHolen(fb::Transaction* transaktion, int artId, TArtikelLagerdaten& daten)
{
    try {
        // The caller's struct is assigned only after the query has succeeded, so it keeps its old
        // content when -1 is returned.
        daten = artikeldaten(Arbeitstransaktion(transaktion), artId);
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("ArtikeldatenHolen"), e);
        return -1;
    }
}

int TDataModuleEinkaufLager::IstArtikelImStamm(fb::Transaction* transaktion, int artId)
{
    try {
        return dispositionsart(Arbeitstransaktion(transaktion), artId) >= 0 ? 1 : 0;
    } catch (const std::exception& e) {
        fehlerMeldung(QString::fromUtf8(e.what()));
        return -1;
    }
}

double TDataModuleEinkaufLager::reserviert(fb::Transaction& t, int artId, const QDate& datum)
{
    // Adds up what is still to be delivered on open order lines: with lines of 10 (4 delivered)
    // and 5 (none delivered) the result is 15 - 4 = 11. A line whose DELCOMPLETE is null counts as
    // open.
    fb::Statement q(t.connection(), &t);
    q.setSql(QStringLiteral(
        "select sum(MOV_ORDERS_POSITIONS.INPUTAMOUNT) as ANZAHL, sum(MOV_ORDERS_POSITIONS.DELINPUTAMOUNT) as GELIEFERT "
        "from MOV_ORDERS_POSITIONS inner join MOV_ORDERS on (MOV_ORDERS_POSITIONS.ORDERID = MOV_ORDERS.ID) "
        "where (MOV_ORDERS_POSITIONS.ARTID = :ARTID) and ((MOV_ORDERS_POSITIONS.DELCOMPLETE = 0) or (DELCOMPLETE is "
        "null)) and (MOV_ORDERS.ORDERTYPE = 2) and (MOV_ORDERS_POSITIONS.DELDATE <= :DELDATE)"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    q.paramByName(QStringLiteral("DELDATE")).setDate(datum.isValid() ? datum : KeinDatumBis());
    q.execute();
    return q.hasRow() ? zahl(q.fields(0)) - zahl(q.fields(1)) : 0;
}

double TDataModuleEinkaufLager::bestellt(fb::Transaction& t, int artId, const QDate& datum)
{
    // The counterpart of reserviert() for purchase lines, using the planned delivery date.
    // BestellungKomplettlieferung sets DELCOMPLETE to 1, which takes a received line out of this
    // sum at the same time as its movement raises the real stock.
    fb::Statement q(t.connection(), &t);
    q.setSql(QStringLiteral("select sum(AMOUNT) as BESTELLTEANZAHL, sum(DELAMOUNT) as BEREITSGELIEFERT "
                            "from MOV_PURCHASE_POSITIONS "
                            "where (ARTID = :ARTID) and ((DELCOMPLETE = 0) or (DELCOMPLETE is null)) and "
                            "(DELDATE_PLANNED <= :DELDATE_PLANNED)"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    q.paramByName(QStringLiteral("DELDATE_PLANNED")).setDate(datum.isValid() ? datum : KeinDatumBis());
    q.execute();
    return q.hasRow() ? zahl(q.fields(0)) - zahl(q.fields(1)) : 0;
}

int TDataModuleEinkaufLager::AnzahlReservierteArtikelBisDatum(
    fb::Transaction* transaktion, int artId, const QDate& datum, double& anzahl)
{
    try {
        // On failure anzahl keeps the value the caller put in; the methods for ordered and
        // proposed quantities behave the same way.
        anzahl = reserviert(Arbeitstransaktion(transaktion), artId, datum);
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("AnzahlReservierteArtikelBisDatum"), e);
        return -1;
    }
}

int TDataModuleEinkaufLager::AnzahlBestellteArtikelBisDatum(
    fb::Transaction* transaktion, int artId, const QDate& datum, double& anzahl)
{
    try {
        anzahl = bestellt(Arbeitstransaktion(transaktion), artId, datum);
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("AnzahlBestellteArtikelBisDatum"), e);
        return -1;
    }
}

// --- stock movements ----------------------------------------------------------------------------

int TDataModuleEinkaufLager::LagerbewegungSchreiben(fb::Transaction* transaktion, int artId, int purchasePosId,
    int delPosId, const QDate& datum, double menge, const QString& text)
{
    // A movement of 0 would not change the stock. The callers here test only for a negative
    // result, so this 0 lets them carry on.
    if (menge == 0)
        return 0;
    try {
        fb::Transaction& t = Arbeitstransaktion(transaktion);
        // Stays 0 when no delivery line is given, so receipts and corrections are always inserted.
        // For a delivery line, a stored movement is looked up and overwritten, which lets the
        // movements of a delivery note be created again without doubling them.
        int vorhanden = 0;
        // Rows inserted during the batch are not added to its map. That works because each
        // delivery line is handled once, and bewegungAnhaengen merges repeated components into one
        // entry.
        if (delPosId > 0 && stapel_ && stapel_->t == &t) {
            auto it = stapel_->bewegungen.find({ delPosId, artId });
            if (it != stapel_->bewegungen.end())
                vorhanden = it->second;
        } else if (delPosId > 0) {
            fb::Statement& suchen = anweisung(t, LagerbewegungVorhandenSql);
            suchen.paramByName(QStringLiteral("DELPOSID")).setInteger(delPosId);
            suchen.paramByName(QStringLiteral("ARTID")).setInteger(artId);
            suchen.execute();
            if (suchen.hasRow())
                vorhanden = ganzzahl(suchen.fields(0));
        }
        QString sql;
        // The update replaces the quantity and does not add to it: a stored -5 followed by a call
        // with -3 leaves -3.
        if (vorhanden > 0) {
            // the line ids are only written when given, so an overwrite keeps them otherwise
            sql = QStringLiteral("update MOV_STOCKMOVEMENTS set LOCATION = :LOCATION, ARTID = :ARTID, MOVDATE = "
                                 ":MOVDATE, AMOUNT = :AMOUNT, DESCRIPTION = :DESCRIPTION,");
            if (purchasePosId > 0)
                sql += QStringLiteral(" PURCHASEPOSID = :PURCHASEPOSID,");
            sql += QStringLiteral(" DELPOSID = :DELPOSID, EDITUSER = :EDITUSER, EDITDATE = :EDITDATE where ID = :ID");
        } else {
            sql = QStringLiteral(
                "insert into MOV_STOCKMOVEMENTS (ID, LOCATION, ARTID, MOVDATE, AMOUNT, DESCRIPTION, "
                "PURCHASEPOSID, DELPOSID, EDITUSER, EDITDATE) values (gen_id(MOV_STOCK_PRIMARYKEY, 1), "
                ":LOCATION, :ARTID, :MOVDATE, :AMOUNT, :DESCRIPTION, :PURCHASEPOSID, :DELPOSID, "
                ":EDITUSER, :EDITDATE)");
        }
        fb::Statement& s = anweisung(t, sql);
        // The parameters set here must fit the text built above. The update contains PURCHASEPOSID
        // only if a purchase line was given, while the insert always contains it and takes null
        // for a missing one.
        if (vorhanden > 0) {
            s.paramByName(QStringLiteral("ID")).setInteger(vorhanden);
            if (purchasePosId > 0)
                s.paramByName(QStringLiteral("PURCHASEPOSID")).setInteger(purchasePosId);
        } else {
            nullOderId(s.paramByName(QStringLiteral("PURCHASEPOSID")), purchasePosId);
        }
        s.paramByName(QStringLiteral("LOCATION")).setInteger(location());
        s.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        s.paramByName(QStringLiteral("MOVDATE")).setDate(datum);
        s.paramByName(QStringLiteral("AMOUNT")).setDouble(menge);
        s.paramByName(QStringLiteral("DESCRIPTION")).setString(text);
        nullOderId(s.paramByName(QStringLiteral("DELPOSID")), delPosId);
        s.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
        s.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        s.execute();
        return 1;
    } catch (const std::exception& e) {
        // The failure is shown here, so callers only pass the negative result on or throw
        // SchrittFehlgeschlagen, which avoids a second box with the same cause.
        fehlerMeldung(inDerFunktion("LagerbewegungSchreiben"), e);
        return -1;
    }
}

std::vector<TDataModuleEinkaufLager::Stuecklistenzeile> TDataModuleEinkaufLager::stueckliste(
    fb::Transaction& t, int artId)
{
    // Follows the same rule as dispositionsart: cached lists serve the batch's transaction only.
    const bool merken = stapel_ && stapel_->t == &t;
    if (merken) {
        auto it = stapel_->stuecklisten.find(artId);
        if (it != stapel_->stuecklisten.end())
            return it->second;
    }
    fb::Cursor c(t.connection(), &t);
    c.setSql(QStringLiteral("select ARTIDCONT, QUANTITY from BAS_ARTICLES_MATERIAL where ARTID=:ARTID order by POSID"));
    c.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    // The rows are read completely before the caller goes deeper, so no cursor stays open during
    // the recursion. The list is returned by value, so further lists can be cached while a caller
    // still loops over its own.
    std::vector<Stuecklistenzeile> zeilen;
    for (c.open(); !c.eof(); c.next())
        zeilen.push_back({ ganzzahl(c.fields(0)), zahl(c.fields(1)) });
    c.close();
    if (merken)
        stapel_->stuecklisten[artId] = zeilen;
    return zeilen;
}

// A bill of material may not contain itself, directly or through its components, and the
// nesting is bounded: the explosion would never end otherwise.
void TDataModuleEinkaufLager::zyklusPruefen(fb::Transaction& t, int artId, const std::vector<int>& pfad)
{
    // pfad holds the bills currently being exploded, from the top article down to the direct
    // parent. If A contains B and B contains A, the path is A, B when A turns up again. A
    // component used in two separate branches is no cycle, because finished bills are removed from
    // the path.
    const bool zyklus = std::find(pfad.begin(), pfad.end(), artId) != pfad.end();
    // The top article arrives with an empty path, so exactly MaxStuecklistenTiefe bills may be
    // nested, and the next one is refused even without a cycle.
    if (!zyklus && int(pfad.size()) < MaxStuecklistenTiefe)
        return;
    fb::Statement q(t.connection(), &t);
    q.setSql(QStringLiteral("select ARTNO from BAS_ARTICLES where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(artId);
    q.execute();
    // The message names the article number, or the id if the row or its number is missing.
    const QString nr = q.hasRow() && !q.fields(0).isNull() ? q.fields(0).asString() : QString::number(artId);
    if (zyklus)
        throw std::runtime_error(QStringLiteral("Die Stückliste des Artikels \"%1\" enthält den Artikel selbst "
                                                "(direkt oder über ihre Komponenten).")
                                     .arg(nr)
                                     .toStdString());
    throw std::runtime_error(
        QStringLiteral("Die Stückliste des Artikels \"%1\" ist tiefer als %2 Ebenen verschachtelt.")
            .arg(nr)
            .arg(MaxStuecklistenTiefe)
            .toStdString());
}

void TDataModuleEinkaufLager::bewegungAnhaengen(fb::Transaction& t, int artId, int purchasePosId, int delPosId,
    double menge, const QDate& datum, const QString& text, std::vector<int>& pfad)
{
    // Walks down the bill of material and multiplies the quantities on the way: 2 sets with 3
    // assemblies each, and 4 screws per assembly, give 24 screws. Only the components at the end
    // become movements; an article that has a bill gets none itself.
    const int art = dispositionsart(t, artId);
    if (art == daStueckliste) {
        zyklusPruefen(t, artId, pfad);
        pfad.push_back(artId);
        for (const Stuecklistenzeile& z : stueckliste(t, artId))
            bewegungAnhaengen(t, z.komponente, purchasePosId, delPosId, menge * z.menge, datum, text, pfad);
        // Removes the bill again so that a sibling branch may use it. After an exception this step
        // is skipped, which does no harm because the path belongs to the one call that then ends.
        pfad.pop_back();
        return;
    }
    // Articles of these kinds get no movement and leave LagerbewegungEingetragen as it was.
    if (art <= daKeine)
        return;
    // Missing ids are brought to 0, so that 0 and a negative value compare as equal in the search
    // below.
    const int pp = purchasePosId > 0 ? purchasePosId : 0;
    const int dp = delPosId > 0 ? delPosId : 0;
    // a component reached twice in one explosion is one movement with the summed quantity
    auto gleich = std::find_if(Lagerbewegungsliste.begin(), Lagerbewegungsliste.end(),
        [&](const TLagerbewegungDaten& b) { return b.ARTID == artId && b.PURCHASEPOSID == pp && b.DELPOSID == dp; });
    // Merging also protects the quantity: two entries for one delivery line and article could meet
    // the same stored row when written, and the second would replace the first. A merged entry
    // keeps the date and text of the first.
    if (gleich != Lagerbewegungsliste.end())
        gleich->AMOUNT += menge;
    else
        Lagerbewegungsliste.push_back({ artId, pp, dp, datum, menge, text });
    LagerbewegungEingetragen = true;
}

int TDataModuleEinkaufLager::LagerbewegunglisteFuellen(fb::Transaction* transaktion, int artId, int purchasePosId,
    int delPosId, double menge, bool neueListe, const QDate& datum, const QString& text)
{
    // With false, the entries are added to those already in the list, and LagerbewegungenSchreiben
    // would write the old ones along with the new.
    if (neueListe)
        Lagerbewegungsliste.clear();
    try {
        std::vector<int> pfad;
        bewegungAnhaengen(Arbeitstransaktion(transaktion), artId, purchasePosId, delPosId, menge, datum, text, pfad);
        // The flag is not reset here, so a 1 says that something has been entered since the entry
        // routine last cleared it, not necessarily by this call.
        return LagerbewegungEingetragen ? 1 : 0;
    } catch (const std::exception& e) {
        fehlerMeldung(QString::fromUtf8(e.what()));
        return -1;
    }
}

int TDataModuleEinkaufLager::LagerbewegungenSchreiben(fb::Transaction* transaktion)
{
    // Stops at the first failure, with the earlier entries already written, so the transaction
    // must be rolled back. The list is kept after writing; filling it without neueListe and
    // writing again would repeat its entries. An empty list gives 1.
    for (const TLagerbewegungDaten& b : Lagerbewegungsliste) {
        if (LagerbewegungSchreiben(
                transaktion, b.ARTID, b.PURCHASEPOSID, b.DELPOSID, b.MOVDATE, b.AMOUNT, b.DESCRIPTION)
            < 0)
            return -1;
    }
    return 1;
}

// --- purchase proposals -------------------------------------------------------------------------

double TDataModuleEinkaufLager::vorgeschlagen(fb::Transaction& t, int artId)
{
    // Counts only proposals without a purchase line. vorschlaegeBerechnen adds the quantity on
    // purchase lines separately, so a proposal already linked to one could otherwise count twice.
    fb::Statement q(t.connection(), &t);
    q.setSql(QStringLiteral("select sum(AMOUNT) as ANZAHL_IM_BESTELLVORSCHLAG from MOV_PURCHASE_ADVICES "
                            "where (ARTID = :ARTID) and (PURCHASEPOSID is null)"));
    q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
    q.execute();
    return q.hasRow() ? zahl(q.fields(0)) : 0;
}

int TDataModuleEinkaufLager::AnzahlVorgeschlageneArtikel(fb::Transaction* transaktion, int artId, double& anzahl)
{
    try {
        anzahl = vorgeschlagen(Arbeitstransaktion(transaktion), artId);
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("AnzahlVorgeschlageneArtikel"), e);
        return -1;
    }
}

int TDataModuleEinkaufLager::AnzahlVorgeschlageneArtikelZuAuftragsPos(
    fb::Transaction* transaktion, int orderPosId, int artId, double& anzahl)
{
    try {
        fb::Transaction& t = Arbeitstransaktion(transaktion);
        // Unlike vorgeschlagen(), this also counts proposals that already have a purchase line. A
        // repeated run for the same order line then proposes only what has not been proposed
        // before.
        fb::Statement q(t.connection(), &t);
        q.setSql(QStringLiteral("select sum(AMOUNT) as ANZAHL_IM_BESTELLVORSCHLAG from MOV_PURCHASE_ADVICES "
                                "where (ARTID = :ARTID) and (ORDERPOSID =:ORDPOSID)"));
        q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        q.paramByName(QStringLiteral("ORDPOSID")).setInteger(orderPosId);
        q.execute();
        anzahl = q.hasRow() ? zahl(q.fields(0)) : 0;
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("AnzahlVorgeschlageneArtikelZuAuftragsPos"), e);
        return -1;
    }
}

int TDataModuleEinkaufLager::DatenDer_ArtikelLieferantenZuordnung_Holen(fb::Transaction* transaktion, int artId,
    int lieferantId, QString& lieferantenArtNr, QString& lieferantenArtText, double& bestelleinheit)
{
    try {
        fb::Transaction& t = Arbeitstransaktion(transaktion);
        fb::Statement q(t.connection(), &t);
        q.setSql(QStringLiteral("select ID, SUPPLIERARTNO, SUPPLIERARTDESC, REPLACEMENT_AMOUNT "
                                "from BAS_ARTICLES_SUPPLIERS "
                                "where ((ARTID = :ARTID) and (SUPPLIERID = :SUPPLIERID))"));
        q.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        q.paramByName(QStringLiteral("SUPPLIERID")).setInteger(lieferantId);
        q.execute();
        // A supplier entry whose REPLACEMENT_AMOUNT is null gives a unit of 0, and no entry at all
        // gives 1. LosgroesseVerrechnen treats both alike and leaves the quantity unrounded.
        if (q.hasRow()) {
            lieferantenArtNr = q.fields(1).isNull() ? QString() : q.fields(1).asString();
            lieferantenArtText = q.fields(2).isNull() ? QString() : q.fields(2).asString();
            bestelleinheit = zahl(q.fields(3));
        } else {
            lieferantenArtNr.clear();
            lieferantenArtText.clear();
            bestelleinheit = 1;
        }
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("DatenDer_ArtikelLieferantenZuordnung_Holen"), e);
        return -1;
    }
}

int TDataModuleEinkaufLager::LosgroesseVerrechnen(fb::Transaction*, double& menge, double einheit)
{
    try {
        // Units up to 1 do not round at all, so 3.7 pieces stay 3.7.
        if (einheit <= 1)
            return 1;
        // At least one full unit is ordered: 4 pieces with a unit of 10 become 10. This would also
        // raise 0 to a full unit, so a caller must rule out an empty quantity first.
        if (menge <= einheit) {
            menge = einheit;
            return 1;
        }
        // Rounds up to the next full unit: 25 with a unit of 10 gives 2.5 parts, 2 of them whole,
        // so the result is 30. Without the tolerance, a quotient a hair above 3 would add a fourth
        // unit.
        const double teile = menge / einheit;
        // a multiple of the unit up to rounding noise stays as it is
        const double ganz = std::floor(teile + 1e-9);
        if (teile - ganz > 1e-9)
            menge = (ganz + 1) * einheit;
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("LosgroesseVerrechnen"), e);
        return -1;
    }
}

int TDataModuleEinkaufLager::BestellVorschlagSchreiben(fb::Transaction* transaktion, int orderPosId, int artId,
    int lieferantId, double menge, const QDate& letztesBestelldatum)
{
    // A proposal of zero or less is not written and is no error.
    if (menge <= 0)
        return 0;
    try {
        fb::Transaction& t = Arbeitstransaktion(transaktion);
        fb::Statement suchen(t.connection(), &t);
        // Looks for an open proposal with the same order line, supplier, date and article. The
        // text is put together in pieces because a comparison "= null" matches no row in SQL, so a
        // missing id needs "is null".
        suchen.setSql(QStringLiteral("SELECT MOV_PURCHASE_ADVICES.ID, MOV_PURCHASE_ADVICES.AMOUNT FROM "
                                     "MOV_PURCHASE_ADVICES WHERE"));
        suchen.addSql(orderPosId > 0 ? QStringLiteral("(ORDERPOSID = :ORDERPOSID) AND")
                                     : QStringLiteral("(ORDERPOSID IS NULL) AND"));
        suchen.addSql(lieferantId > 0 ? QStringLiteral("(SUPPLIERID = :SUPPLIERID) AND")
                                      : QStringLiteral("(SUPPLIERID IS NULL) AND"));
        suchen.addSql(QStringLiteral("(LASTPURCHASEDATE = :LPDATE) AND (ARTID=:ARTID) AND (PURCHASEPOSID is null)"));
        // These parameters exist only if the matching condition was added above, so the same test
        // guards both places.
        if (orderPosId > 0)
            suchen.paramByName(QStringLiteral("ORDERPOSID")).setInteger(orderPosId);
        if (lieferantId > 0)
            suchen.paramByName(QStringLiteral("SUPPLIERID")).setInteger(lieferantId);
        suchen.paramByName(QStringLiteral("LPDATE")).setDate(letztesBestelldatum);
        suchen.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        suchen.execute();
        const int vorhanden = suchen.hasRow() ? ganzzahl(suchen.fields(0)) : 0;

        fb::Statement s(t.connection(), &t);
        // An existing proposal is increased, unlike a stock movement, which is replaced: a stored
        // 2 and a new 3 give 5. The coalesce is needed because null plus a number stays null.
        if (vorhanden > 0) {
            s.setSql(QStringLiteral("update MOV_PURCHASE_ADVICES set LOCATION = :LOCATION, ARTID = :ARTID, AMOUNT = "
                                    "coalesce(AMOUNT, 0) + :AMOUNT, LASTPURCHASEDATE = :LPDATE, EDITUSER = :EDITUSER, "
                                    "EDITDATE = :EDITDATE where ID = :ID"));
            s.paramByName(QStringLiteral("ID")).setInteger(vorhanden);
        } else {
            s.setSql(QStringLiteral("insert into MOV_PURCHASE_ADVICES (ID, LOCATION, ORDERPOSID, ARTID, SUPPLIERID, "
                                    "AMOUNT, LASTPURCHASEDATE, EDITUSER, EDITDATE) values "
                                    "(gen_id(MOV_PUR_ADV_PRIMARYKEY, 1), :LOCATION, :ORDERPOSID, :ARTID, :SUPPLIERID, "
                                    ":AMOUNT, :LPDATE, :EDITUSER, :EDITDATE)"));
            nullOderId(s.paramByName(QStringLiteral("ORDERPOSID")), orderPosId);
            nullOderId(s.paramByName(QStringLiteral("SUPPLIERID")), lieferantId);
        }
        s.paramByName(QStringLiteral("LOCATION")).setInteger(location());
        s.paramByName(QStringLiteral("ARTID")).setInteger(artId);
        s.paramByName(QStringLiteral("AMOUNT")).setDouble(menge);
        s.paramByName(QStringLiteral("LPDATE")).setDate(letztesBestelldatum);
        s.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
        s.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        s.execute();
        return 1;
    } catch (const std::exception& e) {
        fehlerMeldung(inDerFunktion("BestellVorschlagSchreiben"), e);
        return -1;
    }
}

void TDataModuleEinkaufLager::vorschlaegeBerechnen(fb::Transaction& t, int artId, int orderPosId, double menge,
    bool neueListe, bool fragen, int lauf, const QDate& datum, std::vector<int>& pfad, bool& abgelehnt)
{
    // a top-level call never subtracts its own demand: the order line is already reserved
    double zusatzbedarf = menge;
    // The calls for components pass false. This keeps the entries collected so far and subtracts
    // the component's demand, which reserviert() does not contain because the order line names the
    // article with the bill and not its parts.
    if (neueListe) {
        Bestellvorschlagsliste.clear();
        zusatzbedarf = 0;
    }
    const TArtikelLagerdaten d = artikeldaten(t, artId);
    if (d.Dispositionsart == daStueckliste) {
        zyklusPruefen(t, artId, pfad);
        pfad.push_back(artId);
        for (const Stuecklistenzeile& z : stueckliste(t, artId))
            vorschlaegeBerechnen(
                t, z.komponente, orderPosId, menge * z.menge, false, fragen, lauf, datum, pfad, abgelehnt);
        pfad.pop_back();
        return;
    }
    if (d.Dispositionsart <= daKeine)
        return;
    double fehlmenge = 0;
    // An article bought per order ignores stock and minimum: 10 ordered with 4 already proposed
    // for this order line leaves 6. Without an order line it is checked against the minimum stock
    // like other articles.
    if (d.Dispositionsart == daAuftragsbezogen && orderPosId > 0) {
        double schonVorgeschlagen = 0;
        // The step has already shown its message, so this exception only ends the calculation,
        // from any depth of the bill of material.
        if (AnzahlVorgeschlageneArtikelZuAuftragsPos(&t, orderPosId, artId, schonVorgeschlagen) < 0)
            throw SchrittFehlgeschlagen {};
        fehlmenge = menge - schonVorgeschlagen;
    } else {
        // A stock of 8 with nothing reserved, ordered or proposed gives 8, and a minimum of 10
        // then leaves a shortfall of 2. Open proposals count as available, so checking again does
        // not propose the same quantity twice.
        const double verfuegbar = d.BestandReal - zusatzbedarf - reserviert(t, artId, datum) + bestellt(t, artId, datum)
            + vorgeschlagen(t, artId);
        if (verfuegbar < d.Mindestbestand)
            fehlmenge = d.Mindestbestand - verfuegbar;
    }
    // Must come before the rounding to order units, which would turn a shortfall of 0 or a
    // rounding rest into a full unit.
    if (fehlmenge <= 0 || gleicheMengen(fehlmenge, 0))
        return;

    QString nr, text;
    double einheit = 1;
    // Only the order unit is used from this call; the supplier's article number and text are not
    // needed for the proposal.
    if (DatenDer_ArtikelLieferantenZuordnung_Holen(&t, artId, d.LieferantId, nr, text, einheit) < 0)
        throw SchrittFehlgeschlagen {};
    if (LosgroesseVerrechnen(&t, fehlmenge, einheit) < 0)
        throw SchrittFehlgeschlagen {};

    // The user is asked at most once per run and only when a shortfall has been found. The answer
    // is kept in the module and applies to the remaining components and order lines as well.
    if (fragen && !BestellvorschlagGefragt) {
        const QString text = lauf == blAuftrag
            ? QStringLiteral("Aus diesem Vorgang resultieren für einen oder mehrere Artikel Bestellvorschläge.\n\r"
                             "Sollen diese Bestellvorschläge erzeugt werden?")
            : QStringLiteral("Aufgrund der angegebenen Daten ergibt sich eine Unterdeckung des Bestandes.\n\r"
                             "Soll ein Bestellvorschlag erzeugt werden?");
        BestellvorschlagGefragt = true;
        BestellvorschlagAkzeptiert = VorgangFragen({ .titel = QStringLiteral("Bestellvorschläge erzeugen..."),
                                         .text = text,
                                         .antworten = { TVorgangsFrage::Ja, TVorgangsFrage::Nein } })
            == TVorgangsFrage::Ja;
        if (!BestellvorschlagAkzeptiert) {
            abgelehnt = true;
            return;
        }
    } else if (!fragen && !BestellvorschlagGefragt) {
        // Without a question the proposals count as accepted, but only from the first shortfall
        // on. A run that finds none keeps the value false and so reports 0.
        BestellvorschlagAkzeptiert = true;
    }
    // After a "no", each later shortfall of the same run ends here without another question.
    if (!BestellvorschlagAkzeptiert)
        return;

    QDate letztesDatum;
    // For an order, the last purchase date lies the replacement time before delivery: 20 May with
    // 7 days gives 13 May. For a stock check, the goods are expected that many days from today.
    if (lauf == blAuftrag)
        // an order line without delivery date is to be ordered today
        letztesDatum = datum.isValid() ? datum.addDays(-d.Wiederbeschaffungstage) : QDate::currentDate();
    else
        letztesDatum = QDate::currentDate().addDays(d.Wiederbeschaffungstage);
    Bestellvorschlagsliste.push_back(
        { artId, orderPosId > 0 ? orderPosId : 0, d.LieferantId > 0 ? d.LieferantId : 0, fehlmenge, letztesDatum });
}

int TDataModuleEinkaufLager::BestellvorschlaglisteFuellen(fb::Transaction* transaktion, int artId, int orderPosId,
    double menge, bool neueListe, bool fragen, int lauf, const QDate& datum)
{
    try {
        std::vector<int> pfad;
        bool abgelehnt = false;
        vorschlaegeBerechnen(
            Arbeitstransaktion(transaktion), artId, orderPosId, menge, neueListe, fragen, lauf, datum, pfad, abgelehnt);
        // Reports the shared answer, not this article's result: in a run over several order lines
        // it stays 1 after the first accepted proposal, even if this article added nothing to the
        // list.
        return BestellvorschlagAkzeptiert ? 1 : 0;
    } catch (const SchrittFehlgeschlagen&) {
        // SchrittFehlgeschlagen is not derived from std::exception and needs its own handler. No
        // box is shown because the failed step has already done so.
        return -1;
    } catch (const std::exception& e) {
        fehlerMeldung(QStringLiteral("Fehler in der Funktion \"BestellVorschlagErzeugen\"!"), e);
        return -1;
    }
}

int TDataModuleEinkaufLager::BestellvorschlaegeSchreiben(fb::Transaction* transaktion)
{
    // Follows the same rules as LagerbewegungenSchreiben: the first failure ends the loop, written
    // rows wait for the caller's rollback, and an empty list is a success.
    for (const TBestellvorschlagDaten& v : Bestellvorschlagsliste) {
        if (BestellVorschlagSchreiben(transaktion, v.ORDERPOSID, v.ARTID, v.SUPPLIERID, v.AMOUNT, v.LASTPURCHASEDATE)
            < 0)
            return -1;
    }
    return 1;
}

// --- entry routines -----------------------------------------------------------------------------

int BestellungKomplettlieferung(int purchaseId, bool meldungen, fb::Transaction* transaktion)
{
    // Reads all lines of the purchase order, books the open quantity of each, marks the lines as
    // delivered and changes the header last. A failure at any point leads to -1, so mitTransaktion
    // undoes the whole receipt in the module's own transaction.
    return mitTransaktion(transaktion, 1, [&](fb::Transaction& t) -> int {
        TDataModuleEinkaufLager& m = *DataModuleEinkaufLager;
        try {
            struct Zeile
            {
                int id, artId;
                double menge, geliefert;
            };
            std::vector<Zeile> zeilen;
            {
                // The lines are read into memory and the cursor is closed before the loop updates
                // the same table.
                fb::Cursor c(t.connection(), &t);
                c.setSql(
                    QStringLiteral("select ID, ARTID, PURCHASEID, AMOUNT, DELAMOUNT, DELCOMPLETE, DELDATE_REAL from "
                                   "MOV_PURCHASE_POSITIONS where (PURCHASEID = :PURCHASEID) order by POSID, ID"));
                c.paramByName(QStringLiteral("PURCHASEID")).setInteger(purchaseId);
                for (c.open(); !c.eof(); c.next())
                    zeilen.push_back(
                        { c.fields(0).asInteger(), ganzzahl(c.fields(1)), zahl(c.fields(3)), zahl(c.fields(4)) });
                c.close();
            }
            if (zeilen.empty()) {
                if (meldungen)
                    fehlerMeldung(QStringLiteral("Diese Bestellung enthält keine Positionen!"));
                // With 0 the order keeps its state, as nothing has been written up to here.
                return 0;
            }
            const QDate heute = QDate::currentDate();
            fb::Statement geliefert(t.connection(), &t);
            geliefert.setSql(
                QStringLiteral("update MOV_PURCHASE_POSITIONS set DELAMOUNT = :DELAMOUNT, DELCOMPLETE = 1, "
                               "DELDATE_REAL = :DELDATE_REAL where ID = :ID"));
            for (const Zeile& z : zeilen) {
                // only what is still missing is received: a fully or over-delivered line keeps
                // its booked quantity, and a line without article is a text line
                const double offen = z.menge - z.geliefert;
                // For 10 ordered and 4 delivered, 6 are open; for 3 ordered and 4 delivered the
                // result is -1 and nothing is booked. The comparison in hundredths keeps a
                // rounding rest from becoming a movement.
                const bool offenGeliefert = offen > 0 && !gleicheMengen(offen, 0);
                if (z.artId > 0 && offenGeliefert
                    && m.LagerbewegungSchreiben(&t, z.artId, z.id, 0, heute, offen, QStringLiteral("Wareneingang")) < 0)
                    throw SchrittFehlgeschlagen {};
                // This runs for text lines too: one with 2 ordered and 0 delivered gets 2 here
                // although no movement was written. An over-delivered line keeps its 4 instead of
                // falling back to 3.
                geliefert.paramByName(QStringLiteral("DELAMOUNT")).setDouble(offenGeliefert ? z.menge : z.geliefert);
                geliefert.paramByName(QStringLiteral("DELDATE_REAL")).setDate(heute);
                geliefert.paramByName(QStringLiteral("ID")).setInteger(z.id);
                geliefert.execute();
            }
            // The header follows the lines, so it reaches state 30 only when all of them have been
            // booked.
            fb::Statement kopf(t.connection(), &t);
            kopf.setSql(QStringLiteral(
                "update MOV_PURCHASE set PURCHASESTATE = 30, DELDATE_REAL=:DELDATE_REAL where ID = :ID"));
            kopf.paramByName(QStringLiteral("DELDATE_REAL")).setDate(heute);
            kopf.paramByName(QStringLiteral("ID")).setInteger(purchaseId);
            kopf.execute();
            if (meldungen) {
                VorgangFragen({ .art = TVorgangsFrage::Art::Hinweis,
                    .titel = QStringLiteral("Aktion erfolgreich..."),
                    .text
                    = QStringLiteral("Die Bestellung wurde erfolgreich als \"komplett geliefert\" eingetragen.") });
            }
            return 1;
        } catch (const SchrittFehlgeschlagen&) {
        } catch (const std::exception&) {
        }
        // Both handlers above arrive here. If a movement failed, its own box comes first and this
        // one second; without messages only the movement's box is seen.
        if (meldungen)
            fehlerMeldung(QStringLiteral(
                "Beim Versuch die Bestellung als komplett geliefert zu melden ist ein Fehler aufgetreten!"));
        return -1;
    });
}

int LagerbewegungenAusLieferscheinErzeugen(fb::Transaction* transaktion, int delId, int delNo, const QDate& datum)
{
    return mitTransaktion(transaktion, 1, [&](fb::Transaction& t) -> int {
        TDataModuleEinkaufLager& m = *DataModuleEinkaufLager;
        // bewegungAnhaengen only ever sets this flag, so it has to be cleared before a new
        // delivery note.
        m.LagerbewegungEingetragen = false;
        try {
            struct Zeile
            {
                int id;
                double menge;
                int artId; // of the order line the delivery line was delivered from
            };
            std::vector<Zeile> zeilen;
            {
                fb::Cursor c(t.connection(), &t);
                // The left join keeps delivery lines without an order line. Their article is null,
                // becomes 0 on reading and is skipped in the loop.
                c.setSql(QStringLiteral(
                    "select MOV_DELIVERIES_POSITIONS.ID, MOV_DELIVERIES_POSITIONS.INPUTAMOUNT, "
                    "MOV_ORDERS_POSITIONS.ARTID "
                    "from MOV_DELIVERIES_POSITIONS left join MOV_ORDERS_POSITIONS on (MOV_ORDERS_POSITIONS.ID = "
                    "MOV_DELIVERIES_POSITIONS.ORDPOSID) where (MOV_DELIVERIES_POSITIONS.DELID = :DELID) "
                    "order by MOV_DELIVERIES_POSITIONS.POSID, MOV_DELIVERIES_POSITIONS.ID"));
                c.paramByName(QStringLiteral("DELID")).setInteger(delId);
                for (c.open(); !c.eof(); c.next())
                    zeilen.push_back({ c.fields(0).asInteger(), zahl(c.fields(1)), ganzzahl(c.fields(2)) });
                c.close();
            }
            if (zeilen.empty())
                return 0;
            // Ends the batch on every way out, including an exception. A batch left behind would
            // keep the address of a transaction that may no longer exist, along with outdated
            // article data.
            struct StapelEnde
            {
                TDataModuleEinkaufLager& m;
                ~StapelEnde() { m.StapelBeenden(); }
            } ende { m };
            // Comes after the guard has been declared, because StapelBeginnen sets up the batch
            // first and may then fail while reading.
            m.StapelBeginnen(t, delId);
            const QString text = QStringLiteral("(automatisch erfasst) LS-Nr. ") + QString::number(delNo);
            for (const Zeile& z : zeilen) {
                // Lines without an article and lines whose article has no row in BAS_ARTICLES
                // cause no movement, and the remaining lines are still booked.
                if (z.artId <= 0 || m.IstArtikelImStamm(&t, z.artId) != 1)
                    continue;
                // A delivery reduces the stock, so 5 delivered pieces are entered as -5, or as -10
                // of a component needed twice per piece. The list starts anew for each line;
                // otherwise the movements of earlier lines would be written again.
                if (m.LagerbewegunglisteFuellen(&t, z.artId, 0, z.id, z.menge * -1, true, datum, text) < 0)
                    return -1;
                if (m.LagerbewegungenSchreiben(&t) < 0)
                    return -1;
            }
            return 1;
        } catch (const std::exception& e) {
            // the steps report their own failures; this is a failure of the line cursors
            fehlerMeldung(QString::fromUtf8(e.what()));
            return -1;
        }
    });
}

namespace {

int artikelPruefen(fb::Transaction& t, int artId, bool fragen)
{
    TDataModuleEinkaufLager& m = *DataModuleEinkaufLager;
    // Both answers are cleared so that a decision from an earlier run does not apply to this
    // article.
    m.BestellvorschlagGefragt = false;
    m.BestellvorschlagAkzeptiert = false;
    // The 1 is no demand for a plain article, because a new list sets the extra demand to 0. It
    // matters for a bill of material, whose components are then checked for one piece. The empty
    // date includes reservations and orders up to KeinDatumBis().
    const int r = m.BestellvorschlaglisteFuellen(&t, artId, 0, 1, true, fragen, blArtikelPruefung, QDate());
    if (r < 0)
        return -1;
    if (m.BestellvorschlaegeSchreiben(&t) < 0)
        return -1;
    // The list decides here, not the accepted flag: it is empty both when there was no shortfall
    // and when the user declined.
    return m.Bestellvorschlagsliste.empty() ? 0 : 1;
}

} // namespace

int ArtikelbestandAktualisieren(fb::Transaction* transaktion, int artId, const QString& text, double alterBestand,
    double neuerBestand, bool vorschlaegePruefen)
{
    // Equal stock ends the call before the module or a transaction is needed.
    if (gleicheMengen(alterBestand, neuerBestand))
        return 0;
    try {
        return mitTransaktion(transaktion, 1, [&](fb::Transaction& t) -> int {
            TDataModuleEinkaufLager& m = *DataModuleEinkaufLager;
            try {
                // Books the difference, so 12 to 9 becomes a movement of -3. Without a purchase or
                // delivery line it is always a new row and overwrites no earlier correction.
                if (m.LagerbewegungSchreiben(&t, artId, 0, 0, QDate::currentDate(), neuerBestand - alterBestand, text)
                    < 0)
                    return -1;
                // The check must follow the movement and use the same transaction, because it sums
                // up the movements and would otherwise still see the old stock. The user is not
                // asked.
                if (vorschlaegePruefen && artikelPruefen(t, artId, false) < 0)
                    return -1;
                return 1;
            } catch (const std::exception& e) {
                fehlerMeldung(QStringLiteral("Fehler in der Funktion \"ArtikelbestandAktualisieren\"!"), e);
                return -1;
            }
        });
    } catch (const std::exception& e) {
        // The inner handler covers the work itself, so this one is reached when mitTransaktion
        // fails outside it, for example at the commit.
        fehlerMeldung(
            QStringLiteral("Fehler in der Funktion \"uDataModuleEinkaufLager.ArtikelbestandAktualisieren\"!"), e);
        return -1;
    }
}

int BestellVorschlagAusAuftragErzeugen(int orderId, fb::Transaction* transaktion, bool fragen)
{
    try {
        // in the own transaction "none needed" and "declined" are committed as well
        return mitTransaktion(transaktion, 1, [&](fb::Transaction& t) -> int {
            TDataModuleEinkaufLager& m = *DataModuleEinkaufLager;
            // Cleared once per order and not per line, so one question covers all lines of the
            // order.
            m.BestellvorschlagGefragt = false;
            m.BestellvorschlagAkzeptiert = false;
            try {
                struct Zeile
                {
                    int id, artId;
                    double menge;
                    QDate lieferdatum;
                };
                std::vector<Zeile> zeilen;
                {
                    fb::Cursor c(t.connection(), &t);
                    c.setSql(QStringLiteral("select ID, ARTID, INPUTAMOUNT, DELDATE from MOV_ORDERS_POSITIONS"));
                    c.addSql(QStringLiteral(" where (ORDERID = :ORDERID) order by POSID, ID"));
                    c.paramByName(QStringLiteral("ORDERID")).setInteger(orderId);
                    for (c.open(); !c.eof(); c.next())
                        zeilen.push_back({ c.fields(0).asInteger(), ganzzahl(c.fields(1)), zahl(c.fields(2)),
                            c.fields(3).isNull() ? QDate() : c.fields(3).asDate() });
                    c.close();
                }
                for (const Zeile& z : zeilen) {
                    if (z.artId <= 0)
                        continue;
                    // Each line starts a new list and writes it at once. The next line then finds
                    // these proposals in the table: if two lines share an article and the first
                    // has covered the shortfall, the second proposes nothing for it.
                    if (m.BestellvorschlaglisteFuellen(
                            &t, z.artId, z.id, z.menge, true, fragen, blAuftrag, z.lieferdatum)
                        < 0)
                        return -1;
                    if (m.BestellvorschlaegeSchreiben(&t) < 0)
                        return -1;
                }
                // Gives 1 as soon as one proposal was accepted, and 0 both when no line had a
                // shortfall and when the user declined.
                return m.BestellvorschlagAkzeptiert ? 1 : 0;
            } catch (const std::exception& e) {
                fehlerMeldung(QStringLiteral("Fehler in der Funktion \"BestellVorschlagErzeugen\"!"), e);
                return -1;
            }
        });
    } catch (const std::exception& e) {
        fehlerMeldung(
            QStringLiteral("Fehler in der Funktion \"uDataModuleEinkaufLager.BestellVorschlagErzeugen\"!"), e);
        return -1;
    }
}

int BestellvorschlagArtikelPruefenErzeugen(fb::Transaction* transaktion, int artId, bool fragen)
{
    try {
        return mitTransaktion(transaktion, 1, [&](fb::Transaction& t) { return artikelPruefen(t, artId, fragen); });
    } catch (const std::exception& e) {
        fehlerMeldung(
            QStringLiteral("In der Funktion uDataModuleEinkaufLager.BestellvorschlagArtikelPruefenErzeugen ist ein "
                           "Fehler aufgetreten!"),
            e);
        return -1;
    }
}

int LosGroessePruefenUndVerrechnen(fb::Transaction* transaktion, int artId, int lieferantId, double& menge)
{
    try {
        // This routine only reads, so it does without mitTransaktion and has to create the module
        // itself.
        if (DataModuleEinkaufLagerErzeugen() != 1)
            return -1;
        TDataModuleEinkaufLager& m = *DataModuleEinkaufLager;
        QString nr, text;
        double einheit = 1;
        if (m.DatenDer_ArtikelLieferantenZuordnung_Holen(transaktion, artId, lieferantId, nr, text, einheit) < 0)
            return -1;
        // menge is changed in place. If the supplier data could not be read, the call has already
        // ended above and the quantity is untouched.
        return m.LosgroesseVerrechnen(transaktion, menge, einheit) < 0 ? -1 : 1;
    } catch (const std::exception& e) {
        fehlerMeldung(
            QStringLiteral("Fehler in der Funktion \"uDataModuleEinkaufLager.LosGroessePruefenUndVerrechnen\"!"), e);
        return -1;
    }
}

int AnzahlArtikelInDenBestellvorschlaegenErmitteln(fb::Transaction* transaktion, int artId, double& menge)
{
    try {
        if (DataModuleEinkaufLagerErzeugen() != 1)
            return -1;
        // A sum of 0 is a valid answer and also gives 1; only a failed query gives -1.
        return DataModuleEinkaufLager->AnzahlVorgeschlageneArtikel(transaktion, artId, menge) < 0 ? -1 : 1;
    } catch (const std::exception& e) {
        fehlerMeldung(
            QStringLiteral(
                "Fehler in der Funktion \"uDataModuleEinkaufLager.AnzahlArtikelInDenBestellvorschlaegenErmitteln\"!"),
            e);
        return -1;
    }
}
