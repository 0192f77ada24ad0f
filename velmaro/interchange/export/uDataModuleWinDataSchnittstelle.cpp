/*
 * Exchanges open items with an outside banking program in three stages: export the open invoices
 * to a text file, run the tool, book the payments file it leaves behind. OPOSAusfuehren chains the
 * stages and stops only when the export fails; a tool that cannot be started does not stop the
 * import. The import first renames the payments file to a work name, then books it line by line in
 * the one transaction IB_TransactionPayments, which is committed for the whole file or rolled
 * back. Verdicts are appended to the lines themselves, so the same list becomes the import log or
 * the error log. The single instance has to be made by DataModuleWinDataSchnittstelleErzeugen,
 * after the main data module, before it can be used.
 */
#include "velmaro/interchange/export/uDataModuleWinDataSchnittstelle.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Error.h"
#include "platform/fb/Query.h"
#include "platform/fb/Statement.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uAnwendungStarten.h"
#include "velmaro/core/routines/uProgrammPfade.h"
#include "velmaro/receivables/uFO_ZahlungenDM.h"
#include "velmaro/receivables/uZahlungsstatus.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <set>

namespace {

const QString FehlerTitel = QStringLiteral("Fehler...");
const QString CrLf = QStringLiteral("\r\n");
const QString Mandant = QStringLiteral("<MANDANT>");
const QString Banking = QStringLiteral("BANKING");

// Ten attempts have nine pauses between them, 100 ms up to 900 ms, so a locked payments file is
// given up after about 4.5 seconds of waiting.
constexpr int kUebernahmeVersuche = 10;
constexpr int kPauseSchrittMs = 100; // attempt n waits n times this
constexpr int kOptionGebuehrStufe1 = 18; // 18 to 21: the dunning fees of levels 1 to 4
constexpr int kOptionEigenesKonto = 50;
constexpr int kNotizLaenge = 100; // MOV_PAYMENTS.NOTES
constexpr int kStatusBezahlt = 10; // the tool's verdicts
constexpr int kStatusTeilweise = 20;

// The left joins keep invoices whose payment condition or bank account is missing, while an
// invoice without its customer row drops out. GEZAHLT is null, not 0, when no payment exists,
// because SUM over no rows gives null. FAELLIGAM adds the days to the date in the database.
const char* const kOffenePostenSql
    = "select MOV_INVOICES.ID, MOV_INVOICES.INVNO, MOV_INVOICES.CUSTID, MOV_INVOICES.INVDATE, MOV_INVOICES.NAME1,"
      " MOV_INVOICES.NAME2, MOV_INVOICES.NAME3, MOV_INVOICES.TOTALGROSS,"
      " (MOV_INVOICES.INVDATE + MOV_INVOICES.PAYDAYS) as FAELLIGAM,"
      " (select sum(AMOUNT) from MOV_PAYMENTS where MOV_PAYMENTS.CUSTID=MOV_INVOICES.CUSTID and"
      " MOV_PAYMENTS.INVID = MOV_INVOICES.ID) as GEZAHLT,"
      " MOV_INVOICES.REMINDDATE1, MOV_INVOICES.REMINDDATE2, MOV_INVOICES.REMINDDATE3, MOV_INVOICES.REMINDDATE4,"
      " MOV_INVOICES.PAYCONDITION, BAS_CUSTOMERS.CUSTNO, BAS_CUSTOMERS.DEBITORNO, BAS_CUSTOMERS.BANKACCOUNT,"
      " SUP_PAYCONDITIONS.CASHDISCDAYS, SUP_PAYCONDITIONS.CASHDISCPERC,"
      " BAS_CUSTOMERS_BANKACCOUNTS.CUSTACCNO, BAS_CUSTOMERS_BANKACCOUNTS.BANKCODE"
      " from MOV_INVOICES join BAS_CUSTOMERS on (MOV_INVOICES.CUSTID=BAS_CUSTOMERS.ID)"
      " left join SUP_PAYCONDITIONS on (SUP_PAYCONDITIONS.ID = MOV_INVOICES.PAYCONDITION)"
      " left join BAS_CUSTOMERS_BANKACCOUNTS on (BAS_CUSTOMERS_BANKACCOUNTS.ID = BAS_CUSTOMERS.BANKACCOUNT)"
      " where MOV_INVOICES.PAYSTATE < 30"
      " order by MOV_INVOICES.INVNO";

// The fifteen columns here and the fifteen values put together in OPDebitorenExport must keep the
// same order. Both end with a semicolon after the last column.
const QString Kopfzeile = QStringLiteral(
    "RechnungsNummer;RechnungsDatum;KundenName1;KundenName2;KundenName3;KundenNummer;DebitorenNummer;OffenerBetrag;"
    "Gebuehren;Gesamtbetrag;SkontoProzent;SkontoTage;FaelligAm;KontoNummer;BLZ;");

std::unique_ptr<TDataModuleWinDataSchnittstelle>& instanz()
{
    // Built on the first call and returned by reference, so that making and freeing the instance
    // both act on this one pointer.
    static std::unique_ptr<TDataModuleWinDataSchnittstelle> i;
    return i;
}

void fehler(const QString& text)
{
    ui::showMessage({ ui::Icon::Error, FehlerTitel, text, ui::buttons(ui::Ok) });
}

QString mandantEinsetzen(QString text)
{
    // Only the first placeholder is replaced, and a text without one comes back unchanged. With
    // client database 3, "/qv<MANDANT>" becomes "/qv3".
    const int pos = int(text.indexOf(Mandant));
    if (pos >= 0)
        text.replace(pos, Mandant.size(), QString::number(AktuelleDatenbankNummer));
    return text;
}

QString zeitstempel()
{
    // The stamp resolves to whole seconds, so two files of one second get the same stamp; callers
    // add a counter to tell them apart.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
}

QString betrag(double wert)
{
    return rtl::FormatFloat(QStringLiteral("0.00"), wert);
}

QString betrag(const rtl::Money& wert)
{
    return wert.toGerman(2, false);
}

QString kurzDatum(const QDate& d)
{
    // An invalid date becomes an empty field, which keeps the number of columns in the line.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yy")) : QString();
}

// a name between double quotes, an inner double quote doubled (so ";" stays inside the field)
QString inAnfuehrung(QString text)
{
    // The doubling has to come before the outer quotes are added, or those would be doubled too.
    // Bau "Nord" becomes "Bau ""Nord""".
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString ohneLeerzeichen(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

double optionZahl(int id)
{
    // A missing main data module, an empty option and a text that is no number all count as 0, so
    // a dunning fee that is not set adds nothing.
    const QString text = DataModuleMain ? DataModuleMain->HoleOptionsWert(id).trimmed() : QString();
    return rtl::StrToFloatGerman(text).value_or(0);
}

// a log file below the program folder: "Logs/Banking/<art>/<stamp><name>", never over an
// older one of the same second
QString logSchreiben(const QString& art, const QString& name, const QByteArray& inhalt)
{
    const QString ordner = ProgrammOrdner() + QStringLiteral("Logs/Banking/") + art;
    if (!QDir().mkpath(ordner))
        return {};
    // The stamp is read once, so the names tried differ only in the counter: <stamp>.txt, then
    // <stamp>_2.txt, then <stamp>_3.txt.
    const QString stempel = zeitstempel();
    QString pfad = ordner + QLatin1Char('/') + stempel + name;
    for (int n = 2; QFileInfo::exists(pfad); ++n)
        pfad = ordner + QLatin1Char('/') + stempel + QLatin1Char('_') + QString::number(n) + name;
    return rtl::replaceFileContent(pfad, inhalt) ? pfad : QString();
}

QByteArray zeilenText(const QStringList& zeilen)
{
    // The join puts line ends only between the lines; the extra one closes the last line too.
    return rtl::toCp1252(zeilen.join(CrLf) + CrLf);
}

std::optional<int> ganzzahl(const QString& text)
{
    bool ok = false;
    // The result is optional so that a real 0 can be told from unreadable text. " 12 " gives 12,
    // while "12a", an empty text or a number too large for int gives no value.
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<QDate> datum(const QString& text)
{
    // "dd.MM.yy" as the banking program writes it, or with the full year
    const QDate d = rtl::StrToDate(text);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// waits while the window keeps handling messages
void pause(int ms)
{
    // A local event loop that the timer ends. Handlers of the window can run inside this call,
    // before it returns to the retry loop.
    QEventLoop warten;
    QTimer::singleShot(ms, &warten, &QEventLoop::quit);
    warten.exec();
}

} // namespace

TOPOSEinstellungen OPOSEinstellungen()
{
    const QString datei = ProgrammEinstellungsDatei();
    // Each setting is read trimmed, so one that holds only blanks counts as missing and gets its
    // default below.
    auto lies = [&](const char* key) { return ReadINI(datei, Banking, QString::fromLatin1(key)).trimmed(); };
    QString pfad = lies("BANKINGPATH");
    pfad.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The defaults add their own slash after the path. "C:\Bank\" has become "C:/Bank/" by now and
    // ends as "C:/Bank".
    while (pfad.endsWith(QLatin1Char('/')))
        pfad.chop(1);
    TOPOSEinstellungen e;
    e.Befehl = lies("OPOS_BEFEHL");
    // The program path stands in double quotes because the command is later split at blanks;
    // without them a folder name with a blank would be cut in two.
    if (e.Befehl.isEmpty())
        e.Befehl = QStringLiteral("\"%1/OPOS/wdOPOSPro.exe\" /qv<MANDANT>").arg(pfad);
    e.ExportDatei = lies("OPOS_EXPORTDATEI");
    if (e.ExportDatei.isEmpty())
        e.ExportDatei = pfad + QStringLiteral("/OPOS/ImportExport/<MANDANT>OPDebitoren.TXT");
    e.ZahlungsDatei = lies("OPOS_ZAHLUNGSDATEI");
    if (e.ZahlungsDatei.isEmpty())
        e.ZahlungsDatei = pfad + QStringLiteral("/OPOS/ImportExport/<MANDANT>OPZahlungen.TXT");
    e.ProgrammName = lies("SOFTWARENAME");
    if (e.ProgrammName.isEmpty())
        e.ProgrammName = QStringLiteral("Banking-Software");
    // Replaced last, so that configured texts and defaults both get the client number.
    e.Befehl = mandantEinsetzen(e.Befehl);
    e.ExportDatei = mandantEinsetzen(e.ExportDatei);
    e.ZahlungsDatei = mandantEinsetzen(e.ZahlungsDatei);
    return e;
}

TDataModuleWinDataSchnittstelle::TDataModuleWinDataSchnittstelle(fb::Connection& verbindung)
    : IB_TransactionPayments(verbindung)
    , verbindung_(verbindung)
{
    // Snapshot isolation gives the whole booking one view of the data. Without lock waiting, a row
    // that another transaction holds raises an error at once instead of blocking the program; the
    // booking then marks that line as faulty.
    IB_TransactionPayments.setIsolation(fb::Isolation::Concurrency);
    IB_TransactionPayments.setLockWait(false);
}

int TDataModuleWinDataSchnittstelle::OPOSAusfuehren(bool meldungen)
{
    const TOPOSEinstellungen e = OPOSEinstellungen();
    // Results 2 (written) and 1 (no open invoice) both go on, so payments are still fetched when
    // nothing is open. Only -1 and -2 end the exchange here.
    if (OPDebitorenExport(e.ExportDatei, meldungen) <= 0)
        return 0;
    // Splits as a command line does, keeping quoted parts together. The first part is the program,
    // the rest its arguments; an empty command starts nothing and the import still runs.
    QStringList teile = QProcess::splitCommand(e.Befehl);
    if (!teile.isEmpty()) {
        const QString programm = teile.takeFirst();
        try {
            if (WerkzeugStarten)
                WerkzeugStarten(programm, teile);
            else
                StarteAnwendungUndWarte(programm, teile);
        } catch (const std::exception& ex) {
            // the payments file of an earlier run is still taken over below
            if (meldungen)
                fehler(QString::fromUtf8(ex.what()));
        }
    }
    return OPZahlungseingaengeImport(e.ZahlungsDatei, meldungen);
}

int TDataModuleWinDataSchnittstelle::OPDebitorenExport(const QString& datei, bool meldungen)
{
    try {
        // Declared before the query that uses it, so on an exception the query is destroyed first
        // and the transaction after it.
        fb::Transaction lesen(verbindung_);
        lesen.setReadOnly(true);
        fb::Query q(verbindung_, &lesen);
        q.setSql(QString::fromLatin1(kOffenePostenSql));
        q.open();
        if (q.eof()) {
            q.close();
            lesen.commit();
            return 1;
        }
        const QFileInfo fi(datei);
        QDir().mkpath(fi.absolutePath());
        // The four fees are read once before the loop. Index 0 holds option 18 for level 1, index
        // 3 holds option 21 for level 4.
        rtl::Money gebuehr[4];
        for (int i = 0; i < 4; ++i)
            gebuehr[i] = rtl::Money::fromDouble(optionZahl(kOptionGebuehrStufe1 + i));

        QStringList zeilen { Kopfzeile };
        for (; !q.eof(); q.next()) {
            auto feld = [&](const char* name) { return q.fieldByName(QString::fromLatin1(name)); };
            const rtl::Money offen = OffenerBetrag(feld("TOTALGROSS").asDouble(), feld("GEZAHLT").asDouble());
            rtl::Money fee;
            // Searched from the highest level down, so only the fee of the latest level reached is
            // charged, not the sum of all levels. With REMINDDATE1 and REMINDDATE2 set, the loop
            // stops at level 2 and takes gebuehr[1], option 19; with no date set the fee stays at
            // its initial value.
            for (int stufe = 4; stufe >= 1; --stufe)
                if (!feld(QStringLiteral("REMINDDATE%1").arg(stufe).toLatin1().constData()).isNull()) {
                    fee = gebuehr[stufe - 1];
                    break;
                }
            // Bank data may be stored in groups with blanks: "100 200 30" becomes "10020030",
            // which has the eight characters tested below.
            QString konto = ohneLeerzeichen(feld("CUSTACCNO").asString());
            QString blz = ohneLeerzeichen(feld("BANKCODE").asString());
            if (konto.isEmpty())
                konto = QStringLiteral("000000000");
            // An account number is of no use without its bank code, so a short or missing code
            // replaces both by zeros. A missing account alone keeps its bank code.
            if (blz.size() < 8) {
                blz = QStringLiteral("00000000");
                konto = QStringLiteral("000000000");
            }
            const QStringList felder = {
                QString::number(feld("INVNO").asInteger()),
                kurzDatum(feld("INVDATE").asDate()),
                inAnfuehrung(feld("NAME1").asString()),
                inAnfuehrung(feld("NAME2").asString()),
                inAnfuehrung(feld("NAME3").asString()),
                QString::number(feld("CUSTNO").asInteger()),
                feld("DEBITORNO").asString(),
                betrag(offen),
                betrag(fee),
                betrag((offen + fee).rounded()),
                betrag(feld("CASHDISCPERC").asDouble()),
                QString::number(feld("CASHDISCDAYS").asInteger()),
                kurzDatum(feld("FAELLIGAM").asDate()),
                konto,
                blz,
            };
            zeilen << felder.join(QLatin1Char(';')) + QLatin1Char(';');
        }
        // Query and transaction are finished before the file is touched, so a slow or failing disk
        // does not hold the database.
        q.close();
        lesen.commit();
        const QByteArray inhalt = zeilenText(zeilen);
        // the old file stays as it was when the new one cannot take its place
        if (!rtl::replaceFileContent(datei, inhalt)) {
            // Without an old file there is nothing that could have stayed valid, so this counts as
            // a general failure (-1). With one, the result is -2 and the message says that the old
            // list is still in place.
            if (!fi.exists())
                throw std::runtime_error("the open-items file cannot be written");
            if (meldungen)
                fehler(QStringLiteral("Die Exportdatei ") + datei
                    + QStringLiteral(" konnte nicht überschrieben werden!") + QStringLiteral("\n\r\n\r")
                    + QStringLiteral("Die OP-Liste Debitoren wurde nicht aktualisiert."));
            return -2;
        }
        // The log gets the same bytes as the exported file. Its result is not looked at, so a log
        // that cannot be written does not turn the export into a failure.
        OPLogDateiSpeichern(inhalt, fi.fileName());
        return 2;
    } catch (const std::exception&) {
        if (meldungen)
            fehler(
                QStringLiteral("Allgemeiner Fehler in der Function TDataModuleWinDataSchnittstelle.OPDebitorenExport "
                               "(-1)!\n\r\n\rDie OP-Liste Debitoren wurde nicht aktualisiert."));
        return -1;
    }
}

bool TDataModuleWinDataSchnittstelle::uebernehmen(const QString& von, const QString& nach)
{
    // the tool holds a lock on the file while it writes: then the file is not taken
    const QByteArray v = QFile::encodeName(von);
    const int fd = ::open(v.constData(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened counts as a failed attempt, and the caller tries again.
    if (fd < 0)
        return false;
    // The lock is requested without waiting, and the rename happens only once it is held. The
    // descriptor stays open until after the rename, since closing it gives the lock up. moveFile
    // reports success as 0.
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && rtl::moveFile(von, nach) == 0;
    ::close(fd);
    return ok;
}

int TDataModuleWinDataSchnittstelle::OPZahlungseingaengeImport(const QString& datei, bool meldungen)
{
    const QFileInfo fi(datei);
    const QString arbeit = fi.absolutePath() + QStringLiteral("/Process.tmp");
    int ergebnis = 0;
    // books the work file; a failed one is kept for booking again
    auto buchen = [&] {
        // The result is only ever raised to 1 here. When a leftover work file was booked and the
        // new file then fails, the import therefore still returns 1 and the caller knows that
        // payments have changed.
        if (ZEImportdateiVerarbeiten(arbeit, meldungen)) {
            ergebnis = 1;
            QFile::remove(arbeit);
            return;
        }
        // Renamed away from the work name, so that the next import does not take the failed file
        // for a leftover and book it again unasked.
        QString behalten = fi.absolutePath() + QStringLiteral("/Process.failed.") + zeitstempel();
        for (int n = 2; QFileInfo::exists(behalten); ++n)
            behalten = fi.absolutePath() + QStringLiteral("/Process.failed.") + zeitstempel() + QLatin1Char('_')
                + QString::number(n);
        if (rtl::moveFile(arbeit, behalten) != 0)
            return;
        // the error log of the booking says where the file waits for booking again
        QFile log(letztesFehlerprotokoll_);
        // The path is empty when the error log could not be written; then there is no file to
        // append to.
        if (!letztesFehlerprotokoll_.isEmpty() && log.open(QIODevice::Append))
            log.write(rtl::toCp1252(QStringLiteral("Die nicht gebuchte Zahlungsdatei liegt in ") + behalten + CrLf));
    };

    // Leftover and new file share the name Process.tmp, so the leftover has to be dealt with
    // before the new payments file is renamed to it.
    if (QFileInfo(arbeit).isFile())
        buchen();
    // A missing payments file is no error: the tool had nothing to hand over, and the result of a
    // booked leftover stands.
    if (!QFileInfo::exists(datei))
        return ergebnis;

    bool uebernommen = false;
    for (int versuch = 1; versuch <= kUebernahmeVersuche; ++versuch) {
        if (uebernehmen(datei, arbeit)) {
            uebernommen = true;
            break;
        }
        // No pause after the last attempt, as nothing would follow it.
        if (versuch < kUebernahmeVersuche) {
            if (Warten)
                Warten(versuch);
            else
                pause(versuch * kPauseSchrittMs);
        }
    }
    if (!uebernommen) {
        if (meldungen)
            fehler(QStringLiteral("Importdatei ") + QString::number(AktuelleDatenbankNummer)
                + QStringLiteral(
                    "OPZahlungen.TXT konnte nicht umbenannt werden. Datei wurde entfernt oder ist gesperrt."));
        return -1;
    }
    buchen();
    return ergebnis;
}

bool TDataModuleWinDataSchnittstelle::ZEImportdateiVerarbeiten(const QString& datei, bool meldungen)
{
    QStringList zeilen;
    {
        // The block closes the file before the caller removes or renames it.
        QFile f(datei);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray inhalt = f.readAll();
        // The test for UTF-8 comes first because Windows-1252 text with umlauts is hardly ever
        // valid UTF-8, whereas decoding the other way round would garble it without an error.
        // Plain ASCII reads the same both ways.
        zeilen
            = (rtl::isValidUtf8(inhalt) ? QString::fromUtf8(inhalt) : rtl::fromCp1252(inhalt)).split(QLatin1Char('\n'));
        for (QString& z : zeilen)
            if (z.endsWith(QLatin1Char('\r')))
                z.chop(1);
        // Drops the empty piece that the split leaves after the final line end, so the log does
        // not end in blank lines.
        while (!zeilen.isEmpty() && zeilen.last().isEmpty())
            zeilen.removeLast();
    }
    const QString kurz = Global && Global->Anwendungslayout ? Global->Anwendungslayout->AnwendungsnameKurz
                                                            : QString::fromLatin1(TAnwendungslayout::StandardNameKurz);
    const QString programm = OPOSEinstellungen().ProgrammName;
    // One flag for the whole file: a single bad line is enough to have everything rolled back at
    // the end.
    bool fehlerMarke = false;
    try {
        // Ends any work still pending in this transaction, so the commit below covers this file
        // alone.
        if (IB_TransactionPayments.started())
            IB_TransactionPayments.rollback();
        const QString option50
            = DataModuleMain ? DataModuleMain->HoleOptionsWert(kOptionEigenesKonto).trimmed() : QString();
        // a bank payment without an own account is booked on no account, never as cash
        const int konto = ganzzahl(option50).value_or(kKeinKonto);

        fb::Statement hauptID(verbindung_, &IB_TransactionPayments);
        hauptID.setSql(QStringLiteral("select GEN_ID(MOV_PAYM_MAINPAYMENT, 1) NEXTID from RDB$DATABASE"));
        fb::Statement rechnung(verbindung_, &IB_TransactionPayments);
        rechnung.setSql(QStringLiteral("SELECT ID, CUSTID, PAYSTATE FROM MOV_INVOICES WHERE INVNO=:INVNO"));
        fb::Statement kunde(verbindung_, &IB_TransactionPayments);
        kunde.setSql(QStringLiteral("SELECT ID FROM BAS_CUSTOMERS WHERE CUSTNO=:CUSTNO"));
        fb::Statement status(verbindung_, &IB_TransactionPayments);
        status.setSql(QStringLiteral("update MOV_INVOICES set PAYSTATE = :PAYSTATE where ID = :ID"));
        fb::Statement zahlung(verbindung_, &IB_TransactionPayments);
        zahlung.setSql(QStringLiteral(
            "insert into MOV_PAYMENTS (ID, MAINPAYMENTID, LOCATION, PAYDATE, INVID, CUSTID, AMOUNT, NOTES, EMPLID,"
            " EDITUSER, EMPLNAME, EDITDATE, ACCOUNTNOID) values (GEN_ID(MOV_PAYM_PRIMARYKEY, 1), :MAINPAYMENTID,"
            " :LOCATION, :PAYDATE, :INVID, :CUSTID, :AMOUNT, :NOTES, :EMPLID, :EDITUSER, :EMPLNAME, :EDITDATE,"
            " :ACCOUNTNOID)"));

        std::optional<int> vorherigeZahlungsID;
        int hauptzahlung = 0;
        std::set<int> gruppen;
        // Taken by reference because the verdict is appended to the line in the list, which is
        // later written out as the log.
        for (QString& zeile : zeilen) {
            if (zeile.trimmed().isEmpty())
                continue;
            // Callers go on with the next line after marking, so the remaining lines are checked
            // too and one log can show several bad lines.
            auto markieren = [&](const QString& text) {
                zeile += text;
                fehlerMarke = true;
            };
            try {
                // The fields are invoice number, payment id, customer number, date, amount and the
                // tool's status. "4711;12;1003;<date>;119,00;10" books 119.00 to invoice 4711 and
                // sets it to fully paid.
                QStringList f = zeile.split(QLatin1Char(';'));
                for (QString& feld : f)
                    feld.remove(QLatin1Char('"'));
                // Short lines are padded so that f[0] to f[5] exist. A missing field then fails
                // its own check as an empty one, except the invoice number, which may be empty.
                while (f.size() < 6)
                    f << QString();

                int rechnungID = 0;
                int kundeID = 0;
                int rechnungsNr = -1;
                // An empty invoice number is allowed and leaves rechnungID at 0, which marks the
                // payment as customer credit from here on. A number that is present has to be
                // readable and known.
                if (!f[0].trimmed().isEmpty()) {
                    const auto nr = ganzzahl(f[0]);
                    if (!nr) {
                        markieren(QStringLiteral(" -> Rechnungsnummer ungültig"));
                        continue;
                    }
                    rechnungsNr = *nr;
                    rechnung.paramByName(QStringLiteral("INVNO")).setInteger(rechnungsNr);
                    rechnung.execute();
                    if (!rechnung.hasRow()) {
                        markieren(QStringLiteral(" -> Rechnungsnummer existiert nicht in ") + kurz);
                        continue;
                    }
                    if (rechnung.fieldByName(QStringLiteral("PAYSTATE")).asInteger() == zsVollstaendigBezahlt) {
                        markieren(QStringLiteral(" -> Rechnungsstatus in ") + kurz
                            + QStringLiteral(" bereits auf vollständig bezahlt"));
                        continue;
                    }
                    rechnungID = rechnung.fieldByName(QStringLiteral("ID")).asInteger();
                    kundeID = rechnung.fieldByName(QStringLiteral("CUSTID")).asInteger();
                }
                const auto zahlungsID = ganzzahl(f[1]);
                if (!zahlungsID) {
                    markieren(QStringLiteral(" -> ZahlungsID ungültig"));
                    continue;
                }
                // Required even when an invoice was found, although the payment is then booked to
                // the customer of the invoice and this number is not looked up.
                const auto kundenNr = ganzzahl(f[2]);
                if (!kundenNr) {
                    markieren(QStringLiteral(" -> KundenNr ungültig"));
                    continue;
                }
                if (rechnungID == 0) {
                    kunde.paramByName(QStringLiteral("CUSTNO")).setInteger(*kundenNr);
                    kunde.execute();
                    if (!kunde.hasRow()) {
                        markieren(QStringLiteral(" -> Kundennummer existiert nicht in ") + kurz);
                        continue;
                    }
                    kundeID = kunde.fieldByName(QStringLiteral("ID")).asInteger();
                }
                const auto zahltag = datum(f[3]);
                if (!zahltag) {
                    markieren(QStringLiteral(" -> ZahlungsDatum ungültig"));
                    continue;
                }
                const std::optional<rtl::Money> summe = rtl::Money::fromGerman(f[4].trimmed());
                if (f[4].trimmed().isEmpty() || !summe) {
                    markieren(QStringLiteral(" -> Betrag ungültig"));
                    continue;
                }
                const auto verdikt = ganzzahl(f[5]);
                // Credit lines need one of the two status values as well, even though they set no
                // invoice status.
                if (!verdikt || (*verdikt != kStatusBezahlt && *verdikt != kStatusTeilweise)) {
                    markieren(QStringLiteral(" -> Status ungültig"));
                    continue;
                }

                // lines of one payment id form one payment group
                if (!vorherigeZahlungsID || *vorherigeZahlungsID != *zahlungsID) {
                    // Each call draws a new number. Firebird generators stand outside
                    // transactions, so a rollback leaves gaps in the numbers but cannot hand one
                    // out twice.
                    hauptID.execute();
                    hauptzahlung = hauptID.fieldByName(QStringLiteral("NEXTID")).asInteger();
                    gruppen.insert(hauptzahlung);
                }
                vorherigeZahlungsID = *zahlungsID;

                QString notiz;
                const QString herkunft = QStringLiteral(" (") + programm + QStringLiteral(" Import)");
                if (rechnungID == 0)
                    notiz = GuthabenNotiz() + herkunft;
                else if (*verdikt == kStatusBezahlt)
                    notiz = QStringLiteral("Zahlung zur Rechnung %1").arg(rechnungsNr) + herkunft;
                else
                    notiz = QStringLiteral("Teilzahlung zur Rechnung %1").arg(rechnungsNr) + herkunft;
                auto p = [&](const char* name) -> fb::Param& { return zahlung.paramByName(QString::fromLatin1(name)); };
                p("MAINPAYMENTID").setInteger(hauptzahlung);
                p("LOCATION").setInteger(Global && Global->Location ? Global->Location->ID : 0);
                p("PAYDATE").setDate(*zahltag);
                // a payment without invoice is the customer's credit
                p("INVID").setInteger(rechnungID == 0 ? kGuthabenRechnungID : rechnungID);
                p("CUSTID").setInteger(kundeID);
                p("AMOUNT").setDouble(summe->rounded().toDouble());
                // Cut to the length of the column, since the program name comes from the settings
                // and can be long.
                p("NOTES").setString(notiz.left(kNotizLaenge));
                p("EMPLID").setInteger(AktuelleBenutzerID);
                p("EDITUSER").setInteger(AktuelleBenutzerID);
                p("EMPLNAME").setString(AktuellerBenutzerName);
                p("EDITDATE").setDateTime(QDateTime::currentDateTime());
                p("ACCOUNTNOID").setInteger(konto);
                zahlung.execute();

                if (rechnungID != 0) {
                    // The status follows the tool's verdict alone; the amount is not compared with
                    // the open balance here.
                    status.paramByName(QStringLiteral("PAYSTATE"))
                        .setInteger(*verdikt == kStatusBezahlt ? zsVollstaendigBezahlt : zsTeilweiseBezahlt);
                    status.paramByName(QStringLiteral("ID")).setInteger(rechnungID);
                    status.execute();
                }
                // Once a line has failed, later good lines get no OK, because the file as a whole
                // will not be booked.
                if (!fehlerMarke)
                    zeile += QStringLiteral(" -> Datensatz OK");
            } catch (const std::exception&) {
                // Caught for each line, so a database error on one payment still lets the
                // following lines be checked.
                markieren(QStringLiteral(" -> Datensatz fehlerhaft"));
            }
        }
        // every payment group on an own bank account gets its statement line
        if (!fehlerMarke && konto > 0)
            for (const int gruppe : gruppen) {
                int zeileID = 0;
                if (BankingPaymentZuMainPaymentIDErstellen(&IB_TransactionPayments, gruppe, 0, zeileID) != 1)
                    throw std::runtime_error("the statement line of a payment group cannot be written");
            }
    } catch (const std::exception& e) {
        fehlerMarke = true;
        zeilen << QStringLiteral(" -> ") + QString::fromUtf8(e.what());
    }

    if (fehlerMarke) {
        // Rolled back before the log is written and the message shown, so no row locks are held
        // while the user reads it.
        try {
            if (IB_TransactionPayments.started())
                IB_TransactionPayments.rollback();
        } catch (...) { // the server has ended the unit of work already; nothing was committed
        }
        // the log is written with messages off too, so the lines are never lost
        const QString log = ZEFehlerDateiSpeichern(zeilen);
        // Kept for OPZahlungseingaengeImport, which appends the place of the kept file to this
        // log.
        letztesFehlerprotokoll_ = log;
        if (meldungen)
            fehler(QStringLiteral("Die Zahlungseingänge konnten nicht importiert werden. Näheres erfahren Sie im "
                                  "Fehlerprotokoll: ")
                + log);
        return false;
    }
    // The only commit of the booking. The import log follows it, so a file in "Imports" stands for
    // payments that are really in the database.
    IB_TransactionPayments.commit();
    ZELogDateiSpeichern(zeilen);
    return true;
}

QString TDataModuleWinDataSchnittstelle::ZEFehlerDateiSpeichern(const QStringList& zeilen)
{
    return logSchreiben(QStringLiteral("Error"), QStringLiteral(".txt"), zeilenText(zeilen));
}

QString TDataModuleWinDataSchnittstelle::ZELogDateiSpeichern(const QStringList& zeilen)
{
    return logSchreiben(QStringLiteral("Imports"), QStringLiteral(".txt"), zeilenText(zeilen));
}

QString TDataModuleWinDataSchnittstelle::OPLogDateiSpeichern(const QByteArray& inhalt, const QString& dateiName)
{
    return logSchreiben(QStringLiteral("Exports"), dateiName, inhalt);
}

TDataModuleWinDataSchnittstelle* DataModuleWinDataSchnittstelle()
{
    // Null until the instance has been made, and again after it was freed.
    return instanz().get();
}

int uDataModuleWinDataSchnittstelle::DataModuleWinDataSchnittstelleErzeugen()
{
    try {
        if (!DataModuleMain)
            throw std::runtime_error("Das Hauptdatenmodul fehlt.");
        // A repeated call keeps the existing instance and its state and still returns 1.
        if (!instanz())
            instanz() = std::make_unique<TDataModuleWinDataSchnittstelle>(DataModuleMain->IB_ConnectionMain);
        return 1;
    } catch (const std::exception& e) {
        ui::showMessage({ ui::Icon::Error, QStringLiteral("Verbindungsfehler..."), QString::fromUtf8(e.what()),
            ui::buttons(ui::Ok) });
        return 255;
    }
}

void uDataModuleWinDataSchnittstelle::DataModuleWinDataSchnittstelleFreigeben()
{
    // The instance holds a reference to the main connection, so it has to be freed before the main
    // data module goes away.
    instanz().reset();
}

int WinDataOPOSAusfuehren()
{
    // Either the banking settings or a configured command line is enough to count as set up.
    const bool eingerichtet = (Global && Global->BankingEinstellungen && Global->BankingEinstellungen->GetWinData())
        || !ReadINI(ProgrammEinstellungsDatei(), Banking, QStringLiteral("OPOS_BEFEHL")).trimmed().isEmpty();
    // The test comes first, so no instance is made when the program is not set up. Both cases show
    // the same message and return 0, which tells the list that nothing has changed.
    if (!eingerichtet || uDataModuleWinDataSchnittstelle::DataModuleWinDataSchnittstelleErzeugen() != 1) {
        fehler(QStringLiteral("Fehler: Die OP-Verwaltung von ") + OPOSEinstellungen().ProgrammName
            + QStringLiteral(" konnte nicht initialisiert werden."));
        return 0;
    }
    ui::WaitCursor sanduhr;
    return DataModuleWinDataSchnittstelle()->OPOSAusfuehren(true);
}
