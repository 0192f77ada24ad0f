/*
 * Copies a customer or supplier with its child rows, and archives the partners without a recent
 * order or purchase. A copy runs in one transaction and in a fixed order: the partner row first,
 * because the children need its new ID; then the children, noting source ID and copy ID; last an
 * update of the partner row, whose reference columns need the IDs of the copied children. A
 * transaction passed by the caller is neither committed nor rolled back here, while one made here
 * is ended here. The results are 1 for success and 255 for a failure.
 */
#include "velmaro/partners/uPartnerKopieren.h"

#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/partners/uFormKunden.h"
#include "velmaro/partners/uFormLieferanten.h"

#include <QSet>

#include <map>

// Copies the current row of quelle into a new row of tabelle and returns its ID. Columns are
// matched by position, not by name, so quelle has to deliver them in the table's own order, as
// SELECT * does. The names in ohne must be upper case, since they are compared with the
// upper-cased column name. Nothing is committed here.
int DatensatzKopieren(fb::Transaction& t, fb::Query& quelle, const QString& tabelle, const QString& generator,
    const QSet<QString>& ohne, const std::map<QString, QVariant>& setzen)
{
    fb::Query ziel(DataModuleMain->IB_ConnectionMain, &t);
    // The query is there for its columns and the append; no source row is wanted from it.
    ziel.setSql(QStringLiteral("SELECT * FROM %1 WHERE ID=-1000").arg(tabelle));
    ziel.setRequestLive(true);
    ziel.setGeneratorLinks({ QStringLiteral("ID=") + generator });
    ziel.open();
    ziel.append();
    for (int i = 0; i < quelle.fieldCount() && i < ziel.fieldCount(); ++i) {
        const QString name = ziel.fields(i).fieldName().toUpper();
        if (name == QLatin1String("ID") || ohne.contains(name))
            continue;
        ziel.fields(i).setValue(quelle.fields(i).value());
    }
    // Runs after the loop, so a value in setzen wins over a copied one.
    for (const auto& [feld, wert] : setzen)
        ziel.fieldByName(feld).setValue(wert);
    // The stamp comes last and replaces whatever was copied or set, so the table must have both
    // EDITUSER and EDITDATE.
    ziel.fieldByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
    ziel.fieldByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
    // Read before the post, while the new row is still the one being edited; the generator link
    // has to have filled it by then.
    const int id = ziel.fieldByName(QStringLiteral("ID")).asInteger();
    ziel.post();
    return id;
}

namespace {

// Ties the reads and inserts of one copy to the same transaction, so that later steps see the rows
// inserted before them, committed or not.
struct Kopierer
{
    fb::Transaction& t;

    std::unique_ptr<fb::Query> lesen(const QString& sql, const QString& param, int wert)
    {
        auto q = std::make_unique<fb::Query>(DataModuleMain->IB_ConnectionMain, &t);
        q->setSql(sql);
        q->paramByName(param).setInteger(wert);
        q->open();
        return q;
    }

    int zeile(fb::Query& quelle, const QString& tabelle, const QString& generator, const QSet<QString>& ohne,
        const std::map<QString, QVariant>& setzen)
    {
        return DatensatzKopieren(t, quelle, tabelle, generator, ohne, setzen);
    }

