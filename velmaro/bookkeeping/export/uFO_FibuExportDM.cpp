/*
 * Writes the open bookings and debtor changes as a Diamant/2 text file and marks them as exported.
 * FibuDatenExportieren_Diamant leads the run, while TFO_FibuExportDM supplies the transaction, the
 * settings, the lines and the stamps. Reading, stamping and the new job number share one
 * transaction. The file is written under a temporary name before the commit and renamed after it,
 * so a run that fails earlier leaves neither stamps nor a finished file.
 */
#include "velmaro/bookkeeping/export/uFO_FibuExportDM.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileReplace.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uAnwendungsparameter.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace {

// A null EXPORT_JOBNO is what makes a booking open; the stamp later takes it out of this
// selection. zeilenLesen cuts the text at " ORDER BY" to count the rows, so that spelling must
// appear once, at the end.
const QString kBuchungsSql = QStringLiteral(
    "SELECT ID, ACCOUNTING_DATE as Datum, ACCOUNTNO AS Konto, CONTRA_ACCOUNTNO as Gegenkonto, ACCOUNTING_TEXT as "
    "Text, REFERENCENO as Referenznummer, AMOUNTGROSS as Bruttobetrag, DATEVVATKEY as Schluessel, VATID as "
    "UstIdentnummer, INVID, PAYMENTID FROM MOV_FINACC_ACCRECORDS WHERE (EXPORT_JOBNO IS NULL) AND (DATEVUSE=1) "
    "ORDER BY ACCOUNTING_DATE, ID");

// The same scheme for debtors, with PROCEEDING_JOBNO as the mark.
const QString kDebitorenSql = QStringLiteral(
    "SELECT ID, PROCEEDING_CODE as Aktion, ACCOUNTNO as Konto, CUSTNO as Kundennummer, NAME1, NAME2, STREET as "
    "Strasse, COUNTRY as Land, ZIPCODE as PLZ, CITY as Stadt, VATID as UStIdentnummer, BANKNAME, BANKCODE as Blz, "
    "BANKACCOUNTNO as Bankkonto FROM MOV_FINACC_DEBTCRED WHERE PROCEEDING_JOBNO IS NULL ORDER BY ID");

const QString kFortschritt = QStringLiteral("Diamant-Exportdaten werden erstellt...");

// a folder as the settings may hold it ("C:\\Export") with forward slashes, no trailing one
QString ordnerPfad(QString pfad)
{
    pfad.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (pfad.size() > 1 && pfad.endsWith(QLatin1Char('/')))
        pfad.chop(1);
    return pfad;
}

// Builds the content in memory and then checks open, length and flush, so that a full disk shows
// up here, before the stamps are committed. The file is not opened in text mode, as the line ends
// are already complete.
void dateiSchreiben(const QString& pfad, const QStringList& zeilen)
{
    QByteArray inhalt;
    for (const QString& z : zeilen)
        inhalt += rtl::toCp1252(z) + "\r\n";
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(inhalt) != inhalt.size() || !f.flush())
        throw std::runtime_error(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.")
                                     .arg(QDir::toNativeSeparators(pfad))
                                     .toStdString());
    f.close();
}

// Runs one statement for each ID with the same time and job number. The two tables name their
// columns differently, so the parameter names come from the caller and must match those in the
// SQL. The commit is left to the caller.
void stempeln(fb::Transaction& t, const QString& sql, const QString& datum, const QString& job, const QList<int>& ids,
    int nummer, const QDateTime& zeit)
{
    fb::Statement s(DataModuleMain->IB_ConnectionMain, &t);
    s.setSql(sql);
    for (int id : ids) {
        s.paramByName(datum).setDateTime(zeit);
        s.paramByName(job).setInteger(nummer);
        s.paramByName(QStringLiteral("ID")).setInteger(id);
        s.execute();
    }
}

void hinweis(const QString& text, ui::Icon icon)
{
    ui::MessageRequest m;
    m.icon = icon;
    m.text = text;
    ui::showMessage(m);
}

} // namespace

