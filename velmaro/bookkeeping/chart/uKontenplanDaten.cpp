/*
 * Copies, checks, exports and imports the rows of BAS_FINACC_PLAN inside the caller's transaction,
 * which is never committed here: a success lasts only once the caller commits. Copy and import
 * first collect their rows in memory, then set a Sicherungspunkt and write; leaving before
 * bestaetigen() takes back just that work and keeps what the caller did earlier. Export and import
 * share the column list and line format of dbadmin, so a change there affects both directions.
 * KontoVerwendung expects the list built by StandardkontenSammeln, which can be collected once and
 * used for many accounts.
 */
#include "velmaro/bookkeeping/chart/uKontenplanDaten.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/FileReplace.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/dbadmin/uKontenplanDatei.h"

#include <QDateTime>
#include <QStringList>

namespace bookkeeping {

namespace {

// takes back everything a failed piece of work wrote into the transaction
class Sicherungspunkt
{
public:
    // If setting the savepoint throws, the object never comes to life and its destructor does not
    // run; nothing was written under it by then.
    Sicherungspunkt(fb::Transaction& t, const QString& name)
        : t_(t)
        , name_(name)
    {
        t_.savepoint(name_);
    }
    ~Sicherungspunkt()
    {
        // Runs on every exit without bestaetigen(), an exception included. Rolling back to a
        // savepoint undoes the later writes but keeps the savepoint itself, so it is released as
        // well. Nothing may escape from here: a second exception during unwinding would end the
        // program.
        if (offen_) {
            try {
                t_.rollbackTo(name_);
                t_.releaseSavepoint(name_);
            } catch (...) { // the transaction is gone: its rollback took the work back already
            }
        }
    }
    void bestaetigen()
    {
        // The flag changes only after the release: should the release throw, offen_ is still true
        // and the destructor rolls the work back.
        t_.releaseSavepoint(name_);
        offen_ = false;
    }

private:
    fb::Transaction& t_;
    QString name_;
    bool offen_ = true;
};

// The statement passed in must name its count ANZAHL and its parameter KONTO, as both are looked
// up by name.
int zaehlen(fb::Transaction& t, const QString& sql, int konto)
{
    fb::Statement q(t.connection(), &t);
    q.setSql(sql);
    q.paramByName(QStringLiteral("KONTO")).setInteger(konto);
    q.execute();
    return q.hasRow() ? q.fieldByName(QStringLiteral("ANZAHL")).asInteger() : 0;
}

} // namespace

int KontenplanKopieren(fb::Transaction& t, int jahr, int benutzer, const std::function<void(int)>& beginn,
    const std::function<void()>& schritt)
{
    return KontenplanUebertragen(t, jahr, jahr + 1, benutzer, beginn, schritt);
}

int LetzterKontenplanVor(fb::Transaction& t, int jahr)
{
    fb::Cursor q(t.connection(), &t);
    q.setSql(QStringLiteral("select max(BOOKINGYEAR) from BAS_FINACC_PLAN where BOOKINGYEAR < :BOOKINGYEAR"));
    q.paramByName(QStringLiteral("BOOKINGYEAR")).setInteger(jahr);
    q.open();
    // max() over no rows still yields one row, holding null, so the null test is what detects "no
    // earlier chart". With charts for 2019 and 2021, asking for 2024 gives 2021: gaps are skipped,
    // and the year asked for does not count.
    const int letztes = q.eof() || q.fields(0).isNull() ? 0 : q.fields(0).asInteger();
    q.close();
    return letztes;
}

int KontenplanUebertragen(fb::Transaction& t, int jahr, int nach, int benutzer, const std::function<void(int)>& beginn,
    const std::function<void()>& schritt)
{
    fb::Connection& c = t.connection();
    // the source rows first: the inserts must not run into the open cursor
    struct Zeile
    {
        QList<QVariant> werte;
    };
    // spalten and the werte of each row share one index, which also numbers the insert parameters.
    QStringList spalten;
    std::vector<Zeile> zeilen;
    {
        fb::Cursor q(c, &t);
        // With "select *" the columns are learned at run time, so a column added to the table is
        // copied without a change here.
        q.setSql(QStringLiteral("select * from BAS_FINACC_PLAN where BOOKINGYEAR = :BOOKINGYEAR order by ID"));
        q.paramByName(QStringLiteral("BOOKINGYEAR")).setInteger(jahr);
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i)
            spalten << q.column(i).name;
        for (; !q.eof(); q.next()) {
            Zeile z;
            for (int i = 0; i < q.fieldCount(); ++i)
                z.werte << q.fields(i).value();
            zeilen.push_back(std::move(z));
        }
        q.close();
    }
    // Called before the check for an empty chart, so a progress display also learns of 0 rows.
    if (beginn)
        beginn(int(zeilen.size()));
    if (zeilen.empty())
        return 0;