    // copies the child rows of parent in tabelle to neuId; the copies of the rows that
    // verweise name (source id -> copy id) are noted there
    void kinder(const QString& tabelle, const QString& generator, const QString& spalte, int parent, int neuId,
        std::map<int, int>& kopien)
    {
        // spalte serves as column and as parameter name: for CUSTID the condition reads "WHERE
        // CUSTID=:CUSTID".
        auto q = lesen(QStringLiteral("SELECT * FROM %1 WHERE %2=:%2").arg(tabelle, spalte), spalte, parent);
        for (q->first(); !q->eof(); q->next()) {
            const int alt = q->fieldByName(QStringLiteral("ID")).asInteger();
            // The copies carry neuId in spalte, so they do not belong to the rows selected for
            // parent. With source row 12 copied as 57, kopien[12] becomes 57.
            kopien[alt] = zeile(*q, tabelle, generator,
                { spalte, QStringLiteral("EDITUSER"), QStringLiteral("EDITDATE") }, { { spalte, neuId } });
        }
    }
};

// the copies of the rows the source's reference columns name, set on the new row
void verweiseSetzen(fb::Transaction& t, const QString& tabelle, int neuId, const std::map<QString, int>& verweise)
{
    // Without a reference the partner row needs no second write.
    if (verweise.empty())
        return;
    // Has to be the transaction that inserted neuId; another one would not see the row before the
    // commit.
    fb::Query q(DataModuleMain->IB_ConnectionMain, &t);
    q.setSql(QStringLiteral("SELECT * FROM %1 WHERE ID=:IDNEU").arg(tabelle));
    q.setRequestLive(true);
    q.paramByName(QStringLiteral("IDNEU")).setInteger(neuId);
    q.open();
    q.edit();
    for (const auto& [feld, id] : verweise)
        q.fieldByName(feld).setInteger(id);
    q.post();
}

void verweisMerken(
    fb::Query& quelle, const QString& feld, const std::map<int, int>& kopien, std::map<QString, int>& verweise)
{
    const int alt = quelle.fieldByName(feld).asInteger();
    // Zero or less counts as no reference.
    if (alt <= 0)
        return;
    // kopien must already be filled by kinder. If CONTACTIDORD was 12 and contact 12 was copied as
    // 57, the new row gets 57. An ID that is not among the copied children is dropped, so the copy
    // never points at a row of the source partner.
    if (auto it = kopien.find(alt); it != kopien.end())
        verweise[feld] = it->second;
}

enum class Partner { Kunde, Lieferant };

int kopieren(Partner art, fb::Transaction* transaktion, int id, int& neueId)
{
    const bool kunde = art == Partner::Kunde;
    std::unique_ptr<fb::Transaction> eigene;
    if (!transaktion) {
        eigene = std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain);
        transaktion = eigene.get();
    }
    try {
        Kopierer k { *transaktion };
        const QString tabelle = kunde ? QStringLiteral("BAS_CUSTOMERS") : QStringLiteral("BAS_SUPPLIER");
        auto quelle = k.lesen(QStringLiteral("SELECT * FROM %1 WHERE ID=:ID").arg(tabelle), QStringLiteral("ID"), id);
        // An unknown id ends with 255 but without a message, and neueId stays as it was.
        if (quelle->isEmpty()) {
            if (eigene)
                eigene->rollback();
            return 255;
        }
        int nummer = 1000;
        // A failure to find the next number does not stop the copy, which then goes on with 1000.
        try {
            nummer = kunde ? NaechsteKundennummerErmitteln(0) : NaechsteLieferantennummerErmitteln();
        } catch (const std::exception&) {
            nummer = 1000;
        }
        // The number is set anew, and the contact and bank account columns would still name the
        // source's rows, so verweiseSetzen fills them later. The other columns listed stay as the
        // append left them, apart from the edit stamp.
        const QStringList ohne = kunde
            ? QStringList { QStringLiteral("CUSTNO"), QStringLiteral("CONTACTIDORD"), QStringLiteral("CONTACTIDDEL"),
                  QStringLiteral("CONTACTIDINV"), QStringLiteral("BANKACCOUNT"), QStringLiteral("OUTLOOKENTRYID"),
                  QStringLiteral("WEBSHOP"), QStringLiteral("WS_CUSTNO"), QStringLiteral("WS_LOGIN"),
                  QStringLiteral("WS_SETINACTIV"), QStringLiteral("EDITUSER"), QStringLiteral("EDITDATE") }
            : QStringList { QStringLiteral("SUPPNO"), QStringLiteral("CONTACTIDMAIN"), QStringLiteral("EDITUSER"),
                  QStringLiteral("EDITDATE") };
        const int neu = k.zeile(*quelle, tabelle,
            kunde ? QStringLiteral("BAS_CUST_PRIMARYKEY") : QStringLiteral("BAS_SUPPLIER_PRIMARYKEY"),
            QSet<QString>(ohne.begin(), ohne.end()),
            { { kunde ? QStringLiteral("CUSTNO") : QStringLiteral("SUPPNO"), nummer } });
        std::map<QString, int> verweise;
        if (kunde) {
            std::map<int, int> konten, kontakte;
            k.kinder(QStringLiteral("BAS_CUSTOMERS_BANKACCOUNTS"), QStringLiteral("BAS_CUSTACC_PRIMARY"),
                QStringLiteral("CUSTID"), id, neu, konten);
            verweisMerken(*quelle, QStringLiteral("BANKACCOUNT"), konten, verweise);
            k.kinder(QStringLiteral("BAS_CUSTOMERS_CONTACTS"), QStringLiteral("BAS_CUST_CONT_PRIMARYKEY"),
                QStringLiteral("CUSTID"), id, neu, kontakte);
            // The three columns may name the same contact; they then get the same copy, as it is
            // looked up in one map.
            for (const char* feld : { "CONTACTIDORD", "CONTACTIDDEL", "CONTACTIDINV" })
                verweisMerken(*quelle, QLatin1String(feld), kontakte, verweise);
        } else {
            std::map<int, int> kontakte;
            k.kinder(QStringLiteral("BAS_SUPPLIER_CONTACTS"), QStringLiteral("BAS_SUPPCONT_PRIMARYKEY"),
                QStringLiteral("SUPPLIERID"), id, neu, kontakte);
            verweisMerken(*quelle, QStringLiteral("CONTACTIDMAIN"), kontakte, verweise);
        }
        verweiseSetzen(*transaktion, tabelle, neu, verweise);
        if (eigene)
            eigene->commit();
        // Set after the commit, so a failed commit leaves the caller's neueId untouched.
        neueId = neu;
        return 1;
    } catch (const std::exception& e) {
        // In the caller's transaction the rows inserted so far remain, and the caller decides on
        // them after a 255.
        if (eigene) {
            // An error of the rollback is dropped so that the message below still reports the one
            // that stopped the copy.
            try {
                eigene->rollback();
            } catch (const std::exception&) {
            }
        }
        const QString routine = kunde ? QStringLiteral("KundenKopieren") : QStringLiteral("LieferantenKopieren");
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
            QStringLiteral("In der Funktion uDataModuleVorgangsFunktionen.%1 ist ein Fehler aufgetreten!\r\nMeldung: ")
                    .arg(routine)
                + QString::fromUtf8(e.what()),
            ui::buttons(ui::Ok) });
        return 255;
    }
}

