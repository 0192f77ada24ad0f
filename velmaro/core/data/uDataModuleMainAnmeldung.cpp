// The main data module's login: a user logged in to a client database with the session's
// credentials, the password checked against BAS_EMPLOYEES and kept there only as a hash (the
// column widened for it where an older schema is too narrow), with the messages that say why
// a login failed.
#include "velmaro/core/data/uDataModuleMain.h"

#include "platform/fb/Identifier.h"
#include "platform/fb/ServerFacts.h"
#include "platform/rtl/SecretStore.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/ScreenCursor.h"
#include "velmaro/core/data/uFormMainWerte.h"
#include "velmaro/core/data/uGlobalTeile.h"
#include "velmaro/core/routines/MyINIRoutines.h"
#include "velmaro/core/routines/MyStringRoutines.h"
#include "velmaro/core/routines/uGlobal.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QFileInfo>

#include <exception>

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

// Works in a fixed order, each step needing the one before: read the database entry, connect,
// compare the schema version, check the user, refresh the sample data, write the settings back,
// load the firm's values, start the reminder. The first failing step returns false and skips the
// rest; a connection opened by then stays open. The result may be false with an empty meldung, for
// instance when the server connection or the version check fails, so callers go by the return
// value and not by the text.
bool TDataModuleMain::AnmeldenAnDerDatenbank(
    QString& meldung, const QString& datenbankNummer, const QString& login, const QString& passwort)
{
    meldung.clear();
    const QString ini = TPfade::EinstellungsDatei();
    // the settings file must exist
    if (!QFileInfo::exists(ini)) {
        meldung = QStringLiteral("Die Datei '") + ini + QStringLiteral("' konnte nicht gefunden werden!") + CRLF
            + QStringLiteral(
                "Die Einstellungen für die Verbindung zur Datenbank können daher nicht ausgelesen werden.");
        return false;
    }

    // the database entry of that number
    const QString abschnitt = QStringLiteral("Database ") + datenbankNummer;
    // Reads one key of this database's section; it captures ini and abschnitt by reference and is
    // used only within this call.
    auto lies = [&](const char* key) { return ReadINI(ini, abschnitt, QString::fromLatin1(key)); };
    const QString dbName = lies("DBName");
    const QString serverIP = lies("ServerIP");
    const QString datenbankPfad = lies("DatabasePath");
    const QString serverTyp = lies("ServerType");
    QString anzahl = lies("OptimizeRecordCount");
    const QString schalter = TAnwendungsparameter::FeatureSwitchDatei();
    // The number is looked up in the database's own section, then in the feature switch file, then
    // taken as "0". What was found is written into the section, so the next login stops at the
    // first step. With neither entry present, "0" is stored and GridModusDatensatzAnzahl becomes
    // 0; toInt gives 0 for text that is no number as well.
    if (anzahl.isEmpty()) {
        anzahl = ReadINI(
            schalter, QStringLiteral("FUNKTIONSBEREICHE"), QStringLiteral("FUNKTIONSBEREICH_GRIDMODE_BUFFERCOUNT"));
        if (anzahl.isEmpty())
            anzahl = QStringLiteral("0");
        WriteINI(ini, abschnitt, QStringLiteral("OptimizeRecordCount"), anzahl);
    }
    QString events = lies("RefreshEvents");
    // Same fallback chain as for the record count, but with "1" as the last resort: events are on
    // unless one of the two files says otherwise.
    if (events.isEmpty()) {
        events = ReadINI(schalter, QStringLiteral("FUNKTIONSBEREICHE"), QStringLiteral("FUNKTIONSBEREICH_EVENTS"));
        if (events.isEmpty())
            events = QStringLiteral("1");
        WriteINI(ini, abschnitt, QStringLiteral("RefreshEvents"), events);
    }
    GridModusDatensatzAnzahl = anzahl.trimmed().toInt();
    // Only the exact text "1" switches events on; "true" or " 1" counts as off.
    if (Global && Global->Anwendungsparameter)
        Global->Anwendungsparameter->VerwendeEvents = events == QLatin1String("1");
    AktuelleDatenbankNummer = datenbankNummer.trimmed().toShort();
    AktuellerMandantenname = dbName;

    // without a server or a path there is nothing to connect to
    if ((serverIP.isEmpty() && serverTyp.toUpper() == QLatin1String("REMOTE")) || datenbankPfad.isEmpty()) {
        // Reached for type REMOTE without a server, and for every type without a database path.
        meldung = QStringLiteral("Die Einstellungen für die Datenbank 'DB") + datenbankNummer
            + QStringLiteral("' sind in der Datei '") + ini + QStringLiteral("' nicht vorhanden.") + CRLF
            + QStringLiteral("Das Programm kann nicht gestartet werden. Bitte überpüfen Sie die Einstellungen in der "
                             "Datei '")
            + ini + QLatin1Char('\'');
        return false;
    }

    // This is the account of the database connection, not the person logging in; login and
    // passwort are compared with BAS_EMPLOYEES only once the connection stands.
    IB_ConnectionMain.setUserName(DatenbankBenutzer());
    IB_ConnectionMain.setPassword(DatenbankKennwort());

    // Only LOCAL, in any letter case, takes this branch; every other ServerType is treated as a
    // server database.
    if (serverTyp.toUpper() == QLatin1String("LOCAL")) {
        // local database
        try {
            // A second login in the same process, such as a database switch, finds the connection
            // still open; it is ended before protocol, server and path change.
            if (IB_ConnectionMain.connected())
                IB_ConnectionMain.disconnect();
            IB_ConnectionMain.setProtocol(fb::Protocol::Local);
            IB_ConnectionMain.setServer(QString());
            IB_ConnectionMain.setDatabaseName(datenbankPfad);
            IB_ConnectionMain.connect();
        } catch (const std::exception& e) {
            // The exception need not come from the database layer. For any other kind the pointer
            // is null, and the message shows empty brackets after "Fehlercode:".
            const auto* fehler = dynamic_cast<const fb::Error*>(&e);
            const QString code = fehler ? QString::number(fehler->code()) : QString();
            if (fehler && fehler->hasCode(fb::isc::io_error))
                meldung = QStringLiteral("Auf diese Datenbank wird bereits zugegriffen.") + CRLF + CRLF
                    + QStringLiteral("Mit der Einzelplatzversion kann eine Datenbank nur von einem Benutzer geöffnet "
                                     "werden.")
                    + CRLF + QStringLiteral("Evtl. wurde die Anwendung bereits gestartet.");
            else
                meldung = QStringLiteral("Die Anmeldung an der Datenbank war nicht erfolgreich.") + CRLF
                    + QStringLiteral("(Fehlercode: ") + code + QLatin1Char(')');
            return false;
        }
    } else {
        // database on a server
        const QString server = fb::WithServerPort(serverIP);
        try {
            if (IB_ConnectionMain.connected())
                IB_ConnectionMain.disconnect();
            IB_ConnectionMain.setProtocol(fb::Protocol::Tcp);
            IB_ConnectionMain.setServer(server);
            IB_ConnectionMain.setDatabaseName(datenbankPfad);
            IB_ConnectionMain.connect();
        } catch (const std::exception&) {
            // The first attempt failed, so VerbindungPruefen gets the chance to check and repair
            // the way to the server. Only when it reports true is connect tried a second and last
            // time, with the settings made above.
            try {
                if (!VerbindungPruefen(server))
                    return false;
                IB_ConnectionMain.connect();
            } catch (const std::exception&) {
                return false;
            }
        }
    }

    // schema version
    if (HoleOptionsWert(17) != QLatin1String(ProgrammSchemaVersion)) {
        // Option 17 holds the schema version of the open database. When it differs from the
        // program's, the update service must bring it level; an empty slot ends the login here,
        // before any user is checked.
        const auto& pruefen = DataModuleMainDienste().VersionPruefen;
        if (!pruefen || !pruefen())
            return false;
    }

    // user
    if (!BenutzerPruefen(meldung, login, passwort))
        return false;

    // sample data
    if (DemodatenUpdateNotwendig()) {
        // The slot is tested before each call because calling an empty std::function throws.
        const auto& status = DataModuleMainDienste().SplashStatus;
        if (status)
            status(QStringLiteral("Beispieldaten werden aktualisiert..."));
        if (DataModuleMainDienste().DatenAnpassen)
            DataModuleMainDienste().DatenAnpassen();
        if (status)
            status(QStringLiteral("Beispieldaten werden aktualisiert..."));
    }

    // write back
    AktuelleDatenbankNummer = datenbankNummer.trimmed().toShort();
    AktuellerMandantenname = dbName;
    // The last database and user are stored only at this point, so a failed attempt leaves the
    // earlier entries as they were.
    WriteINI(ini, QStringLiteral("Login Settings"), QStringLiteral("LastDatabase"), dbName);
    WriteINI(ini, QStringLiteral("Login Settings"), QStringLiteral("LastUser"), login);
    WriteINI(ini, abschnitt, QStringLiteral("DatabaseCompletePath"), IB_ConnectionMain.databaseFileName());

    // the values of the client firm
    MandantenWerteHolen();

    // the login of this process and the reminder poll
    letzterLogin_ = login;
    // Kept only after all checks have passed; a failed login leaves the previous pair in place for
    // the next switch.
    letztesPasswort_ = passwort;
    // A missing entry counts as on: anything but FALSE, in any letter case, is stored as TRUE and
    // starts the poll.
    if (ReadINI(ini, kSystemKonfiguration, QStringLiteral("Reminder")).toUpper() != QLatin1String("FALSE")) {
        WriteINI(ini, kSystemKonfiguration, QStringLiteral("Reminder"), QStringLiteral("TRUE"));
        ErinnerungenSchalten(true);
    } else {
        ErinnerungenAktiv = false;
    }
    // True only for database 0, the sample data.
    ElsterTestversandAktiv = AktuelleDatenbankNummer == 0;
    return true;
}