    // Parameters are numbered by position: for the columns ID and BOOKINGYEAR in that order, the
    // insert reads "(ID, BOOKINGYEAR) values (:P0, :P1)".
    QStringList marken;
    for (int i = 0; i < spalten.size(); ++i)
        marken << QStringLiteral(":P%1").arg(i);
    fb::Statement ins(c, &t);
    ins.setSql(QStringLiteral("insert into BAS_FINACC_PLAN (%1) values (%2)")
                   .arg(spalten.join(QStringLiteral(", ")), marken.join(QStringLiteral(", "))));
    // Taken once, so all rows of one copy carry the same time.
    const QDateTime jetzt = QDateTime::currentDateTime();
    // Set only when there is something to write. An exception from an insert, or from schritt,
    // leaves through this object and removes the rows copied so far.
    Sicherungspunkt punkt(t, QStringLiteral("KONTENPLAN_KOPIEREN"));
    for (const Zeile& z : zeilen) {
        for (int i = 0; i < spalten.size(); ++i) {
            const QString& s = spalten.at(i);
            QVariant v = z.werte.at(i);
            if (s == QLatin1String("INSERTUSER") || s == QLatin1String("EDITUSER"))
                v = benutzer;
            else if (s == QLatin1String("INSERTDATE") || s == QLatin1String("EDITDATE"))
                v = jetzt;
            else if (s == QLatin1String("BOOKINGYEAR"))
                v = nach;
            ins.paramByName(QStringLiteral("P%1").arg(i)).setValue(v);
        }
        ins.execute();
        if (schritt)
            schritt();
    }
    punkt.bestaetigen();
    return int(zeilen.size());
}

QList<int> StandardkontenSammeln(const TAnwendungsparameter& p)
{
    // An account entered in several settings appears several times; the usage check only asks
    // whether the list contains a number, so this does no harm.
    QList<int> konten;
    for (int k :
        { p.FibuKontoStandardErloeseMwStFrei, p.FibuKontoStandardErloeseMwStSatz1, p.FibuKontoStandardErloeseMwStSatz2,
            p.FibuKontoStandardErloeseMwStSatz3, p.FibuKontoStandardErloeseMwStSatz4, p.FibuKontoStandardDebitor,
            p.FibuKontoMwStSatz1, p.FibuKontoMwStSatz2, p.FibuKontoMwStSatz3, p.FibuKontoMwStSatz4,
            p.FibuKontoVorsteuerSatz1, p.FibuKontoVorsteuerSatz2, p.FibuKontoVorsteuerSatz3, p.FibuKontoVorsteuerSatz4,
            p.FibuKontoStandardKassenbuch, p.FibuKontoSkonti, p.FibuKontoZuschlaege, p.FibuKontoKreditkartenprovisionen,
            p.FibuKontoBankgebuehren })
        if (k > 0)
            konten << k;
    return konten;
}

