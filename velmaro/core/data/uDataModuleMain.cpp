/*
 * Looks after the connection to the client database and the work that hangs on it: two
 * transactions, event alerts, the reminder poll and the option table SYS_OPTIONS. The constructor
 * wires the connection hooks and lends the option functions to OptionenLeser; the destructor takes
 * them back before it disconnects. Reading an option can insert its missing default, while writing
 * one tries an update first and an insert second. Both paths expect another workstation to insert
 * the same row and try again. The single-value helpers join checked names and fragments into SQL
 * and bind the values as parameters.
 */
#include "velmaro/core/data/uDataModuleMain.h"

#include "velmaro/core/data/uAnschriftVorlage.h"
#include "velmaro/core/routines/uDiensteVerzeichnis.h"

#include "platform/fb/ConnectionLost.h"
#include "platform/fb/Identifier.h"
#include "platform/fb/ServerFacts.h"
#include "platform/rtl/NumberFormat.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/data/uOptionenLeser.h"
#include "velmaro/core/data/uOptionenStand.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDate>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

// Null until DataModuleMainErzeugen has succeeded and again after DataModuleMainFreigeben.
// AutologinAnmeldung uses it without a test, so the module has to be created first.
TDataModuleMain* DataModuleMain = nullptr;

namespace {

// the built-in account of the client databases (used when the settings name none)
constexpr const char* StandardDatenbankBenutzer = "PARVELIN";
constexpr const char* StandardDatenbankKennwort = "Kw9zNam";
constexpr const char* StandardAdministratorKennwort = "plovenark";

// a password of section "Database Server": sealed, plain from an older set-up, or the default
QString gespeichertesKennwort(const QString& schluessel, const char* standard)
{
    return ReadINIPassword(
        TPfade::EinstellungsDatei(), QStringLiteral("Database Server"), schluessel, QString::fromLatin1(standard));
}

// options inserted with their defaults when they are read and missing
struct StandardOption
{
    int id;
    const char* name;
};
// An id listed here is inserted by optionLesen when its row is missing; an id not listed just
// reads as an empty string. The names hold UTF-8 text such as "Bankgebühren", so they are
// converted with fromUtf8.
const StandardOption StandardOptionen[] = {
    { 14, "Aktuelles Buchungsjahr" },
    { 47, "Alphanumerische Artikelnummern" },
    { 48, "Referenzwert numerische Artikelnummern" },
    { 49, "Anzahl Tage bis zur Lieferung" },
    { 53, "Preisart (0 = netto, 1 = brutto)" },
    { 121, "ESR Bankindex" },
    { 122, "ESR Bankname 1" },
    { 123, "ESR Bankname 2" },
    { 568, "FIBU Konto Bankgebühren" },
    { 700, "SMS Anbieter" },
    { 701, "SMS Benutzer" },
    { 702, "SMS Passwort" },
    { 703, "SMS Absender" },
};

// Returns a pointer into the static table, or null for an id without a default. Callers use it
// both as a test and to get the name, so they must rule out null before they read the name.
const StandardOption* standardOption(int id)
{
    for (const StandardOption& o : StandardOptionen)
        if (o.id == id)
            return &o;
    return nullptr;
}

// The value for 14 is worked out at the moment of the call, so a row inserted in 2024 keeps "2024"
// in later years. Listed options without a value here, such as 122 or 700, are inserted with an
// empty text.
QString standardWert(int id)
{
    if (id == 14)
        return QString::number(QDate::currentDate().year());
    static const std::pair<int, const char*> werte[]
        = { { 47, "0" }, { 48, "1000" }, { 49, "30" }, { 53, "0" }, { 121, "0" }, { 568, "4970" } };
    for (const auto& [nummer, wert] : werte)
        if (nummer == id)
            return QString::fromLatin1(wert);
    return QString();
}

// another workstation inserted the same option row at the same moment
bool gleichzeitigEingefuegt(const fb::Error& e)
{
    // Covers both a row that is already there (key violation) and one that is still being written
    // (the conflict codes). Other errors are no reason to try again, and the callers pass them on.
    return e.hasCode(fb::isc::unique_key_violation) || e.hasCode(fb::isc::lock_conflict)
        || e.hasCode(fb::isc::update_conflict) || e.hasCode(fb::isc::deadlock);
}
// how often an option row is tried again after another workstation's insert
constexpr int OptionEinfuegenVersuche = 3;

// the name that SchreibeOptionsWert gives a row it inserts
QString schreibName(int id)
{
    // Each id in this condition needs an entry in StandardOptionen, because the result of
    // standardOption is used without a null test. For other ids the empty result makes
    // SchreibeOptionsWert store NULL as the name.
    if (id == 121 || id == 122 || id == 123 || (id >= 700 && id <= 703))
        return QString::fromUtf8(standardOption(id)->name);
    return QString();
}

QString titel()
{
    // Global and its Frontend may not exist yet when a message is shown; the caption is then
    // empty.
    return Global && Global->Frontend ? Global->Frontend->Name : QString();
}

void meldung(const QString& text, const QString& caption, ui::Icon icon)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.caption = caption;
    r.text = text;
    ui::showMessage(r);
}

void parameterSetzen(fb::Dsql& q, const TParameterListe& params)
{
    // The statement text must be set before this call, as the parameters are looked up by name in
    // it.
    for (const auto& [name, wert] : params)
        q.paramByName(name).setValue(wert);
}

} // namespace

TDataModuleMainDienste& DataModuleMainDienste()
{
    // Built on the first call, so code that runs during static initialisation can already fill in
    // a service.
    static TDataModuleMainDienste d;
    return d;
}
VELMARO_DIENSTE_VERZEICHNEN(DataModuleMainDienste,
    { QStringLiteral("SplashStatus"), QStringLiteral("filled by the start-up with the splash window") },
    { QStringLiteral("ExceptionLogStarten"), QStringLiteral("empty: the exception log of the core") })

