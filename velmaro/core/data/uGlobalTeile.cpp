/*
 * Builds, fills and frees the one settings object the program works with. GlobalErzeugen creates
 * it and its members; once OptionenLeser has a source, EinstellungenLaden has the members read
 * their values from the settings file, the option table and the company row. Several loaders store
 * a value twice, in the member and in the plain global of uFormMainWerte, so the two have to be
 * kept in step. Functions of the document output are reached through the callbacks in
 * GlobalDienste, so this code does not depend on them.
 */
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/Statement.h"
#include "platform/registry/Store.h"
#include "platform/rtl/ProgramFolder.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uOptionenLeser.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDir>

#include <stdexcept>

#include <unistd.h>

TGlobal* Global = nullptr;

namespace {

QString option(int id)
{
    return OptionenLeser().Option(id);
}

} // namespace

// An instance whose TPfade::HoleDaten has not run has an empty Settings, so the working folder is
// used then as well. QDir::filePath returns an absolute dateiName unchanged.
QString FensterEinstellungsDatei(const QString& dateiName)
{
    const QString ordner = Global && Global->Pfade ? Global->Pfade->Settings : QString();
    return QDir(ordner.isEmpty() ? QDir::currentPath() : ordner).filePath(dateiName);
}

// --- TPfade --------------------------------------------------------------------------------------

QString TPfade::GetFrontendPath()
{
    return ProgrammOrdner();
}

QString TPfade::EinstellungsDatei()
{
    return ProgrammEinstellungsDatei();
}

// Child folders are appended to the program folder directly, so GetFrontendPath has to end with a
// separator. Loading can also write: folder settings that are missing are completed in the
// settings file.
void TPfade::HoleDaten()
{
    const QString p = GetFrontendPath();
    const QString s = EinstellungsDatei();
    // the program folder and the settings file
    ProgrammPfad = p;
    INIDatei = s;
    // the report templates beside the program
    Templates = p + QStringLiteral("Templates/");
    VorlagenPfad = p + QStringLiteral("Templates");
    // a folder of the settings file, default written back
    auto ordner = [&](const char* key, const char* standard, QString& kopie, QString& mitTrenner) {
        const QString v = ReadINI(s, kSystemKonfiguration, QString::fromLatin1(key));
        // With program folder /p/ and no PathReports, ReportPfad becomes /p/Reports, that text is
        // written back, and Reports becomes /p/Reports/. A stored /data/r gives Reports /data/r/
        // and leaves the file alone.
        if (v.isEmpty()) {
            kopie = p + QString::fromLatin1(standard);
            WriteINI(s, kSystemKonfiguration, QString::fromLatin1(key), kopie);
            mitTrenner = kopie + QLatin1Char('/');
        } else {
            kopie = v;
            mitTrenner = v.endsWith(QLatin1Char('/')) ? v : v + QLatin1Char('/');
        }
    };
    ordner("PathReports", "Reports", ReportPfad, Reports);
    // the settings folder beside the program
    Settings = p + QStringLiteral("Settings/");
    SettingsPfad = p + QStringLiteral("Settings");
    ordner("PathImages", "Zeichnungen", ZeichnungenPfad, Zeichnungen);
    // the invoice archive; a new one starts switched off
    Rechnungsarchiv = ReadINI(s, kSystemKonfiguration, QStringLiteral("PathArchive"));
    if (Rechnungsarchiv.isEmpty()) {
        Rechnungsarchiv = p + QStringLiteral("Archiv");
        WriteINI(s, kSystemKonfiguration, QStringLiteral("PathArchive"), Rechnungsarchiv);
        // Written only together with a missing path, so loading again does not switch off an
        // archive that was switched on since.
        WriteINI(s, kSystemKonfiguration, QStringLiteral("Archive"), QStringLiteral("False"));
    }
    ArchivPfad = Rechnungsarchiv;
    // the documents folder
    Dokumente = ReadINI(s, kSystemKonfiguration, QStringLiteral("PathDocuments"));
    if (Dokumente.isEmpty()) {
        Dokumente = p + QStringLiteral("Dokumente");
        WriteINI(s, kSystemKonfiguration, QStringLiteral("PathDocuments"), Dokumente);
    }
    // the help-desk program
    HelpDeskExe = ReadINI(s, kSystemKonfiguration, QStringLiteral("HelpDeskExe"));
    DokumentePfad = Dokumente;
}

// --- TKunde, TFirmenDaten, TReportvorlagen, TKalender, TBriefpapier ------------------------------

void TKunde::HoleDaten()
{
    Country = option(61);
}

