#pragma once
// The DATEV export of one run: the unexported booking records of a period and the unexported
// debtor records go through the DATEV record interface into a booking batch and a
// debtor/creditor file in the chosen folder; every row written is stamped with the run's
// job number.
//
// Each piece (booking data, master data) runs in a transaction of its own. A piece that
// fails rolls its transaction back, so no row counts as exported without its file, and its
// file set is removed; a piece that succeeds commits its stamps and then gives its file its
// final name.
#include "platform/datev/DatevFormat.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace fb {
class Cursor;
class Transaction;
} // namespace fb

class TFO_DATEVSchnittstelleDM
{
public:
    // `writer`: the record interface to write through (nullptr: the DATEV-Format writer)
    explicit TFO_DATEVSchnittstelleDM(datev::RecordWriter* writer = nullptr);
    ~TFO_DATEVSchnittstelleDM();
    TFO_DATEVSchnittstelleDM(const TFO_DATEVSchnittstelleDM&) = delete;
    TFO_DATEVSchnittstelleDM& operator=(const TFO_DATEVSchnittstelleDM&) = delete;

    // run state, taken from the active bookkeeping system
    QString BeraterNummer, BeraterName, MandantenNummer;
    int KontenLaenge = 4;
    QString Waehrung = QStringLiteral("EUR");
    int JobNummer = 1;
    // the pieces requested (the account labels of the older format have no counterpart in
    // the DATEV-Format and are never exported)
    bool Bewegungsdaten = false, Stammdaten = false;
    QDate DatumVon, DatumBis;
    QString Pfad; // ends in '/'
    bool FehlerVorhanden = false;
    QList<datev::FieldError> FehlerTabelle;
    QString Bericht;

    // highest job number of the booking records plus one
    void JobNummerLesen();
    // Checks and stores the request; false with the reason in *meldung when refused.
    bool SetDatevSettings(bool stammdaten, bool bewegungsdaten, const QDate& von, const QDate& bis, const QString& pfad,
        QString* meldung = nullptr);
    void ResetDatevSettings();
    // whether a requested piece has rows to export
    bool DatenVorhanden();
    // runs the requested pieces and builds the report; false when a piece failed
    bool GeneriereDaten();
    // one piece each; throw with the message for the report. The booking data of a period
    // across a year change is written as one batch per fiscal year (the calendar year), each
    // with its own stamps committed before its file gets its final name. A booking entered
    // late with a date before the period goes into the batch of its year, whose period then
    // starts on its date.
    void ErzeugeBewegungsDaten();
    void ErzeugeStammDaten();
    // collects the writer's error list into the error table
    void FillErrorTable();

    datev::RecordWriter& Writer() { return *writer_; }

private:
    void pruefe(std::int16_t rc);
    void feld(const QString& name, const QString& value);
    void traegerdateiAktualisieren();
    // the file set of a piece with its header and version records; `von`/`bis` the period of
    // the file (invalid: none), `jahr` the date whose year the accounting number takes
    void dateiOeffnen(const QString& vorsilbe, const QString& satz, const QString& vorlauf, const QString& abrechnung,
        const QDate& von, const QDate& bis, const QDate& jahr);
    // the booking batch of one fiscal year's part of the period
    void bewegungsDatenJahr(const QDate& von, const QDate& bis);
    // end record, close, carrier file, commit of the stamps, final file name
    void dateiAbschliessen(fb::Transaction& t);
    // a failed piece: its stamps rolled back, its file set removed
    void abbrechen(fb::Cursor& q, fb::Transaction& t);
    // the rows a piece would export, read in the piece's transaction
    int anzahlBuchungen(const QDate& von, const QDate& bis);
    int anzahlDebitoren();
    // the first day the booking data covers: the start of the period, or the earlier date of
    // an unexported booking of its year or the last (a document entered after its period was
    // exported)
    QDate buchungenAb();
    static void zeitraum(fb::Cursor& q, const QDate& von, const QDate& bis);

    std::unique_ptr<datev::RecordWriter> eigenerWriter_;
    datev::RecordWriter* writer_;
    datev::Reader reader_;
    std::unique_ptr<fb::Transaction> transBewegung_, transDebCred_;
    // the record being written, for the prefix of collected errors
    std::optional<QString> rechnungsnummer_, kundennummer_;
};

// The export of the DATEV settings of the active bookkeeping system into `ordner` (created
// when missing): 1 when every requested piece was exported (the file list then names the
// files this run wrote and option 501 holds the to-date), 0 when a piece failed (the report
// says which), -1 when the run did not start, broke off or found nothing to export (the
// reason was shown: "Es liegen keine Datensätze zum Export bereit."). The report window
// shows the outcome of a run that wrote. `writer` stands in for the DATEV-Format writer when
// given.
// The DATEV files of a folder (the file list of an export, the old files an export may
// delete first) and their deletion; false when a file could not be deleted.
QStringList DatevExportdateien(const QString& ordner);
bool DatevExportdateienLoeschen(const QString& ordner);

short DATEVExport(bool bewegungsdaten, bool stammdaten, const QString& ordner, const QDate& von, const QDate& bis,
    QStringList& dateiliste, datev::RecordWriter* writer = nullptr);
