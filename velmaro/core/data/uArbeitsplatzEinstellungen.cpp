/*
 * Keeps settings of the single workstation: the online update, the scanner and the logging of the
 * banking components. TOnlineUpdate is loaded into fields by Laden and written back by Speichern,
 * except for the day of the last check, which SetLetztePruefung stores at once. The scanner
 * methods hold no copy of the settings and go to the settings file on each call, where some
 * getters also write a corrected or default entry. The logging switch lives in the registry of the
 * current user and is spread over several keys that are set together.
 */
#include "velmaro/core/data/uArbeitsplatzEinstellungen.h"

#include "platform/registry/Registry.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QFileInfo>

#include <exception>
#include <string>

namespace {

const QString OnlineUpdateAbschnitt = QStringLiteral("ONLINE_UPDATE");

// Returns an invalid date for an empty or unreadable text, which Laden takes as a sign that no
// check has been recorded yet.
QDate datumAusText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    QDate d = rtl::StrToDate(t);
    if (!d.isValid()) // an entry written in the machine's format by an earlier version
        d = rtl::StrToDateOfMachine(t);
    return d;
}

} // namespace

// --- online update --------------------------------------------------------------------------

QString TOnlineUpdate::OnlUpdDatei()
{
    // This file in the program folder holds the server addresses; the user's own update settings
    // are kept in the general settings file.
    return rtl::programFile(QStringLiteral("qvOnlUpd.ini"));
}

// The order matters: the interval is read before the last check, because a missing date is
// calculated from it, and the password is sealed before the first-start block writes the proxy
// entries. Defaults are written back for the entries that lack a usable value.
void TOnlineUpdate::Laden()
{
    // the values and the defaults a first start adds are read and written in one go: one
    // save of the settings file instead of one per key
    rtl::IniFile ini(ProgrammEinstellungsDatei());
    // Contents before any change, compared at the end so that an unchanged file is not saved
    // again.
    const QByteArray vorher = ini.toBytes();
    // Both helpers work on the file in memory, so a later read already sees what was written
    // earlier in this method.
    auto lies = [&](const char* key) { return ini.readString(OnlineUpdateAbschnitt, QString::fromLatin1(key)); };
    auto schreib = [&](const char* key, const QString& v) {
        ini.writeString(OnlineUpdateAbschnitt, QString::fromLatin1(key), v);
    };

    // a reading is never the first start
    ErsterStart = false;
    // the address of the update information of this major version
    QString inf = ReadINI(OnlUpdDatei(), QStringLiteral("CONNECTION"), QStringLiteral("INFURL"));
    // The standard address is used but not stored, unlike the counter address further down.
    if (inf.isEmpty())
        inf = QString::fromLatin1(StandardInfUrl);
    // Only the first character of the schema version is used: a version beginning with 7 appends
    // "7/Update.INF" to the address.
    Url = inf + QString::fromLatin1(ProgrammSchemaVersion).left(1) + QStringLiteral("/Update.INF");
    // how often the check runs; the default is weekly
    int v = 0;
    if (alsInt(lies("STARTUP"), v)) {
        StartUp = static_cast<signed char>(v);
    } else {
        StartUp = 2;
        schreib("STARTUP", QStringLiteral("2"));
    }
    if (alsInt(lies("DAYINTERVALL"), v)) {
        Tagesintervall = v;
    } else {
        // Needed as a number even when nothing is stored, because the date of a first start is
        // calculated from it.
        Tagesintervall = 7;
        schreib("DAYINTERVALL", QStringLiteral("7"));
    }
    // the proxy and its sealed password
    ProxyServer = lies("PROXY_SERVER");
    ProxyUserID = lies("PROXY_USERID");
    // The text as it was stored is kept, since the first-start block must know whether there was a
    // password at all.
    const QString gespeichert = lies("PROXY_PWD");
    ProxyPassword.clear();
    if (!gespeichert.isEmpty()) {
        // A text that is not sealed shows itself by an exception from the decryption.
        try {
            ProxyPassword = PasswordEntschluesseln(gespeichert);
        } catch (const std::exception&) {
            // an older file holds the password in plain text: seal it now
            ProxyPassword = gespeichert;
            // If sealing fails, the entry stays as it was and the next load tries again; the
            // password in memory can be used either way.
            try {
                schreib("PROXY_PWD", PasswordVerschluesseln(ProxyPassword));
            } catch (const std::exception&) {
            }
        }
    }
    // the day of the last check; without one the day the program was installed
    QDate letzte = datumAusText(lies("LASTCHECK"));
    if (!letzte.isValid()) {
        const QFileInfo exe(rtl::executableFolder() + rtl::executableName());
        // Without a program file to ask, today takes the place of the installation day.
        const QDate dateiDatum = exe.exists() ? exe.lastModified().date() : QDate::currentDate();
        // Goes back a whole interval, so that one has already passed on the installation day. With
        // 7 days, a program file dated the 10th gives the 3rd.
        letzte = dateiDatum.addDays(-Tagesintervall);
        // Because the date is stored below, the next load finds it and reports false again.
        ErsterStart = true;
        schreib("PROXY_SERVER", ProxyServer);
        schreib("PROXY_USERID", ProxyUserID);
        // Reads the entry once more instead of writing the kept text, which would undo the sealing
        // done above.
        schreib("PROXY_PWD", gespeichert.isEmpty() ? QString() : lies("PROXY_PWD"));
    }
    // Also written when a date was found, which turns an entry in the machine's format into the
    // common one.
    schreib("LASTCHECK", rtl::DateToStr(letzte));
    LetztePruefung = letzte;
    if (ini.readable() && ini.toBytes() != vorher) // a file that cannot be read is never written over
        ini.save();
    // the counter file on the server
    CounterDatei = ReadINI(OnlUpdDatei(), QStringLiteral("CONNECTION"), QStringLiteral("COUNTERFILE"));
    // The counter address belongs to the other file and is therefore written separately, after the
    // settings file has been saved.
    if (CounterDatei.isEmpty()) {
        CounterDatei = QString::fromLatin1(StandardCounterUrl);
        WriteINI(OnlUpdDatei(), QStringLiteral("CONNECTION"), QStringLiteral("COUNTERFILE"), CounterDatei);
    }
}

