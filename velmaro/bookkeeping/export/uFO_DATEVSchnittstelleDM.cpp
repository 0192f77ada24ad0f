/*
 * Moves rows from two database tables through a record writer into DATEV files and marks the rows
 * as exported. DATEVExport drives a run: it fetches the job number, stores the checked request,
 * counts the rows, runs the pieces through GeneriereDaten and shows the report. Within a piece,
 * dateiOeffnen writes the leading records, a loop writes and stamps each row, and
 * dateiAbschliessen ends the file and commits. Writer result codes go through pruefe, which turns
 * a failure into an exception; the piece then cleans up in abbrechen and rethrows, and
 * GeneriereDaten turns the exception into report text.
 */
#include "velmaro/bookkeeping/export/uFO_DATEVSchnittstelleDM.h"

#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/ui/core/Message.h"
#include "velmaro/bookkeeping/export/uDATEVFehler.h"
#include "velmaro/bookkeeping/export/uDATEVWerte.h"
#include "velmaro/bookkeeping/export/uFO_DATEVFehlerFenster.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uEinstellungenFunktionen.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/dialogs/uFO_Statusanzeige01.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// column -> field of the booking record, in the order the fields are set
const std::pair<const char*, const char*> kBuchungsfelder[] = {
    { "AMOUNTGROSS", "Umsatz" },
    { "REFERENCENO", "Belegfeld1" },
    { "ACCOUNTING_TEXT", "Text" },
    { "CONTRA_ACCOUNTNO", "Gegenkonto" },
    { "ACCOUNTNO", "Konto" },
    { "ACCOUNTING_DATE", "Datum" },
    { "VATID", "EG-ID" },
    { "DATEVVATKEY", "BU-Schluessel" },
};

// column -> field number of the master-data record, in the order written
const std::pair<const char*, int> kStammfelder[] = {
    { "PROCEEDING_CODE", 101 },
    { "ACCOUNTNO", 102 },
    { "CUSTNO", 104 },
    { "NAME1", 103 },
    { "NAME2", 203 },
    { "STREET", 108 },
    { "COUNTRY", 702 },
    { "ZIPCODE", 106 },
    { "CITY", 107 },
    { "VATID", 500 },
    { "BANKNAME", 130 },
    { "BANKCODE", 133 },
    { "BANKACCOUNTNO", 132 },
};

// The conditions must stay the same as in anzahlBuchungen, which decides whether a batch is
// written and sizes the progress display. BIS is exclusive. ID is read because Exportlauf needs it
// to stamp the row.
const QString kBuchungsSql = QStringLiteral(
    "SELECT ACCOUNTNO, CONTRA_ACCOUNTNO, ACCOUNTING_TEXT, REFERENCENO, AMOUNTGROSS, DATEVVATKEY, VATID, "
    "ACCOUNTING_DATE, EXPORT_JOBNO, ID FROM MOV_FINACC_ACCRECORDS "
    "WHERE ACCOUNTING_DATE >= :VON AND ACCOUNTING_DATE < :BIS AND EXPORT_JOBNO IS NULL AND DATEVUSE = 1 "
    "ORDER BY ACCOUNTING_DATE, ID");

// There is no date condition: debtor rows not yet stamped are exported whatever the period of the
// run.
const QString kDebitorenSql = QStringLiteral(
    "SELECT ID, PROCEEDING_CODE, ACCOUNTNO, CUSTNO, NAME1, NAME2, STREET, COUNTRY, ZIPCODE, CITY, VATID, BANKNAME, "
    "BANKCODE, BANKACCOUNTNO, PROCEEDING_JOBNO FROM MOV_FINACC_DEBTCRED WHERE PROCEEDING_JOBNO IS NULL ORDER BY ID");

QString ddmmyy(const QDate& d)
{
    // For example, 5 March 2024 becomes "050324".
    return d.toString(QStringLiteral("ddMMyy"));
}