// The salt makes two hashes of the same password differ, so stored values can't be compared with
// ==; BenutzerPruefen uses rtl::verifyPassword.
QString TDataModuleMain::PasswortFuerSpeicherung(const QString& passwort)
{
    return rtl::hashPassword(passwort.toUtf8());
}

void TDataModuleMain::KennwortSpalteVerbreitern(fb::Connection& c)
{
    // a password hash needs this much room
    constexpr int hashBreite = 128;
    fb::Statement q(c);
    q.setSql(QStringLiteral(
        "select F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = "
        "RF.RDB$FIELD_SOURCE where RF.RDB$RELATION_NAME = 'BAS_EMPLOYEES' and RF.RDB$FIELD_NAME = 'PASSWD'"));
    q.execute();
    // The declared length in characters decides: 40 is below 128 and leads to the change, 128 does
    // not. No row, meaning no such column, also leaves the table alone.
    if (q.hasRow() && q.fields(0).asInteger() < hashBreite) {
        c.executeImmediate(QStringLiteral("ALTER TABLE BAS_EMPLOYEES ALTER COLUMN PASSWD TYPE VARCHAR(128)"));
        // The new column type takes effect with the commit. It also commits whatever else is
        // pending in the default transaction, so callers must not have half-finished work there.
        if (c.defaultTransaction().started())
            c.defaultTransaction().commit();
        c.flushSchemaCache();
    }
}