// Copies the settings of the active system once, so that system must have been chosen before an
// object is made. The dialog does this in CheckRecord.
TFO_FibuExportDM::TFO_FibuExportDM()
    : transaktion_(std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain))
{
    transaktion_->setIsolation(fb::Isolation::Concurrency);
    const TFIBUSystem& s = Global->FIBUExport->AktuellesFIBUSystem;
    Einstellungen.MandantenNummer = s.MandantenNummer;
    Einstellungen.BelegnummernKreisRechnungen = s.BelegnummernKreisRechnungen;
    Einstellungen.BelegnummernKreisKassenbuch = s.BelegnummernKreisKassenbuch;
    Einstellungen.BelegnummernKreisZahlungsEingaenge = s.BelegnummernKreisZahlungsEingaenge;
    Einstellungen.KontoKasse = Global->Anwendungsparameter->FibuKontoStandardKassenbuch;
}

// Every way out without a commit ends in this rollback, so no row stays stamped for an export that
// failed.
TFO_FibuExportDM::~TFO_FibuExportDM()
{
    try {
        if (transaktion_->inTransaction())
            transaktion_->rollback();
    } catch (const std::exception&) {
        // the connection is gone: nothing was committed, so nothing is stamped
    }
    uFO_Statusanzeige01::Schliessen();
}

// The highest number so far plus one: 7 gives 8. Rows without a number count as 0 and an empty
// table yields null, so both cases start at 1. Debtors get the same number as the bookings.
int TFO_FibuExportDM::NeueJobNummer()
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transaktion_.get());
    q.setSql(QStringLiteral("SELECT MAX(COALESCE(EXPORT_JOBNO,0)) FROM MOV_FINACC_ACCRECORDS"));
    q.open();
    const int job = (q.eof() || q.fields(0).isNull() ? 0 : q.fields(0).asInteger()) + 1;
    q.close();
    return job;
}

namespace {

// Lines and ids grow together: a row the formatter turns down enters neither list, so it is not
// stamped and stays open for the next run. art tells the formatter whether bookings (0) or debtors
// (1) are read.
QStringList zeilenLesen(
    fb::Transaction& t, const QString& sql, int art, const TDiamantEinstellungen& e, QList<int>& ids)
{
    QStringList zeilen;
    ids.clear();
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, &t);
    q.setSql(sql);
    q.open();
    bool fenster = false;
    for (; !q.eof(); q.next()) {
        if (!fenster) {
            // the count is read only when there is something to show
            fb::Cursor n(DataModuleMain->IB_ConnectionMain, &t);
            // Wraps the query without its sorting: "SELECT ... ORDER BY ID" becomes "SELECT
            // COUNT(*) FROM (SELECT ...)". Being derived from the same text, the count uses the
            // same conditions as the rows.
            n.setSql(QStringLiteral("SELECT COUNT(*) FROM (") + sql.section(QStringLiteral(" ORDER BY"), 0, 0)
                + QLatin1Char(')'));
            n.open();
            uFO_Statusanzeige01::Anzeigen(n.fields(0).asInteger(), kFortschritt, true);
            n.close();
            fenster = true;
        }
        QString zeile;
        if (FormatiereExportZeile_DataSet(q, 1, art, zeile, e)) {
            zeilen << zeile;
            ids << q.fieldByName(QStringLiteral("ID")).asInteger();
        }
        uFO_Statusanzeige01::Aktualisieren();
        // Lets the status window repaint while the loop holds the thread.
        QCoreApplication::processEvents();
    }
    q.close();
    return zeilen;
}

} // namespace

QStringList TFO_FibuExportDM::BuchungsZeilen(QList<int>& ids)
{
    return zeilenLesen(*transaktion_, kBuchungsSql, 0, Einstellungen, ids);
}

QStringList TFO_FibuExportDM::DebitorZeilen(QList<int>& ids)
{
    return zeilenLesen(*transaktion_, kDebitorenSql, 1, Einstellungen, ids);
}

// The condition on the null number keeps a row that already belongs to a job from being moved to
// another.
void TFO_FibuExportDM::BuchungenStempeln(const QList<int>& ids, int job, const QDateTime& zeit)
{
    stempeln(*transaktion_,
        QStringLiteral("UPDATE MOV_FINACC_ACCRECORDS SET EXPORT_DATE=:EXPORT_DATE, EXPORT_JOBNO=:EXPORT_JOBNO "
                       "WHERE ID=:ID AND EXPORT_JOBNO IS NULL"),
        QStringLiteral("EXPORT_DATE"), QStringLiteral("EXPORT_JOBNO"), ids, job, zeit);
}

