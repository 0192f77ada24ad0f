#pragma once
// The main data module: the business program's one database connection and what hangs
// on it (default transaction, record-lock probe, database events, calendar-reminder
// poll), the login of a user against BAS_EMPLOYEES, the option table SYS_OPTIONS and the
// single-value services that every subsystem uses.
#include "platform/fb/Connection.h"
#include "platform/fb/Events.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QTimer;

// Services of later subsystems that the module calls. Each is filled by its subsystem
// when that is linked into the program; the comment says what an empty slot means.
struct TDataModuleMainDienste
{
    // schema check and update of the open database: true when it is at the program's
    // version afterwards. Empty: a database of another version cannot be logged into.
    std::function<bool()> VersionPruefen;
    // check and repair of the connection to a server, given the server text. Empty: false.
    std::function<bool(const QString& server)> VerbindungPruefen;
    // refresh of the sample data (database 0). Empty: nothing is refreshed.
    std::function<void()> DatenAnpassen;
    // status line of the splash window (created for the time of the call when none is
    // shown). Empty: no status is shown.
    std::function<void(const QString& text)> SplashStatus;
    // ends the program's own further attachments to the database (the document numbering's
    // lock); they attach again when next needed. The reorganisation calls it before it
    // counts the users attached, backup and restore before they start their tool. Empty: the
    // program has none.
    std::function<void()> WeitereVerbindungenTrennen;
    // the reminder window; called while the reminder query is open. Empty: nothing.
    std::function<int()> ErinnerungenZeigen;
    // the main window re-enables its actions for the rights of the new user. Empty: nothing.
    std::function<void()> ActionsEnablen;
    // a database event arrived: the active list frame refreshes its data set. Empty: nothing.
    std::function<void(const QString& eventName, int count)> AktuellesFrameDataSetAktualisieren;
    // exception log switched on at run time. Empty: false.
    std::function<bool()> ExceptionLogStarten;
};
TDataModuleMainDienste& DataModuleMainDienste();

// Values bound to the :NAME parameters of a condition or assignment list.
using TParameterListe = std::vector<std::pair<QString, QVariant>>;

// Raised by the single-value services for a table, column or expression text that is not
// a plain identifier list or that carries quotes, comments or a statement separator.
class TUnzulaessigerSqlText : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// colours of the list grids, taken from the edition layout at creation
struct TGridStile
{
    int Hintergrund = 0;
    int ZeilenGerade = 0;
    int ZeilenUngerade = 0;
    int ZeilenAboFaelligGerade = 0;
    int ZeilenAboFaelligUngerade = 0;
    int HeaderUndFooter = 0;
    int GroupByBoxFarbe = 0xFFFFFF;
    int GroupByBoxTextFarbe = 8998176;
};

class TDataModuleMain
{
public:
    TDataModuleMain();
    ~TDataModuleMain();
    TDataModuleMain(const TDataModuleMain&) = delete;
    TDataModuleMain& operator=(const TDataModuleMain&) = delete;

    fb::Connection IB_ConnectionMain;
    fb::Transaction& IB_TransactionMain() { return IB_ConnectionMain.defaultTransaction(); }
    fb::Transaction IB_TransactionSperrPruefung;
    fb::Events IB_EventsMain;
    std::unique_ptr<fb::Cursor> IBOQueryKalenderErinnerungen;
    std::unique_ptr<QTimer> JvThreadTimerKalenderErinnerungen;
    TGridStile GridStile;

    // --- login --------------------------------------------------------------------
    bool AnmeldenAnDerDatenbank(
        QString& meldung, const QString& datenbankNummer, const QString& login, const QString& passwort);
    bool BenutzerPruefen(QString& meldung, const QString& login, const QString& passwort);
    bool DemodatenUpdateNotwendig();
    void MandantenWerteHolen();
    void ThreadTimerDeAktivieren(bool aktiv);
    bool ThreadTimerAktiv() const;
    // switches the calendar reminder on or off for this login: the program-wide flag, the
    // poll's query (prepared on the main connection when needed) and its timer
    void ErinnerungenSchalten(bool aktiv);
    bool ErrorLogAktivieren();
    void MandantennamenFuerListenHolen(QString& name);
    bool VerbindungPruefen(const QString& server);
    // one tick of the reminder poll
    void JvThreadTimerKalenderErinnerungenTimer();

    // Text to store in BAS_EMPLOYEES.PASSWD for a new or changed password (a salted hash).
    static QString PasswortFuerSpeicherung(const QString& passwort);
    // Older databases have a PASSWD too short for a hash: widens it to hold one and commits
    // the connection's default transaction, so that a transaction started afterwards sees the
    // new format. Does nothing where the column is wide enough.
    static void KennwortSpalteVerbreitern(fb::Connection& c);
    // The login name and password of the last successful login of this process (for the
    // database and user switches, which log the same user in again).
    const QString& AngemeldeterLogin() const { return letzterLogin_; }
    const QString& AngemeldetesPasswort() const { return letztesPasswort_; }

    // --- option table and single values -----------------------------------------------
    void HoleOptionsWert(int optionId, QString& wert);
    QString HoleOptionsWert(int optionId);
    int SchreibeOptionsWert(int optionId, const QString& wert);
    int SchreibeOptionsWert(fb::Transaction* transaktion, int optionId, const QString& wert);
    void HoleLaenderBezeichnung(const QString& kuerzel, QString& bezeichnung);
    void HoleAnschriftVorlage(QString& vorlage);
    int HoleIndividuellesFeld(int feldId, QString& bezeichnung, bool& verwendet);
    void LaenderOptionenInDBeintragen();