// Starts from a fresh object, so when the database has no company row the fields are empty rather
// than those of the client loaded before. The first row returned is used. The cursor runs in the
// reader's transaction, which is not committed here.
void TFirmenDaten::HoleDaten()
{
    *this = TFirmenDaten();
    fb::Cursor q(OptionenLeser().Verbindung(), &OptionenLeser().Transaktion());
    q.setSql(QStringLiteral("select * from BAS_COMPANY"));
    q.open();
    if (!q.eof()) {
        auto t = [&](const char* c) { return q.fieldByName(QString::fromLatin1(c)).asString(); };
        auto f = [&](const char* c) {
            const fb::Field fld = q.fieldByName(QString::fromLatin1(c));
            return !fld.isNull() && fld.asInteger() == 1;
        };
        Name = t("NAME1");
        AbweichenderName = t("NAME2");
        UnternehmensArt = t("COMPANYKIND");
        Strasse = t("STREET");
        Land = t("COUNTRY");
        PostLeitZahl = t("ZIPCODE");
        Ort = t("CITY");
        BundeslandNummer = t("REGION");
        Telefon1 = t("PHONE1");
        Telefon2 = t("PHONE2");
        Fax = t("FAX");
        Handy = t("MOBILE");
        Email = t("EMAIL");
        Webseite = t("WEBSITE");
        FinanzamtNummer = t("TAXOFFICE");
        UmsatzSteuerIdentNummer = t("VATID");
        SteuerNummer = t("TAXNUMBER");
        AutomatischeAuswertungUmsatzSteuerVoranmeldung = f("AUTOREPORT_VATNOTIFICATION");
        AutomatischeAuswertungUmsatzSteuerErklaerung = f("AUTOREPORT_VATDECLARATION");
        AutomatischeAuswertungGewerbeSteuerErklaerung = f("AUTOREPORT_TRADEEXPLANATION");
        BuchenPerKontoNummer = f("OPT_BOOKPERACCOUNTNO");
        BelegNummerAutomatischErhoehen = f("OPT_AUTOINCDOCNO");
        ZuletztAusgewaehltesGeldkontoVorbesetzen = f("OPT_LASTMONEYACCOUNTASDEFAULT");
        BetragImmerBrutto = f("OPT_AMOUNTALWAYSGROSS");
        AlsGegenkontoAuchVermoegenskontenAnbieten = f("OPT_PROPERTYASCOUNTRAACCOUNT");
        Beschreibung = t("NOTES");
    }
    q.close();
}

void TReportvorlagen::HoleDaten()
{
    // Lets the nine options share one table read when this loader is called alone; inside
    // EinstellungenLaden it just joins the store already open there.
    const TOptionenVorrat vorrat;
    // The order is the option order: element i takes option 70 + i, so i = 3 puts option 73 into
    // StandardVorlageRechnungen. An entry moved here has to move in kopien too, or member and
    // global would differ.
    QString* felder[] = { &StandardVorlageAngebote, &StandardVorlageAuftraege, &StandardVorlageLieferscheine,
        &StandardVorlageRechnungen, &StandardVorlageGutschriften, &StandardVorlageMahnungenEinzeln,
        &StandardVorlageMahnungenKundenkonten, &StandardVorlageBriefe, &StandardVorlageBestellungen };
    // The leading :: is needed, since inside the class the plain names mean the members.
    QString* kopien[] = { &::StandardVorlageAngebote, &::StandardVorlageAuftraege, &::StandardVorlageLieferscheine,
        &::StandardVorlageRechnungen, &::StandardVorlageGutschriften, &::StandardVorlageMahnungenEinzeln,
        &::StandardVorlageMahnungenKundenkonten, &::StandardVorlageBriefe, &::StandardVorlageBestellungen };
    for (int i = 0; i < 9; ++i) {
        *felder[i] = option(70 + i);
        *kopien[i] = *felder[i];
    }
    BriefpapierIndex.neuLesen();
}

// Fetches the kind on the first conversion after neuLesen and keeps it, which is why the fields
// are mutable. A value assigned in between clears offen_ and so cancels the pending read. A
// missing company row gives 0.
TBriefpapierArt::operator unsigned char() const
{
    if (offen_) {
        art_ = static_cast<unsigned char>(OptionenLeser().Ganzzahl(
            QStringLiteral("LAYOUT_KIND"), QStringLiteral("BAS_COMPANY"), QStringLiteral("ID = 1")));
        // Cleared after the query, so a read that throws stays pending and is tried again at the
        // next use.
        offen_ = false;
    }
    return art_;
}