// --- identifiers and SQL fragments ---------------------------------------------------------------

bool IstSqlBezeichner(const QString& text)
{
    return fb::isPlainIdentifier(text);
}

// The fallback of HoleAnschriftVorlage when the database holds no default template. Lines are
// parted by CR LF, and the conditions drop the blanks and the country prefix that would otherwise
// stand next to an empty field.
QString StandardAnschriftVorlage()
{
    // a domestic address (the firm's own country, or none given) shows no country code
    return QStringLiteral(
        "<FIRMENANREDE><!if <FIRMENANREDE>=\"\" then \"\" else \" \" !><FIRMENNAME>\r\n<NAMENSZUSATZ>\r\n"
        "<AP_ANREDE><!if <FIRMENNAME>=\"\" then \"\r\n\" else \"\" !><!if <AP_ANREDE>=\"\" then \"\" else \" \" !>"
        "<AP_TITEL><!if <AP_TITEL>=\"\" then \"\" else \" \" !><AP_VORNAME><!if <AP_VORNAME>=\"\" then \"\" else \" "
        "\" !><AP_NACHNAME>\r\n<STRASSE>\r\n<LEER>\r\n"
        "<!if <LAND_MANDANT>=<LAND> then \"\" else <LAND>!><!if <LAND_MANDANT>=<LAND> then \"\" else \"-\" !>"
        "<PLZ><!if <PLZ>=\"\" then \"\" else \" \" !><ORT>");
}

// Two passes are needed because "-", "/" and "*" are allowed one by one: "A-B" passes, while
// "A--B" is refused by the search for comment marks. "ID=:ID" passes, and so does "ID=5", since
// digits are allowed. An empty text passes too, so a caller that needs content has to test for it.
bool IstSqlFragmentOhneWerte(const QString& text)
{
    // no literals, comments or separators: values belong in parameters
    if (text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(';'))
        || text.contains(QLatin1String("--")) || text.contains(QLatin1String("/*")) || text.contains(QLatin1Char('\\')))
        return false;
    // names, parameters, numbers, operators and white space only
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        // Letters are compared by range instead of with isLetter, so umlauts and other non-ASCII
        // letters are refused. The range from tab to carriage return takes in the line breaks of
        // multi-line conditions.
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' '
            || (c >= u'\t' && c <= u'\r') || QStringView(u"_$:.,()=<>!+-*/|").contains(c);
    });
}

namespace {
// Table names cannot be bound as parameters, so they are checked before they become part of the
// statement text. The exception leaves ermittleWert and DatenSatzInBearbeitung, but SetzeWert
// turns it into false.
void pruefeBezeichner(const QString& text)
{
    if (!IstSqlBezeichner(text))
        throw TUnzulaessigerSqlText("Unzulässiger Tabellenname: " + text.toStdString());
}
// Lets an empty text through, which the callers rely on for a statement without a condition.
void pruefeFragment(const QString& text)
{
    if (!IstSqlFragmentOhneWerte(text))
        throw TUnzulaessigerSqlText("Unzulässiger SQL-Ausdruck: " + text.toStdString());
}
} // namespace

// --- database account ----------------------------------------------------------------------------

QString DatenbankBenutzer()
{
    // A missing and an empty entry are treated alike: both give the built-in account name.
    const QString v
        = ReadINI(TPfade::EinstellungsDatei(), QStringLiteral("Database Server"), QStringLiteral("ProgramUser"));
    return v.isEmpty() ? QString::fromLatin1(StandardDatenbankBenutzer) : v;
}

QString DatenbankKennwort()
{
    return gespeichertesKennwort(QStringLiteral("ProgramPassword"), StandardDatenbankKennwort);
}

QString AdministratorKennwort()
{
    return gespeichertesKennwort(QStringLiteral("AdminPassword"), StandardAdministratorKennwort);
}

// --- module ----------------------------------------------------------------------------------------