// a folder as the settings may hold it ("C:\\Export") with forward slashes
QString windowsFrei(QString pfad)
{
    return pfad.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void weiter()
{
    // Runs once per stamped row. Processing the pending events lets the status window repaint
    // while the export loop holds the thread.
    uFO_Statusanzeige01::Aktualisieren();
    QCoreApplication::processEvents();
}

// The run over the rows of one export: shows its progress and stamps each exported row of
// the table with the time of the export and the job number of the run (the columns
// <stempel>_DATE and <stempel>_JOBNO).
class Exportlauf
{
public:
    // The statement is bound to the piece's own transaction, so a rollback also undoes the stamps.
    Exportlauf(
        fb::Transaction& t, const QString& tabelle, const QString& stempel, int job, int anzahl, const QString& anzeige)
        : q_(DataModuleMain->IB_ConnectionMain, &t)
        , jobSpalte_(stempel + QStringLiteral("_JOBNO"))
        , jobNummer_(job)
    {
        uFO_Statusanzeige01::Anzeigen(anzahl, anzeige, true);
        // With the stamp name EXPORT this sets EXPORT_DATE and EXPORT_JOBNO, the latter from a
        // parameter that is also named EXPORT_JOBNO. The names are put into the text because SQL
        // parameters cannot stand for tables or columns.
        q_.setSql(QStringLiteral("UPDATE %1 SET %2_DATE = CURRENT_TIMESTAMP, %3 = :%3 WHERE ID = :ID")
                      .arg(tabelle, stempel, jobSpalte_));
    }
    // The cursor must stand on the row just written and must have ID among its columns. Call it
    // only after the writer accepted the row, or the row would count as exported without a record.
    void stempeln(fb::Cursor& zeile)
    {
        q_.paramByName(jobSpalte_).setInteger(jobNummer_);
        q_.paramByName(QStringLiteral("ID")).setInteger(zeile.fieldByName(QStringLiteral("ID")).asInteger());
        q_.execute();
        weiter();
    }

private:
    fb::Statement q_;
    QString jobSpalte_;
    int jobNummer_;
};

// the message box of a failure the user has to see
void zeigen(const QString& text)
{
    ui::MessageRequest m;
    m.icon = ui::Icon::Error;
    m.text = text;
    ui::showMessage(m);
}

} // namespace

// A writer passed in is only borrowed and must outlive this object; without one, an own writer is
// created. eigenerWriter_ is declared before writer_ in the class and so is initialised first,
// which lets writer_ take its pointer.
TFO_DATEVSchnittstelleDM::TFO_DATEVSchnittstelleDM(datev::RecordWriter* writer)
    : eigenerWriter_(writer ? nullptr : std::make_unique<datev::Writer>())
    , writer_(writer ? writer : eigenerWriter_.get())
    , transBewegung_(std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain))
    , transDebCred_(std::make_unique<fb::Transaction>(DataModuleMain->IB_ConnectionMain))
{
    // In Firebird, concurrency isolation gives a transaction one fixed snapshot, so the row cursor
    // of a piece and the count for its progress display agree even if others add rows meanwhile.
    transBewegung_->setIsolation(fb::Isolation::Concurrency);
    transDebCred_->setIsolation(fb::Isolation::Concurrency);
    const TFIBUSystem& s = Global->FIBUExport->AktuellesFIBUSystem;
    BeraterNummer = s.BeraterNummer;
    BeraterName = s.BeraterName;
    MandantenNummer = s.MandantenNummer;
    bool ok = false;
    // Text that is not a number, including empty text, gives 4; " 5 " gives 5 because blanks are
    // trimmed.
    const int laenge = s.KontenLaenge.trimmed().toInt(&ok);
    KontenLaenge = ok ? laenge : 4;
}

TFO_DATEVSchnittstelleDM::~TFO_DATEVSchnittstelleDM()
{
    // a transaction still open belongs to a piece that did not finish: its stamps are
    // undone so that its rows are exported again next time
    for (auto* t : { transBewegung_.get(), transDebCred_.get() }) {
        // Catching per transaction keeps the destructor from throwing and lets the second
        // transaction be rolled back even if the first rollback fails.
        try {
            if (t->inTransaction())
                t->rollback();
        } catch (const std::exception&) {
        }
    }
    uFO_Statusanzeige01::Schliessen();
}

void TFO_DATEVSchnittstelleDM::JobNummerLesen()
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transBewegung_.get());
    q.setSql(QStringLiteral("SELECT MAX(COALESCE(EXPORT_JOBNO, 0)) AS JOBNO FROM MOV_FINACC_ACCRECORDS"));
    q.open();
    // If the highest number is 41, this run gets 42; if no row has been stamped yet, COALESCE
    // makes the maximum 0 and the run gets 1.
    JobNummer = (q.eof() ? 0 : q.fields(0).asInteger()) + 1;
    q.close();
    // Nothing was changed; the rollback only ends the snapshot, so that later reads start from a
    // fresh one.
    transBewegung_->rollback();
}