// Writes the user's settings key by key. The day of the last check and the two addresses are not
// part of it.
void TOnlineUpdate::Speichern()
{
    const QString datei = ProgrammEinstellungsDatei();
    WriteINI(datei, OnlineUpdateAbschnitt, QStringLiteral("STARTUP"), QString::number(StartUp));
    WriteINI(datei, OnlineUpdateAbschnitt, QStringLiteral("DAYINTERVALL"), QString::number(Tagesintervall));
    WriteINI(datei, OnlineUpdateAbschnitt, QStringLiteral("PROXY_SERVER"), ProxyServer);
    WriteINI(datei, OnlineUpdateAbschnitt, QStringLiteral("PROXY_USERID"), ProxyUserID);
    // Sealing may throw; as the last step it leaves the four entries before it already written.
    WriteINI(datei, OnlineUpdateAbschnitt, QStringLiteral("PROXY_PWD"), PasswordVerschluesseln(ProxyPassword));
}

// Stores the date at once, independent of Speichern, and in the format that Laden tries first.
void TOnlineUpdate::SetLetztePruefung(const QDate& datum)
{
    WriteINI(ProgrammEinstellungsDatei(), OnlineUpdateAbschnitt, QStringLiteral("LASTCHECK"), rtl::DateToStr(datum));
    LetztePruefung = datum;
}

// --- scanner ------------------------------------------------------------------------------------