TDataModuleMain::TDataModuleMain()
    : IB_TransactionSperrPruefung(IB_ConnectionMain)
    , IB_EventsMain(IB_ConnectionMain)
    , JvThreadTimerKalenderErinnerungen(std::make_unique<QTimer>())
{
    // In Firebird's dialect 3 a DATE column holds no time of day, which is why
    // ErmittleWert_DateTime has a case of its own for plain dates.
    IB_ConnectionMain.setSqlDialect(3);
    IB_ConnectionMain.setCharSet(QStringLiteral("ISO8859_1"));
    IB_ConnectionMain.beforeConnect = [this](fb::Connection&) { vorVerbinden(); };
    IB_ConnectionMain.afterConnect = [this](fb::Connection&) { nachVerbinden(); };
    IB_ConnectionMain.beforeDisconnect = [this](fb::Connection&) { vorTrennen(); };
    // Only takes note of a lost connection. The flag that decides whether the error is raised
    // stays as it came, so the caller still gets the exception.
    IB_ConnectionMain.onError = [this](const fb::Error& e, bool&) {
        if (fb::connectionLost(e))
            verbindungsverlustVormerken();
    };
    IB_ConnectionMain.reconnectWhenLost = [this](fb::Connection&) { return leiseWiederherstellen(); };

    // Read committed lets a later statement see rows that other workstations have committed
    // meanwhile. optionLesen depends on this when it reads a row again after its own insert has
    // failed.
    fb::Transaction& haupt = IB_ConnectionMain.defaultTransaction();
    haupt.setAutoCommit(true);
    haupt.setIsolation(fb::Isolation::ReadCommitted);

    // The lock probe has a transaction of its own, so ending it does not touch work in the main
    // transaction. Without lock waiting, a row held by someone else is reported at once instead of
    // blocking the user interface.
    IB_TransactionSperrPruefung.setAutoCommit(true);
    IB_TransactionSperrPruefung.setIsolation(fb::Isolation::Concurrency);
    IB_TransactionSperrPruefung.setLockWait(false);
    // A lock conflict is swallowed only while DatenSatzInBearbeitung is running, where it is the
    // answer and not a failure. Other errors, and a conflict outside the probe, are raised as
    // usual.
    IB_TransactionSperrPruefung.onError = [this](const fb::Error& e, bool& raise) {
        if (e.code() == fb::isc::lock_conflict && sperrPruefungLaeuft_) {
            raise = false;
            gesperrt_ = true;
        }
    };

    // The service is looked up at each alert, so it may be set after the module was created; until
    // then alerts are dropped.
    IB_EventsMain.onEventAlert = [](const QString& name, int anzahl) {
        if (DataModuleMainDienste().AktuellesFrameDataSetAktualisieren)
            DataModuleMainDienste().AktuellesFrameDataSetAktualisieren(name, anzahl);
    };

    // The interval is in milliseconds, so the poll runs once a second. The timer is only set up
    // here; ErinnerungenSchalten starts it after it has prepared the query.
    JvThreadTimerKalenderErinnerungen->setInterval(1000);
    QObject::connect(JvThreadTimerKalenderErinnerungen.get(), &QTimer::timeout,
        [this] { JvThreadTimerKalenderErinnerungenTimer(); });

    // the members of the settings object read their options through this module
    TOptionenLeser::Quelle q;
    // The functions of this source capture the module's address. They must not be called after the
    // module is gone, so the destructor removes the source first.
    q.lesen = [this](int id) { return HoleOptionsWert(id); };
    // every row of the option table in one statement, each value as HoleOptionsWert reads it
    q.alleLesen = [this] {
        // Called for its side effect: like a single read, the bulk read makes sure that the
        // location number is loaded and copied to Global.
        LocationNummer();
        std::map<int, QString> werte;
        fb::Cursor c(IB_ConnectionMain);
        c.setSql(QStringLiteral("SELECT ID, OPTIONVALUE FROM SYS_OPTIONS"));
        const fb::CloseAtEnd schliessen(c);
        // emplace keeps the first value if an ID turns up more than once.
        for (c.open(); !c.eof(); c.next())
            werte.emplace(c.fields(0).asInteger(), c.fields(1).asString());
        return werte;
    };
    // 48 is left out because optionLesen never inserts it by itself, only together with 47.
    q.mitVorgabe = [](int id) { return standardOption(id) && id != 48; };
    // The true tells optionLesen that the caller already knows the row is missing, which saves the
    // first SELECT. The map returns the rows added, since a read of 47 can add two.
    q.lesenMitVorgabe
        = [this](int id, std::map<int, QString>& eingefuegt) { return optionLesen(id, true, &eingefuegt); };
    q.schreiben = [this](int id, const QString& wert) { SchreibeOptionsWert(id, wert); };
    // This path takes at most one parameter; an empty parameter name means that the condition has
    // none.
    q.einzelwert = [this](const QString& ausdruck, const QString& tabelle, const QString& bedingung,
                       const QString& parameter, const QVariant& wert) {
        TParameterListe params;
        if (!parameter.isEmpty())
            params.emplace_back(parameter, wert);
        return ermittleWert(nullptr, ausdruck, tabelle, bedingung, params);
    };
    q.verbindung = [this]() -> fb::Connection& { return IB_ConnectionMain; };
    q.transaktion = [this]() -> fb::Transaction& { return IB_TransactionMain(); };
    q.anwendungsname = [] { return Global && Global->Frontend ? Global->Frontend->Name : QString(); };
    OptionenLeser().setQuelle(std::move(q));
}

TDataModuleMain::~TDataModuleMain()
{
    // Comes first because the source's functions work on this object, which is about to be taken
    // apart.
    OptionenLeser().quelleEntfernen();
    JvThreadTimerKalenderErinnerungen->stop();
    // An exception that leaves a destructor would end the program on the spot, so errors while
    // disconnecting stop here.
    try {
        if (IB_ConnectionMain.connected())
            IB_ConnectionMain.disconnect();
    } catch (...) {
        // the program ends; the server ends a connection whose client is gone
    }
    // Released only after the disconnect, because vorTrennen still closes and unprepares this
    // query.
    IBOQueryKalenderErinnerungen.reset();
}

void TDataModuleMain::vorVerbinden()
{
    // Sets the isolation back before each connect, in case it was changed during the previous
    // session.
    fb::Transaction& haupt = IB_TransactionMain();
    if (haupt.isolation() != fb::Isolation::ReadCommitted)
        haupt.setIsolation(fb::Isolation::ReadCommitted);
}

void TDataModuleMain::nachVerbinden()
{
    // The database just opened may have a different structure, so cached schema facts from an
    // earlier connection are dropped.
    IB_ConnectionMain.flushSchemaCache();
}

void TDataModuleMain::vorTrennen()
{
    // The timer stops first so that no poll can reopen the query while it is being closed. The
    // query object itself is kept, and ErinnerungenSchalten prepares it again after the next
    // login.
    ThreadTimerDeAktivieren(false);
    if (IBOQueryKalenderErinnerungen) {
        try {
            IBOQueryKalenderErinnerungen->close();
            if (IBOQueryKalenderErinnerungen->prepared())
                IBOQueryKalenderErinnerungen->unprepare();
        } catch (...) {
            // the connection closes next, and the server drops the query's cursor with it
        }
    }
    // Global or its parameters may be missing when the program ends early; events then count as
    // not in use.
    const bool events = Global && Global->Anwendungsparameter && Global->Anwendungsparameter->VerwendeEvents;
    if (events && IB_EventsMain.eventsPending())
        IB_EventsMain.unregisterEvents();
}

