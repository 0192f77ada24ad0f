/*
 * Duplicates an article with its dependent rows and sets or clears archive flags. The copy first
 * finds a free number, then writes the article, then its child rows, since these need the new
 * article's id, and the purchase price scales need the id of the copied supplier assignment. It
 * works in the caller's transaction or in one of its own, whereas each archive update always runs
 * in a separate transaction that is committed at once. Results are 1 for success and 255 for
 * failure.
 */
#include "velmaro/articles/uArtikelKopieren.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "velmaro/articles/uArtikelStamm.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/partners/uPartnerKopieren.h"

namespace {

constexpr int kMaxNummernLaenge = 20;

fb::Connection& verbindung()
{
    return DataModuleMain->IB_ConnectionMain;
}

void fehlerZeigen(const char* routine, const std::exception& e)
{
    ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
        QStringLiteral("In der Funktion uDataModuleVorgangsFunktionen.%1 ist ein Fehler aufgetreten!\r\nMeldung: ")
                .arg(QLatin1String(routine))
            + QString::fromUtf8(e.what()),
        ui::buttons(ui::Ok) });
}

// The query comes back already open and tied to t, so it must not be used after that transaction
// has ended.
std::unique_ptr<fb::Query> lesen(fb::Transaction& t, const QString& sql, const QString& param, int wert)
{
    auto q = std::make_unique<fb::Query>(verbindung(), &t);
    q->setSql(sql);
    q->paramByName(param).setInteger(wert);
    q->open();
    return q;
}

// the archive flag lives in these tables only; their names are spliced into the statement
bool archivTabelle(const QString& tabelle)
{
    return tabelle == QLatin1String("BAS_CUSTOMERS") || tabelle == QLatin1String("BAS_SUPPLIER")
        || tabelle == QLatin1String("BAS_ARTICLES");
}

// Runs one statement and commits it, or rolls it back on an exception. An empty parameter function
// is allowed for SQL without parameters. A failed rollback is shown for every routine, but a
// failed statement only for ArtikelArchiveren; the others report it through the 255 alone.
int ausfuehren(const QString& sql, const std::function<void(fb::Statement&)>& parameter, const char* routine)
{
    fb::Transaction t(verbindung());
    try {
        fb::Statement s(verbindung(), &t);
        s.setSql(sql);
        if (parameter)
            parameter(s);
        s.execute();
        t.commit();
        return 1;
    } catch (const std::exception& e) {
        try {
            t.rollback();
        } catch (const std::exception& r) {
            fehlerZeigen(routine, r);
            return 255;
        }
        // The text is compared, not the pointer, so this literal must stay equal to the name
        // ArtikelArchiveren passes in, or its error message disappears.
        if (routine == std::string_view("ArtikelArchiveren"))
            fehlerZeigen(routine, e);
        return 255;
    }
}

} // namespace

QString ArtikelKopieNummer(const QString& quelle, fb::Transaction& transaktion)
{
    if (NumerischeArtikelnummern())
        return QString::number(ArtikelnummerVorschlagen(&transaktion));
    fb::Statement q(verbindung(), &transaktion);
    q.setSql(QStringLiteral("SELECT ID FROM BAS_ARTICLES WHERE ARTNO=:ARTNO"));
    // The same statement is executed again with a new ARTNO until no article has the candidate.
    // The lookup runs in the passed transaction, so numbers of copies already inserted there count
    // as taken.
    for (int n = 1;; ++n) {
        const QString zusatz = QStringLiteral(" (%1)").arg(n);
        QString kandidat = quelle + zusatz;
        // The suffix is kept whole and the source number gives way: a 20-character number keeps 16
        // characters before " (1)" and 15 before " (10)".
        if (kandidat.size() > kMaxNummernLaenge)
            kandidat = quelle.left(kMaxNummernLaenge - zusatz.size()) + zusatz;
        q.paramByName(QStringLiteral("ARTNO")).setString(kandidat);
        q.execute();
        if (!q.hasRow())
            return kandidat;
    }
}

