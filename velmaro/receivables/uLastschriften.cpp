/*
 * Collects the direct debits of unpaid invoices, stores them as banking records of a job, takes
 * such a job back and writes payment file lines. The list comes from locked invoices joined with
 * their payment terms, each turned into a TLastschrift with amount, date, purpose and way of
 * processing. Those entries then feed both the banking records and the file lines. Storing a
 * record runs in the transaction of the caller, whereas deleting a job opens its own, so that
 * payments, account states and records change together or not at all.
 */
#include "velmaro/receivables/uLastschriften.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/documents/engine/uDataModuleVorgaenge.h"
#include "velmaro/receivables/uZahlungenLoeschen.h"

#include <cmath>
#include <stdexcept>

namespace {

// Applied after the placeholders are filled, and equal to the cut of 28 made when the banking
// record is stored.
constexpr int kZweckBreite = 28;
constexpr int kLastschriftZahlungsart = 3;

// Removes blanks inside the text too, so "123 456" becomes "123456"; other white space stays.
QString ohneLeerzeichen(QString s)
{
    s.remove(u' ');
    return s;
}

// Without a transaction from the caller the work runs in the main one, so DataModuleMain must
// exist in that case.
fb::Transaction& oderHaupt(fb::Transaction* t)
{
    return t ? *t : DataModuleMain->IB_TransactionMain();
}

// 0 stands for no user, so a record can be written without anyone logged on.
int benutzer()
{
    return Global && Global->User ? Global->User->ID : 0;
}

int standort()
{
    return Global && Global->Location ? Global->Location->ID : 0;
}

} // namespace

// Replaces each occurrence of a placeholder: "RE <RENR> v. <REDAT>" with invoice 4711 of 5 March
// 2024 gives "RE 4711 v. 05.03.24". An invalid date leaves its place empty. The result may be
// longer than the template, so the caller cuts it afterwards.
QString VerwendungszweckFuellen(const QString& zeile, int rechnungsNr, const QDate& rechnungsDatum, int kundennummer)
{
    QString z = zeile;
    z.replace(QStringLiteral("<RENR>"), QString::number(rechnungsNr));
    z.replace(QStringLiteral("<REDAT>"), rechnungsDatum.toString(QStringLiteral("dd.MM.yy")));
    if (z.contains(QStringLiteral("<KDNR>")))
        z.replace(QStringLiteral("<KDNR>"), QString::number(kundennummer));
    return z;
}