void TFO_DATEVSchnittstelleDM::ResetDatevSettings()
{
    Stammdaten = Bewegungsdaten = false;
    DatumVon = DatumBis = QDate();
    Pfad.clear();
}

// The flags come with master data first, the reverse of DATEVExport; both are bool, so the
// compiler does not notice a swap. Nothing is stored until the checks have passed, so a refused
// request leaves the former settings as they were.
bool TFO_DATEVSchnittstelleDM::SetDatevSettings(
    bool stammdaten, bool bewegungsdaten, const QDate& von, const QDate& bis, const QString& pfad, QString* meldung)
{
    auto ablehnen = [meldung](const QString& text) {
        if (meldung)
            *meldung = text;
        return false;
    };
    if (!stammdaten && !bewegungsdaten)
        return ablehnen(QStringLiteral("Bitte wählen Sie die Art der zu Exportierenden Daten"));
    if (bewegungsdaten && (!von.isValid() || !bis.isValid()))
        return ablehnen(
            QStringLiteral("Bitte wählen Sie einen Exportzeitraum, wenn Sie Bewegungsdaten exportieren möchten."));
    if (pfad.trimmed().isEmpty())
        return ablehnen(QStringLiteral("Bitte geben Sie einen Exportpfad an"));
    Stammdaten = stammdaten;
    Bewegungsdaten = bewegungsdaten;
    DatumVon = von;
    DatumBis = bis;
    // "D:\Out" becomes "D:/Out/". The closing slash is needed because traegerdateiAktualisieren
    // appends its file name directly.
    Pfad = windowsFrei(pfad);
    if (!Pfad.endsWith(QLatin1Char('/')))
        Pfad += QLatin1Char('/');
    return true;
}

void TFO_DATEVSchnittstelleDM::zeitraum(fb::Cursor& q, const QDate& von, const QDate& bis)
{
    // the whole to-date: every record before the start of the following day
    q.paramByName(QStringLiteral("VON")).setDateTime(von.startOfDay());
    // For a to-date of 31 March the bound is 1 April 00:00. Compared with <, it still includes a
    // booking stamped 31 March 17:30.
    q.paramByName(QStringLiteral("BIS")).setDateTime(bis.addDays(1).startOfDay());
}

// Leaves the transaction open. Callers that only want the number roll back afterwards;
// bewegungsDatenJahr keeps it open because its cursor and stamps use the same one.
int TFO_DATEVSchnittstelleDM::anzahlBuchungen(const QDate& von, const QDate& bis)
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transBewegung_.get());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM MOV_FINACC_ACCRECORDS WHERE ACCOUNTING_DATE >= :VON AND "
                            "ACCOUNTING_DATE < :BIS AND EXPORT_JOBNO IS NULL AND DATEVUSE = 1"));
    zeitraum(q, von, bis);
    q.open();
    const int n = q.fields(0).asInteger();
    q.close();
    return n;
}

// Needs a valid DatumVon, so callers ask for it only when booking data is requested. It ends by
// rolling back transBewegung_ and must therefore not be called while that transaction holds
// stamps.
QDate TFO_DATEVSchnittstelleDM::buchungenAb()
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transBewegung_.get());
    q.setSql(QStringLiteral("SELECT MIN(ACCOUNTING_DATE) FROM MOV_FINACC_ACCRECORDS WHERE ACCOUNTING_DATE >= :VON AND "
                            "ACCOUNTING_DATE < :BIS AND EXPORT_JOBNO IS NULL AND DATEVUSE = 1"));
    // Searches from 1 January of the previous year up to the day before the period. For a period
    // starting 1 March 2024 that is 1 January 2023 to 29 February 2024.
    zeitraum(q, QDate(DatumVon.year() - 1, 1, 1), DatumVon.addDays(-1));
    q.open();
    // MIN over no rows yields one row holding NULL, which becomes an invalid date here and makes
    // the method return DatumVon.
    const QDate frueher = q.eof() || q.fields(0).isNull() ? QDate() : q.fields(0).asDate();
    q.close();
    transBewegung_->rollback();
    return frueher.isValid() && frueher < DatumVon ? frueher : DatumVon;
}

int TFO_DATEVSchnittstelleDM::anzahlDebitoren()
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transDebCred_.get());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM MOV_FINACC_DEBTCRED WHERE PROCEEDING_JOBNO IS NULL"));
    q.open();
    const int n = q.fields(0).asInteger();
    q.close();
    return n;
}

