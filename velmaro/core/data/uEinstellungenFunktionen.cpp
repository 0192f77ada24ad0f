/*
 * Loads, applies and stores the settings of five business features: banking program, payment
 * slips, SMS gateway, web shop and bookkeeping export. Values go to two places: numbered options,
 * reached through OptionenLeser, and the program's settings file, reached through ReadINI and
 * WriteINI. For banking, payment slips and SMS, Laden fills the members and Speichern writes them
 * back, while most web shop values go straight to their option on each call. The bookkeeping part
 * follows option 500 to a row of SYS_FINACCSYSTEMS and copies it into AktuellesFIBUSystem. Helpers
 * for paths, flags and keys keep reading and writing in step.
 */
#include "velmaro/core/data/uEinstellungenFunktionen.h"

#include "platform/fb/Statement.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uDataModuleMain.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uOptionenLeser.h"
#include "velmaro/core/data/uWindowsSystem.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <cstdlib>
#include <exception>

namespace {

// Section name shared by Laden, Speichern and SetWinData; they must agree on it, because Laden
// reads back what the other two write.
const QString Banking = QStringLiteral("BANKING");

// A reader is built for each call and nothing is held here between calls, so a getter built on
// this asks the options anew each time.
QString option(int id)
{
    return OptionenLeser().Option(id);
}

void optionSchreiben(int id, const QString& wert)
{
    OptionenLeser().OptionSchreiben(id, wert);
}

// Brings a Windows path into the form the callers need to append "/OPOS/..." to it: forward
// slashes and none at the end. "C:\Banking\" becomes "C:/Banking". The size check lets a lone "/"
// stand, so a root path is not cut down to nothing.
QString pfad(const QString& windowsPfad)
{
    QString p = windowsPfad;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// The web shop methods report a caught exception through this and then return false, so their
// callers need not show the error text themselves.
void hinweis(const QString& text)
{
    ui::MessageRequest r;
    r.caption = OptionenLeser().Anwendungsname();
    r.text = text;
    ui::showMessage(r);
}

} // namespace

// --- banking -------------------------------------------------------------------------------

QString TBankingEinstellungen::WinIniDatei()
{
    return TWindowsSystem::GetWindowsPath() + QStringLiteral("win.ini");
}

// Reads win.ini and looks at the disk on each call, without changing any member. Both executables
// must exist; one alone is not enough.
bool TBankingEinstellungen::CheckWinData()
{
    const QString app = pfad(ReadINI(WinIniDatei(), QStringLiteral("win-data 7"), QStringLiteral("App.Path")));
    // Without this return the file names below would start with "/" and be looked up from the root
    // of the drive.
    if (app.isEmpty())
        return false;
    return QFileInfo::exists(app + QStringLiteral("/OPOS/wdOPOSPro.exe"))
        && QFileInfo::exists(app + QStringLiteral("/win-data Pro.exe"));
}

// True needs both the choice made through SetWinData and the programs still being on disk. If they
// are removed later, the answer turns false although auswahl_ stays set.
bool TBankingEinstellungen::GetWinData() const
{
    return auswahl_ && CheckWinData();
}

// Three outcomes: switched off, switched on but programs not found, and switched on with the paths
// built. The first and the last also write to the settings file at once, without waiting for
// Speichern.
void TBankingEinstellungen::SetWinData(bool an)
{
    const QString datei = ProgrammEinstellungsDatei();
    auto leeren = [this] {
        BankingSoftwarePfad.clear();
        DateiLastschriften.clear();
        DateiAbbuchungen.clear();
        OPOS_EXE.clear();
        Software_EXE.clear();
        OPOS_DateiExportListe.clear();
        OPOS_DateiImportZahlungen.clear();
    };
    // The stored 0 matters for the next start: Laden switches the banking program on again only
    // for 1 or 2. BankingSoftwareName and its stored SOFTWARENAME are left as they are.
    if (!an) {
        leeren();
        BankingSoftware = 0;
        WriteINI(datei, Banking, QStringLiteral("BANKINGSOFTWARE"), QStringLiteral("0"));
        WriteINI(datei, Banking, QStringLiteral("BANKINGPATH"), QString());
        auswahl_ = false;
        return;
    }
    // Programs not found: only the paths and commands are emptied. BankingSoftware, auswahl_ and
    // the settings file keep their values, so a stored choice survives a time when the folder
    // cannot be reached.
    if (!CheckWinData()) {
        leeren();
        return;
    }
    BankingSoftwarePfad = pfad(ReadINI(WinIniDatei(), QStringLiteral("win-data 7"), QStringLiteral("App.Path")));
    // The kind is decided anew from what is installed, whatever BankingSoftware held before. A
    // stored 2 turns into 1 once StarMoney Professional is found.
    if (IstSoftwareInstalliert(QStringLiteral("StarMoney Professional"))) {
        BankingSoftware = 1;
        BankingSoftwareName = QStringLiteral("StarMoney Professional");
    } else {
        BankingSoftware = 2;
        BankingSoftwareName = QStringLiteral("windata professional");
    }
    WriteINI(datei, Banking, QStringLiteral("SOFTWARENAME"), BankingSoftwareName);
    WriteINI(datei, Banking, QStringLiteral("BANKINGSOFTWARE"), QString::number(BankingSoftware));
    WriteINI(datei, Banking, QStringLiteral("BANKINGPATH"), BankingSoftwarePfad);
    // The commands and files below hang on this folder, so BankingSoftwarePfad must be set before
    // this point. The MANDANT mark stays in the texts as a placeholder; it is not filled in here.
    const QString& f = BankingSoftwarePfad;
    OPOS_EXE = f + QStringLiteral("/OPOS/wdOPOSPro.exe /qv<MANDANT>");
    Software_EXE = f + QStringLiteral("/win-data Pro.exe /qv");
    OPOS_DateiExportListe = f + QStringLiteral("/OPOS/ImportExport/<MANDANT>OPDebitoren.TXT");
    OPOS_DateiImportZahlungen = f + QStringLiteral("/OPOS/ImportExport/<MANDANT>OPZahlungen.TXT");
    DateiLastschriften = f + QStringLiteral("/QVZahlungen/<MANDANT>Lastschriften.txt");
    DateiAbbuchungen = f + QStringLiteral("/QVZahlungen/<MANDANT>Abbuchungen.txt");
    auswahl_ = true;
}

// Reads the settings file into the members. It can also write to it, because a stored choice of 1
// or 2 passes through SetWinData.
void TBankingEinstellungen::Laden()
{
    const QString datei = ProgrammEinstellungsDatei();
    auto lies = [&](const char* key) { return ReadINI(datei, Banking, QString::fromLatin1(key)); };
    AktionManuell = static_cast<signed char>(intOder(lies("ACTIONMANUAL"), 0));
    BankingSoftware = static_cast<signed char>(intOder(lies("BANKINGSOFTWARE"), 0));
    DTAUSDruck = static_cast<signed char>(intOder(lies("DTAUSPRINT"), 0));
    // Must come before the name and path are read: on success SetWinData has just written both,
    // and the reads below fetch the fresh values. If the programs are not found, the path comes
    // back from the file while the commands and file names stay empty.
    if (BankingSoftware == 1 || BankingSoftware == 2)
        SetWinData(true);
    BankingSoftwareName = lies("SOFTWARENAME");
    if (BankingSoftwareName.isEmpty())
        BankingSoftwareName = QStringLiteral("Banking-Software");
    BankingSoftwarePfad = lies("BANKINGPATH");
    DTAUSExportPfad = lies("DTAUSEXPORTPATH");
    if (DTAUSExportPfad.isEmpty())
        DTAUSExportPfad = rtl::programFolder();
    // The sign is dropped, so a stored -30 gives a preview of 30 days.
    const int tage = intOder(lies("DEBITSPREVIEWDAYS"), 180);
    DebitsPreviewDays = short(std::abs(tage));
}

// Stores the members as they stand, including defaults put in by Laden. After loading with an
// empty DTAUSEXPORTPATH, saving therefore writes the program folder as a fixed path.
void TBankingEinstellungen::Speichern()
{
    const QString datei = ProgrammEinstellungsDatei();
    // QString::number takes the signed char as an integer, so 1 is stored as the text "1" and not
    // as a character.
    WriteINI(datei, Banking, QStringLiteral("ACTIONMANUAL"), QString::number(AktionManuell));
    WriteINI(datei, Banking, QStringLiteral("BANKINGSOFTWARE"), QString::number(BankingSoftware));
    WriteINI(datei, Banking, QStringLiteral("SOFTWARENAME"), BankingSoftwareName);
    WriteINI(datei, Banking, QStringLiteral("BANKINGPATH"), BankingSoftwarePfad);
    WriteINI(datei, Banking, QStringLiteral("DTAUSEXPORTPATH"), DTAUSExportPfad);
    WriteINI(datei, Banking, QStringLiteral("DTAUSPRINT"), QString::number(DTAUSDruck));
}

// --- payment slips ----------------------------------------------------------------------------

namespace {
// Accepts the forms a flag may have in the options: the words true and false in any case, or a
// number, where anything but 0 means true. " -1 " gives true, "0" gives false, and text that
// yields no number gives false.
bool textAlsFlag(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return rtl::StrToFloatStored(t).value_or(0) != 0;
}

// The import path is kept per database: with AktuelleDatenbankNummer 3 the section is "Database
// 3". Laden and Speichern must run under the same number to meet the same entry.
QString esrAbschnitt()
{
    return QStringLiteral("Database ") + QString::number(AktuelleDatenbankNummer);
}
} // namespace

QString TESREinstellungen::GetKontoName() const
{
    const QString crlf = QStringLiteral("\r\n");
    return KontoNameZ1 + crlf + KontoNameZ2 + crlf + KontoNameZ3 + crlf + KontoNameZ4;
}

// Ten values come from options, while the import path comes from the settings file. An empty
// import path is replaced by the program folder, and Speichern then stores that folder.
void TESREinstellungen::Laden()
{
    Aktiv = textAlsFlag(option(117));
    Konto = option(111);
    KontoNameZ1 = option(112);
    KontoNameZ2 = option(113);
    KontoNameZ3 = option(114);
    KontoNameZ4 = option(115);
    BelegArt = option(110);
    Importpfad = ReadINI(ProgrammEinstellungsDatei(), esrAbschnitt(), QStringLiteral("ESRImportPfad"));
    if (Importpfad.isEmpty())
        Importpfad = rtl::programFolder();
    // -1 stands in for a missing bank account, the same value the member starts with.
    BankAccountID = intOder(option(116), -1);
    BESRIndex = intOder(option(121), 0);
    BESRName1 = option(122);
    BESRName2 = option(123);
}

void TESREinstellungen::Speichern()
{
    optionSchreiben(110, BelegArt);
    optionSchreiben(111, Konto);
    optionSchreiben(112, KontoNameZ1);
    optionSchreiben(113, KontoNameZ2);
    optionSchreiben(114, KontoNameZ3);
    optionSchreiben(115, KontoNameZ4);
    optionSchreiben(116, QString::number(BankAccountID));
    // The flag is stored as "-1" or "0"; textAlsFlag reads any number other than 0 as true, so the
    // two fit together.
    optionSchreiben(117, Aktiv ? QStringLiteral("-1") : QStringLiteral("0"));
    optionSchreiben(121, QString::number(BESRIndex));
    optionSchreiben(122, BESRName1);
    optionSchreiben(123, BESRName2);
    WriteINI(ProgrammEinstellungsDatei(), esrAbschnitt(), QStringLiteral("ESRImportPfad"), Importpfad);
}

// --- SMS ---------------------------------------------------------------------------------------

std::function<QString(const QString&)>& TelefonNummerSaeubernDienst()
{
    // The function object is static and handed out by reference, so assigning to the result
    // replaces the routine for every later caller.
    static std::function<QString(const QString&)> f = [](const QString& nummer) {
        QString r;
        const QString t = nummer.trimmed();
        for (int i = 0; i < t.size(); ++i) {
            // A "+" counts only while nothing has been collected yet: "+41 (0)79" becomes
            // "+41079", and "079+1" becomes "0791".
            if (t[i].isDigit())
                r += t[i];
            else if (t[i] == QLatin1Char('+') && r.isEmpty())
                r += t[i];
        }
        // A "+" with no digit after it is no number; the empty text lets HTTPStringFuellen stop.
        return r == QLatin1String("+") ? QString() : r;
    };
    return f;
}

// Aktiv starts at false and turns true only when the stored provider name matches one of the two
// known gateways exactly, including upper and lower case. The match also selects the URL template.
void TSMSVersand::Laden()
{
    Aktiv = false;
    Anbieter = option(700);
    Benutzer = option(701);
    try {
        Passwort = PasswordEntschluesseln(option(702));
    } catch (const std::exception&) {
        // not sealed by this installation: the password must be entered again
        Passwort.clear();
    }
    Absender = option(703);
    if (Anbieter == QLatin1String(AnbieterAName)) {
        HTTPString = QLatin1String(AnbieterAHost)
            + QStringLiteral("/cgi-perl/prepaid/private/smsversand.cgi?von=<BENUTZER>&&passwort=<PASSWORT>&&absender="
                             "<ABSENDER>&&ziel=<ZIEL>&&text=<TEXT>");
        Aktiv = true;
    } else if (Anbieter == QLatin1String(AnbieterBName)) {
        HTTPString = QLatin1String(AnbieterBHost)
            + QStringLiteral(
                "/gateway/?u=<BENUTZER>&&p=<PASSWORT>&&to=<ZIEL>&&text=<TEXT>&&type=standard&&from=<ABSENDER>");
        Aktiv = true;
    }
}

// Passwort is sealed on the way out, and Laden opens it again. Aktiv and HTTPString are not
// stored, since Laden derives them from the provider name.
void TSMSVersand::Speichern()
{
    optionSchreiben(700, Anbieter);
    optionSchreiben(701, Benutzer);
    optionSchreiben(702, PasswordVerschluesseln(Passwort));
    optionSchreiben(703, Absender);
}

// Fills a copy of the template, so HTTPString keeps its marks and serves the next message too. An
// empty result means nothing can be sent: no recipient, no template, or a number with nothing left
// after cleaning.
QString TSMSVersand::HTTPStringFuellen(const QString& ziel, const QString& text) const
{
    if (ziel.isEmpty() || HTTPString.isEmpty())
        return QString();
    // The cleaning routine can be replaced and may also be an empty function; the number is then
    // used as entered.
    const QString nummer = TelefonNummerSaeubernDienst() ? TelefonNummerSaeubernDienst()(ziel) : ziel;
    if (nummer.isEmpty())
        return QString();
    // Each gateway gets blanks in its own form: "Ware da" becomes "Ware+da" for the first and
    // "Ware%20da" for the second.
    QString t = text.trimmed();
    if (Anbieter == QLatin1String(AnbieterAName))
        t.replace(QLatin1Char(' '), QLatin1Char('+'));
    else if (Anbieter == QLatin1String(AnbieterBName))
        t.replace(QLatin1Char(' '), QStringLiteral("%20"));
    QString r = HTTPString;
    r.replace(QStringLiteral("<BENUTZER>"), Benutzer, Qt::CaseInsensitive);
    r.replace(QStringLiteral("<PASSWORT>"), Passwort, Qt::CaseInsensitive);
    r.replace(QStringLiteral("<ABSENDER>"), Absender, Qt::CaseInsensitive);
    r.replace(QStringLiteral("<ZIEL>"), nummer, Qt::CaseInsensitive);
    // The message goes in last, so a mark such as ZIEL in angle brackets typed by the user is not
    // replaced by the steps above.
    r.replace(QStringLiteral("<TEXT>"), t, Qt::CaseInsensitive);
    return r;
}

// --- web shop ---------------------------------------------------------------------------------

QString TWebshop::GetStandardLieferart() const
{
    // These getters and setters keep no copy in the object: a set value is written to its option
    // at once and each get reads it back.
    return option(800);
}
void TWebshop::SetStandardLieferart(const QString& v)
{
    optionSchreiben(800, v);
}
QString TWebshop::GetStandardZahlungsart() const
{
    return option(801);
}
void TWebshop::SetStandardZahlungsart(const QString& v)
{
    optionSchreiben(801, v);
}
int TWebshop::GetFrachtArtikelID() const
{
    // 0 stands for no article chosen, here and for the three surcharge articles below.
    return intOder(option(802), 0);
}
void TWebshop::SetFrachtArtikelID(int v)
{
    optionSchreiben(802, QString::number(v));
}
int TWebshop::GetZuschlagArtikelID1() const
{
    return intOder(option(803), 0);
}
void TWebshop::SetZuschlagArtikelID1(int v)
{
    optionSchreiben(803, QString::number(v));
}
int TWebshop::GetZuschlagArtikelID2() const
{
    return intOder(option(804), 0);
}
void TWebshop::SetZuschlagArtikelID2(int v)
{
    optionSchreiben(804, QString::number(v));
}
int TWebshop::GetZuschlagArtikelID3() const
{
    return intOder(option(805), 0);
}
void TWebshop::SetZuschlagArtikelID3(int v)
{
    optionSchreiben(805, QString::number(v));
}
QString TWebshop::GetZuVerwendendeAuftragsart() const
{
    // Option 819 lies within the range HoleFeldGruppen and SchreibeFeldGruppen select, but both
    // pass over it; it is read and written only here.
    return option(819);
}
void TWebshop::SetZuVerwendendeAuftragsart(const QString& v)
{
    optionSchreiben(819, v);
}

namespace {
// The one table from option number to flag, used for loading and saving alike, so a new flag needs
// a single case here. Its number must also lie within 806 to 830, the range both queries select.
// The pointer leads into w and is valid only as long as w is; nullptr means the option is not a
// flag.
bool* feldGruppe(TWebshop& w, int id)
{
    switch (id) {
    case 806:
        return &w.FeldGruppe_Lieferart;
    case 807:
        return &w.FeldGruppe_Zahlungsart;
    case 808:
        return &w.FeldGruppe_BestellSummen;
    case 809:
        return &w.FeldGruppe_AnmerkungenBestellung;
    case 810:
        return &w.FeldGruppe_WunschLieferdatum;
    case 811:
        return &w.FeldGruppe_Kunde;
    case 812:
        return &w.FeldGruppe_abweichendLieferung;
    case 813:
        return &w.FeldGruppe_abweichendRechnung;
    case 814:
        return &w.FeldGruppe_ZusatzfelderKunde;
    case 815:
        return &w.FeldGruppe_ZusatzfelderBestellung;
    case 816:
        return &w.FeldGruppe_ZusatzfelderPosition;
    case 817:
        return &w.FeldGruppe_abweichendeArtikeldaten;
    case 818:
        return &w.FeldGruppe_Rabatt;
    case 820:
        return &w.FeldGruppe_Auftragsart;
    case 830:
        return &w.DateiImportMoeglich;
    default:
        return nullptr;
    }
}
} // namespace

// Returns whether any row was found. A member whose row is missing keeps its former value, and an
// error is shown and gives false.
bool TWebshop::HoleFeldGruppen()
{
    try {
        fb::Cursor q(OptionenLeser().Verbindung(), &OptionenLeser().Transaktion());
        // The order by ID is needed for the URL: row 822 starts it and rows 823 to 826 append to
        // it, so another order would mix up or lose pieces.
        q.setSql(QStringLiteral("select ID, OPTIONVALUE from SYS_OPTIONS where (ID >=806) AND (ID<=830) order by ID"));
        q.open();
        bool zeilen = false;
        for (; !q.eof(); q.next()) {
            zeilen = true;
            const int id = q.fieldByName(QStringLiteral("ID")).asInteger();
            const QString v = q.fieldByName(QStringLiteral("OPTIONVALUE")).asString();
            // Only the exact text "1" sets a flag. The numbers 819 and 827 to 829 match no branch
            // and are ignored.
            if (bool* f = feldGruppe(*this, id))
                *f = v == QLatin1String("1");
            else if (id == 821)
                WebshopName = v;
            else if (id == 822)
                WebshopOrdnerURL = v;
            else if (id >= 823 && id <= 826)
                WebshopOrdnerURL += v;
        }
        q.close();
        return zeilen;
    } catch (const std::exception& e) {
        hinweis(QStringLiteral("Fehler in TWebshop.HoleFeldGruppen : ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Updates only rows that already exist and adds none; with no row in the range it returns false.
// An error is shown and also gives false.
bool TWebshop::SchreibeFeldGruppen()
{
    try {
        // Splits the URL over options 822 to 826: four pieces of 100 characters and the rest from
        // position 400. With 250 characters the pieces are 100, 100, 50 and two empty ones. The
        // empty ones are written as well, so no tail of a longer former URL is left to be appended
        // on loading.
        QString teile[5];
        for (int i = 0; i < 4; ++i)
            teile[i] = WebshopOrdnerURL.mid(i * 100, 100);
        teile[4] = WebshopOrdnerURL.mid(400);

        // The numbers are collected first and the cursor is closed at the end of this block, so no
        // query is open on the table while its rows are updated.
        std::vector<int> ids;
        {
            fb::Cursor q(OptionenLeser().Verbindung(), &OptionenLeser().Transaktion());
            q.setSql(QStringLiteral("select ID from SYS_OPTIONS where (ID >=806) AND (ID<=830) order by ID"));
            q.open();
            for (; !q.eof(); q.next())
                ids.push_back(q.fieldByName(QStringLiteral("ID")).asInteger());
            q.close();
        }
        if (ids.empty())
            return false;
        fb::Statement u(OptionenLeser().Verbindung(), &OptionenLeser().Transaktion());
        u.setSql(QStringLiteral(
            "update SYS_OPTIONS set OPTIONVALUE=:WERT, EDITUSER=:EDITUSER, EDITDATE=:EDITDATE where ID=:ID"));
        // The statement is prepared once and gets new values for each row. Numbers without a
        // member here go to continue, which leaves their value, user and date untouched.
        for (int id : ids) {
            QString wert;
            if (bool* f = feldGruppe(*this, id))
                wert = *f ? QStringLiteral("1") : QStringLiteral("0");
            else if (id == 821)
                wert = WebshopName;
            else if (id >= 822 && id <= 826)
                wert = teile[id - 822];
            else
                continue;
            u.paramByName(QStringLiteral("WERT")).setString(wert);
            u.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
            u.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
            u.paramByName(QStringLiteral("ID")).setInteger(id);
            u.execute();
        }
        return true;
    } catch (const std::exception& e) {
        hinweis(QStringLiteral("Fehler in TWebshop.SchreibeFeldGruppen : ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// --- bookkeeping export ------------------------------------------------------------------------

void TFIBUExport::HoleDaten()
{
    // Option 500 holds the ID of the active system as text. When it is empty, or its row no longer
    // exists, the system is emptied so that no data of a former one stays behind.
    const QString aktiv = option(500);
    if (aktiv.isEmpty()) {
        AktuellesFIBUSystem.Leeren();
    } else {
        fb::Cursor q(OptionenLeser().Verbindung(), &OptionenLeser().Transaktion());
        q.setSql(QStringLiteral("select * from SYS_FINACCSYSTEMS where ID=:ID"));
        q.paramByName(QStringLiteral("ID")).setString(aktiv);
        q.open();
        if (q.eof()) {
            AktuellesFIBUSystem.Leeren();
        } else {
            auto t = [&](const char* spalte) { return q.fieldByName(QString::fromLatin1(spalte)).asString(); };
            TFIBUSystem& s = AktuellesFIBUSystem;
            s.Name = t("NAME");
            s.MandantenNummer = t("CLIENT_NO");
            s.MandantenName = t("CLIENT_NAME");
            s.BenutzerName = t("USERLOGIN");
            s.BenutzerKennwort = t("USERPASSWORD");
            // The password column of the row comes first; only when it is empty is the sealed one
            // from the settings file taken.
            if (s.BenutzerKennwort.isEmpty())
                s.BenutzerKennwort = Kennwort(q.fieldByName(QStringLiteral("ID")).asInteger());
            s.BeraterName = t("CONSULTANT_NAME");
            s.BeraterNummer = t("CONSULTANT_NO");
            s.KontenLaenge = t("ACCOUNT_LENGTH");
            s.BelegnummernKreisRechnungen = t("CODE_CUSTOMERS_INVOICES");
            s.BelegnummernKreisGutschriften = t("CODE_CUSTOMERS_CREDITNOTES");
            s.BelegnummernKreisKassenbuch = t("CODE_CASHBOOK");
            s.BelegnummernKreisZahlungsEingaenge = t("CODE_PAYMENTS");
        }
        q.close();
    }
    // A date that cannot be read becomes 1 January 1900, 00:00, so ExportDatumBis is valid after
    // loading.
    const QDateTime bis = rtl::StrToDateTime(option(501));
    ExportDatumBis = bis.isValid() ? bis : QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

// Finds the system by name and makes it active. An unknown name returns false before anything is
// written, and any exception is turned into false.
bool TFIBUExport::SetzeAktivesFibusystem(const QString& name)
{
    try {
        const QString vorher = option(500);
        const QString id = OptionenLeser().Text(QStringLiteral("ID"), QStringLiteral("SYS_FINACCSYSTEMS"),
            QStringLiteral("NAME=:NAME"), QStringLiteral("NAME"), name);
        if (id.isEmpty())
            return false;
        // Must be written before HoleDaten, which finds the system through this option.
        optionSchreiben(500, id);
        HoleDaten();
        // A system without a client number is not accepted: option 500 gets its former value back.
        if (AktuellesFIBUSystem.MandantenNummer.isEmpty()) {
            optionSchreiben(500, vorher);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// one key per client database and system, so that two clients keep two passwords
QString kennwortSchluessel(int systemId)
{
    // Server and database name both go into the key, so a password is found again only while both
    // texts stay the same.
    QString datenbank;
    if (DataModuleMain)
        datenbank
            = DataModuleMain->IB_ConnectionMain.server() + u'|' + DataModuleMain->IB_ConnectionMain.databaseName();
    // Hashing gives a short key of fixed length without the separators a server or path name may
    // hold. Half of a 32-digit value would be 16; here the first 16 of 64 hex digits are kept.
    const QByteArray kennung
        = QCryptographicHash::hash(datenbank.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // For system 7 this gives "Kennwort_", the 16 hex digits and "_7". The hex digits hold no
    // percent sign, so the second arg cannot hit anything the first one put in.
    return QStringLiteral("Kennwort_%1_%2").arg(QString::fromLatin1(kennung)).arg(systemId);
}

const QString FibuExportBereich = QStringLiteral("FIBU-Export");

} // namespace

// Must form its key just as KennwortSetzen does; both use kennwortSchluessel and the same section
// for that.
QString TFIBUExport::Kennwort(int systemId)
{
    const QString versiegelt = ReadINI(ProgrammEinstellungsDatei(), FibuExportBereich, kennwortSchluessel(systemId));
    try {
        return PasswordEntschluesseln(versiegelt);
    } catch (const std::exception&) {
        return {}; // sealed by another installation: it must be entered again
    }
}

// The password is sealed before it is written. If sealing throws, nothing is written and the
// result is false, the same answer as for a failed write.
bool TFIBUExport::KennwortSetzen(int systemId, const QString& kennwort)
{
    try {
        return WriteINI(ProgrammEinstellungsDatei(), FibuExportBereich, kennwortSchluessel(systemId),
            PasswordVerschluesseln(kennwort));
    } catch (const std::exception&) {
        return false;
    }
}

// Changes the member and the option together. The text form must stay one that StrToDateTime in
// HoleDaten can read, or the date falls back to 1900 on the next load.
void TFIBUExport::SetExportDatumBis(const QDateTime& datum)
{
    ExportDatumBis = datum;
    optionSchreiben(501, rtl::DateTimeToStr(datum));
}