// Returns debits that are not due yet as well; TMPSELECT tells them apart. Entries without bank
// data also stay in the list, marked as impossible, so a caller has to look at EXECUTEKIND and not
// just at the presence of an entry.
QList<TLastschrift> FaelligeLastschriften(const QDate& heute, fb::Transaction* transaktion)
{
    fb::Transaction& t = oderHaupt(transaktion);
    fb::Connection& v = t.connection();
    // the highest processing kind of the own accounts: below 2 everything is printed
    fb::Statement hoechste(v, &t);
    hoechste.setSql(QStringLiteral(
        "select max(OPERATIONKIND) as MAXOK FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2) and (ID > 0)"));
    hoechste.execute();
    const int maxArt = hoechste.hasRow() && !hoechste.fields(0).isNull() ? hoechste.fields(0).asInteger() : 0;

    fb::Cursor r(v, &t);
    // Null counts as 0 on both sides of the attempts test, so a term with REPEATS empty or 0
    // yields no debit. With REPEATS 3, an invoice is listed up to two failed attempts and drops
    // out at the third. The left join keeps invoices whose customer row is gone.
    r.setSql(
        QStringLiteral("select I.ID, I.INVDATE, I.INVNO, I.CUSTID, I.NAME1, I.NAME2, I.CITY, I.COUNTRY, I.TOTALGROSS, "
                       "I.CUSTACCNAME, I.CUSTACCNO, I.BANKNAME, I.BANKCODE, I.BANKINGDATE, I.PAYSTATE, I.ATTEMPTSFAIL, "
                       "I.BANKINGDESC1, I.BANKINGDESC2, P.BANKINGDAYS, P.BANKCHARGE, P.BANKINGDESC1 as P_DESC1, "
                       "P.BANKINGDESC2 as P_DESC2, C.CUSTNO "
                       "from MOV_INVOICES I join SUP_PAYCONDITIONS P on (P.ID = I.PAYCONDITION) "
                       "left join BAS_CUSTOMERS C on (C.ID = I.CUSTID) "
                       "where (I.PAYSTATE<30) AND (I.LOCKED>0) and (P.KIND = :ART) "
                       "and (coalesce(I.ATTEMPTSFAIL, 0) < coalesce(P.REPEATS, 0)) order by I.ID"));
    r.paramByName(QStringLiteral("ART")).setInteger(kLastschriftZahlungsart);
    // One cursor serves all invoices and is closed, bound and opened again for each. If several
    // account rows share number and bank code, the lowest ID wins.
    fb::Cursor konto(v, &t);
    konto.setSql(QStringLiteral("select first 1 ID, OPERATIONKIND, DEBITKIND from BAS_CUSTOMERS_BANKACCOUNTS "
                                "where (CUSTACCNO=:CUSTACCNO) AND (BANKCODE=:BANKCODE) order by ID"));
    fb::CloseAtEnd schliessen { &r, &konto };

    QList<TLastschrift> liste;
    auto text = [&r](const char* f) { return r.fieldByName(QLatin1String(f)).asString().trimmed(); };
    auto zahl = [&r](const char* f) { return r.fieldByName(QLatin1String(f)).asDouble(); };
    for (r.open(); !r.eof(); r.next()) {
        TLastschrift l;
        l.INVID = r.fieldByName(QStringLiteral("ID")).asInteger();
        l.INVNO = r.fieldByName(QStringLiteral("INVNO")).asInteger();
        l.CUSTID = r.fieldByName(QStringLiteral("CUSTID")).asInteger();
        l.NAME1 = text("NAME1");
        l.NAME2 = text("NAME2");
        l.CITY = text("CITY");
        l.COUNTRY = text("COUNTRY");
        l.ACCNAME = text("CUSTACCNAME").left(27);
        l.ACCNO = ohneLeerzeichen(text("CUSTACCNO"));
        l.BANKCODE = ohneLeerzeichen(text("BANKCODE"));
        l.BANKNAME = text("BANKNAME");

        // the processing of the payer's account row (as stored, blanks included)
        konto.close();
        konto.paramByName(QStringLiteral("CUSTACCNO")).setString(r.fieldByName(QStringLiteral("CUSTACCNO")).asString());
        konto.paramByName(QStringLiteral("BANKCODE")).setString(r.fieldByName(QStringLiteral("BANKCODE")).asString());
        konto.open();
        const int kontoArt = konto.eof() ? 0 : konto.fieldByName(QStringLiteral("OPERATIONKIND")).asInteger();
        // The own accounts overrule the payer's row: as long as none of them reaches
        // evBankingSoftware, its kind is ignored. A payer without an account row counts as kind 0
        // and, below, as an ordinary debit.
        l.EXECUTEKIND = maxArt < evBankingSoftware ? afAusdruck : kontoArt;
        l.DEBITKIND = konto.eof() ? eaLastschrift : konto.fieldByName(QStringLiteral("DEBITKIND")).asInteger();

        // the open amount plus the fees of the failed attempts
        const double brutto = zahl("TOTALGROSS");
        const int status = r.fieldByName(QStringLiteral("PAYSTATE")).asInteger();
        rtl::Money offen = rtl::Money::fromDouble(brutto);
        // The payments made so far are looked up only for states other than 10 and only with the
        // documents module loaded; otherwise the gross amount stands as open.
        if (status != 10 && DataModuleVorgaenge)
            offen -= rtl::Money::fromDouble(DataModuleVorgaenge->GezahltenBetragRechnungHolen(l.INVID, l.CUSTID));
        const int fehlversuche = r.fieldByName(QStringLiteral("ATTEMPTSFAIL")).asInteger();
        l.ATTEMPNO = fehlversuche + 1;
        // Each failed attempt adds the charge of the term once. For 119.00 gross, 20.00 paid, a
        // charge of 7.50 and two failures, the fees are 15.00, AMOUNT is 114.00 and ATTEMPNO is 3.
        const rtl::Money gebuehren = rtl::Money::fromDouble(zahl("BANKCHARGE")) * rtl::Money::fromInteger(fehlversuche);
        l.BANKCHARGE = gebuehren.toDouble();
        l.AMOUNT = (offen + gebuehren).rounded().toDouble();

        // due on the collection date, or today when that has passed
        const QDate rechnungsDatum = r.fieldByName(QStringLiteral("INVDATE")).value().toDate();
        const QVariant termin = r.fieldByName(QStringLiteral("BANKINGDATE")).value();
        // A date stored with the invoice goes before the one reckoned from the term. Invoice date
        // 1 March plus 10 days gives 11 March: on 15 March the entry is selected with EXECDATE 15
        // March, on 8 March it is unselected and keeps 11 March.
        l.BANKINGDATE = termin.isValid() && !termin.isNull()
            ? termin.toDate()
            : rechnungsDatum.addDays(r.fieldByName(QStringLiteral("BANKINGDAYS")).asInteger());
        l.TMPSELECT = heute >= l.BANKINGDATE;
        l.EXECDATE = l.TMPSELECT ? heute : l.BANKINGDATE;

        // the purpose lines of the invoice, else of the payment term
        QString z1 = text("BANKINGDESC1"), z2 = text("BANKINGDESC2");
        // The two lines are taken as a pair: when the first is blank, a second line on the invoice
        // is dropped too, so texts from invoice and term never mix.
        if (z1.isEmpty()) {
            z1 = text("P_DESC1");
            z2 = text("P_DESC2");
        }
        const int kundennummer = r.fieldByName(QStringLiteral("CUSTNO")).asInteger();
        // Filled first and cut second, otherwise a placeholder crossing position 28 would be torn
        // apart and stay unreplaced.
        l.DESCRIPTION1 = VerwendungszweckFuellen(z1, l.INVNO, rechnungsDatum, kundennummer).left(kZweckBreite);
        l.DESCRIPTION2 = VerwendungszweckFuellen(z2, l.INVNO, rechnungsDatum, kundennummer).left(kZweckBreite);

        // without bank data nothing can be collected
        if (l.BANKCODE.isEmpty() || l.ACCNO.isEmpty() || l.ACCNAME.isEmpty()) {
            // Has to come after the date and account steps, because it overrides the selection and
            // the kind they have set.
            l.TMPSELECT = false;
            l.EXECUTEKIND = afNichtMoeglich;
        }
        liste.append(l);
    }
    // The stable sort keeps the ID order of the query among debits of the same day.
    std::stable_sort(liste.begin(), liste.end(),
        [](const TLastschrift& a, const TLastschrift& b) { return a.EXECDATE < b.EXECDATE; });
    return liste;
}