bool TFO_DATEVSchnittstelleDM::DatenVorhanden()
{
    // The flag is tested first, so a run for master data alone never reaches the date arithmetic
    // with an invalid DatumVon.
    const bool bewegung = Bewegungsdaten && anzahlBuchungen(buchungenAb(), DatumBis) > 0;
    transBewegung_->rollback();
    const bool stamm = Stammdaten && anzahlDebitoren() > 0;
    transDebCred_->rollback();
    return bewegung || stamm;
}

bool TFO_DATEVSchnittstelleDM::GeneriereDaten()
{
    // Results of an earlier call are cleared first, because the pieces append to the report and
    // the error table.
    FehlerTabelle.clear();
    FehlerVorhanden = false;
    Bericht.clear();
    bool ergebnis = true;
    // a piece with nothing to export is dropped without a word
    const bool bewegung = Bewegungsdaten && anzahlBuchungen(buchungenAb(), DatumBis) > 0;
    transBewegung_->rollback();
    const bool stamm = Stammdaten && anzahlDebitoren() > 0;
    transDebCred_->rollback();
    // Runs one piece and turns its outcome into a paragraph of the report. A std::exception stops
    // here, so a failed booking piece does not keep the master data from being exported; the
    // overall result then stays false.
    auto teil = [&](bool angefordert, void (TFO_DATEVSchnittstelleDM::*erzeugen)(), const QString& name) {
        if (!angefordert)
            return;
        try {
            (this->*erzeugen)();
            Bericht += name + QStringLiteral(" wurden erfolgreich erzeugt.\n\n");
        } catch (const std::exception& e) {
            Bericht += QStringLiteral("Das Erzeugen der ") + name + QStringLiteral(" ist Fehlgeschlagen.\nDetails:\n")
                + QString::fromUtf8(e.what()) + QStringLiteral("\n\n");
            ergebnis = false;
        }
    };
    teil(bewegung, &TFO_DATEVSchnittstelleDM::ErzeugeBewegungsDaten, QStringLiteral("Bewegungsdaten"));
    teil(stamm, &TFO_DATEVSchnittstelleDM::ErzeugeStammDaten, QStringLiteral("Stammdaten"));
    return ergebnis;
}

void TFO_DATEVSchnittstelleDM::FillErrorTable()
{
    // The prefix comes from the invoice or customer number set at this moment, so errors must be
    // collected before the loop moves to the next row.
    const QString prefix = bookkeeping::DatevFehlerPrefix(rechnungsnummer_, kundennummer_);
    FehlerVorhanden = bookkeeping::DatevFehlerSammeln(*writer_, prefix, FehlerTabelle);
    if (FehlerVorhanden)
        uFO_Statusanzeige01::Schliessen(); // so that the messages can be read
}

void TFO_DATEVSchnittstelleDM::pruefe(std::int16_t rc)
{
    if (rc == datev::Ok)
        return;
    // Collect before throwing: the exception leads to abbrechen, which clears the record numbers
    // and calls discard on the writer.
    FillErrorTable();
    throw bookkeeping::TSELFErrors::GetException(rc);
}

void TFO_DATEVSchnittstelleDM::feld(const QString& name, const QString& value)
{
    pruefe(writer_->SetField(name, value));
}

