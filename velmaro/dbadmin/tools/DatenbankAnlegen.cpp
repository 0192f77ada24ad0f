#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"

#include "velmaro/dbadmin/tools/Musterdaten.h"
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"
#include "velmaro/dbadmin/uUpdateSchritte_4.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Error.h"
#include "platform/fb/Script.h"
#include "platform/fb/ServerFacts.h"
#include "platform/fb/Services.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Message.h"
#include "velmaro/core/data/uIndexStatistik.h"
#include "velmaro/core/routines/uProgrammPfade.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <optional>
#include <stdexcept>
#include <vector>

namespace dbadmin {

namespace {

QString mitSchraegstrich(QString s)
{
    if (!s.isEmpty() && !s.endsWith('/'))
        s += '/';
    return s;
}

QString dateiLesen(const QString& pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("Die Datei %1 kann nicht gelesen werden.").arg(pfad).toStdString());
    return QString::fromUtf8(f.readAll());
}

void lokalEinstellen(fb::Connection& c, const QString& pfad)
{
    c.setProtocol(fb::Protocol::Local);
    c.setDatabaseName(pfad);
    c.setUserName(QString::fromLatin1(fb::kAdministrator));
    c.setCharSet(QStringLiteral("ISO8859_1"));
}

// Answers the questions of the schema update (the consent to the update) and keeps
// every other text it shows, so that a failure can be reported on the command line. It
// also catches a message box some routine would open on its own.
class StilleMeldungen
{
public:
    StilleMeldungen()
    {
        vorher_ = ui::setMessageHandler([this](const ui::MessageRequest& r) { return beantworten(r); });
    }
    ~StilleMeldungen() { ui::setMessageHandler(vorher_); }
    const QStringList& texte() const { return texte_; }