void TKalender::HoleDaten()
{
    int* farben[]
        = { &FarbeBriefe, &FarbeAngebote, &FarbeAuftraege, &FarbeLieferscheine, &FarbeRechnungen, &FarbeBestellungen };
    int* kopien[] = { &KalenderFarbeBriefe, &KalenderFarbeAngebote, &KalenderFarbeAuftraege,
        &KalenderFarbeLieferscheine, &KalenderFarbeRechnungen, &KalenderFarbeBestellungen };
    // Options 90 to 95 hold the colours in the order of both arrays, so 92 goes to FarbeAuftraege
    // and KalenderFarbeAuftraege.
    for (int i = 0; i < 6; ++i) {
        const QString t = option(90 + i);
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        // An empty option fails the conversion too. If 92 fails, FarbeBriefe and FarbeAngebote
        // already have their new values, the later colours and the labels keep the old ones, and
        // the exception also ends a running EinstellungenLaden.
        if (!ok)
            throw std::invalid_argument(
                ("'" + t.toStdString() + "' ist kein gültiger Integerwert (Option " + std::to_string(90 + i) + ")"));
        *farben[i] = v;
        *kopien[i] = v;
    }
    for (int i = 0; i < 10; ++i) {
        // Options 100 to 109. An empty text is stored as it is; KalenderBeschriftungsText then
        // supplies the built-in name.
        EintragBeschriftung[i] = option(100 + i);
        KalenderEintragBeschriftung[i] = EintragBeschriftung[i];
    }
}

void TBriefpapier::HoleDaten()
{
    fb::Cursor q(OptionenLeser().Verbindung(), &OptionenLeser().Transaktion());
    q.setSql(QStringLiteral("select * from BAS_COMPANY where ID = 1"));
    q.open();
    if (!q.eof()) {
        auto t = [&](const char* c) { return q.fieldByName(QString::fromLatin1(c)).asString(); };
        auto f = [&](const char* c) {
            const fb::Field fld = q.fieldByName(QString::fromLatin1(c));
            return !fld.isNull() && fld.asInteger() == 1;
        };
        // The same column that BriefpapierIndex reads on demand, but fetched at once here. The two
        // are independent: assigning BriefpapierIndex does not change Art.
        Art = q.fieldByName(QStringLiteral("LAYOUT_KIND")).asInteger();
        BereitsEditiert = f("LAYOUT_EDITED");
        Firmenname = t("LAYOUT_COMPANYNAME");
        Firmenname_Schriftart = t("LAYOUT_COMPANYNAME_FONT");
        Firmenname_Schriftgroesse
            = static_cast<unsigned char>(q.fieldByName(QStringLiteral("LAYOUT_COMPANYNAME_FONTSIZE")).asInteger());
        Slogan = t("LAYOUT_COMPANYSLOGAN");
        Anschrift_Zeile1 = t("LAYOUT_COMPANYADDRESS_ROW1");
        Anschrift_Zeile2 = t("LAYOUT_COMPANYADDRESS_ROW2");
        Anschrift_Zeile3 = t("LAYOUT_COMPANYADDRESS_ROW3");
        Anschrift_Zeile4 = t("LAYOUT_COMPANYADDRESS_ROW4");
        Anschrift_Zeile5 = t("LAYOUT_COMPANYADDRESS_ROW5");
        const fb::Field logo = q.fieldByName(QStringLiteral("LAYOUT_LOGO"));
        if (!logo.isNull())
            Logo = logo.asBytes();
        Absenderzeile = t("LAYOUT_ADDRESSROW");
        Absenderzeile_Drucken = f("LAYOUT_USE_ADDRESSROW");
        Fusszeile_Links = t("LAYOUT_FOOTER_LEFT");
        Fusszeile_Rechts = t("LAYOUT_FOOTER_RIGHT");
        Fusszeile_Drucken = f("LAYOUT_USE_FOOTER");
        Falzmarke_Drucken = f("LAYOUT_USE_FOLDINGMARK");
    }
    q.close();
}

// --- TGlobal -------------------------------------------------------------------------------------

void VelmaroRegistryEinrichten()
{
    const std::string ordner = (rtl::programFolder() + QStringLiteral("Registry/")).toStdString();
    registry::Paths p;
    p.localMachine = ordner + "HKLM.reg";
    p.currentUser = ordner + "users/" + std::to_string(geteuid()) + ".reg";
    p.users = ordner + "HKU.reg";
    p.currentConfig = ordner + "HKCC.reg";
    registry::Store::setPaths(p);
}