// Writes the consultant's number and name into the carrier file EV01. The record is written anew,
// so its two counters are read first and put back unchanged. The writer must have closed the batch
// before this, as it is opened again here on another file.
void TFO_DATEVSchnittstelleDM::traegerdateiAktualisieren()
{
    const QString datei = Pfad + QStringLiteral("EV01");
    QString anzahl, letzter;
    // Reader failures do not go through pruefe, which collects the writer's errors. The reader is
    // closed before the exception leaves, so it does not keep the file open.
    auto lesen = [this](std::int16_t rc) {
        if (rc != datev::Ok) {
            reader_.Close();
            throw bookkeeping::TSELFErrors::GetException(rc);
        }
    };
    lesen(reader_.Open(QStringLiteral("Datev-DVSW-KNE"), 0, datei, 2));
    lesen(reader_.CreateTempSet(QStringLiteral("Datentraegerkennsatz-KNE")));
    lesen(reader_.ReadTempSet());
    lesen(reader_.GetField(QStringLiteral("Anzahl_Vorlaeufe"), anzahl));
    lesen(reader_.GetField(QStringLiteral("Letzter_Vorlauf"), letzter));
    // Checked outside the lambda, which would call Close a second time on failure. The reader has
    // to be closed before the writer opens the same file below.
    const std::int16_t rc = reader_.Close();
    if (rc != datev::Ok)
        throw bookkeeping::TSELFErrors::GetException(rc);

    pruefe(writer_->Open(QStringLiteral("Datev-DVSW-KNE"), 0, datei, 2, 16144));
    pruefe(writer_->CreateTempSet(QStringLiteral("Datentraegerkennsatz-KNE")));
    feld(QStringLiteral("Beraternummer"), BeraterNummer);
    feld(QStringLiteral("Beratername"), BeraterName);
    feld(QStringLiteral("Anzahl_Vorlaeufe"), anzahl);
    feld(QStringLiteral("Letzter_Vorlauf"), letzter);
    pruefe(writer_->WriteTempSet());
    pruefe(writer_->Close());
}

void TFO_DATEVSchnittstelleDM::dateiOeffnen(const QString& vorsilbe, const QString& satz, const QString& vorlauf,
    const QString& abrechnung, const QDate& von, const QDate& bis, const QDate& jahr)
{
    // Prefix and record name are joined into the full name: "Datev-FBOP-" and "BW-KNE" give
    // "Datev-FBOP-BW-KNE". The header record must be written before the version record, and both
    // before the first data row.
    pruefe(writer_->Open(vorsilbe + satz, 0, Pfad, 2, 16144));
    pruefe(writer_->CreateTempSet(vorsilbe + vorlauf));
    feld(QStringLiteral("Berater"), BeraterNummer);
    feld(QStringLiteral("Mandant"), MandantenNummer);
    feld(QStringLiteral("Abrechnungsnummer"), bookkeeping::DatevAbrechnungsnummer(abrechnung, jahr));
    // Master data passes invalid dates and so gets no period fields. Only von is tested; a caller
    // giving von must give a valid bis too.
    if (von.isValid()) {
        feld(QStringLiteral("Datum-von"), ddmmyy(von));
        feld(QStringLiteral("Datum-bis"), ddmmyy(bis));
    }
    // the password of the bookkeeping system has no place in the DATEV-Format
    pruefe(writer_->WriteTempSet());
    pruefe(writer_->CreateTempSet(vorsilbe + QStringLiteral("Versionssatz")));
    feld(QStringLiteral("Versionskennzeichen"), bookkeeping::DatevVersionskennzeichen(KontenLaenge));
    pruefe(writer_->WriteTempSet());
}

void TFO_DATEVSchnittstelleDM::dateiAbschliessen(fb::Transaction& t)
{
    pruefe(writer_->CreateTempSet(QStringLiteral("Datev-Mandantenende")));
    pruefe(writer_->WriteTempSet());
    pruefe(writer_->Close());
    // Takes over the errors of the finished batch before the writer is reused for the carrier
    // file.
    FillErrorTable();
    traegerdateiAktualisieren();
    // the stamps first, then the file under its final name
    t.commit();
    if (!writer_->publish())
        throw bookkeeping::TSELFErrors::GetException(datev::LowLevelIo);
    uFO_Statusanzeige01::Schliessen();
    FillErrorTable();
}

// Called from the catch blocks of both pieces, before they rethrow.
void TFO_DATEVSchnittstelleDM::abbrechen(fb::Cursor& q, fb::Transaction& t)
{
    // Clearing the numbers keeps errors of the next piece from carrying the prefix of the row that
    // failed here.
    rechnungsnummer_.reset();
    kundennummer_.reset();
    // The cursor is closed before its transaction ends. The test that follows matters because the
    // failure may come after dateiAbschliessen has already committed.
    q.close();
    if (t.inTransaction())
        t.rollback();
    writer_->discard();
    uFO_Statusanzeige01::Schliessen();
}