// Lists the same rows (KIND 2, positive ID) from which FaelligeLastschriften takes its highest
// processing kind, so both must keep the same condition.
QList<TEigenesKonto> EigeneKonten(fb::Transaction& transaktion)
{
    fb::Cursor c(transaktion.connection(), &transaktion);
    c.setSql(QStringLiteral("SELECT * FROM BAS_CUSTOMERS_BANKACCOUNTS WHERE (KIND=2 AND ID>0) order by ID"));
    fb::CloseAtEnd schliessen { &c };
    QList<TEigenesKonto> liste;
    auto text = [&c](const QString& f) { return c.fieldByName(f).asString().trimmed(); };
    for (c.open(); !c.eof(); c.next()) {
        TEigenesKonto k;
        k.ID = c.fieldByName(QStringLiteral("ID")).asInteger();
        k.LABEL = text(QStringLiteral("LABEL"));
        k.CUSTNAME = text(QStringLiteral("CUSTNAME")).left(27);
        k.BANKCODE = text(QStringLiteral("BANKCODE"));
        k.CUSTACCNO = text(QStringLiteral("CUSTACCNO"));
        k.BANKNAME = text(QStringLiteral("BANKNAME"));
        const int art = c.fieldByName(QStringLiteral("OPERATIONKIND")).asInteger();
        // Kinds below evDruck are lifted to it, so callers need not handle a smaller value.
        k.OPERATIONKIND = art < evDruck ? evDruck : art;
        k.CONNECTKIND = text(QStringLiteral("CONNECTKIND"));
        for (int i = 0; i < 4; ++i) {
            // The columns count from 1 and the arrays from 0: index 0 holds ONLINEPARAM1, index 3
            // holds ONLINEPARAM4.
            k.ONLINEPARAM_NAME[i] = text(QStringLiteral("ONLINEPARAM%1_NAME").arg(i + 1));
            k.ONLINEPARAM_VALUE[i] = text(QStringLiteral("ONLINEPARAM%1_VALUE").arg(i + 1));
        }
        liste.append(k);
    }
    return liste;
}