int DataModuleMainErzeugen()
{
    // Returns 1 on success and 255 after the error has been shown, so no standard exception
    // reaches the start-up code. A second call keeps the existing module and only applies the
    // colours again.
    try {
        if (!DataModuleMain)
            DataModuleMain = new TDataModuleMain();
        // grid colours from the edition layout
        if (Global && Global->Anwendungslayout) {
            const TAnwendungslayout& l = *Global->Anwendungslayout;
            TGridStile& s = DataModuleMain->GridStile;
            s.Hintergrund = l.Farbe_Gridhintergrund;
            // Rows marked as due get the same colours as ordinary rows here; code that wants them
            // to stand out has to set its colours after this call.
            s.ZeilenGerade = s.ZeilenAboFaelligGerade = l.Farbe_Gridzeilen_Gerade;
            s.ZeilenUngerade = s.ZeilenAboFaelligUngerade = l.Farbe_Gridzeilen_Ungerade;
            s.HeaderUndFooter = l.Farbe_GridHeaderUndFooter;
            // These two colours are fixed and do not come from the edition layout.
            s.GroupByBoxFarbe = 0xFFFFFF;
            s.GroupByBoxTextFarbe = 8998176;
        }
        return 1;
    } catch (const std::exception& e) {
        meldung(QString::fromUtf8(e.what()), QStringLiteral("Verbindungsfehler..."), ui::Icon::Error);
        return 255;
    }
}

void DataModuleMainFreigeben()
{
    // The pointer is cleared only after the delete, so code reached from the destructor still
    // finds the module through it. Calling this without a module does no harm, as deleting null
    // does nothing.
    delete DataModuleMain;
    DataModuleMain = nullptr;
}

// The parameter hides the message helper of the same name: nothing is shown here, and the text
// goes back to the caller. A missing DB entry means database "0".
bool AutologinAnmeldung(QString& meldung)
{
    const QString ini = TPfade::EinstellungsDatei();
    QString db = ReadINI(ini, QStringLiteral("Autologin"), QStringLiteral("DB"));
    if (db.isEmpty())
        db = QStringLiteral("0");
    const QString name = ReadINI(ini, QStringLiteral("Autologin"), QStringLiteral("Username"));
    // a text that cannot be opened raises: the start-up then ends
    const QString passwort
        = PasswordEntschluesseln(ReadINI(ini, QStringLiteral("Autologin"), QStringLiteral("Userpassword")));
    return DataModuleMain->AnmeldenAnDerDatenbank(meldung, db, name, passwort);
}

bool TDataModuleMain::DemodatenUpdateNotwendig()
{
    // True only if row 46 exists and holds exactly "0". The table is queried directly, so a
    // missing row gives false and nothing is inserted.
    fb::Cursor q(IB_ConnectionMain);
    q.setSql(QStringLiteral("select ID, OPTIONVALUE from SYS_OPTIONS where ID = 46"));
    const fb::CloseAtEnd s(q);
    q.open();
    return !q.eof() && q.fieldByName(QStringLiteral("OPTIONVALUE")).asString() == QLatin1String("0");
}

void TDataModuleMain::MandantenWerteHolen()
{
    // Option 54 holds the currency and serves as the mark that the country options have been
    // written. While it is empty they are taken from the settings file, and this has to happen
    // before EinstellungenLaden runs.
    if (HoleOptionsWert(54).isEmpty())
        LaenderOptionenInDBeintragen();
    if (Global)
        TGlobal::EinstellungenLaden();
}

void TDataModuleMain::ThreadTimerDeAktivieren(bool aktiv)
{
    // Switches only the timer. ErinnerungenAktiv stays as it is, so a stop caused by an error or a
    // disconnect does not lose the user's setting.
    if (aktiv)
        JvThreadTimerKalenderErinnerungen->start();
    else
        JvThreadTimerKalenderErinnerungen->stop();
}

void TDataModuleMain::ErinnerungenSchalten(bool aktiv)
{
    // An explicit switch replaces a pause caused by a lost connection, so the pause mark is
    // cleared in both directions. Switching off stops the timer but keeps the query prepared for
    // the next time.
    ErinnerungenAktiv = aktiv;
    erinnerungenAngehalten_ = false;
    if (aktiv && !IBOQueryKalenderErinnerungen) {
        auto q = std::make_unique<fb::Cursor>(IB_ConnectionMain);
        q->setSql(QStringLiteral("SELECT ID, LABEL, REMINDTIMESTAMP  FROM MOV_CALENDARITEMS") + QLatin1Char('\n')
            + QStringLiteral(" WHERE ((EMPLID=:EMPLID) OR (EMPLID=-1000)) AND (REMIND=1) AND (REMINDTIMESTAMP<='Now')")
            + QLatin1Char('\n') + QStringLiteral(" order by REMINDTIMESTAMP"));
        // Stored only once the SQL is set, so an exception on the way leaves no half-built query
        // behind in the member.
        IBOQueryKalenderErinnerungen = std::move(q);
    }
    // a query left unprepared by the last logout is prepared again
    if (aktiv && !IBOQueryKalenderErinnerungen->prepared())
        IBOQueryKalenderErinnerungen->prepare();
    ThreadTimerDeAktivieren(aktiv);
}

bool TDataModuleMain::ThreadTimerAktiv() const
{
    return JvThreadTimerKalenderErinnerungen->isActive();
}