void TFO_DATEVSchnittstelleDM::ErzeugeBewegungsDaten()
{
    const QDate ab = buchungenAb();
    // GeneriereDaten has already counted, but this method is public and can be called directly; an
    // empty period is then reported as a failure.
    if (anzahlBuchungen(ab, DatumBis) == 0) {
        transBewegung_->rollback();
        throw rtl::TracedError("Es liegen keine Datensätze zum Export bereit.");
    }
    transBewegung_->rollback();
    // a batch belongs to one fiscal year: the period is cut at each year change, and a year
    // without records gives no batch
    for (QDate von = ab; von <= DatumBis; von = QDate(von.year() + 1, 1, 1)) {
        // A period from 15 November 2023 to 10 February 2024 gives two batches: 15 November to 31
        // December 2023, then 1 January to 10 February 2024.
        const QDate bis = std::min(DatumBis, QDate(von.year(), 12, 31));
        const bool leer = anzahlBuchungen(von, bis) == 0;
        // Ends the counting transaction, so that the batch starts with a new one.
        transBewegung_->rollback();
        // Each batch commits on its own. If a later year fails, the exception ends the loop, but
        // the batches of earlier years stay exported.
        if (!leer)
            bewegungsDatenJahr(von, bis);
    }
}

void TFO_DATEVSchnittstelleDM::bewegungsDatenJahr(const QDate& von, const QDate& bis)
{
    // Declared outside the try block so that the catch block can still close it.
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transBewegung_.get());
    try {
        q.setSql(kBuchungsSql);
        zeitraum(q, von, bis);
        q.open();
        if (q.eof())
            throw rtl::TracedError("Es liegen keine Datensätze zum Export bereit.");
        dateiOeffnen(QStringLiteral("Datev-FBOP-"), QStringLiteral("BW-KNE"), QStringLiteral("Vollvorlauf-KNE"),
            QStringLiteral("0001"), von, bis, von);
        // The count runs in the transaction of the open cursor, so no rollback may follow it here.
        // Creating the object also opens the progress display.
        Exportlauf lauf(*transBewegung_, QStringLiteral("MOV_FINACC_ACCRECORDS"), QStringLiteral("EXPORT"), JobNummer,
            anzahlBuchungen(von, bis), QStringLiteral("Bewegungsdaten werden exportiert..."));
        for (; !q.eof(); q.next()) {
            // Set before the first writer call for the row, so that an error in any of its fields
            // is collected under this document number.
            rechnungsnummer_ = q.fieldByName(QStringLiteral("REFERENCENO")).asString();
            pruefe(writer_->CreateTempSet(QStringLiteral("Datev-FBOP-Buchungssatz-KNE")));
            for (const auto& [spalte, name] : kBuchungsfelder) {
                const QString s = QString::fromLatin1(spalte);
                // A column for which ExtractDatevString returns no value is left out of the
                // record.
                if (const auto wert = bookkeeping::ExtractDatevString(s, q.fieldByName(s).value()))
                    feld(QString::fromLatin1(name), *wert);
            }
            FillErrorTable();
            feld(QStringLiteral("Waehrungskennung"), Waehrung);
            pruefe(writer_->WriteTempSet());
            // Reached only when the record was written, since pruefe throws otherwise.
            lauf.stempeln(q);
        }
        q.close();
        // Errors that arise while the file is being closed no longer belong to the last booking,
        // so its number is cleared first.
        rechnungsnummer_.reset();
        dateiAbschliessen(*transBewegung_);
    } catch (...) {
        abbrechen(q, *transBewegung_);
        throw;
    }
}

