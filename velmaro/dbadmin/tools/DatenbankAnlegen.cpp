#include "velmaro/dbadmin/tools/DatenbankAnlegen.h"

#include "velmaro/dbadmin/tools/Musterdaten.h"
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ProgramFolder.h"
#include "platform/ui/core/Message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <stdexcept>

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
    c.setUserName(QStringLiteral("SYSDBA"));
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

// runs the chain on the open connection in a program folder of its own; the version
// reached goes into e
// (and, when wanted, a repair of the generators afterwards)
bool ketteAusfuehren(const AnlegenOptionen& o, fb::Connection& c, const QString& ordner, const UpdateKette* kette,
    AnlegenErgebnis& e, bool generatorenDanach = false)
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
        rtl::IniFile::write(ini, QStringLiteral("System Configuration"), QString::fromLatin1(e.schluessel), e.wert);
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
    if (ok && generatorenDanach) {
        if (!reparatur(k, meldungen, [](UpdateVerarbeitung& v) { return v.AktualisiereGeneratoren(0); }))
            throw std::runtime_error("Die Generatoren konnten nicht gesetzt werden.");
        if (!c.connected())
            datenbankVerbinden(c);
    }
    return ok;
}

} // namespace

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
        c.createDatabase(8192, o.forcedWrites);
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
        const bool ok = ketteAusfuehren(o, c, ordner, teil ? &*teil : o.kette, e);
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
        e.fehler.clear();
        c.disconnect();
        e.ok = true;
    } catch (const std::exception& x) {
        e.fehler = QString::fromUtf8(x.what());
        if (angelegt && !o.behaltenBeiFehler)
            QFile::remove(pfad);
    }
    return e;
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
    try {
        fb::Connection c;
        lokalEinstellen(c, pfad);
        datenbankVerbinden(c);
        const bool ok = ketteAusfuehren(o, c, ordner, o.kette, e);
        c.disconnect();
        if (!ok || e.version != QLatin1String(ProgrammVersion)) {
            const QString texte = e.fehler;
            e.fehler = QString("Die Schema-Aktualisierung endete bei Version %1.").arg(e.version);
            if (!texte.isEmpty())
                e.fehler += "\n" + texte;
            return e;
        }
        e.fehler.clear();
        e.ok = true;
    } catch (const std::exception& x) {
        e.fehler = QString::fromUtf8(x.what());
    }
    return e;
}

} // namespace dbadmin