int ArtikelKopieren(fb::Transaction* transaktion, int id, int& neueId)
{
    // Stays empty when the caller brought a transaction; every commit and rollback below depends
    // on it, so a foreign transaction is never ended here.
    std::unique_ptr<fb::Transaction> eigene;
    if (!transaktion) {
        eigene = std::make_unique<fb::Transaction>(verbindung());
        transaktion = eigene.get();
    }
    fb::Transaction& t = *transaktion;
    try {
        auto quelle = lesen(t, QStringLiteral("SELECT * FROM BAS_ARTICLES WHERE ID=:ID"), QStringLiteral("ID"), id);
        if (quelle->isEmpty()) {
            if (eigene)
                eigene->rollback();
            return 255;
        }
        const QString nummer = ArtikelKopieNummer(quelle->fieldByName(QStringLiteral("ARTNO")).asString(), t);
        // These columns are held back from the plain copy. ARTNO and the two stock limits get new
        // values through the map in the call; the drawings and edit marks are given none.
        const QSet<QString> ohneArtikel { QStringLiteral("ARTNO"), QStringLiteral("DRAWING1"),
            QStringLiteral("DRAWING2"), QStringLiteral("DRAWING3"), QStringLiteral("DRAWING4"),
            QStringLiteral("DRAWING5"), QStringLiteral("STOCK_MINIMUM"), QStringLiteral("STOCK_CRITICAL"),
            QStringLiteral("EDITUSER"), QStringLiteral("EDITDATE") };
        const int neu = DatensatzKopieren(t, *quelle, QStringLiteral("BAS_ARTICLES"),
            QStringLiteral("BAS_ART_PRIMARYKEY"), ohneArtikel,
            { { QStringLiteral("ARTNO"), nummer }, { QStringLiteral("STOCK_MINIMUM"), 0 },
                { QStringLiteral("STOCK_CRITICAL"), 0 } });
        const QSet<QString> ohneKind { QStringLiteral("ARTID"), QStringLiteral("EDITUSER"),
            QStringLiteral("EDITDATE") };
        // Each table is paired with the generator for its new keys. A table added here must have
        // an ARTID column, because the loop both selects and relinks by it.
        const std::pair<const char*, const char*> kinder[] = {
            { "BAS_ARTICLES_MATERIAL", "BAS_ART_MAT_PRIMARYKEY" },
            { "BAS_ARTICLES_PRODUCTION", "BAS_ART_PROD_PRIMARYKEY" },
            { "BAS_ARTICLES_PROPERTIES", "BAS_ART_PROPS_PRIMARYKEY" },
            { "BAS_ARTICLES_SUPPLIERS", "BAS_ART_SUPP_PRIMARYKEY" },
            { "BAS_ARTICLES_PRICES", "BAS_ART_PR_PRIMARYKEY" },
        };
        for (const auto& [tabelle, generator] : kinder) {
            const QString name = QLatin1String(tabelle);
            const bool lieferanten = name == QLatin1String("BAS_ARTICLES_SUPPLIERS");
            // Selecting by the source id keeps the loop finite although it inserts into the table
            // it reads: the new rows carry the copy's id.
            auto zeilen = lesen(
                t, QStringLiteral("SELECT * FROM %1 WHERE ARTID=:ARTID").arg(name), QStringLiteral("ARTID"), id);
            for (zeilen->first(); !zeilen->eof(); zeilen->next()) {
                std::map<QString, QVariant> setzen { { QStringLiteral("ARTID"), neu } };
                QSet<QString> ohne = ohneKind;
                if (lieferanten) {
                    // the supplier's number of the copy is the copy's own number
                    setzen[QStringLiteral("SUPPLIERARTNO")] = nummer;
                    ohne << QStringLiteral("SUPPLIERARTNO");
                }
                const int kopie = DatensatzKopieren(t, *zeilen, name, QLatin1String(generator), ohne, setzen);
                if (!lieferanten)
                    continue;
                // Scale rows hang on the assignment, not just on the article. If assignment 7 was
                // copied as 12, the rows read with ARTSUPPID 7 are written with 12 and the new
                // ARTID.
                auto staffel
                    = lesen(t, QStringLiteral("SELECT * FROM BAS_ARTICLES_PURCHASEPRICES WHERE ARTSUPPID=:ARTSUPPID"),
                        QStringLiteral("ARTSUPPID"), zeilen->fieldByName(QStringLiteral("ID")).asInteger());
                for (staffel->first(); !staffel->eof(); staffel->next())
                    DatensatzKopieren(t, *staffel, QStringLiteral("BAS_ARTICLES_PURCHASEPRICES"),
                        QStringLiteral("BAS_ART_PURPRICES_PRIMARYKEY"),
                        { QStringLiteral("ARTSUPPID"), QStringLiteral("ARTID"), QStringLiteral("EDITUSER"),
                            QStringLiteral("EDITDATE") },
                        { { QStringLiteral("ARTSUPPID"), kopie }, { QStringLiteral("ARTID"), neu } });
            }
        }
        if (eigene)
            eigene->commit();
        // Set only after the commit, so a failed copy leaves the caller's variable untouched.
        neueId = neu;
        return 1;
    } catch (const std::exception& e) {
        // In a caller's transaction the rows inserted before the error are still pending, so on
        // 255 the caller has to roll back rather than commit.
        if (eigene) {
            try {
                eigene->rollback();
            } catch (const std::exception&) {
                // the failed copy is reported below; the transaction ends with the connection
            }
        }
        fehlerZeigen("ArtikelKopieren", e);
        return 255;
    }
}