// Advances the generator by one and returns the new value. Firebird generators stand outside
// transaction control, so a rollback leaves a gap but the number is not handed out again. The name
// goes into the statement text because an identifier cannot be bound; pass only fixed names from
// the code.
int GeneratorWert(const char* generator, fb::Transaction& transaktion)
{
    fb::Statement s(transaktion.connection(), &transaktion);
    s.setSql(QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(QLatin1String(generator)));
    s.execute();
    return s.fields(0).asInteger();
}

// The number is drawn before the insert so that it can be returned to the caller. State 30 is
// fixed, and both dates are the database's current day, not the EXECDATE of the debit. The strings
// are cut here again because not all of them were cut before: FaelligeLastschriften leaves ACCNO,
// BANKCODE and BANKNAME at full length.
int BankingRecordAnlegen(int jobID, const TLastschrift& l, int eigenesKonto, fb::Transaction& transaktion, int art)
{
    const int id = GeneratorWert("MOV_BANKREC_PRIMARY", transaktion);
    fb::Statement s(transaktion.connection(), &transaktion);
    s.setSql(QStringLiteral(
        "insert into MOV_BANKINGRECORDS (ID, JOBID, LOCATION, INVID, CUSTID, KIND, STATE, SELFBANKACCOUNT, CUSTNAME, "
        "CUSTACCNO, BANKNAME, BANKCODE, DEPOSITAMOUNT, DEBITCURRENCY, STARTINGDATE, ENDINGDATE, SKONTOAMOUNT, "
        "DESCRIPTION1, DESCRIPTION2, EDITUSER, EDITDATE) values (:ID, :JOBID, :LOCATION, :INVID, :CUSTID, :KIND, 30, "
        ":SELF, :CUSTNAME, :CUSTACCNO, :BANKNAME, :BANKCODE, :AMOUNT, :CURRENCY, current_date, current_date, 0, "
        ":D1, :D2, :EDITUSER, current_timestamp)"));
    s.paramByName(QStringLiteral("ID")).setInteger(id);
    s.paramByName(QStringLiteral("JOBID")).setInteger(jobID);
    s.paramByName(QStringLiteral("LOCATION")).setInteger(standort());
    s.paramByName(QStringLiteral("INVID")).setInteger(l.INVID);
    s.paramByName(QStringLiteral("CUSTID")).setInteger(l.CUSTID);
    s.paramByName(QStringLiteral("KIND")).setInteger(art);
    s.paramByName(QStringLiteral("SELF")).setInteger(eigenesKonto);
    s.paramByName(QStringLiteral("CUSTNAME")).setString(l.ACCNAME.left(27));
    s.paramByName(QStringLiteral("CUSTACCNO")).setString(l.ACCNO.left(20));
    s.paramByName(QStringLiteral("BANKNAME")).setString(l.BANKNAME.left(40));
    s.paramByName(QStringLiteral("BANKCODE")).setString(l.BANKCODE.left(15));
    s.paramByName(QStringLiteral("AMOUNT")).setDouble(l.AMOUNT);
    s.paramByName(QStringLiteral("CURRENCY")).setString(Waehrung.left(3));
    s.paramByName(QStringLiteral("D1")).setString(l.DESCRIPTION1.left(28));
    s.paramByName(QStringLiteral("D2")).setString(l.DESCRIPTION2.left(28));
    s.paramByName(QStringLiteral("EDITUSER")).setInteger(benutzer());
    s.execute();
    return id;
}