    ui::Button beantworten(const ui::MessageRequest& r)
    {
        const QString text = ui::normalizeLineBreaks(r.text);
        if (text.contains(QStringLiteral("ist erforderlich.")) && text.contains(QStringLiteral("Soll das Update")))
            return ui::Yes;
        texte_ << text;
        return ui::Ok;
    }

private:
    ui::MessageHandler vorher_;
    QStringList texte_;
};

// The schema update without a window: the status lines go to the caller's callback,
// the messages to StilleMeldungen.
class KommandozeilenUpdate : public UpdateVerarbeitung
{
public:
    KommandozeilenUpdate(UpdateKontext& k, const UpdateKette& kette, StilleMeldungen& meldungen,
        const std::function<void(const QString&)>& status)
        : UpdateVerarbeitung(k, kette)
        , meldungen_(meldungen)
        , status_(status)
    {
    }
    ui::Button Meldung(const ui::MessageRequest& r) override { return meldungen_.beantworten(r); }
    void StatusMeldung(const QString& text) override
    {
        // each version once: the steps repeat their line around longer work
        if (status_ && text != letzte_)
            status_(text);
        letzte_ = text;
    }

private:
    StilleMeldungen& meldungen_;
    std::function<void(const QString&)> status_;
    QString letzte_;
};

// one repair without a window, committed when it succeeded
bool reparatur(UpdateKontext& k, StilleMeldungen& meldungen, const std::function<int(UpdateVerarbeitung&)>& r)
{
    KommandozeilenUpdate v(k, updateKette(), meldungen, {});
    return v.ReparaturAusfuehren(r);
}

// the indexes the program's queries need and the statistics of all indexes, on a
// database of the program's version (the update's driver does the same after the chain)
void abfrageIndizesUndStatistik(fb::Connection& c, const QString& ordner)
{
    UpdateKontext k;
    k.verbindung = &c;
    k.anwendungsnameKurz = QStringLiteral("Velmaro");
    k.programmOrdner = ordner;
    k.sqlOrdner = ordner + "sql/";
    k.sicherungVorUpdate = false;
    StilleMeldungen meldungen;
    KommandozeilenUpdate v(k, updateKette(), meldungen, {});
    v.AbfrageIndizesUndStatistik();
}

// While it lives, the pauses of the dialect change are left out: they give other
// attachments time to end, and a file this process has just made has none.
class OhneDialektPause
{
public:
    OhneDialektPause()
        : vorher_(DialektWartezeitMs)
    {
        DialektWartezeitMs = 0;
    }
    ~OhneDialektPause() { DialektWartezeitMs = vorher_; }
    OhneDialektPause(const OhneDialektPause&) = delete;
    OhneDialektPause& operator=(const OhneDialektPause&) = delete;

private:
    int vorher_;
};

// runs the chain on the open connection in a program folder of its own; the version
// reached goes into e
// (and, when wanted, a repair of the generators afterwards)
bool ketteAusfuehren(const AnlegenOptionen& o, fb::Connection& c, const QString& ordner, const UpdateKette* kette,
    AnlegenErgebnis& e, std::vector<long>* fehlerCodes = nullptr)
{
    // The steps read and write the program's settings file and folders; a new
    // database is made in a folder of its own with the settings of a fresh
    // installation, so that nothing of an installed program changes.
    QTemporaryDir arbeitsOrdner;
    if (!arbeitsOrdner.isValid())
        throw std::runtime_error("Es kann kein temporärer Ordner angelegt werden.");
    const QString arbeit = mitSchraegstrich(arbeitsOrdner.path());
    const QString ini = arbeit + QFileInfo(programmEinstellungsDatei()).fileName();
    const struct
    {
        const char* schluessel;
        QString wert;
    } einstellungen[] = {
        { "VAT1Percent", QStringLiteral("19") },
        { "VAT2Percent", QStringLiteral("7") },
        { "VATDefault", QStringLiteral("1") },
        { "Currency", QStringLiteral("EUR") },
        { "Country", QStringLiteral("D") },
        { "SWISSROUND", QStringLiteral("FALSE") },
        { "PathDocuments", arbeit + "Dokumente" },
        { "PathImages", arbeit + "Bilder" },
    };
    for (const auto& e : einstellungen)
        rtl::IniFile::write(ini, kSystemKonfiguration, QString::fromLatin1(e.schluessel), e.wert);
    QDir(arbeit).mkpath(QStringLiteral("Dokumente"));
    QDir(arbeit).mkpath(QStringLiteral("Bilder"));
    QDir(arbeit).mkpath(QStringLiteral("Settings"));
    QFile::link(ordner + "SKR", arbeit + "SKR");

    UpdateKontext k;
    k.verbindung = &c;
    k.datenbankNummer = 0;
    k.anwendungsnameKurz = QStringLiteral("Velmaro");
    k.programmOrdner = arbeit;
    k.sqlOrdner = ordner + "sql/";
    k.sicherungVorUpdate = false;
    k.wartezeitVorWiederherstellungMs = 0;
    StilleMeldungen meldungen;
    bool ok = false;
    {
        KommandozeilenUpdate v(k, kette ? *kette : updateKette(), meldungen, o.statusMeldung);
        ok = v.Ausfuehren();
        if (fehlerCodes)
            *fehlerCodes = v.fehlerCodes();
    }
    if (!c.connected())
        datenbankVerbinden(c);
    {
        fb::Statement q(c);
        q.setSql(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 17"));
        q.execute();
        e.version = q.hasRow() ? q.fields(0).value().toString() : QString();
        c.defaultTransaction().commit();
    }
    e.fehler = meldungen.texte().join("\n");
    return ok;
}

} // namespace

namespace {

// the IDs a table holds already
QSet<int> vorhandeneIds(fb::Connection& c, fb::Transaction& t, const QString& tabelle)
{
    QSet<int> ids;
    fb::Cursor q(c, &t);
    q.setSql("select ID from " + tabelle);
    for (q.open(); !q.eof(); q.next())
        ids.insert(q.fields(0).asInteger());
    return ids;
}

} // namespace

void KalenderTabellenFuellen(fb::Connection& c)
{
    static const char* const monate[12][2] = { { "Januar", "Jan" }, { "Februar", "Feb" }, { "März", "Mär" },
        { "April", "Apr" }, { "Mai", "Mai" }, { "Juni", "Jun" }, { "Juli", "Jul" }, { "August", "Aug" },
        { "September", "Sep" }, { "Oktober", "Okt" }, { "November", "Nov" }, { "Dezember", "Dez" } };
    fb::Transaction t(c);
    const QSet<int> monat = vorhandeneIds(c, t, QStringLiteral("SYS_MONTHS"));
    fb::Statement m(c, &t);
    m.setSql(QStringLiteral("insert into SYS_MONTHS (ID, LOCATION, MONTHDESCR_LONG01, MONTHDESCR_SHORT01, EDITUSER, "
                            "EDITDATE) values (:ID, 1000, :LANG, :KURZ, -100, 'now')"));
    for (int i = 0; i < 12; ++i) {
        if (monat.contains(i + 1))
            continue;
        m.paramByName(QStringLiteral("ID")).setInteger(i + 1);
        m.paramByName(QStringLiteral("LANG")).setString(QString::fromUtf8(monate[i][0]));
        m.paramByName(QStringLiteral("KURZ")).setString(QString::fromUtf8(monate[i][1]));
        m.execute();
    }
    const QSet<int> jahre = vorhandeneIds(c, t, QStringLiteral("SYS_YEARS"));
    fb::Statement j(c, &t);
    j.setSql(
        QStringLiteral("insert into SYS_YEARS (ID, LOCATION, EDITUSER, EDITDATE) values (:ID, 1000, -100, 'now')"));
    for (int jahr = ErstesKalenderJahr; jahr <= LetztesKalenderJahr; ++jahr) {
        if (jahre.contains(jahr))
            continue;
        j.paramByName(QStringLiteral("ID")).setInteger(jahr);
        j.execute();
    }
    t.commit();
}

QString DatenbankVersion(const QString& pfad)
{
    fb::Connection c;
    lokalEinstellen(c, pfad);
    datenbankVerbinden(c);
    fb::Statement q(c);
    q.setSql(QStringLiteral("select OPTIONVALUE from SYS_OPTIONS where ID = 17"));
    q.execute();
    const QString v = q.hasRow() ? q.fields(0).value().toString() : QString();
    c.defaultTransaction().commit();
    c.disconnect();
    return v;
}

AnlegenErgebnis KundenDatenbankAnlegen(const AnlegenOptionen& o)
{
    AnlegenErgebnis e;
    const QString pfad = QFileInfo(o.pfad).absoluteFilePath();
    if (o.pfad.isEmpty()) {
        e.fehler = QStringLiteral("Es wurde keine Datenbankdatei angegeben.");
        return e;
    }
    if (QFileInfo::exists(pfad)) {
        e.fehler = QString("Die Datei %1 besteht bereits und wird nicht überschrieben.").arg(pfad);
        return e;
    }
    if (!QFileInfo(QFileInfo(pfad).absolutePath()).isDir()) {
        e.fehler = QString("Der Ordner %1 besteht nicht.").arg(QFileInfo(pfad).absolutePath());
        return e;
    }
    const QString ordner = mitSchraegstrich(o.programmOrdner.isEmpty() ? rtl::programFolder() : o.programmOrdner);
    bool angelegt = false;
    try {
        const QString basis = dateiLesen(ordner + "sql/base_2_00_000_0.sql");
        fb::Connection c;
        lokalEinstellen(c, pfad);
        c.setSqlDialect(1);
        // made without syncing each page write (a creation that fails removes the file);
        // the finished database gets the write mode asked for by one more attachment
        c.createDatabase(8192, false);
        angelegt = true;
        {
            fb::Transaction t(c);
            fb::Script s(c, &t);
            s.setSkipConnectStatements(true);
            s.setSql(basis);
            s.execute();
            if (t.started())
                t.commit();
            fb::Statement q(c, &t);
            q.setSql(
                QStringLiteral("insert into SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, "
                               "DATATYPE, EDITUSER, EDITDATE) values (17, 1000, 'Versionsnummer', '2.00.000.0', 100, "
                               "'Systemeinstellungen', 1, -100, 'now')"));
            q.execute();
            t.commit();
            if (o.grunddaten) {
                fb::Script zeilen(c, &t);
                zeilen.setSql(dateiLesen(ordner + "sql/" + GrunddatenSkript));
                zeilen.execute();
                if (t.started())
                    t.commit();
            }
        }

        // a chain that ends early (a database of an older version) has no generators of
        // the later tables to bring up to date: only the version counts then
        std::optional<UpdateKette> teil;
        if (!o.bis.isEmpty()) {
            std::vector<UpdateSchritt> s;
            for (const UpdateSchritt& x : (o.kette ? *o.kette : updateKette()).schritte()) {
                s.push_back(x);
                if (x.version == o.bis)
                    break;
            }
            teil.emplace(std::move(s));
        }
        bool ok = false;
        {
            OhneDialektPause ohnePause;
            ok = ketteAusfuehren(o, c, ordner, teil ? &*teil : o.kette, e);
        }
        const QString ziel = o.bis.isEmpty() ? QString::fromLatin1(ProgrammVersion) : o.bis;
        if ((!ok && o.bis.isEmpty()) || e.version != ziel) {
            const QString texte = e.fehler;
            e.fehler = QString("Die Schema-Aktualisierung endete bei Version %1.").arg(e.version);
            if (!texte.isEmpty())
                e.fehler += "\n" + texte;
            c.disconnect();
            if (!o.behaltenBeiFehler)
                QFile::remove(pfad);
            return e;
        }
        KalenderTabellenFuellen(c);
        if (o.benutzer && !o.muster)
            ErstenBenutzerAnlegen(
                c, o.musterKennwort.isEmpty() ? QString::fromLatin1(MusterKennwort) : o.musterKennwort);
        if (o.muster) {
            MusterdatenAnlegen(c, o.musterKennwort.isEmpty() ? QString::fromLatin1(MusterKennwort) : o.musterKennwort);
            // the generators follow the keys of the sample rows
            UpdateKontext k;
            k.verbindung = &c;
            k.anwendungsnameKurz = QStringLiteral("Velmaro");
            k.programmOrdner = ordner;
            k.sqlOrdner = ordner + "sql/";
            k.sicherungVorUpdate = false;
            StilleMeldungen meldungen;
            if (!reparatur(k, meldungen, [](UpdateVerarbeitung& v) { return v.AktualisiereGeneratoren(0); }))
                throw std::runtime_error("Die Generatoren der Musterdaten konnten nicht gesetzt werden.");
            if (!c.connected())
                datenbankVerbinden(c);
        }
        // the planner's figures of the rows the database starts with
        IndexStatistikenErneuern(c);
        e.fehler.clear();
        c.disconnect();
        if (o.forcedWrites) {
            fb::Connection schreibart;
            lokalEinstellen(schreibart, pfad);
            schreibart.setWriteModeOnConnect(true, true);
            schreibart.connect();
            schreibart.disconnect();
        }
        e.ok = true;
    } catch (const std::exception& x) {
        e.fehler = QString::fromUtf8(x.what());
        // the file did not exist before: a creation cut off (a full disk) leaves none behind
        if ((angelegt || QFileInfo::exists(pfad)) && !o.behaltenBeiFehler)
            QFile::remove(pfad);
    }
    return e;
}

namespace {

// the backup file of an update: <folder>/<name>_<version>_<date-time>.fbk
QString sicherungsPfad(const AnlegenOptionen& o, const QString& pfad, const QString& version)
{
    const QFileInfo db(pfad);
    const QString ordner
        = o.sicherungsOrdner.isEmpty() ? db.absolutePath() : QFileInfo(o.sicherungsOrdner).absoluteFilePath();
    const QString stamm = ordner + "/" + db.completeBaseName() + "_" + version + "_"
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // a second update in the same second keeps the first one's backup
    QString datei = stamm + ".fbk";
    for (int n = 2; QFileInfo::exists(datei); ++n)
        datei = stamm + "-" + QString::number(n) + ".fbk";
    return datei;
}

// Backs the database up through the services of the embedded engine and checks the file.
// The backup is written under a temporary name and gets its own only when it is complete,
// so that a run cut off meanwhile leaves nothing that looks like a backup.
void sichern(const QString& pfad, const QString& datei)
{
    if (!QFileInfo(QFileInfo(datei).absolutePath()).isDir())
        throw std::runtime_error(QString("Der Ordner %1 für die Sicherung besteht nicht.")
                                     .arg(QFileInfo(datei).absolutePath())
                                     .toStdString());
    const QString teil = datei + ".teil";
    QFile::remove(teil);
    const QDateTime beginn = QDateTime::currentDateTime();
    try {
        fb::Services svc;
        svc.backup(pfad, teil);
    } catch (...) {
        QFile::remove(teil);
        throw;
    }
    const QFileInfo fi(teil);
    // the file system keeps whole seconds on some volumes
    if (!fi.exists() || fi.size() <= 0 || fi.lastModified() < beginn.addSecs(-2)
        || rtl::publishFile(teil, datei) != 0) {
        QFile::remove(teil);
        throw std::runtime_error(QString("Die Sicherung %1 ist leer oder nicht aktuell.").arg(datei).toStdString());
    }
}

// Puts the file neu in the place of the database in one rename; from another file
// system it is first copied beside the database.
void anDieStelleBringen(const QString& neu, const QString& pfad)
{
    if (rtl::publishFile(neu, pfad) == 0)
        return;
    const QString daneben = pfad + ".neu";
    auto kopieren = [&] {
        QFile::remove(daneben);
        if (QFile::copy(neu, daneben) && rtl::publishFile(daneben, pfad) == 0) {
            QFile::remove(neu);
            return true;
        }
        QFile::remove(daneben);
        return false;
    };
    if (kopieren())
        return;
    // no room beside the database for a second copy: the failed one makes room
    if (!QFile::remove(pfad) || !kopieren())
        throw std::runtime_error(
            QString("Die wiederhergestellte Datenbank %1 konnte nicht an die Stelle von %2 gebracht werden.")
                .arg(neu, pfad)
                .toStdString());
}

// Restores the backup into a new file, opens it and checks its version; only then the
// new file takes the place of the database (the old one is kept until then). When there
// is no room beside the database the new file is made beside the backup.
void wiederherstellen(const QString& sicherung, const QString& pfad, const QString& version)
{
    QStringList orte = { pfad + ".wiederhergestellt" };
    orte << QFileInfo(sicherung).absolutePath() + "/" + QFileInfo(pfad).fileName() + ".wiederhergestellt";
    QString fehler;
    for (const QString& neu : orte) {
        QFile::remove(neu);
        try {
            fb::Services svc;
            svc.restore(sicherung, neu);
            if (DatenbankVersion(neu) != version)
                throw std::runtime_error(
                    QString("Die wiederhergestellte Datenbank hat nicht die Version %1.").arg(version).toStdString());
        } catch (const std::exception& x) {
            QFile::remove(neu);
            fehler = QString::fromUtf8(x.what());
            continue;
        }
        anDieStelleBringen(neu, pfad);
        return;
    }
    throw std::runtime_error(fehler.toStdString());
}

// The option row that says an update of the database runs: written before the chain,
// removed once the database has the program's version. A run that finds it was cut off.
constexpr int UpdateLaeuftOption = -18;

// a database of the first generation has no option table yet
bool optionTabelle(fb::Connection& c)
{
    fb::Statement q(c);
    q.setSql(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'SYS_OPTIONS'"));
    q.execute();
    const bool da = q.hasRow();
    c.defaultTransaction().commit();
    return da;
}

bool updateLiefAb(fb::Connection& c)
{
    if (!optionTabelle(c))
        return false;
    fb::Statement q(c);
    q.setSql(QStringLiteral("select 1 from SYS_OPTIONS where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(UpdateLaeuftOption);
    q.execute();
    const bool da = q.hasRow();
    c.defaultTransaction().commit();
    return da;
}

void updateLaeuftSetzen(fb::Connection& c, bool laeuft)
{
    if (!optionTabelle(c))
        return;
    fb::Transaction t(c);
    fb::Statement q(c, &t);
    q.setSql(QStringLiteral("delete from SYS_OPTIONS where ID = :ID"));
    q.paramByName(QStringLiteral("ID")).setInteger(UpdateLaeuftOption);
    q.execute();
    if (laeuft) {
        fb::Statement i(c, &t);
        i.setSql(QStringLiteral("insert into SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, "
                                "DATATYPE, EDITUSER, EDITDATE) values (:ID, 1000, 'Update läuft', :V, 100, "
                                "'Systemeinstellungen', 1, -100, CURRENT_TIMESTAMP)"));
        i.paramByName(QStringLiteral("ID")).setInteger(UpdateLaeuftOption);
        i.paramByName(QStringLiteral("V")).setString(QString::fromLatin1(ProgrammVersion));
        i.execute();
    }
    t.commit();
}

// Page records of tables that do not exist: a table created by a run that was cut off in
// the middle of its commit. The engine then refuses to create the next table or index
// that gets the same number ("cannot create index ...").
bool verwaisteSeiten(fb::Connection& c)
{
    fb::Statement q(c);
    q.setSql(QStringLiteral("select first 1 1 from RDB$PAGES p where not exists (select 1 from RDB$RELATIONS r where "
                            "r.RDB$RELATION_ID = p.RDB$RELATION_ID)"));
    q.execute();
    const bool da = q.hasRow();
    c.defaultTransaction().commit();
    return da;
}

// errors of a schema step that a rebuilt database may not have: the engine's metadata
// update or its page structure failed
bool strukturFehler(const std::vector<long>& codes)
{
    for (long c : codes)
        if (c == fb::isc::no_meta_update || c == fb::isc::idx_create_err || c == fb::isc::bug_check
            || c == fb::isc::db_corrupt)
            return true;
    return false;
}

} // namespace

void DatenbankNeuAufbauen(const QString& pfad, const QString& sicherung)
{
    const QString version = DatenbankVersion(pfad);
    QString datei = sicherung;
    if (datei.isEmpty()) {
        datei = pfad + ".neuaufbau.fbk";
        sichern(pfad, datei);
    }
    try {
        wiederherstellen(datei, pfad, version);
    } catch (...) {
        if (sicherung.isEmpty())
            QFile::remove(datei);
        throw;
    }
    if (sicherung.isEmpty())
        QFile::remove(datei);
}

AnlegenErgebnis KundenDatenbankAktualisieren(const AnlegenOptionen& o)
{
    AnlegenErgebnis e;
    const QString pfad = QFileInfo(o.pfad).absoluteFilePath();
    if (o.pfad.isEmpty() || !QFileInfo::exists(pfad)) {
        e.fehler = QString("Die Datei %1 besteht nicht.").arg(pfad);
        return e;
    }
    const QString ordner = mitSchraegstrich(o.programmOrdner.isEmpty() ? rtl::programFolder() : o.programmOrdner);
    QString alteVersion;
    try {
        alteVersion = DatenbankVersion(pfad);
        if (alteVersion == QLatin1String(ProgrammVersion)) {
            // databases of this version made before the calendar tables were filled, and a
            // run cut off after its last step
            fb::Connection c;
            lokalEinstellen(c, pfad);
            datenbankVerbinden(c);
            KalenderTabellenFuellen(c);
            updateLaeuftSetzen(c, false);
            abfrageIndizesUndStatistik(c, ordner);
            c.disconnect();
            e.version = alteVersion;
            e.bereitsAktuell = true;
            e.ok = true;
            return e;
        }
        if (o.sicherung) {
            e.sicherungsDatei = sicherungsPfad(o, pfad, alteVersion.isEmpty() ? QStringLiteral("ohne") : alteVersion);
            sichern(pfad, e.sicherungsDatei);
        }
    } catch (const std::exception& x) {
        e.fehler = QString::fromUtf8(x.what());
        if (!e.sicherungsDatei.isEmpty()) {
            QFile::remove(e.sicherungsDatei);
            e.fehler = "Die Datenbank konnte nicht gesichert werden; sie wurde nicht aktualisiert.\n" + e.fehler;
            e.sicherungsDatei.clear();
        }
        return e;
    }
    try {
        fb::Connection c;
        lokalEinstellen(c, pfad);
        datenbankVerbinden(c);
        // A run that was cut off may have left the engine's structures half written: the
        // database is rebuilt from a backup before the chain goes on where it stopped.
        bool neuAufgebaut = false;
        auto neuAufbauen = [&] {
            if (o.statusMeldung)
                o.statusMeldung(
                    QStringLiteral("Die Datenbank wird neu aufgebaut (Sicherung und Wiederherstellung)..."));
            c.disconnect();
            DatenbankNeuAufbauen(pfad, e.sicherungsDatei);
            datenbankVerbinden(c);
            neuAufgebaut = true;
        };
        if (updateLiefAb(c) || verwaisteSeiten(c))
            neuAufbauen();
        updateLaeuftSetzen(c, true);
        std::vector<long> fehlerCodes;
        bool ok = ketteAusfuehren(o, c, ordner, o.kette, e, &fehlerCodes);
        // a step the engine refused because of its structures: once more on a rebuilt database
        if (!ok && !neuAufgebaut && strukturFehler(fehlerCodes)) {
            if (!c.connected())
                datenbankVerbinden(c);
            neuAufbauen();
            ok = ketteAusfuehren(o, c, ordner, o.kette, e, &fehlerCodes);
        }
        if (ok && e.version == QLatin1String(ProgrammVersion)) {
            if (!c.connected())
                datenbankVerbinden(c);
            KalenderTabellenFuellen(c);
            updateLaeuftSetzen(c, false);
        }
        c.disconnect();
        if (!ok || e.version != QLatin1String(ProgrammVersion)) {
            const QString texte = e.fehler;
            e.fehler = QString("Die Schema-Aktualisierung endete bei Version %1.").arg(e.version);
            if (!texte.isEmpty())
                e.fehler += "\n" + texte;
        } else {
            e.fehler.clear();
            e.ok = true;
        }
    } catch (const std::exception& x) {
        e.fehler = QString::fromUtf8(x.what());
    }
    if (!e.ok && !e.sicherungsDatei.isEmpty()) {
        try {
            wiederherstellen(e.sicherungsDatei, pfad, alteVersion);
            e.wiederhergestellt = true;
            e.version = alteVersion;
            e.fehler += QString("\nDie Datenbank wurde aus der Sicherung %1 wiederhergestellt (Version %2).")
                            .arg(e.sicherungsDatei, alteVersion);
        } catch (const std::exception& x) {
            e.fehler += QString("\nDie Sicherung %1 konnte nicht zurückgespielt werden: %2")
                            .arg(e.sicherungsDatei, QString::fromUtf8(x.what()));
        }
    }
    return e;
}

} // namespace dbadmin