// Replaces a plain password that has just proved right. Errors are swallowed on purpose: the user
// is already accepted, and failing to convert the stored value must not undo the login.
void TDataModuleMain::passwortAlsHashSpeichern(int id, const QString& passwort)
{
    try {
        const QString hash = PasswortFuerSpeicherung(passwort);
        // Must come before the update, since a hash would not fit into the narrow column of an
        // older schema.
        KennwortSpalteVerbreitern(IB_ConnectionMain);
        fb::Statement u(IB_ConnectionMain);
        u.setSql(QStringLiteral("update BAS_EMPLOYEES set PASSWD = :PASSWD where ID = :ID"));
        u.paramByName(QStringLiteral("PASSWD")).setString(hash);
        u.paramByName(QStringLiteral("ID")).setInteger(id);
        u.execute();
        if (IB_TransactionMain().started())
            IB_TransactionMain().commit();
    } catch (...) {
        // the plain password stays; the next login tries again
        try {
            // The rollback can fail too, for example on a lost connection, and that must not reach
            // the login either.
            if (IB_TransactionMain().started())
                IB_TransactionMain().rollback();
        } catch (...) {
            // what the transaction changed is undone by the server when the attachment ends
        }
    }
}

// Looks the user up by name, checks the password against a hash or an older plain value, and only
// then fills the program-wide user values and rights. A refused login therefore leaves the
// previous user's values untouched. The name is compared without regard to case, the password with
// it.
bool TDataModuleMain::BenutzerPruefen(QString& meldung, const QString& login, const QString& passwort)
{
    meldung.clear();
    fb::Cursor q(IB_ConnectionMain);
    q.setSql(QStringLiteral("select ID, NAME1, NAME2, LOGIN, PASSWD, USERGROUP, \n"
                            " USERRIGHT01, USERRIGHT02, USERRIGHT03, USERRIGHT04, USERRIGHT05,\n"
                            " USERRIGHT06, USERRIGHT07, USERRIGHT08, USERRIGHT09, USERRIGHT10\n"
                            "from BAS_EMPLOYEES\n"
                            "where UPPER(LOGIN)=UPPER(:LOGIN)"));
    int id = 0;
    bool klartext = false;
    {
        // The guard closes the cursor on each return and at the end of this block, so it is closed
        // before passwortAlsHashSpeichern alters the table and commits.
        const fb::CloseAtEnd s(q);
        bool gefunden = false;
        try {
            // Binding and opening both stand inside the try, so an over-long name ends up as not
            // found and gets the same message as an unknown one.
            q.paramByName(QStringLiteral("LOGIN")).setString(login);
            q.open();
            gefunden = !q.eof();
        } catch (const fb::Error& e) {
            // a name longer than the column belongs to nobody
            if (!e.hasCode(fb::isc::arith_except))
                throw;
        }
        if (!gefunden) {
            meldung = QStringLiteral("Der eingegebene Login-Name ist ungültig!");
            return false;
        }
        const QString gespeichert = q.fieldByName(QStringLiteral("PASSWD")).asString();
        bool richtig;
        // An Argon2 hash in its encoded form starts with this prefix; any other stored text is
        // taken as a plain password.
        if (gespeichert.startsWith(QLatin1String("$argon2"))) {
            richtig = rtl::verifyPassword(gespeichert, passwort.toUtf8());
        } else {
            richtig = gespeichert == passwort;
            // Only a plain password that matched is marked for conversion; a wrong entry never
            // changes the row.
            klartext = richtig;
        }
        if (!richtig) {
            meldung = QStringLiteral("Das eingegebene Kennwort ist falsch!");
            return false;
        }
        id = q.fieldByName(QStringLiteral("ID")).asInteger();
        const QString name1 = q.fieldByName(QStringLiteral("NAME1")).asString();
        const QString name2 = q.fieldByName(QStringLiteral("NAME2")).asString();
        AktuelleBenutzerID = id;
        if (Global && Global->User)
            Global->User->ID = id;
        AktuellerBenutzerName = name1;
        // With NAME1 "B" and NAME2 "A" the display name is "A B"; without NAME2 it is just "B".
        AktuellerBenutzerAnzeigename = name2.isEmpty() ? name1 : name2 + QLatin1Char(' ') + name1;
        AktuelleBenutzerGruppe = q.fieldByName(QStringLiteral("USERGROUP")).asInteger();
        // The order must follow the column numbers, because the loop pairs entry i with column i +
        // 1.
        bool* rechte[] = { &BenutzerRecht01, &BenutzerRecht02, &BenutzerRecht03, &BenutzerRecht04, &BenutzerRecht05,
            &BenutzerRecht06, &BenutzerRecht07, &BenutzerRecht08, &BenutzerRecht09, &BenutzerRecht10 };
        for (int i = 0; i < 10; ++i) {
            // The number is padded to two digits: i = 0 gives USERRIGHT01, i = 9 gives
            // USERRIGHT10. NULL and every value other than 1 mean the right is not granted.
            const fb::Field f = q.fieldByName(QStringLiteral("USERRIGHT%1").arg(i + 1, 2, 10, QLatin1Char('0')));
            *rechte[i] = !f.isNull() && f.asInteger() == 1;
        }
    }
    if (klartext)
        passwortAlsHashSpeichern(id, passwort);
    // Comes after the rights are set, since the main window enables its actions by them.
    if (DataModuleMainDienste().ActionsEnablen)
        DataModuleMainDienste().ActionsEnablen();
    return true;
}