bool TDataModuleMain::ErrorLogAktivieren()
{
    if (exceptionLogAktiv_)
        return true;
    // Set before the start, so a nested call during the start returns at once. Each failure path
    // clears it again, which lets a later call make a new attempt.
    exceptionLogAktiv_ = true;
    try {
        const auto& starten = DataModuleMainDienste().ExceptionLogStarten;
        // A start function from the services replaces the core's own exception log; with none set,
        // ExceptionLogEinschalten is used.
        const bool an = starten ? starten() : ExceptionLogEinschalten();
        if (!an) {
            exceptionLogAktiv_ = false;
            return false;
        }
    } catch (...) {
        exceptionLogAktiv_ = false;
        return false;
    }
    return true;
}

void TDataModuleMain::MandantennamenFuerListenHolen(QString& name)
{
    // Edition 3 takes the name from the firm's data. The other editions, and a call before Global
    // exists, use AktuellerMandantenname.
    if (Global && Global->Frontend && Global->Frontend->Edition == 3)
        name = Global->FirmenDaten->Name;
    else
        name = AktuellerMandantenname;
}

bool TDataModuleMain::VerbindungPruefen(const QString& server)
{
    const auto& pruefen = DataModuleMainDienste().VerbindungPruefen;
    // Without an installed check the server counts as not reachable.
    return pruefen ? pruefen(server) : false;
}

void TDataModuleMain::JvThreadTimerKalenderErinnerungenTimer()
{
    // The query stays open while ErinnerungenZeigen runs. If that opens a dialog with its own
    // event loop, further ticks arrive here, and the test for an active query turns them away.
    // Nothing is polled while the user ID is 0.
    if (!IBOQueryKalenderErinnerungen || IBOQueryKalenderErinnerungen->active() || AktuelleBenutzerID == 0)
        return;
    fb::Cursor& q = *IBOQueryKalenderErinnerungen;
    try {
        // Closes the query on every way out, including exceptions; if it stayed open, the test
        // above would block all later polls.
        const fb::CloseAtEnd s(q);
        q.paramByName(QStringLiteral("EMPLID")).setInteger(AktuelleBenutzerID);
        q.open();
        if (!q.eof() && DataModuleMainDienste().ErinnerungenZeigen)
            DataModuleMainDienste().ErinnerungenZeigen();
    } catch (const std::exception& e) {
        // Stopped before any message is shown, otherwise the next tick could fail again behind the
        // open box.
        ThreadTimerDeAktivieren(false);
        // a lost connection: the poll goes on once the connection is taken up again, no box
        if (IstVerbindungsverlust(e)) {
            erinnerungenAngehalten_ = true;
            return;
        }
        // the poll stops until the next login; the error is shown once
        ExceptionMelden(e);
        meldung(QString::fromUtf8(e.what()), titel(), ui::Icon::Error);
    }
}

// --- option table ----------------------------------------------------------------------------------

int TDataModuleMain::LocationNummer()
{
    // The settings file is read once and the number kept for the life of the module, so a later
    // change to the entry has no effect until then.
    if (!locationGelesen_) {
        const QString ini = TPfade::EinstellungsDatei();
        bool ok = false;
        int nummer = ReadINI(ini, kSystemKonfiguration, QStringLiteral("Location")).trimmed().toInt(&ok);
        // An entry that is missing or not a number, such as "abc", becomes 1000 and is written
        // back; " 12 " is read as 12.
        if (!ok) {
            nummer = 1000;
            WriteINI(ini, kSystemKonfiguration, QStringLiteral("Location"), QStringLiteral("1000"));
        }
        if (Global && Global->Location)
            Global->Location->ID = nummer;
        // The number is stored before the mark is set, so the cache counts as filled only when the
        // value is there.
        locationNummer_ = nummer;
        locationGelesen_ = true;
    }
    return locationNummer_;
}

void TDataModuleMain::HoleOptionsWert(int optionId, QString& wert)
{
    wert = HoleOptionsWert(optionId);
}

QString TDataModuleMain::HoleOptionsWert(int optionId)
{
    return optionLesen(optionId, false, nullptr);
}