namespace {
// Stored names of the image formats. The position is the TImageFormat value and also the index
// handed out by GetBildTypIndex, so new names must follow the order of the enumeration, and the
// limits of 6 below must grow with them.
const char* const FormatNamen[] = { "BlackWhite", "Gray16", "Gray256", "Color16", "Color256", "TrueColor" };

QString scanLesen(const char* key)
{
    return ReadINI(ProgrammEinstellungsDatei(), kSystemKonfiguration, QString::fromLatin1(key));
}
void scanSchreiben(const char* key, const QString& v)
{
    WriteINI(ProgrammEinstellungsDatei(), kSystemKonfiguration, QString::fromLatin1(key), v);
}
} // namespace

// Looks for the horizontal value first, then for the common entry "ScanDPI", and takes 150 if
// neither is a number.
int TScannerStandardEinstellungen::GetDPI_X() const
{
    int v = 0;
    if (!alsInt(scanLesen("ScanDPI_X"), v) && !alsInt(scanLesen("ScanDPI"), v))
        v = 150;
    // Stores the result under its own key, so after the first reading a change of "ScanDPI" no
    // longer affects the horizontal resolution.
    scanSchreiben("ScanDPI_X", QString::number(v));
    return v;
}

void TScannerStandardEinstellungen::SetDPI_X(int v)
{
    scanSchreiben("ScanDPI_X", QString::number(v));
}

// Uses the same sequence as GetDPI_X but writes nothing back: with "ScanDPI" at 300 and no
// "ScanDPI_Y" the result is 300, and it follows that entry until SetDPI_Y is called.
int TScannerStandardEinstellungen::GetDPI_Y() const
{
    int v = 0;
    if (!alsInt(scanLesen("ScanDPI_Y"), v) && !alsInt(scanLesen("ScanDPI"), v))
        v = 150;
    return v;
}

void TScannerStandardEinstellungen::SetDPI_Y(int v)
{
    scanSchreiben("ScanDPI_Y", QString::number(v));
}

// Translates the stored name into the enumeration. An empty entry and the spellings "Black/White"
// and "Color" are first replaced in the file by names from the table, because the search below
// compares exactly.
TImageFormat TScannerStandardEinstellungen::GetBildtyp() const
{
    QString name = scanLesen("ScanColorMode");
    if (name.isEmpty()) {
        name = QStringLiteral("BlackWhite");
        scanSchreiben("ScanColorMode", name);
    } else if (name == QLatin1String("Black/White")) {
        name = QStringLiteral("BlackWhite");
        scanSchreiben("ScanColorMode", name);
    } else if (name == QLatin1String("Color")) {
        name = QStringLiteral("TrueColor");
        scanSchreiben("ScanColorMode", name);
    }
    for (int i = 0; i < 6; ++i)
        if (name == QLatin1String(FormatNamen[i])) {
            // Remembers the position for GetBildTypIndex.
            index_ = static_cast<signed char>(i);
            return TImageFormat(i);
        }
    // An unknown name stays in the file and is treated as black and white.
    return ifBlackWhite;
}

// The value is used as an index without a check, so it must be one of the six formats.
void TScannerStandardEinstellungen::SetBildtyp(TImageFormat v)
{
    scanSchreiben("ScanColorMode", QString::fromLatin1(FormatNamen[int(v)]));
}

signed char TScannerStandardEinstellungen::GetBildTypIndex() const
{
    // Called for its side effect: it reads the current entry and sets index_.
    GetBildtyp();
    return index_;
}

void TScannerStandardEinstellungen::SetBildTypIndex(signed char v)
{
    // An index outside 0 to 5 is ignored, which protects the table access in SetBildtyp.
    if (v >= 0 && v < 6)
        SetBildtyp(TImageFormat(v));
}

// On by default: only "false", in any case, turns the dialog off.
bool TScannerStandardEinstellungen::GetZeigeScanDialog() const
{
    return scanLesen("ShowTwainUI").toLower() != QLatin1String("false");
}