// Runs sql, which must contain :VORDATUM, in a transaction of its own. A failed update is rolled
// back and known to the caller by the 255; the message appears when the rollback fails too.
int archivieren(const QString& sql, const QDateTime& vorDatum, const char* routine)
{
    fb::Transaction t(DataModuleMain->IB_ConnectionMain);
    try {
        fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
        s.setSql(sql);
        s.paramByName(QStringLiteral("VORDATUM")).setDateTime(vorDatum);
        s.execute();
        t.commit();
        return 1;
    } catch (const std::exception&) {
        try {
            t.rollback();
        } catch (const std::exception& e) {
            ui::showMessage({ ui::Icon::Error, QStringLiteral("Fehler"),
                QStringLiteral("In der Funktion uDataModuleVorgangsFunktionen.%1 ist ein Fehler aufgetreten!\r\n"
                               "Meldung: ")
                        .arg(QLatin1String(routine))
                    + QString::fromUtf8(e.what()),
                ui::buttons(ui::Ok) });
        }
        return 255;
    }
}

} // namespace

int KundenKopieren(fb::Transaction* transaktion, int id, int& neueId)
{
    return kopieren(Partner::Kunde, transaktion, id, neueId);
}

int LieferantenKopieren(fb::Transaction* transaktion, int id, int& neueId)
{
    return kopieren(Partner::Lieferant, transaktion, id, neueId);
}

// Customers without any order are archived as well. An order dated exactly vorDatum does not keep
// its customer out, as the comparison is ">". Customers with later orders keep the ARCHIV value
// they have. The null filter is essential: a single null CUSTID in the list would make NOT IN
// unknown for the other customers, and none would be archived.
int KundenArchiveren(const QDateTime& vorDatum)
{
    return archivieren(
        QStringLiteral(
            "UPDATE BAS_CUSTOMERS SET ARCHIV=1\n"
            "WHERE ID not in (SELECT CUSTID FROM MOV_ORDERS WHERE ORDERDATE>:VORDATUM AND CUSTID IS NOT NULL)"),
        vorDatum, "KundenArchiveren");
}

// The same rule with purchases: a supplier stays untouched if at least one purchase is later than
// vorDatum, and the null filter on SUPPLIERID is needed for the same reason.
int LieferantenArchiveren(const QDateTime& vorDatum)
{
    return archivieren(
        QStringLiteral("UPDATE BAS_SUPPLIER SET ARCHIV=1\n"
                       "WHERE ID not in (SELECT SUPPLIERID FROM MOV_PURCHASE WHERE PURCHASEDATE>:VORDATUM\n"
                       "AND SUPPLIERID IS NOT NULL)"),
        vorDatum, "LieferantenArchiveren");
}