QString TDataModuleMain::optionLesen(int optionId, bool fehlt, std::map<int, QString>* eingefuegt)
{
    // Fills locationNummer_, which the insert below reads directly. With fehlt set, the first pass
    // goes straight to the insert. Reading 47 on a new database inserts 47 with "0" and 48 with
    // "1000", returns "0" and reports both rows in eingefuegt.
    LocationNummer();
    auto lesen = [this](int id, QString& wert) {
        fb::Cursor q(IB_ConnectionMain);
        q.setSql(QStringLiteral("SELECT * FROM SYS_OPTIONS WHERE ID =:OPTIONID"));
        q.paramByName(QStringLiteral("OPTIONID")).setInteger(id);
        const fb::CloseAtEnd s(q);
        q.open();
        // The separate result tells a missing row from a row with an empty value. Only the missing
        // one is given its default; an option emptied on purpose stays empty.
        if (q.eof())
            return false;
        wert = q.fieldByName(QStringLiteral("OPTIONVALUE")).asString();
        return true;
    };
    auto einfuegen = [this](int id) {
        fb::Statement i(IB_ConnectionMain);
        i.setSql(QStringLiteral(
            "INSERT INTO SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, "
            "EDITDATE) VALUES (:ID, :LOCATION, :OPTIONNAME, :OPTIONVALUE, 100, :GROUPNAME, 1, -100, :EDITDATE)"));
        i.paramByName(QStringLiteral("ID")).setInteger(id);
        i.paramByName(QStringLiteral("LOCATION")).setInteger(locationNummer_);
        // The name can be read without a null test because only listed ids get this far; 48,
        // inserted along with 47, is listed too.
        i.paramByName(QStringLiteral("OPTIONNAME")).setString(QString::fromUtf8(standardOption(id)->name));
        i.paramByName(QStringLiteral("OPTIONVALUE")).setString(standardWert(id));
        i.paramByName(QStringLiteral("GROUPNAME")).setString(QStringLiteral("Systemeinstellungen"));
        i.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
        i.execute();
    };
    // Workstations that start at once on a new database insert the same missing default:
    // the row another one inserted first is read as it stands.
    for (int versuch = 1;; ++versuch) {
        QString wert;
        // From the second pass on the row is read even if the caller reported it missing, because
        // another workstation's insert is the reason for the new pass.
        if ((versuch > 1 || !fehlt) && lesen(optionId, wert))
            return wert;
        // missing: some options are inserted with their defaults (48 only together with 47)
        if (!standardOption(optionId) || optionId == 48)
            return QString();
        try {
            einfuegen(optionId);
        } catch (const fb::Error& e) {
            // With a limit of three, the first two clashes lead to another pass and the third is
            // raised. Errors of another kind are raised at once.
            if (versuch >= OptionEinfuegenVersuche || !gleichzeitigEingefuegt(e))
                throw;
            // the failed insert ends with its transaction: an open one would hold up the
            // other workstations' inserts
            IB_TransactionMain().autoCommitPoint();
            continue;
        }
        // Collects what was added and is handed to the caller only after the commit point, so a
        // failed insert reports nothing.
        std::map<int, QString> neu { { optionId, standardWert(optionId) } };
        if (optionId == 47) {
            try {
                einfuegen(48);
                neu.emplace(48, standardWert(48));
            } catch (const fb::Error& e) {
                if (!gleichzeitigEingefuegt(e))
                    throw;
                // another workstation's row of 48 stands
                if (QString wert48; eingefuegt && lesen(48, wert48))
                    neu.emplace(48, wert48);
            }
        }
        IB_TransactionMain().autoCommitPoint();
        // a default added is written like any option: options kept elsewhere are read again
        ++OptionenGeschrieben();
        // insert leaves entries that the caller's map already has unchanged.
        if (eingefuegt)
            eingefuegt->insert(neu.begin(), neu.end());
        return standardWert(optionId);
    }
}

int TDataModuleMain::SchreibeOptionsWert(int optionId, const QString& wert)
{
    return SchreibeOptionsWert(nullptr, optionId, wert);
}

int TDataModuleMain::SchreibeOptionsWert(fb::Transaction* transaktion, int optionId, const QString& wert)
{
    // Returns 1 once the value is stored and 255 on any failure; no exception gets out, so callers
    // that care must look at the result. A null transaktion is resolved by transaktionOder.
    ui::WaitCursor sanduhr;
    // counted when done, on every path
    struct Gezaehlt
    {
        // The destructor also counts a failed write. That costs at most a needless re-read, while
        // a missed count would leave outdated copies in use.
        ~Gezaehlt() { ++OptionenGeschrieben(); }
    } gezaehlt;
    try {
        fb::Transaction& t = transaktionOder(transaktion);
        const int location = LocationNummer();
        // a row another workstation inserted meanwhile is updated on the next pass
        for (int versuch = 1;; ++versuch) {
            fb::Statement u(IB_ConnectionMain, &t);
            u.setSql(QStringLiteral("UPDATE SYS_OPTIONS SET OPTIONVALUE=:OPTIONVALUE, EDITUSER=:EDITUSER, "
                                    "EDITDATE=:EDITDATE WHERE ID=:ID"));
            u.paramByName(QStringLiteral("OPTIONVALUE")).setString(wert);
            u.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
            u.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
            u.paramByName(QStringLiteral("ID")).setInteger(optionId);
            u.execute();
            // No row touched means that the option does not exist yet, and only then is the insert
            // tried.
            if (u.rowsAffected() > 0)
                return 1;
            fb::Statement i(IB_ConnectionMain, &t);
            i.setSql(QStringLiteral("INSERT INTO SYS_OPTIONS (ID, OPTIONNAME, LOCATION, EDITUSER, EDITDATE, "
                                    "OPTIONVALUE) VALUES (:ID, :OPTIONNAME, :LOCATION, :EDITUSER, :EDITDATE, "
                                    ":OPTIONVALUE)"));
            i.paramByName(QStringLiteral("ID")).setInteger(optionId);
            const QString name = schreibName(optionId);
            // Stores NULL instead of an empty text for options without a known name.
            if (name.isEmpty())
                i.paramByName(QStringLiteral("OPTIONNAME")).clear();
            else
                i.paramByName(QStringLiteral("OPTIONNAME")).setString(name);
            i.paramByName(QStringLiteral("LOCATION")).setInteger(location);
            i.paramByName(QStringLiteral("EDITUSER")).setInteger(AktuelleBenutzerID);
            i.paramByName(QStringLiteral("EDITDATE")).setDateTime(QDateTime::currentDateTime());
            i.paramByName(QStringLiteral("OPTIONVALUE")).setString(wert);
            try {
                i.execute();
                return 1;
            } catch (const fb::Error& e) {
                // On the third clash the error goes to the outer handler and becomes 255. Before
                // that, the commit point ends the failed attempt so that the next UPDATE can find
                // the other workstation's row.
                if (versuch >= OptionEinfuegenVersuche || !gleichzeitigEingefuegt(e))
                    throw;
                t.autoCommitPoint();
            }
        }
    } catch (...) {
        return 255;
    }
}