bool KontoVerwendung(fb::Transaction& t, int konto, const QList<int>& standardkonten, QString& satz)
{
    satz.clear();
    // Numbers below 1 are no accounts. Without this exit, a 0 stored in one of the queried columns
    // would count as a use.
    if (konto < 1)
        return false;
    // All places are queried even after a first hit, because the sentence is to list each of them.
    // Account 1000 in payments and in the settings gives "im Kassenbuch, in den Einstellungen der
    // Standardkonten".
    const bool zahlungen
        = zaehlen(t, QStringLiteral("SELECT COUNT(ID) AS ANZAHL FROM MOV_PAYMENTS WHERE (ACCOUNTNO=:KONTO)"), konto)
        > 0;
    const bool artikel
        = zaehlen(t,
              QStringLiteral("SELECT COUNT(ID) AS ANZAHL FROM BAS_ARTICLES WHERE ((FINANCIALACCOUNTVAT0=:KONTO) "
                             "OR (FINANCIALACCOUNTVAT1=:KONTO) OR (FINANCIALACCOUNTVAT2=:KONTO))"),
              konto)
        > 0;
    const bool banken
        = zaehlen(t,
              QStringLiteral(
                  "SELECT COUNT(ID) AS ANZAHL FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (FINANCIALACCOUNT=:KONTO)"),
              konto)
        > 0;
    const bool standard = standardkonten.contains(konto);

    QStringList orte;
    if (zahlungen)
        orte << QStringLiteral("im Kassenbuch");
    if (banken)
        orte << QStringLiteral("in den Einstellungen der Bankverbindungen");
    if (standard)
        orte << QStringLiteral("in den Einstellungen der Standardkonten");
    if (!orte.isEmpty())
        satz = QStringLiteral("Das Konto \"%1\" wird %2 verwendet!").arg(konto).arg(orte.join(QStringLiteral(", ")));
    // Callers must go by this result and not by satz: an account used only by articles gives true
    // with an empty sentence.
    return zahlungen || artikel || banken || standard;
}

bool KontenplanExportieren(fb::Transaction& t, const QString& datei, QString& fehler)
{
    fehler.clear();
    QStringList spalten;
    for (const char* s : dbadmin::KontenplanDateiSpalten)
        spalten << QString::fromLatin1(s);
    // The whole content is built in memory first, so a text that cannot be written ends the export
    // before the target file is touched.
    QByteArray inhalt;
    {
        fb::Cursor q(t.connection(), &t);
        // by account number, the years of one account in their order (a file that is the
        // same for the same chart)
        q.setSql(QStringLiteral("select %1 from BAS_FINACC_PLAN order by ID, BOOKINGYEAR")
                     .arg(spalten.join(QStringLiteral(", "))));
        for (q.open(); !q.eof(); q.next()) {
            QList<QVariant> werte;
            // The index i serves the query, the field kinds and the column names alike, so all
            // three must keep the order of KontenplanDateiSpalten.
            for (int i = 0; i < dbadmin::KontenplanDateiFelder; ++i) {
                const QVariant v = q.fields(i).value();
                if (dbadmin::KontenplanFeldArtVon(i) == dbadmin::KontenplanFeldArt::Text && !v.isNull()
                    && !dbadmin::KontenplanTextSchreibbar(v.toString())) {
                    fehler = QStringLiteral("Das Konto \"%1\" des Buchungsjahres %2 enthält im Feld '%3' ein Semikolon "
                                            "oder einen Zeilenumbruch.\r\n\r\nDer Kontenplan kann so nicht exportiert "
                                            "werden. Bitte ändern Sie zuerst den Text des Kontos.")
                                 .arg(q.fieldByName(QStringLiteral("ID")).asInteger())
                                 .arg(q.fieldByName(QStringLiteral("BOOKINGYEAR")).asInteger())
                                 .arg(spalten.at(i));
                    return false;
                }
                werte << v;
            }
            inhalt += dbadmin::KontenplanZeileSchreiben(werte);
        }
        q.close();
    }
    QString grund;
    if (!rtl::replaceFileContent(datei, inhalt, &grund)) {
        fehler = QStringLiteral("Der Kontenplan konnte nicht in die Datei \"%1\" geschrieben werden.\r\n\r\n(%2)")
                     .arg(datei, grund);
        return false;
    }
    return true;
}