// Sets the state of the customer's accounts marked for a single debit. 1 means the statement ran,
// even if no row matched, as for an ordinary account; -1 means it failed. The exception ends here,
// so a caller that needs all or nothing must test the result, as JobLoeschen does.
int EinmaligenEinzugPruefen(
    const QString& kontonummer, const QString& bankleitzahl, int kundeID, int status, fb::Transaction& transaktion)
{
    try {
        fb::Statement s(transaktion.connection(), &transaktion);
        // the debit carries number and bank code without blanks; the account row may hold some
        s.setSql(QStringLiteral("UPDATE BAS_CUSTOMERS_BANKACCOUNTS SET STATE=:STATE WHERE (DEBITONCE=1 AND "
                                "CUSTID=:CUSTID AND replace(BANKCODE, ' ', '')=:BANKCODE AND "
                                "replace(CUSTACCNO, ' ', '')=:KTO)"));
        s.paramByName(QStringLiteral("STATE")).setInteger(status);
        s.paramByName(QStringLiteral("CUSTID")).setInteger(kundeID);
        s.paramByName(QStringLiteral("BANKCODE")).setString(QString(bankleitzahl).remove(u' '));
        s.paramByName(QStringLiteral("KTO")).setString(QString(kontonummer).remove(u' '));
        s.execute();
        return 1;
    } catch (const std::exception&) {
        return -1;
    }
}