// The registry paths are set before the members exist, so registry access made while they are
// built already goes to these files. When GlobalErzeugen runs this constructor, Global is still
// null, so code called from here must not rely on that pointer.
TGlobal::TGlobal()
{
    VelmaroRegistryEinrichten();
    User = std::make_unique<TUser>();
    Frontend = std::make_unique<TFrontend>();
    Pfade = std::make_unique<TPfade>();
    FirmenDaten = std::make_unique<TFirmenDaten>();
    Reportvorlagen = std::make_unique<TReportvorlagen>();
    Kalender = std::make_unique<TKalender>();
    Briefpapier = std::make_unique<TBriefpapier>();
    Kunde = std::make_unique<TKunde>();
    Location = std::make_unique<TLocation>();
    WindowsSystem = std::make_unique<TWindowsSystem>();
    Anwendungsparameter = std::make_unique<TAnwendungsparameter>();
    FIBUExport = std::make_unique<TFIBUExport>();
    Anwendungslayout = std::make_unique<TAnwendungslayout>();
    Anwendungslayout->Laden();
    BankingEinstellungen = std::make_unique<TBankingEinstellungen>();
    BankingEinstellungen->Laden();
    ESREinstellungen = std::make_unique<TESREinstellungen>();
    ScannerStandardEinstellungen = std::make_unique<TScannerStandardEinstellungen>();
    ScannerStandardEinstellungen->MehrereSeiten = false;
    SMSVersand = std::make_unique<TSMSVersand>();
    Webshop = std::make_unique<TWebshop>();
    OnlineUpdate = std::make_unique<TOnlineUpdate>();
    OnlineUpdate->Laden();
    PaydrelParameter = std::make_unique<TPaydrelParameter>();
}

TGlobal::~TGlobal() = default;

// Needs the instance from GlobalErzeugen and a source plugged into OptionenLeser. An exception
// from one loader leaves the loaders after it unrun, while the store is still released by its
// destructor.
bool TGlobal::EinstellungenLaden()
{
    // the members read their options from one read of the option table
    const TOptionenVorrat vorrat;
    TGlobal& g = *Global;
    g.Pfade->HoleDaten();
    g.Anwendungsparameter->HoleDaten();
    g.Kunde->HoleDaten();
    g.FIBUExport->HoleDaten();
    g.FirmenDaten->HoleDaten();
    g.Reportvorlagen->HoleDaten();
    g.Kalender->HoleDaten();
    g.Briefpapier->HoleDaten();
    g.ESREinstellungen->Laden();
    g.SMSVersand->Laden();
    return g.Webshop->HoleFeldGruppen();
}

TGlobalDienste& GlobalDienste()
{
    // Created at first use, so another unit can enter its callbacks during static initialisation
    // whatever the order of the units.
    static TGlobalDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(GlobalDienste)

namespace {
// Keeps the result of ExceptionLogEinschalten, so that GlobalFreigeben calls the switch-off just
// when the call here returned true.
bool exceptionLogDurchGlobal = false;
}

TGlobal* GlobalErzeugen()
{
    if (!Global) {
        const QString ini = TPfade::EinstellungsDatei();
        // Done before the instance is created, so the log setting already applies while the
        // members are built.
        if (ReadINI(ini, kSystemKonfiguration, QStringLiteral("LOG_EXCEPTIONS")).toLower() == QLatin1String("true"))
            exceptionLogDurchGlobal = ExceptionLogEinschalten();
        Global = new TGlobal();
        Global->User->KassenbuchID = -100;
        Global->User->StammdatenAendern = true;
        bool ok = false;
        const int edition = ReadINI(ini, kSystemKonfiguration, QStringLiteral("Edition")).trimmed().toInt(&ok);
        // A stored 3 gives 3; 0, 4, a word or a missing entry gives 2.
        Global->Frontend->Edition = (ok && edition >= 1 && edition <= 3) ? static_cast<unsigned char>(edition) : 2;
        // Calling an empty std::function would throw, hence the test. Global is already set, so
        // the callback can use it.
        if (GlobalDienste().SonderaktionenRegistrieren)
            GlobalDienste().SonderaktionenRegistrieren();
    }
    return Global;
}

void GlobalFreigeben()
{
    if (!Global)
        return;
    // Runs while the instance still exists, since what was registered may refer to it.
    if (GlobalDienste().SonderaktionenDeregistrieren)
        GlobalDienste().SonderaktionenDeregistrieren();
    delete Global;
    // Makes a second call return at once and lets GlobalErzeugen build a new instance.
    Global = nullptr;
    if (exceptionLogDurchGlobal) {
        ExceptionLogAusschalten();
        exceptionLogDurchGlobal = false;
    }
}