bool KontenplanDateiImportieren(
    fb::Transaction& t, const QByteArray& roh, QString& fehler, const std::function<void(int, int)>& fortschritt)
{
    fehler.clear();
    const QString hinweis = QStringLiteral("\r\n\r\nDer bisherige Kontenplan bleibt unverändert.");
    // the whole file is read and checked before anything is deleted
    const QStringList zeilen = dbadmin::KontenplanDateiZeilen(roh);
    std::vector<QList<QVariant>> konten;
    konten.reserve(size_t(zeilen.size()));
    for (int i = 0; i < zeilen.size(); ++i) {
        QList<QVariant> werte;
        QString grund;
        if (!dbadmin::KontenplanZeileLesen(zeilen.at(i), werte, grund)) {
            fehler = QStringLiteral("Die Datei kann nicht übernommen werden. Zeile %1: %2").arg(i + 1).arg(grund)
                + hinweis;
            return false;
        }
        // Positions 0 and 14 are the account number and booking year in the file's column order;
        // they must move along if that order changes.
        const QVariant id = werte.at(0);
        const QVariant jahr = werte.at(14);
        // A number that cannot be converted becomes 0 and is refused here too.
        if (id.isNull() || id.toLongLong() < 1 || jahr.isNull()) {
            fehler = QStringLiteral("Die Datei kann nicht übernommen werden. Zeile %1: Kontonummer oder "
                                    "Buchungsjahr fehlt.")
                         .arg(i + 1)
                + hinweis;
            return false;
        }
        konten.push_back(std::move(werte));
    }
    // An empty file must stop here; going on would delete every account and insert none.
    if (konten.empty()) {
        fehler = QStringLiteral("Die Datei enthält keine Konten.") + hinweis;
        return false;
    }

    QStringList spalten, marken;
    for (const char* s : dbadmin::KontenplanDateiSpalten) {
        spalten << QString::fromLatin1(s);
        marken << u':' + QString::fromLatin1(s);
    }
    fb::Connection& c = t.connection();
    // Stands outside the try block so that it is still open in the catch branch; the return there
    // destroys it and brings the old chart back. Exceptions other than fb::Error pass the catch
    // but are rolled back the same way.
    Sicherungspunkt punkt(t, QStringLiteral("KONTENPLAN_IMPORT"));
    // Tells the catch branch what failed: 1 and up is the row being inserted, 0 the deletion or
    // the stamping. If the third insert fails, nr is 3 and the message says "Zeile 3", the same
    // count as i + 1 in the check above.
    int nr = 0;
    try {
        fb::Statement loeschen(c, &t);
        loeschen.setSql(QStringLiteral("delete from BAS_FINACC_PLAN"));
        loeschen.execute();
        fb::Statement ins(c, &t);
        ins.setSql(QStringLiteral("insert into BAS_FINACC_PLAN (%1) values (%2)")
                       .arg(spalten.join(QStringLiteral(", ")), marken.join(QStringLiteral(", "))));
        for (const QList<QVariant>& werte : konten) {
            ++nr;
            for (int i = 0; i < spalten.size(); ++i)
                ins.paramByName(spalten.at(i)).setValue(werte.at(i));
            ins.execute();
            if (fortschritt)
                fortschritt(nr, int(konten.size()));
        }
        nr = 0;
        fb::Statement stempel(c, &t);
        // Needs no condition, as the deletion above left only the imported rows. Here 'now' is
        // resolved by the database server, while the copy of a year uses this machine's clock.
        stempel.setSql(QStringLiteral("update BAS_FINACC_PLAN set LOCATION=0, INSERTUSER=-100, INSERTDATE='now', "
                                      "EDITUSER=-101, EDITDATE='now'"));
        stempel.execute();
    } catch (const fb::Error& e) {
        fehler = (nr > 0 ? QStringLiteral("Die Datei kann nicht übernommen werden. Zeile %1: ").arg(nr)
                         : QStringLiteral("Die Datei kann nicht übernommen werden: "))
            + e.message() + hinweis;
        return false; // the savepoint takes the deletion and the rows written back
    }
    punkt.bestaetigen();
    return true;
}

} // namespace bookkeeping