// Works record by record: look for exported payments, delete the payment groups, reactivate the
// single-debit account; the records themselves go last. Any failure undoes the records already
// handled and reaches the caller as an exception. A job without records passes through and
// commits.
void JobLoeschen(int jobID)
{
    // a transaction of its own (the main one commits every statement); a row another user
    // holds ends it at once instead of waiting
    fb::Connection& v = DataModuleMain->IB_ConnectionMain;
    fb::Transaction t(v);
    t.setLockWait(false);
    struct Satz
    {
        int id, kunde;
        QString konto, blz;
    };
    // Read completely before the first change, so the cursor is closed when the deletions start.
    QList<Satz> saetze;
    {
        fb::Cursor c(v, &t);
        c.setSql(QStringLiteral(
            "select ID, INVID, CUSTACCNO, BANKCODE, CUSTID from MOV_BANKINGRECORDS where JOBID = :JOBID"));
        c.paramByName(QStringLiteral("JOBID")).setInteger(jobID);
        fb::CloseAtEnd schliessen { &c };
        for (c.open(); !c.eof(); c.next())
            saetze.append(
                { c.fieldByName(QStringLiteral("ID")).asInteger(), c.fieldByName(QStringLiteral("CUSTID")).asInteger(),
                    c.fieldByName(QStringLiteral("CUSTACCNO")).asString().trimmed(),
                    c.fieldByName(QStringLiteral("BANKCODE")).asString().trimmed() });
    }
    try {
        for (const Satz& s : saetze) {
            QList<int> gruppen;
            {
                fb::Cursor g(v, &t);
                // Grouping names each payment group once, even if several of its rows belong to
                // this record; a repeated number would have the group deleted twice.
                g.setSql(QStringLiteral("SELECT MAINPAYMENTID FROM MOV_PAYMENTS where BANKINGRECORDID = "
                                        ":BANKINGRECORDID GROUP BY MAINPAYMENTID"));
                g.paramByName(QStringLiteral("BANKINGRECORDID")).setInteger(s.id);
                fb::CloseAtEnd schliessen { &g };
                for (g.open(); !g.eof(); g.next())
                    gruppen.append(g.fields(0).asInteger());
            }
            // a payment the bookkeeping has would vanish from the books without a trace
            for (int gruppe : gruppen)
                if (const int nr = ExportNummerDerGruppe(t, gruppe); nr > 0)
                    throw std::runtime_error(BereitsExportiertText(
                        QStringLiteral("Ein Zahlungseingang dieses Jobs"), nr, QStringLiteral("gelöscht"))
                                                 .toStdString());
            // Starts only when all groups of this record have passed the export test. If a later
            // record fails the test, the rollback brings these groups back.
            for (int gruppe : gruppen) {
                int status = 0;
                LoeschenKomplett(gruppe, status, false, t);
            }
            // The result must be tested, since a failed update raises nothing by itself and the
            // job would otherwise be committed with the account left as it was.
            if (EinmaligenEinzugPruefen(s.konto, s.blz, s.kunde, 1, t) < 0)
                throw std::runtime_error("Die Bankverbindung konnte nicht wieder aktiviert werden.");
        }
        fb::Statement d(v, &t);
        d.setSql(QStringLiteral("DELETE FROM MOV_BANKINGRECORDS WHERE JOBID=:BANKINGRECORDID"));
        // Despite its name the parameter carries the job number, so a single statement removes all
        // records of the job.
        d.paramByName(QStringLiteral("BANKINGRECORDID")).setInteger(jobID);
        d.execute();
        t.commit();
    } catch (...) {
        // The transaction may already be over at this point, and only an open one is rolled back;
        // the bare throw passes on the original exception.
        if (t.inTransaction())
            t.rollback();
        throw;
    }
}

// Names 14 columns in the order in which ZahlungsdateiZeile writes them, with the same closing
// semicolon; a change to one needs the same change to the other.
const QString kZahlungsdateiKopf
    = QStringLiteral("RechnungsID;AuftraggeberName;AuftraggeberKonto;AuftraggeberBLZ;AuftraggeberBank;EmpfaengerName;"
                     "EmpfaengerKonto;EmpfaengerBLZ;EmpfaengerBank;Termin;Betrag;Waehrung;Verwendung1;Verwendung2;");

QString ZahlungsdateiZeile(const TEigenesKonto& k, const TLastschrift& l, const QString& waehrung)
{
    // Inner quotes are doubled, so Haus "Nord" becomes "Haus ""Nord""", and a semicolon in a name
    // or purpose does not split the field. Account numbers, bank codes and currency go out
    // unquoted and must not contain one.
    auto q = [](QString s) { return u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    const QString betrag = rtl::Money::fromAmount(l.AMOUNT).toGerman(2, false);
    const QStringList felder { QString::number(l.INVID), q(k.CUSTNAME), k.CUSTACCNO, k.BANKCODE, q(k.BANKNAME),
        q(l.ACCNAME), l.ACCNO, l.BANKCODE, q(l.BANKNAME), l.EXECDATE.toString(QStringLiteral("dd.MM.yy")), betrag,
        waehrung, q(l.DESCRIPTION1), q(l.DESCRIPTION2) };
    return felder.join(u';') + u';';
}

QString ZahlungsdateiPfad(QString pfad, int mandant)
{
    // Only the first placeholder is replaced, and 9 is its length: "export/<MANDANT>/aus" with 3
    // becomes "export/3/aus". A path without it comes back unchanged.
    const int i = pfad.indexOf(QStringLiteral("<MANDANT>"));
    if (i >= 0)
        pfad.replace(i, 9, QString::number(mandant));
    return pfad;
}