    // The first column of the first row of "SELECT expression FROM table [WHERE condition]";
    // 0, 0.0, empty or an invalid date-time when there is no row. Values belong in params,
    // named in the condition as :NAME. Errors pass to the caller.
    int ErmittleWert_Integer(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
        const QString& bedingung, const TParameterListe& params = {});
    double ErmittleWert_Float(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
        const QString& bedingung, const TParameterListe& params = {});
    void ErmittleWert_String(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
        const QString& bedingung, QString& wert, const TParameterListe& params = {});
    QDateTime ErmittleWert_DateTime(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
        const QString& bedingung, const TParameterListe& params = {});
    // "update table set assignments [where (condition)]": true when it ran
    bool SetzeWert(fb::Transaction* transaktion, const QString& tabelle, const QString& zuweisungen,
        const QString& bedingung, const TParameterListe& params = {});

    // --- a lost connection to the database server (uDataModuleMainVerbindung.cpp) --------
    // One box says that the connection to the database server is lost and that the entries
    // stay, and asks whether to connect again; "Ja" takes the main connection up again
    // (VerbindungWiederherstellen), and while the server does not answer yet a second box
    // says so. True when the main connection is back.
    bool VerbindungWiederherstellenFragen();
    // Takes the main connection up again after its server was lost, where the server answers
    // (no box): the data sets keep their rows and what was typed (fb::reconnect), the
    // reminder poll and the database events go on. True when the connection is usable.
    // A statement that meets the lost connection where nothing of it needs keeping (no
    // writes not committed, a read or the start of a transaction) tries this at once and
    // runs once more where it succeeds, so the first action after a server restart works.
    bool VerbindungWiederherstellen();
    // an error of a lost connection came on the main connection and it was not taken up since
    bool VerbindungVerloren() const { return verbindungVerloren_; }

    // true when another connection holds the record (lock probe, no waiting)
    bool DatenSatzInBearbeitung(const QString& tabelle, int id, bool meldungZeigen);

    // the location number (read once per process from the settings file)
    int LocationNummer();
    // forgets the location number read (tests)
    void LocationVergessen() { locationGelesen_ = false; }

private:
    fb::Transaction& transaktionOder(fb::Transaction* t) { return t ? *t : IB_TransactionMain(); }
    QVariant ermittleWert(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
        const QString& bedingung, const TParameterListe& params);
    void vorVerbinden();
    void nachVerbinden();
    void vorTrennen();
    // an error of a lost connection passed the main connection: on the next turn of the event
    // loop the connection is taken up again where the server answers (the first action after
    // the server is back finds the connection lost and takes it up again)
    void verbindungsverlustVormerken();
    // one quiet try to take the main connection up again (VerbindungWiederherstellen), unless
    // a try that had to wait for the server came a moment ago: the quiet try of the event loop
    // and of a statement that met the lost connection (fb::Connection::reconnectWhenLost)
    bool leiseWiederherstellen();
    void passwortAlsHashSpeichern(int id, const QString& passwort);
    // HoleOptionsWert; fehlt: the caller has just found the row missing, so a default is
    // inserted without asking first (a row another workstation inserted meanwhile is read
    // after the failed insert). The rows inserted with their defaults come back in eingefuegt.
    QString optionLesen(int optionId, bool fehlt, std::map<int, QString>* eingefuegt);

    bool locationGelesen_ = false;
    int locationNummer_ = 1000;
    bool sperrPruefungLaeuft_ = false;
    bool gesperrt_ = false;
    bool exceptionLogAktiv_ = false;
    bool verbindungVerloren_ = false;
    bool wiederherstellenVorgemerkt_ = false;
    bool erinnerungenAngehalten_ = false; // the reminder poll stopped for a lost connection
    qint64 naechsterVersuch_ = 0; // no quiet try to connect again before (ms since the epoch)
    QString letzterLogin_;
    QString letztesPasswort_;
};

extern TDataModuleMain* DataModuleMain;

// creates DataModuleMain: 1, or 255 after showing the error ("Verbindungsfehler...")
int DataModuleMainErzeugen();
// frees DataModuleMain (disconnecting first)
void DataModuleMainFreigeben();
// the automatic login with the settings of section "Autologin"
bool AutologinAnmeldung(QString& meldung);

// the login name and password of the database connection: "ProgramUser" and "ProgramPassword"
// (sealed, or plain from an older set-up) of section "Database Server", the built-in account when unset
QString DatenbankBenutzer();
QString DatenbankKennwort();
// the password of the database administrator "SYSDBA": "AdminPassword" of section "Database Server"
// (sealed, or plain from an older set-up), "plovenark" when unset
QString AdministratorKennwort();

// whether e is an error of a lost connection to the database server
bool IstVerbindungsverlust(const std::exception& e);
// Runs arbeit; where it fails because the connection to the database server is lost,
// DataModuleMain->VerbindungWiederherstellenFragen, and arbeit runs again once the connection
// is back. False while the connection stays lost; other errors pass.
bool BeiVerbindungsverlustWiederholen(const std::function<bool()>& arbeit);

// check of identifiers and SQL fragments handed to the single-value services
bool IstSqlBezeichner(const QString& text);
bool IstSqlFragmentOhneWerte(const QString& text);
