#pragma once
// The open-items exchange with the outside banking program: the file of all open invoices
// for its open-items tool, the run of that tool, and the booking of the payments file the
// tool writes back into MOV_PAYMENTS (all of one file or nothing of it). Logs of every
// exchange go below the program folder to "Logs/Banking/Exports", "Imports" and "Error".
//
// The tool and its two files are set in the settings file, section "BANKING": "OPOS_BEFEHL"
// (the command line, program first), "OPOS_EXPORTDATEI" and "OPOS_ZAHLUNGSDATEI"; without
// them the banking program's own layout below "BANKINGPATH" is used. The first "<MANDANT>"
// of each is replaced by the number of the open client database.
#include "platform/fb/Transaction.h"

#include <QString>
#include <QStringList>

#include <functional>

// the three settings of the exchange, "<MANDANT>" replaced
struct TOPOSEinstellungen
{
    QString Befehl; // the tool's command line: program, then its arguments
    QString ExportDatei; // the open-items file
    QString ZahlungsDatei; // the payments file
    QString ProgrammName; // the banking program's name for notes and messages
};
TOPOSEinstellungen OPOSEinstellungen();

class TDataModuleWinDataSchnittstelle
{
public:
    explicit TDataModuleWinDataSchnittstelle(fb::Connection& verbindung);
    TDataModuleWinDataSchnittstelle(const TDataModuleWinDataSchnittstelle&) = delete;
    TDataModuleWinDataSchnittstelle& operator=(const TDataModuleWinDataSchnittstelle&) = delete;

    // One exchange: writes the open-items file, runs the tool and waits for it, books the
    // payments file. 0 when the open-items file was not written, else the import's result.
    int OPOSAusfuehren(bool meldungen);
    // Writes the open-items file: 2 written, 1 no open invoice (the file stays as it is),
    // -2 the old file cannot be replaced, -1 failure.
    int OPDebitorenExport(const QString& datei, bool meldungen);
    // Takes the payments file over (renamed to "Process.tmp" beside it, up to 10 attempts)
    // and books it; a work file left by an earlier run is booked first. 1 something was
    // booked, 0 nothing, -1 the payments file stayed locked.
    int OPZahlungseingaengeImport(const QString& datei, bool meldungen);
    // Books one payments file in IB_TransactionPayments: true when all of it was booked.
    // Otherwise nothing of it is booked and the error log (written with messages off too)
    // shows each line's verdict; the take-over keeps such a work file beside the payments
    // file as "Process.failed.<yyyyMMdd_hhmmss>" for booking again.
    bool ZEImportdateiVerarbeiten(const QString& datei, bool meldungen);

    // write the lines to the error, import or export log and return the log file's path
    // (empty when it cannot be written)
    static QString ZEFehlerDateiSpeichern(const QStringList& zeilen);
    static QString ZELogDateiSpeichern(const QStringList& zeilen);
    static QString OPLogDateiSpeichern(const QByteArray& inhalt, const QString& dateiName);

    fb::Transaction IB_TransactionPayments;

    // the pause after failed take-over attempt n (1 to 10); a test sets its own
    std::function<void(int versuch)> Warten;
    // runs the tool's command line and waits for it; a test sets its own. Empty: the
    // program is started with its arguments and waited for while messages are handled.
    std::function<void(const QString& programm, const QStringList& argumente)> WerkzeugStarten;

private:
    bool uebernehmen(const QString& von, const QString& nach);
    fb::Connection& verbindung_;
    QString letztesFehlerprotokoll_; // of the last booking that failed
};

// the instance of the program, made by DataModuleWinDataSchnittstelleErzeugen
TDataModuleWinDataSchnittstelle* DataModuleWinDataSchnittstelle();
// Start-up slots of the interface (the program's entry fills the core's hooks with them).
namespace uDataModuleWinDataSchnittstelle {
// 1 made; 255 after showing the error ("Verbindungsfehler...")
int DataModuleWinDataSchnittstelleErzeugen();
void DataModuleWinDataSchnittstelleFreigeben();
} // namespace uDataModuleWinDataSchnittstelle

// The payments list's exchange command: only when the banking program is set up, under the
// hourglass, with messages. The import's result (above 0: the list should be refreshed).
int WinDataOPOSAusfuehren();