int ArtikelArchiveren(const QDateTime& vorDatum)
{
    // The NULL test in the subquery is essential: a single NULL ARTID would keep NOT IN from ever
    // being true, and nothing would be archived. The comparison is strict, so an order dated
    // exactly at the cut-off does not protect its article. Articles that were never ordered are
    // archived too.
    return ausfuehren(
        QStringLiteral("UPDATE BAS_ARTICLES SET ARCHIV=1\n"
                       "WHERE ID not in (SELECT  MOV_ORDERS_POSITIONS.ARTID\n"
                       "FROM MOV_ORDERS_POSITIONS INNER JOIN MOV_ORDERS ON "
                       "(MOV_ORDERS_POSITIONS.ORDERID=MOV_ORDERS.ID)\n"
                       "WHERE MOV_ORDERS.ORDERDATE>:VORDATUM AND MOV_ORDERS_POSITIONS.ARTID IS NOT NULL)"),
        [&](fb::Statement& s) { s.paramByName(QStringLiteral("VORDATUM")).setDateTime(vorDatum); },
        "ArtikelArchiveren");
}

int SetzeArchivBeiDatensatz(const QString& tabelle, int id, int wert)
{
    // A table name cannot be bound as a parameter, so it is checked against the fixed list before
    // it enters the SQL; other names return without opening a transaction.
    if (!archivTabelle(tabelle))
        return 255;
    return ausfuehren(
        QStringLiteral("UPDATE %1 SET ARCHIV=:ARCHIV WHERE ID=:ID").arg(tabelle),
        [&](fb::Statement& s) {
            s.paramByName(QStringLiteral("ARCHIV")).setInteger(wert);
            s.paramByName(QStringLiteral("ID")).setInteger(id);
        },
        "SetzeArchivBeiDatensatz");
}

int AktivereArchivBeiTabelle(const QString& tabelle)
{
    if (!archivTabelle(tabelle))
        return 255;
    return ausfuehren(QStringLiteral("UPDATE %1 SET ARCHIV=0").arg(tabelle), {}, "AktivereArchivBeiTabelle");
}