void TDataModuleMain::HoleLaenderBezeichnung(const QString& kuerzel, QString& bezeichnung)
{
    fb::Cursor q(IB_ConnectionMain);
    q.setSql(QStringLiteral("SELECT ID, COUNTRY FROM SUP_COUNTRIES WHERE CODE =:KUERZEL"));
    q.paramByName(QStringLiteral("KUERZEL")).setString(kuerzel);
    const fb::CloseAtEnd s(q);
    q.open();
    // An unknown code clears the text, so the caller's previous value does not remain.
    bezeichnung = q.eof() ? QString() : q.fieldByName(QStringLiteral("COUNTRY")).asString();
}

void TDataModuleMain::HoleAnschriftVorlage(QString& vorlage)
{
    {
        fb::Cursor q(IB_ConnectionMain);
        q.setSql(QStringLiteral("SELECT ID, TEXTMODULE_INTRO FROM SYS_TEXTMODULES WHERE (KIND=7) AND (DEFAULTTXT=1)"));
        const fb::CloseAtEnd s(q);
        q.open();
        // A default row wins even if its text is empty; the built-in template is used only when
        // there is no such row.
        if (!q.eof()) {
            vorlage = q.fieldByName(QStringLiteral("TEXTMODULE_INTRO")).asString();
            return;
        }
    }
    vorlage = StandardAnschriftVorlage();
}

int TDataModuleMain::HoleIndividuellesFeld(int feldId, QString& bezeichnung, bool& verwendet)
{
    // Returns 1 if the field was found, 0 if there is no such row and 255 on an error. With 0 the
    // two output arguments keep their old values, so callers should preset them.
    try {
        fb::Cursor q(IB_ConnectionMain);
        q.setSql(QStringLiteral("select * from SYS_INDIVIDUAL_FIELDS where ID=:ID"));
        q.paramByName(QStringLiteral("ID")).setInteger(feldId);
        const fb::CloseAtEnd s(q);
        q.open();
        if (q.eof())
            return 0;
        const fb::Field used = q.fieldByName(QStringLiteral("USED"));
        // NULL counts as not used.
        verwendet = !used.isNull() && used.asInteger() >= 1;
        bezeichnung = q.fieldByName(QStringLiteral("NAME")).asString();
        return 1;
    } catch (...) {
        return 255;
    }
}

void TDataModuleMain::LaenderOptionenInDBeintragen()
{
    const QString ini = TPfade::EinstellungsDatei();
    auto lies = [&](const char* key) { return ReadINI(ini, kSystemKonfiguration, QString::fromLatin1(key)); };
    auto satz = [&](const char* key) {
        // A rate that cannot be read raises an exception naming the entry and its text.
        const std::optional<double> v = rtl::StrToFloatStored(lies(key));
        if (!v)
            throw std::invalid_argument(
                ("'" + lies(key).toStdString() + "' ist kein gültiger Gleitkommawert (" + key + ")"));
        return *v;
    };
    // the VAT rates of the settings file
    const double mwst1 = satz("VAT1Percent");
    const double mwst2 = satz("VAT2Percent");
    // the default rate, currency and country
    const QString standard = lies("VATDefault");
    const QString waehrung = lies("Currency");
    const QString land = lies("Country");
    // Only "true", in upper or lower case, switches the rounding on; a missing entry means off.
    const bool schweiz = lies("SWISSROUND").toLower() == QLatin1String("true");
    const bool chf = waehrung.toLower() == QLatin1String("chf");
    // The Swiss franc stands before the amount and other currencies after it: "CHF" gives "CHF
    // #,##0.00" and "EUR" gives "#,##0.00 EUR".
    const QString preisformat = chf ? waehrung + QStringLiteral(" #,##0.00") : QStringLiteral("#,##0.00 ") + waehrung;
    const QString preisformatKurz = chf ? waehrung + QStringLiteral(" #,##0") : QStringLiteral("#,##0 ") + waehrung;
    auto alsOption = [](double v) {
        // two decimals, the decimal mark stored as "#"
        return rtl::FormatFixed(v, 2).replace(QLatin1Char(','), QLatin1Char('#'));
    };
    // the program-wide copies
    ::MehrwertSteuerSatz1 = mwst1;
    ::MehrwertSteuerSatz2 = mwst2;
    StandardMwStSatzText = standard;
    ::Waehrung = waehrung;
    MandantLaenderKennung = land;
    ::Preisformat = preisformat;
    ::PreisformatKurz = preisformatKurz;
    ::SchweizerRundungVerwenden = schweiz;
    if (Global) {
        TAnwendungsparameter& p = *Global->Anwendungsparameter;
        p.MehrwertSteuerSatz1 = mwst1;
        p.MehrwertSteuerSatz2 = mwst2;
        // Any text other than exactly "VAT2", an empty one included, selects the first rate.
        p.StandardMwStSatz = standard == QLatin1String("VAT2") ? 2 : 1;
        p.Waehrung = waehrung;
        p.Preisformat = preisformat;
        p.PreisformatKurz = preisformatKurz;
        p.SchweizerRundungVerwenden = schweiz;
        Global->Kunde->Country = land;
    }
    // the options of the client database
    SchreibeOptionsWert(54, waehrung);
    // Both rates go through alsOption, unlike the in-memory copies above, which stay plain
    // numbers.
    SchreibeOptionsWert(55, alsOption(mwst1));
    SchreibeOptionsWert(56, alsOption(mwst2));
    SchreibeOptionsWert(57, standard);
    SchreibeOptionsWert(61, land);
    SchreibeOptionsWert(60, schweiz ? QStringLiteral("true") : QStringLiteral("false"));
    SchreibeOptionsWert(58, preisformat);
    SchreibeOptionsWert(59, preisformatKurz);
}

// --- single values -----------------------------------------------------------------------------------