void TFO_FibuExportDM::DebitorenStempeln(const QList<int>& ids, int job, const QDateTime& zeit)
{
    stempeln(*transaktion_,
        QStringLiteral("UPDATE MOV_FINACC_DEBTCRED SET PROCEEDING_DATE=:PROCEEDING_DATE, "
                       "PROCEEDING_JOBNO=:PROCEEDING_JOBNO WHERE ID=:ID AND PROCEEDING_JOBNO IS NULL"),
        QStringLiteral("PROCEEDING_DATE"), QStringLiteral("PROCEEDING_JOBNO"), ids, job, zeit);
}

// The quoted 'H' is a literal, so 14:07 is written as "14H07". Names are exact to the minute only;
// if "100_..._14H07.ER2" exists, a second run gets "100_..._14H07_2.ER2".
QString DiamantDateiName(const QString& ordner, const QString& mandant, const QDateTime& zeit)
{
    const QString stamm = ordnerPfad(ordner) + QLatin1Char('/') + mandant + QLatin1Char('_')
        + zeit.toString(QStringLiteral("yyyyMMdd_HH'H'mm"));
    QString name = stamm + QStringLiteral(".ER2");
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = stamm + QLatin1Char('_') + QString::number(n) + QStringLiteral(".ER2");
    return name;
}

// The period is not used here: rows are chosen by their missing job number, and the dates took
// effect when the table was filled. Returns 1 even if there was nothing to write, in which case
// dateien gets no entry.
short FibuDatenExportieren_Diamant(bool buchungen, bool debitoren, const QString& ordner, const QDate& /*von*/,
    const QDate& /*bis*/, QStringList& dateien, const TDiamantExportOptionen& optionen)
{
    // Declared outside the try block so that the handler can still remove the file. A non-empty
    // value means that an unfinished file may exist.
    QString vorlaeufig; // the file under its temporary name, while the run is open
    try {
        TFO_FibuExportDM dm;
        fb::Transaction& t = dm.IB_TransactionFibuTabelle();
        t.start();
        const int job = dm.NeueJobNummer();
        QList<int> buchungsIds, debitorIds;
        QStringList zeilen;
        if (buchungen)
            zeilen << dm.BuchungsZeilen(buchungsIds);
        if (debitoren)
            zeilen << dm.DebitorZeilen(debitorIds);
        uFO_Statusanzeige01::Schliessen();

        QString datei;
        if (!zeilen.isEmpty()) {
            const QString pfad = ordnerPfad(ordner);
            if (!QDir().mkpath(pfad))
                throw std::runtime_error(QStringLiteral("Der Ordner \"%1\" konnte nicht angelegt werden.")
                                             .arg(QDir::toNativeSeparators(pfad))
                                             .toStdString());
            // A clock given in the options sets the time in the file name; the stamps below use
            // the system clock.
            const QDateTime jetzt = optionen.Uhr ? optionen.Uhr() : QDateTime::currentDateTime();
            datei = DiamantDateiName(pfad, dm.Einstellungen.MandantenNummer, jetzt);
            const QFileInfo fi(datei);
            // The temporary file lies beside its target, so the later step is a change of name
            // within one folder.
            vorlaeufig = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".part");
            dateiSchreiben(vorlaeufig, zeilen);
        }
        const QDateTime stempel = QDateTime::currentDateTime();
        dm.BuchungenStempeln(buchungsIds, job, stempel);
        dm.DebitorenStempeln(debitorIds, job, stempel);
        // An exception thrown here still undoes everything, as nothing has been committed yet.
        if (optionen.VorDemCommit)
            optionen.VorDemCommit();
        t.commit();
        if (!vorlaeufig.isEmpty()) {
            // the stamps stand: the file takes its final name
            if (rtl::publishFile(vorlaeufig, datei) != 0) {
                hinweis(QStringLiteral("Die Exportdatei konnte nicht umbenannt werden.\r\nSie liegt unter \"%1\".")
                            .arg(QDir::toNativeSeparators(vorlaeufig)),
                    ui::Icon::Error);
                datei = vorlaeufig;
            }
            // Emptied so that an exception from here on does not make the handler delete the
            // delivered file.
            vorlaeufig.clear();
            dateien << QDir::toNativeSeparators(datei);
        }
        hinweis(QStringLiteral("Daten wurden erfolgreich exportiert!"), ui::Icon::None);
        return 1;
    } catch (const std::exception& e) {
        // By now the object dm is gone and its transaction rolled back, so removing the file
        // leaves the rows open for another attempt.
        uFO_Statusanzeige01::Schliessen();
        if (!vorlaeufig.isEmpty())
            QFile::remove(vorlaeufig);
        hinweis(QString::fromUtf8(e.what()), ui::Icon::None);
        return -1;
    }
}