void TFO_DATEVSchnittstelleDM::ErzeugeStammDaten()
{
    fb::Cursor q(DataModuleMain->IB_ConnectionMain, transDebCred_.get());
    try {
        q.setSql(kDebitorenSql);
        q.open();
        // Unlike the booking piece, no rows are no failure here: the method returns before a file
        // is opened.
        if (q.eof()) {
            q.close();
            transDebCred_->rollback();
            return;
        }
        // master data may be requested without a period: its year is then the current one
        dateiOeffnen(QStringLiteral("Datev-OPOS-"), QStringLiteral("ST-KNE"), QStringLiteral("Kurzvorlauf-KNE"),
            QStringLiteral("0189"), QDate(), QDate(), DatumVon.isValid() ? DatumVon : QDate::currentDate());
        Exportlauf lauf(*transDebCred_, QStringLiteral("MOV_FINACC_DEBTCRED"), QStringLiteral("PROCEEDING"), JobNummer,
            anzahlDebitoren(), QStringLiteral("Stammdaten werden exportiert..."));
        for (; !q.eof(); q.next()) {
            kundennummer_ = q.fieldByName(QStringLiteral("CUSTNO")).asString();
            pruefe(writer_->CreateTempSet(QStringLiteral("Datev-Stammsatz-KNE")));
            // Each filled column becomes a record of its own, made of a field number and a value:
            // the city goes out as Kennziffer 107 with its text as Wert. One debtor row therefore
            // gives up to thirteen records from a single CreateTempSet.
            for (const auto& [spalte, nummer] : kStammfelder) {
                const QString s = QString::fromLatin1(spalte);
                const QVariant v = q.fieldByName(s).value();
                // Null and empty text are skipped. A number such as 0 is not text and is still
                // written.
                if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                    continue;
                feld(QStringLiteral("Kennziffer"), QString::number(nummer));
                // A value that ExtractDatevString does not convert is written as an empty Wert,
                // not left out.
                feld(QStringLiteral("Wert"), bookkeeping::ExtractDatevString(s, v).value_or(QString()));
                const std::int16_t rc = writer_->WriteTempSet();
                // The message box names the column that could not be written; pruefe then throws
                // and ends the piece.
                if (rc != datev::Ok) {
                    ui::MessageRequest m;
                    m.text = s;
                    ui::showMessage(m);
                    pruefe(rc);
                }
            }
            FillErrorTable();
            // One stamp covers the whole debtor row and is set only after its last record was
            // accepted.
            lauf.stempeln(q);
        }
        q.close();
        kundennummer_.reset();
        dateiAbschliessen(*transDebCred_);
    } catch (...) {
        abbrechen(q, *transDebCred_);
        throw;
    }
}

QStringList DatevExportdateien(const QString& ordner)
{
    QStringList dateien;
    // The names are converted the same way on each call, so DATEVExport can compare two lists as
    // plain text.
    for (const QString& d : datev::fileSets(windowsFrei(ordner)))
        dateien << QDir::toNativeSeparators(d);
    return dateien;
}

bool DatevExportdateienLoeschen(const QString& ordner)
{
    bool ok = true;
    for (const QString& d : datev::fileSets(windowsFrei(ordner)))
        ok = QFile::remove(d) && ok;
    return ok;
}

short DATEVExport(bool bewegungsdaten, bool stammdaten, const QString& ordner, const QDate& von, const QDate& bis,
    QStringList& dateiliste, datev::RecordWriter* writer)
{
    try {
        // Created inside the try block: when an exception is caught, its destructor has already
        // rolled back open transactions and closed the status window before the message appears.
        TFO_DATEVSchnittstelleDM dm(writer);
        dm.JobNummerLesen();
        dm.FehlerVorhanden = false;
        dm.ResetDatevSettings();
        const QString pfad = windowsFrei(ordner);
        // An empty path is not created here; SetDatevSettings refuses it just below with its own
        // message.
        if (!pfad.trimmed().isEmpty() && !QDir().mkpath(pfad)) {
            zeigen(
                QStringLiteral("Der Ordner \"%1\" konnte nicht angelegt werden.").arg(QDir::toNativeSeparators(pfad)));
            return -1;
        }
        QString meldung;
        if (!dm.SetDatevSettings(stammdaten, bewegungsdaten, von, bis, pfad, &meldung)) {
            zeigen(meldung);
            return -1;
        }
        if (!dm.DatenVorhanden()) {
            // an empty report would look like an export that wrote nothing by mistake
            ui::MessageRequest m;
            m.icon = ui::Icon::Information;
            m.text = QStringLiteral("Es liegen keine Datensätze zum Export bereit.");
            ui::showMessage(m);
            return -1;
        }
        // the files of this run alone: earlier batches left in the folder are not sent again
        const QStringList vorher = DatevExportdateien(dm.Pfad);
        short ergebnis = 0;
        if (dm.GeneriereDaten()) {
            // The stored to-date moves on only when no piece failed, so after a failure it keeps
            // its former value.
            Global->FIBUExport->SetExportDatumBis(bis.startOfDay());
            ergebnis = 1;
        }
        ErzeugeFehlerFenster(dm.Bericht, dm.FehlerVorhanden, dm.FehlerTabelle);
        // The names are appended to dateiliste, which is not cleared first. When a piece failed
        // the list stays untouched, even if the other piece wrote its file.
        if (ergebnis == 1)
            for (const QString& d : DatevExportdateien(dm.Pfad))
                if (!vorher.contains(d))
                    dateiliste << d;
        return ergebnis;
    } catch (const std::exception& e) {
        zeigen(QString::fromUtf8(e.what()));
        return -1;
    }
}