QVariant TDataModuleMain::ermittleWert(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
    const QString& bedingung, const TParameterListe& params)
{
    // The three texts become part of the statement and are checked first; values belong in params.
    // "MAX(ID)", "SYS_OPTIONS" and "ID<:GRENZE" give SELECT MAX(ID) FROM SYS_OPTIONS WHERE
    // ID<:GRENZE, with GRENZE bound from params.
    pruefeBezeichner(tabelle);
    pruefeFragment(ausdruck);
    pruefeFragment(bedingung);
    // The fragment check accepts an empty text, which is fine for a condition but not for the
    // selected expression.
    if (ausdruck.trimmed().isEmpty())
        throw TUnzulaessigerSqlText("Leerer SQL-Ausdruck");
    fb::Cursor q(IB_ConnectionMain, &transaktionOder(transaktion));
    QString sql = QStringLiteral("SELECT ") + ausdruck + QStringLiteral(" FROM ") + tabelle;
    if (!bedingung.isEmpty())
        sql += QStringLiteral("\nWHERE ") + bedingung;
    q.setSql(sql);
    parameterSetzen(q, params);
    const fb::CloseAtEnd s(q);
    q.open();
    // No row and a NULL value both give an invalid QVariant, so callers cannot tell them apart. Of
    // several rows only the first is used.
    if (q.eof() || q.fields(0).isNull())
        return QVariant();
    return q.fields(0).value();
}

int TDataModuleMain::ErmittleWert_Integer(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
    const QString& bedingung, const TParameterListe& params)
{
    const QVariant v = ermittleWert(transaktion, ausdruck, tabelle, bedingung, params);
    // 0 can therefore be a stored value, a NULL or a missing row; use an expression such as
    // COUNT(*) where the difference matters.
    return v.isValid() ? v.toInt() : 0;
}

double TDataModuleMain::ErmittleWert_Float(fb::Transaction* transaktion, const QString& ausdruck,
    const QString& tabelle, const QString& bedingung, const TParameterListe& params)
{
    const QVariant v = ermittleWert(transaktion, ausdruck, tabelle, bedingung, params);
    return v.isValid() ? v.toDouble() : 0.0;
}

void TDataModuleMain::ErmittleWert_String(fb::Transaction* transaktion, const QString& ausdruck, const QString& tabelle,
    const QString& bedingung, QString& wert, const TParameterListe& params)
{
    const QVariant v = ermittleWert(transaktion, ausdruck, tabelle, bedingung, params);
    // Overwrites the caller's text even when nothing was found; only an exception leaves it
    // unchanged.
    wert = v.isValid() ? v.toString() : QString();
}

QDateTime TDataModuleMain::ErmittleWert_DateTime(fb::Transaction* transaktion, const QString& ausdruck,
    const QString& tabelle, const QString& bedingung, const TParameterListe& params)
{
    const QVariant v = ermittleWert(transaktion, ausdruck, tabelle, bedingung, params);
    if (!v.isValid())
        return QDateTime();
    // A plain date becomes midnight of that day, so 5 March 2024 is returned as 2024-03-05 00:00.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

bool TDataModuleMain::SetzeWert(fb::Transaction* transaktion, const QString& tabelle, const QString& zuweisungen,
    const QString& bedingung, const TParameterListe& params)
{
    // An empty condition is not refused here: the statement then changes every row of the table.
    if (tabelle.isEmpty() || zuweisungen.isEmpty())
        return false;
    try {
        pruefeBezeichner(tabelle);
        pruefeFragment(zuweisungen);
        pruefeFragment(bedingung);
        fb::Statement u(IB_ConnectionMain, &transaktionOder(transaktion));
        QString sql = QStringLiteral("update ") + tabelle + QStringLiteral(" set \n") + zuweisungen;
        if (!bedingung.isEmpty())
            sql += QStringLiteral("\nwhere (") + bedingung + QLatin1Char(')');
        u.setSql(sql);
        parameterSetzen(u, params);
        u.execute();
        // True means that the statement ran, not that a row matched. Refused text and database
        // errors both end as false.
        return true;
    } catch (...) {
        return false;
    }
}

// --- record-lock probe ------------------------------------------------------------------------------------

bool TDataModuleMain::DatenSatzInBearbeitung(const QString& tabelle, int id, bool meldungZeigen)
{
    // Tries a change without effect, ID=ID, on the row. If another transaction holds it, the lock
    // conflict reaches the transaction's onError, which sets gesperrt_ instead of raising. An id
    // that does not exist conflicts with nothing and gives false.
    pruefeBezeichner(tabelle);
    gesperrt_ = false;
    // Tells the error handler that a conflict is expected. The guard below resets it on every way
    // out, so a later conflict is not swallowed by mistake.
    sperrPruefungLaeuft_ = true;
    struct Ende
    {
        bool& laeuft;
        ~Ende() { laeuft = false; }
    } ende { sperrPruefungLaeuft_ };

    fb::Statement q(IB_ConnectionMain, &IB_TransactionSperrPruefung);
    q.setSql(QStringLiteral("UPDATE ") + tabelle + QStringLiteral(" SET ID=ID WHERE ID=:ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.execute();
    if (!gesperrt_) {
        // The probe's own update locks the row as well; ending the transaction at once frees it
        // for others. The test is needed because auto-commit may already have ended it.
        if (IB_TransactionSperrPruefung.started())
            IB_TransactionSperrPruefung.commit();
    } else {
        // the probe's snapshot must not outlive the probe
        if (IB_TransactionSperrPruefung.started())
            IB_TransactionSperrPruefung.rollback();
        if (meldungZeigen)
            meldung(QStringLiteral("Dieser Datensatz wird derzeit von einem anderen Benutzer bearbeitet!"), titel(),
                ui::Icon::None);
    }
    // Holds only for the moment of the probe: another user can take the row right after it, so a
    // later write must still cope with a conflict.
    return gesperrt_;
}
