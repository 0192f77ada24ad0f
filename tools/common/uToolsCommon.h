#pragma once
// Routines that the backup tool and the restore tool share: the installed edition and its
// settings file, the client-database entries of that file, the temporary working folder of a
// run, running the database backup utility and the run log.
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tools {

enum class TToolKind { Backup, Restore };

// One client database of the business program's settings file (section "Database " + number).
struct TINIEntry
{
    int number = 0;
    QString DBName;
    QString ServerIP; // always ends in "/5143"
    QString DatabasePath;
    QString ServerType; // "LOCAL" (any case): a database on this machine
    QString DatabaseCompletePath;

    bool isLocal() const { return ServerType.compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) == 0; }
};

// Credentials of the database user for the backup utility. They reach the utility through its
// environment, never through its command line, and are never written to a log.
struct TDatenbankZugang
{
    QString user;
    QString password;
};

// Path helpers (folders end with "/").
QString AddBackSlash(const QString& path);
QString GetLastPath(const QString& path);
QString GetFirstPath(const QString& path);
// Size in bytes of the file (not a folder); 0 when there is none.
qint64 GetFileByNameSize(const QString& path);
bool IsWinNT();
bool IsWinNT4();

// The "/5143" rule: the server text with the server port.
QString ServerMitPort(const QString& serverIP);
// The database name the utility gets: ServerIP + ":" + DatabasePath, or DatabasePath alone
// for a local database.
QString DatenbankName(const TINIEntry& entry);
// Backup file name: the file name of DatabaseCompletePath without its last three characters,
// followed by "bak" (FIRMA1.GDB gives FIRMA1.bak).
QString SicherungsDateiName(const QString& databaseCompletePath);
// The file-name part of a path written with "/" or "\".
QString DateiNameVon(const QString& path);

class TToolsCommon
{
public:
    explicit TToolsCommon(TToolKind kind);
    ~TToolsCommon();
    TToolsCommon(const TToolsCommon&) = delete;
    TToolsCommon& operator=(const TToolsCommon&) = delete;

    // ---- edition and settings file
    // The program folder P (ending with "/").
    QString ProgramFolder() const;
    void LadeGrafiken();
    QString applicationName; // "Velmaro", "Parvelin", "Ofisbrev" or empty
    QString settingsFileName; // "velmaro.ini", "Parvelin.ini" or "Kestor.ini"
    QString caption; // window caption
    QString headerPicture; // file of the header picture; empty: the built-in one

    // ---- the last backup folder: value "BackupDrive" of the user's registry hive, key
    // "Software\Morvik Software GmbH\" + application name
    QString BackupDrive() const; // empty when the key or the value is missing
    void SetzeBackupDrive(const QString& folder) const; // the key is created when missing

    // ---- client databases and folders
    void ReadINIEntries(); // backup tool: all numbers 0 to 9
    bool ReadINIEntries(const QString& folder); // restore tool: numbers 0 and 1 of an unpacked settings file
    void ReadINIEntries(int number); // one number
    QList<TINIEntry> entries;
    QString PathImages, PathDocuments, PathReports, PathArchive;
    QString SettingsFolder; // P + "Settings"
    QString ZipLibraryFolder;

    // ---- temporary folder of a run
    // A new, empty folder P + "BTemp" + a number of three digits, without trailing "/"; empty
    // when none could be created. Leftovers of ended runs are removed first; the folder of a
    // run that still goes on (this or another process) is never touched.
    QString CreateTempDir();
    // Removes the leftover "BTemp*" entries and this run's own folder.
    void DeleteTempDir();
    QString tempFolder() const { return tempFolder_; }
    // Deletes the files matching mask in folder (recursing into subfolders, which are
    // removed); symbolic links are removed, never followed. Returns whether the last
    // deletion succeeded.
    static bool DeleteFiles(const QString& folder, const QString& mask, bool recurse);

    // The database user for the backup utility, from the business program's settings file:
    // "ProgramUser" and "ProgramPassword" of section "Database Server". The password is kept
    // sealed under the installation's key (PasswordVerschluesseln); a value that is not sealed
    // text is taken as it stands. Missing values give the installation's defaults.
    TDatenbankZugang DatenbankZugang() const;

    // ---- processes
    static qint64 GetProcessID(const QString& name);

    // ---- the database backup utility
    // P + "DB-Server/bin/gbak" when present, else P + "gbak", else the system's /usr/bin/gbak;
    // empty when none exists. workDir receives the folder to run it in.
    QString FindGbak(QString* workDir = nullptr) const;
    // Starts the utility with the argument list and the credentials in its environment; false
    // (and the failure flag set) when it cannot be started.
    bool StartGbak(
        const QString& program, const QStringList& arguments, const QString& workDir, const TDatenbankZugang& access);
    // Waits for the utility started by StartGbak: polls every 500 ms, handling window events,
    // and reports progress (the growing size of file when measure is set). Afterwards the
    // failure flag is set when the utility ended with an exit code other than 0, crashed or
    // printed anything. Returns true when it succeeded.
    bool WaitForGbak(const QString& file, bool measure);
    // Handler of each output line of the utility.
    void JvCreateProcessMainRead(const QString& line);
    bool gbakFailed = false;
    QString gbakOutput;
    // The collected output without its last line break, for the run log.
    QString GbakFehlerText() const;
    bool unattended = false;
    // Progress while waiting: the growing file size (measure) or -1 for one step.
    std::function<void(qint64)> onWaitProgress;
    int pollIntervalMs = 500;

    // ---- run log
    void FehlerProtokollNeu();
    void FehlerProtokollSchreibeHeader(const QString& title, const QDateTime& when = QDateTime::currentDateTime());
    void FehlerProtokollSchreibeFooter();
    void FehlerProtokollSchreibeEintrag(const QString& text, bool counts);
    // A section: heading and a line of dashes; its summary adds the count to the total.
    void AbschnittBeginn(const QString& heading, int dashes);
    void AbschnittEnde();
    // "Bei der Durchführung des ersten Schrittes ..." for steps 1 to 3.
    void SchrittZusammenfassung(int step, int count);
    QStringList runLog;
    int sectionErrors = 0;
    int totalErrors = 0;

private:
    QString iniFile() const { return ProgramFolder() + settingsFileName; }
    bool readEntry(const QString& file, int number, bool restoreVariant, TINIEntry& out) const;
    // the program's folders from the settings file's system section
    void readFolders(const QString& file);

    TToolKind kind_;
    QString tempFolder_;
    int tempLock_ = -1;
    struct Child;
    std::unique_ptr<Child> child_;
};

} // namespace tools