void TScannerStandardEinstellungen::SetZeigeScanDialog(bool v)
{
    scanSchreiben("ShowTwainUI", v ? QStringLiteral("true") : QStringLiteral("false"));
}

// Also on by default; an empty entry means that the picture is inverted.
bool TScannerStandardEinstellungen::GetBildInvertieren() const
{
    return scanLesen("InvertAfterScanning").toLower() != QLatin1String("false");
}

void TScannerStandardEinstellungen::SetBildInvertieren(bool v)
{
    scanSchreiben("InvertAfterScanning", v ? QStringLiteral("true") : QStringLiteral("false"));
}

QString TScannerStandardEinstellungen::Geraet() const
{
    return scanLesen("ScanDevice");
}

void TScannerStandardEinstellungen::SetGeraet(const QString& name)
{
    scanSchreiben("ScanDevice", name);
}

// --- banking-engine logging --------------------------------------------------------------------

namespace {
using namespace registry;

// Each component reads its own key, so the switch has to be written twelve times.
const char16_t* const PaydrelSchluessel[] = {
    u"Software\\Tern\\Paydrel\\Consors",
    u"Software\\Tern\\Paydrel\\DT",
    u"Software\\Tern\\Paydrel\\Fun",
    u"Software\\Tern\\Paydrel\\HBCI",
    u"Software\\Tern\\Paydrel\\Local",
    u"Software\\Tern\\Paydrel\\OpenVosk",
    u"Software\\Tern\\Paydrel\\Router",
    u"Software\\Tern\\Paydrel\\ZRManager",
    u"Software\\Tern\\Paydrel\\ScreenParser",
    u"Software\\Tern\\Paydrel\\TM",
    u"Software\\Tern\\Paydrel\\TOnlineXML",
    u"Software\\Vosk Data Service\\VoskOnline",
};
} // namespace

// Writes the same value under each key and goes on with the next one if a key cannot be opened, so
// a partial success is possible and is not reported.
void TPaydrelParameter::SetLoggingAktiv(bool an) const
{
    const DWORD wert = an ? 1 : 0;
    for (const char16_t* pfad : PaydrelSchluessel) {
        try {
            HKEY k = nullptr;
            // Opens the key or creates it, so entries also appear for components that have not
            // stored anything yet.
            if (RegCreateKeyExW(
                    HKEY_CURRENT_USER, pfad, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k, nullptr)
                != ERROR_SUCCESS)
                continue;
            RegSetValueExW(k, u"Log", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wert), sizeof wert);
            // This component has a second value beside "Log", which must follow the switch as
            // well.
            if (std::u16string(pfad).ends_with(u"ScreenParser"))
                RegSetValueExW(k, u"SaveEnabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wert), sizeof wert);
            RegCloseKey(k);
        } catch (...) {
            // a component whose key cannot be written keeps its logging as it was
        }
    }
}

// Asks one key on behalf of all, relying on SetLoggingAktiv to keep them equal. A key changed by
// other means goes unnoticed.
bool TPaydrelParameter::GetLoggingAktiv() const
{
    try {
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tern\\Paydrel\\HBCI", 0, KEY_READ, &k) == ERROR_SUCCESS) {
            DWORD typ = 0, wert = 0, groesse = sizeof wert;
            // The buffer takes four bytes; a longer value makes the call fail and is handled like
            // a missing one.
            const LONG r = RegQueryValueExW(k, u"Log", nullptr, &typ, reinterpret_cast<BYTE*>(&wert), &groesse);
            // Closed before the result is examined, so both ways out leave no open handle.
            RegCloseKey(k);
            if (r == ERROR_SUCCESS)
                return typ == REG_DWORD && wert == 1;
        }
        // Without a readable value logging is switched off everywhere, which also creates the
        // entries, so the next call normally finds one.
        SetLoggingAktiv(false);
        return false;
    } catch (...) {
        return false;
    }
}
