/*
 * Brings a database from its stored version up to ProgrammVersion by running the entries of a step
 * chain. Ausfuehren checks the version, asks for consent, has an external tool make a backup if
 * the context wants one, and walks the chain in kette; abschluss then restores or removes that
 * backup. Steps share one update transaction, and SchrittRahmen writes the new version to option
 * 17 in the commit that completes a step. Scripts may commit on the way, so they note the place
 * reached in SYS_OPTIONS, and a later run of the same step continues there. This counting needs
 * schrittBeginnen before the step's routine.
 */
#include "velmaro/dbadmin/uUpdateVerarbeitung.h"

#include "velmaro/dbadmin/uSchemaAbgleich.h"

#include "platform/fb/Connection.h"
#include "platform/fb/Script.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "velmaro/core/routines/uAnwendungStarten.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <stdexcept>

namespace dbadmin {

namespace {

const QString ZweiZeilen = QStringLiteral("\r\n\r\n");

// MyCleanS without the dots, then the number; anything else counts as 0
qint64 versionsNummer(const QString& v)
{
    QString s = v;
    s.remove('.');
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    return ok ? n : 0;
}

// The messages thrown here are built with toStdString, which gives UTF-8, so reading what() as
// UTF-8 keeps the umlauts.
QString fehlerText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

UpdateVerarbeitung::UpdateVerarbeitung(UpdateKontext& kontext, const UpdateKette& kette)
    : kontext_(kontext)
    , kette_(kette)
{
    // Has to come before the transaction is created, because the next statement dereferences the
    // connection.
    if (!kontext_.verbindung)
        throw std::logic_error("update without a connection");
    transaktion_ = std::make_unique<fb::Transaction>(*kontext_.verbindung);
    // Concurrency is a snapshot: until its commit or rollback the transaction sees the data as it
    // stood at its start, plus its own changes.
    transaktion_->setIsolation(fb::Isolation::Concurrency);
    transaktion_->setRecVersion(false);
}

UpdateVerarbeitung::~UpdateVerarbeitung()
{
    // Work that no step has committed is undone here. Every exception is swallowed because one
    // that leaves a destructor ends the program.
    if (transaktion_ && transaktion_->started()) {
        try {
            transaktion_->rollback();
        } catch (...) {
            // the connection is gone: the server has already dropped the transaction
        }
    }
}

fb::Connection& UpdateVerarbeitung::verbindung()
{
    return *kontext_.verbindung;
}

fb::Transaction& UpdateVerarbeitung::IB_TransactionUpdate()
{
    return *transaktion_;
}

// ------------------------------------------------------------------------------------
// what the person running the update sees; without a window the bar is only counted

void UpdateVerarbeitung::StatusMeldung(const QString&) { }

void UpdateVerarbeitung::FortschrittSetzen(int maximum, int position, FortschrittText, const QString&)
{
    // The maximum is at least 1, since std::clamp needs a lower bound that is not above the upper
    // one. An empty script text gives a maximum of 0 and ends up as 1.
    fortschrittMaximum_ = std::max(1, maximum);
    fortschrittPosition_ = std::clamp(position, 0, fortschrittMaximum_);
}

void UpdateVerarbeitung::FortschrittPosition(int position)
{
    fortschrittPosition_ = std::clamp(position, 0, fortschrittMaximum_);
}

void UpdateVerarbeitung::FortschrittTextAus() { }

int UpdateVerarbeitung::fortschrittPosition() const
{
    return fortschrittPosition_;
}

void UpdateVerarbeitung::LaufanzeigeStarten() { }

void UpdateVerarbeitung::LaufanzeigeStoppen() { }

void UpdateVerarbeitung::Pumpen() { }

void UpdateVerarbeitung::AnzeigeBeginn() { }

void UpdateVerarbeitung::AnzeigeEnde() { }

void UpdateVerarbeitung::Neuzeichnen() { }

int UpdateVerarbeitung::skriptPosition() const
{
    // -1 means that no script is running; 0 is a possible position of a running one.
    return laufendesSkript_ ? laufendesSkript_() : -1;
}

void UpdateVerarbeitung::fehlerMerken(const std::exception& e)
{
    // Only database errors carry codes. For any other exception the list is emptied, so the codes
    // of an earlier failure do not stay behind.
    const auto* f = dynamic_cast<const fb::Error*>(&e);
    fehlerCodes_ = f ? f->codes() : std::vector<long> {};
}

void UpdateVerarbeitung::nachricht(const QString& text, const QString& caption, ui::Icon icon)
{
    ui::MessageRequest r;
    r.icon = icon;
    r.caption = caption;
    r.text = text;
    Meldung(r);
}

bool UpdateVerarbeitung::ReparaturAusfuehren(const std::function<int(UpdateVerarbeitung&)>& reparatur)
{
    // Called outside the try block: an exception from the repair itself reaches the caller, while
    // one from the commit or rollback turns into false. A result of 0 or less means failure and
    // undoes the work, a positive one commits it.
    const int r = reparatur(*this);
    try {
        if (r <= 0) {
            if (transaktion_->started())
                transaktion_->rollback();
            return false;
        }
        transaktion_->commit();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------------
// the step frame and the shared routines

bool UpdateVerarbeitung::SchrittRahmen(const QString& version, const std::function<void()>& arbeit)
{
    // Common frame of a step: the work, the removal of the place note and the new version number
    // go into one commit. A database therefore never shows a version whose last piece of work is
    // missing. The work must leave this final commit to the frame.
    StatusMeldung("Updates durchführen für Version: " + version);
    Pumpen();
    try {
        arbeit();
        // Empty when the routine runs outside the chain; no places are counted then, and there is
        // no note to remove.
        if (!laufenderSchritt_.isEmpty()) {
            unterbrechen(stelle_ + 1, Haltepunkt::VorVersion);
            // the note of a cut-off run goes with the version that completes the step
            if (stelleNotiert_ || wiederaufnahme_ >= 0)
                stelleLoeschen();
        }
        fb::Statement q(verbindung(), transaktion_.get());
        q.setSql("update SYS_OPTIONS set OPTIONVALUE = :VERSION where ID = 17");
        q.paramByName("VERSION").setString(version);
        q.execute();
        Pumpen();
        transaktion_->commit();
    } catch (const std::exception& e) {
        // The codes are taken before the rollback, which may raise an error of its own. The
        // rollback reaches back only to the last commit; what a script has committed before stays,
        // together with its place note.
        fehlerMerken(e);
        laufendesSkript_ = nullptr;
        LaufanzeigeStoppen();
        try {
            if (transaktion_->started())
                transaktion_->rollback();
        } catch (...) {
            // the server undoes an unfinished transaction when its attachment ends
        }
        nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), (ui::Icon::None));
        return false;
    }
    return true;
}

// Does not commit, so the change stands or falls with the transaction of the surrounding step.
void UpdateVerarbeitung::EinzelStatement(const QString& sql)
{
    // a schema statement whose work is there already is left out
    const QString anweisung = AnweisungNachSchema(verbindung(), *transaktion_, sql);
    if (!anweisung.isEmpty()) {
        fb::Statement q(verbindung(), transaktion_.get());
        q.setSql(anweisung);
        q.execute();
    }
    Pumpen();
}

qint64 UpdateVerarbeitung::LeseInteger(const QString& sql, const QString& spalte)
{
    // Reads on the update transaction and so sees what the step has changed but not yet committed.
    // A missing row and a NULL both give 0, which a caller cannot tell from a stored 0.
    fb::Statement q(verbindung(), transaktion_.get());
    q.setSql(sql);
    q.execute();
    if (!q.hasRow())
        return 0;
    fb::Field f = q.fieldByName(spalte);
    return f.isNull() ? 0 : f.asInt64();
}

void UpdateVerarbeitung::SkriptTextAusfuehren(const QString& text, const QString& caption)
{
    fb::Script s(verbindung(), transaktion_.get());
    s.setSql(text);
    // Each statement is checked against the schema just before it runs, so the check sees what the
    // statements before it have created.
    s.statementText = [this](const QString& sql) { return AnweisungNachSchema(verbindung(), *transaktion_, sql); };
    // Inside the chain a cut-off run can be resumed: the step's work before this script
    // counts as one place, each of the script's statements as one more; the place reached
    // is noted on every commit the script makes, in the same transaction.
    const int basis = ++stelle_;
    if (!laufenderSchritt_.isEmpty()) {
        // Example: the first script of a step has basis 1. If the note says 5, four of its
        // statements are committed and the resume point is 5 - 1 = 4. A note below basis means
        // that this script had not committed anything, so it runs from its start.
        if (wiederaufnahme_ >= basis)
            s.setResumePoint(wiederaufnahme_ - basis);
        s.beforeCommit = [this, basis](int erledigt) { stelleNotieren(basis + erledigt); };
        s.beforeStatement = [this, basis](int nr) { unterbrechen(basis + nr, Haltepunkt::Anweisung); };
    }
    FortschrittSetzen(int(text.size()), 0, FortschrittText::Caption, caption);
    // The function refers to the local script object. It has to be reset on both ways out, normal
    // and by exception, or skriptPosition would reach into an object that no longer exists.
    laufendesSkript_ = [&s] { return s.position(); };
    s.onProgress = [this](int) { Pumpen(); };
    LaufanzeigeStarten();
    try {
        s.execute();
    } catch (...) {
        LaufanzeigeStoppen();
        laufendesSkript_ = nullptr;
        throw;
    }
    LaufanzeigeStoppen();
    laufendesSkript_ = nullptr;
    // Counted from the full text, not from what ran now, so a resumed run gives later scripts the
    // same places as the cut-off run. With 10 statements stelle_ goes from 1 to 11, and the next
    // script gets basis 12. Changing the number of statements in a delivered script shifts the
    // places behind it.
    stelle_ += fb::Script::sqlStatementCount(fb::Script::split(text));
    if (!laufenderSchritt_.isEmpty())
        unterbrechen(stelle_ + 1, Haltepunkt::NachSkript); // before the step's own work that follows
}

void UpdateVerarbeitung::schrittBeginnen(const QString& version)
{
    // Sets the count back for the next step. Without this the places of the step before would be
    // added, and the noted place would no longer match the scripts.
    laufenderSchritt_ = version;
    stelle_ = 0;
    stelleNotiert_ = false;
    wiederaufnahme_ = notierteStelle(version);
}

bool UpdateVerarbeitung::AbschnittFestgeschrieben() const
{
    // Tells a step whether its own work before the next script is already committed, so that it
    // can skip it. stelle_ + 1 is the basis of that next script, and its first commit also covers
    // the work before it. After a first script of 10 statements stelle_ is 11: a note of 11 means
    // only that script is done, 12 or more means the work after it is done too.
    return !laufenderSchritt_.isEmpty() && wiederaufnahme_ >= stelle_ + 1;
}

std::function<void(const QString& version, int stelle, UpdateVerarbeitung::Haltepunkt art)>&
UpdateVerarbeitung::Unterbrechung()
{
    // One hook for all objects of the class. It is empty until someone sets it, and unterbrechen
    // then does nothing.
    static std::function<void(const QString&, int, Haltepunkt)> haken;
    return haken;
}

void UpdateVerarbeitung::unterbrechen(int stelle, Haltepunkt art)
{
    if (Unterbrechung())
        Unterbrechung()(laufenderSchritt_, stelle, art);
}

namespace {
// the option row that holds the place of a cut-off step ("<version> <place>") until the
// step's version is written; beside option 17, which holds the version
constexpr int StellenOption = -17;
} // namespace

void UpdateVerarbeitung::stelleNotieren(int stelle)
{
    // Gives for example "5.00.003 5". notierteStelle splits at the blank, so the version itself
    // must not contain one.
    const QString wert = laufenderSchritt_ + " " + QString::number(stelle);
    // Runs on the update transaction just before its commit, so the note and the statements it
    // counts become permanent together. A separate transaction could leave a note that claims more
    // or less than was done.
    fb::Statement q(verbindung(), transaktion_.get());
    q.setSql("update SYS_OPTIONS set OPTIONVALUE = :V where ID = :ID");
    q.paramByName("V").setString(wert);
    q.paramByName("ID").setInt64(StellenOption);
    q.execute();
    // No row changed means that this is the first note, so the row is created; later notes
    // overwrite it.
    if (q.rowsAffected() == 0) {
        fb::Statement ins(verbindung(), transaktion_.get());
        ins.setSql("insert into SYS_OPTIONS (ID, LOCATION, OPTIONNAME, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, "
                   "EDITUSER, EDITDATE) values (:ID, 1000, 'Update-Fortschritt', :V, 100, 'Systemeinstellungen', 1, "
                   "-100, CURRENT_TIMESTAMP)");
        ins.paramByName("ID").setInt64(StellenOption);
        ins.paramByName("V").setString(wert);
        ins.execute();
    }
    stelleNotiert_ = true;
}

int UpdateVerarbeitung::notierteStelle(const QString& version)
{
    QString text;
    try {
        // Without a transaction argument the statement uses the connection's default transaction.
        // It is committed after reading, so the update transaction is not started by this and no
        // read stays open.
        fb::Statement q(verbindung());
        q.setSql("select OPTIONVALUE from SYS_OPTIONS where ID = :ID");
        q.paramByName("ID").setInt64(StellenOption);
        q.execute();
        if (q.hasRow()) {
            const fb::Field f = q.fieldByName("OPTIONVALUE");
            text = f.isNull() ? QString() : f.asString();
        }
        if (verbindung().defaultTransaction().started())
            verbindung().defaultTransaction().commit();
    } catch (const fb::Error&) {
        // a database of the first generation has no option table yet: nothing to resume
        return -1;
    }
    // A note counts only for the step that wrote it: "5.00.003 5" gives 5 for version 5.00.003 and
    // -1 for any other. Missing row, NULL or a text that is not made of two parts also give -1,
    // and the step starts from its beginning.
    const QStringList teile = text.split(' ');
    if (teile.size() != 2 || teile.at(0) != version)
        return -1;
    bool ok = false;
    const int stelle = teile.at(1).toInt(&ok);
    return ok ? stelle : -1;
}

void UpdateVerarbeitung::stelleLoeschen()
{
    // On the update transaction, so the note disappears in the same commit that writes the
    // version. If that commit fails, the note is still there for the next run.
    fb::Statement n(verbindung(), transaktion_.get());
    n.setSql("delete from SYS_OPTIONS where ID = :ID");
    n.paramByName("ID").setInt64(StellenOption);
    n.execute();
}

void UpdateVerarbeitung::SkriptAusfuehren(const QString& skriptDatei, const QString& caption)
{
    SkriptTextAusfuehren(sqlSkriptLesen(kontext_, skriptDatei), caption);
}

bool UpdateVerarbeitung::SkriptSchritt(const QString& version, const QString& skriptDatei)
{
    return SchrittRahmen(version, [&] {
        SkriptAusfuehren(skriptDatei);
        FortschrittSetzen(300, 300, FortschrittText::Keiner);
    });
}

bool UpdateVerarbeitung::NurVersionsnummerHochsetzen(const QString& version)
{
    // An empty version would blank option 17, and Ausfuehren refuses a database without a version.
    if (version.isEmpty())
        return false;
    StatusMeldung("Updates durchführen für Version: " + version);
    FortschrittSetzen(300, 250, FortschrittText::Keiner);
    Pumpen();
    try {
        fb::Statement q(verbindung(), transaktion_.get());
        q.setSql("update SYS_OPTIONS set OPTIONVALUE = :VERSION where ID = 17");
        q.paramByName("VERSION").setString(version);
        q.execute();
        transaktion_->commit();
    } catch (const std::exception& e) {
        fehlerMerken(e);
        try {
            if (transaktion_->started())
                transaktion_->rollback();
        } catch (...) {
            // the server undoes an unfinished transaction when its attachment ends
        }
        nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), (ui::Icon::None));
        return false;
    }
    return true;
}

void UpdateVerarbeitung::SettingsINILoeschen(const QString& dateiName)
{
    // ordner() is joined without a separator, so it has to end with one. The result of the removal
    // is not looked at: a file that cannot be deleted does not stop the step.
    const QString pfad = kontext_.ordner() + "Settings/" + dateiName;
    if (QFile::exists(pfad))
        QFile::remove(pfad);
}

bool UpdateVerarbeitung::DeleteFiles(const QString& ordner, const QString& maske, bool rekursiv)
{
    // Stays false when the folder is missing or nothing in it was there to remove, so false does
    // not have to mean an error.
    bool ergebnis = false;
    QDir dir(ordner);
    if (!dir.exists())
        return false;
    const QFileInfoList dateien
        = dir.entryInfoList(QStringList { maske }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : dateien) {
        QFile f(fi.absoluteFilePath());
        ergebnis = f.remove();
        // Second try after a refusal: a read-only file gets owner rights, and the folder gets
        // write permission as well, because on Unix systems deleting depends on the folder and not
        // on the file.
        if (!ergebnis) {
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(fi.absolutePath(), QFile::permissions(fi.absolutePath()) | QFileDevice::WriteOwner);
            ergebnis = f.remove();
        }
    }
    if (rekursiv) {
        const QFileInfoList unter = dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& fi : unter) {
            if (fi.isSymLink())
                continue; // a link is not followed
            DeleteFiles(fi.absoluteFilePath() + "/", maske, true);
            // rmdir removes only an empty folder. A subfolder that still holds files outside the
            // mask therefore stays.
            ergebnis = dir.rmdir(fi.fileName());
        }
    }
    return ergebnis;
}

QDate UpdateVerarbeitung::DatumAusVorgangsnummerErmitteln(qint32 nummer)
{
    // The number starts with year, month and day, and the last two digits are not used: 2006031507
    // gives 15 March 2006. A number of another length, or one such as 2006133101 with month 13,
    // gives an invalid QDate, which the caller has to check.
    const QString s = QString::number(nummer);
    if (s.size() != 10)
        return {};
    const QDate d(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt());
    return d.isValid() ? d : QDate();
}

int UpdateVerarbeitung::StarteAnwendungUndWarte(const QString& programm, const QStringList& argumente)
{
    Pumpen();
    // The leading :: is needed because the member of the same name hides the global function.
    const int ergebnis = ::StarteAnwendungUndWarte(programm, argumente, kontext_.ordner());
    Pumpen();
    return ergebnis;
}

// ------------------------------------------------------------------------------------
// the driver

QString UpdateVerarbeitung::versionLesen()
{
    // Reads on the default transaction and commits it, so that no open read is left beside the
    // update transaction. A missing row and a NULL both give an empty string, which Ausfuehren
    // treats as a database without a version.
    fb::Statement q(verbindung());
    q.setSql("select ID, OPTIONVALUE from SYS_OPTIONS where ID = 17");
    q.execute();
    QString v;
    if (q.hasRow()) {
        fb::Field f = q.fieldByName("OPTIONVALUE");
        v = f.isNull() ? QString() : f.asString();
    }
    if (verbindung().defaultTransaction().started())
        verbindung().defaultTransaction().commit();
    return v;
}

void UpdateVerarbeitung::versionLinkSchreiben(const QString& version)
{
    // A writer set in the context replaces the code below completely, including the insert of a
    // missing row.
    if (kontext_.versionSchreiben) {
        kontext_.versionSchreiben(version);
        return;
    }
    // like the option writer: update the row, insert it when missing, commit at once
    fb::Transaction t(verbindung());
    fb::Statement q(verbindung(), &t);
    q.setSql("update SYS_OPTIONS set OPTIONVALUE = :V where ID = 17");
    q.paramByName("V").setString(version);
    q.execute();
    if (q.rowsAffected() == 0) {
        fb::Statement ins(verbindung(), &t);
        ins.setSql("insert into SYS_OPTIONS (ID, LOCATION, OPTIONVALUE, GROUPID, GROUPNAME, DATATYPE, EDITUSER, "
                   "EDITDATE) values (17, 1000, :V, 100, 'Systemeinstellungen', 1, -100, CURRENT_TIMESTAMP)");
        ins.paramByName("V").setString(version);
        ins.execute();
    }
    t.commit();
}

void UpdateVerarbeitung::verbindungSchliessen()
{
    verbindung().disconnect();
}

void UpdateVerarbeitung::verbindungOeffnen()
{
    datenbankVerbinden(verbindung());
}

QString UpdateVerarbeitung::sicherungsDatei()
{
    // the database file name with the extension "bak"
    QString name = datenbankDateiName(verbindung().connectString());
    // Only the last extension is replaced: "daten.v2.fdb" becomes "daten.v2.bak". A dot at the
    // very start does not count as an extension, so ".fdb" becomes ".fdb.bak".
    const qsizetype punkt = name.lastIndexOf('.');
    if (punkt > 0)
        name.truncate(punkt);
    return kontext_.ordner() + "UPDBCK/" + name + ".bak";
}

void UpdateVerarbeitung::sicherungPruefen(const QDateTime& beginn)
{
    // The tool's exit code alone is not enough: the file must exist, have content and be no older
    // than this run, so a file left by an earlier update does not pass. With a start at 10:00:05.7
    // the limit is 10:00:03.7, and a file stamped 10:00:05 is accepted.
    const QString datei = sicherungsDatei();
    const QFileInfo fi(datei);
    if (!fi.exists())
        throw std::runtime_error(
            QString("Die Sicherungsdatei %1 wurde nicht erstellt.").arg(QDir::toNativeSeparators(datei)).toStdString());
    if (fi.size() <= 0)
        throw std::runtime_error(
            QString("Die Sicherungsdatei %1 ist leer.").arg(QDir::toNativeSeparators(datei)).toStdString());
    // the file system keeps whole seconds on some volumes
    if (fi.lastModified() < beginn.addSecs(-2))
        throw std::runtime_error(
            QString("Die Sicherungsdatei %1 ist nicht aktuell.").arg(QDir::toNativeSeparators(datei)).toStdString());
}

void UpdateVerarbeitung::schrittFehlerMeldung(const QString& version)
{
    const QString kurz = kontext_.anwendungsnameKurz;
    nachricht("Das Update Ihrer " + kurz + schrittFehlerMitte(version) + ZweiZeilen + "Wenden Sie sich bitte an Ihren "
            + kurz + "-Partner.",
        QStringLiteral("Update nicht erfolgreich"), (ui::Icon::Error));
}

bool UpdateVerarbeitung::kette(bool& schrittGelaufen, bool& fehlgeschlagen)
{
    const std::vector<UpdateSchritt>& schritte = kette_.schritte();
    bool ergebnis = false;
    for (size_t i = 0; i < schritte.size(); ++i) {
        const UpdateSchritt& s = schritte[i];
        // An entry is due when the database stands at the version of the entry before it. As
        // aktuelleVersion_ moves on after each success, one pass runs all following entries in
        // order. A stored version that matches no entry runs nothing.
        const bool dran = i == 0 ? istErsteGeneration(aktuelleVersion_) : aktuelleVersion_ == schritte[i - 1].version;
        if (!dran)
            continue;
        bool ok = false;
        if (s.art == SchrittArt::NurVersion) {
            try {
                // Such an entry has no routine; the number is written and committed apart from the
                // update transaction.
                versionLinkSchreiben(s.version);
                ok = true;
            } catch (const std::exception& e) {
                nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), (ui::Icon::None));
            }
        } else if (!s.routine) {
            nachricht("Für die Version " + s.version + " ist kein Update-Schritt vorhanden.",
                QGuiApplication::applicationDisplayName(), (ui::Icon::None));
        } else {
            try {
                // Reads the place note of this step first, as the routine's scripts need it to
                // decide where to start.
                schrittBeginnen(s.version);
                ok = s.routine(*this);
            } catch (const std::exception& e) {
                fehlerMerken(e);
                // a step that lets an error escape has failed like any other
                try {
                    if (transaktion_->started())
                        transaktion_->rollback();
                } catch (...) {
                    // the server undoes an unfinished transaction when its attachment ends
                }
                nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), (ui::Icon::None));
                ok = false;
            }
            // Switches the place counting off again, so that scripts run outside a step write no
            // notes.
            laufenderSchritt_.clear();
        }
        if (!ok) {
            schrittFehlerMeldung(s.version);
            // The return value is false both for a failure and for a run without a due step; this
            // flag lets Ausfuehren tell them apart.
            fehlgeschlagen = true;
            return false;
        }
        ergebnis = true;
        aktuelleVersion_ = s.version;
        schrittGelaufen = true;
        // Only kept here; abschluss shows it at the end of the run, unless a later message has
        // replaced it.
        if (s.version == "2.00.007")
            hinweis_ = QStringLiteral(
                "Die Angaben der Zahlungsarten haben sich geändert und sollten zunächst überprüft werden!");
    }
    return ergebnis;
}

bool UpdateVerarbeitung::Ausfuehren()
{
    bool ergebnis = false;
    bool sicherungGemacht = false;
    QString gesicherteVersion;
    const QString kurz = kontext_.anwendungsnameKurz;

    // A return of false at any point leads to abschluss, which restores the backup if one was made
    // by then. This also holds for a chain that ran without errors but ended before
    // ProgrammVersion.
    auto ablauf = [&]() -> bool {
        hinweis_.clear();
        AnzeigeBeginn();
        Pumpen();

        // the steps write DDL: the connection speaks the database's dialect
        dialektAngleichen(verbindung());
        // the stored version
        aktuelleVersion_ = versionLesen();
        const QString gespeichert = aktuelleVersion_;

        // a database newer than the program
        const qint64 programmNr = versionsNummer(ProgrammVersion);
        const qint64 gespeichertNr = versionsNummer(gespeichert);
        // A number of 0 means a version that could not be read, and the comparison is left out.
        // The two four-part versions are exempt because of their extra digit: 2000000 would look
        // newer than 600000 for 6.00.000. Versions starting with 1 are let through to the
        // conversion or the chain.
        if (programmNr > 0 && gespeichertNr > 0 && gespeichertNr > programmNr && !gespeichert.startsWith('1')
            && gespeichert != "2.00.000.0" && gespeichert != "2.00.000.1") {
            nachricht("Die Datenbank benötigt eine neuere Anwendung als die installierte." + ZweiZeilen
                    + "Wenden Sie sich bitte an Ihren " + kurz + " - Partner.",
                QStringLiteral("Zugang nicht möglich.."), (ui::Icon::Error));
            return false;
        }
        // no version at all
        if (gespeichert.isEmpty()) {
            nachricht("Die Anmeldung an der Datenbank war nicht erfolgreich, weil die Datenbank keine Versionsnummer "
                      "enthält!"
                    + ZweiZeilen + "Wenden Sie sich bitte an Ihren " + kurz + " - Partner.",
                QStringLiteral("Anmeldung nicht erfolgreich"), (ui::Icon::Error));
            return false;
        }
        Neuzeichnen();
        bool schrittGelaufen = false;
        bool res = false;
        // a database of the first generation is converted first
        if (istErsteGeneration(gespeichert)) {
            ui::MessageRequest frage;
            frage.icon = ui::Icon::Question;
            frage.caption = QStringLiteral("Datenbank-Update");
            frage.text
                = QStringLiteral("Ein Datenbank-Update ist erforderlich. Soll das Update jetzt ausgeführt werden?");
            frage.buttons = ui::buttons(ui::Yes, ui::No);
            if (Meldung(frage) != ui::Yes)
                return false;
            StatusMeldung(QStringLiteral("Updates durchführen für Version: 2.00.000"));
            const UpdateSchritt* erster = kette_.finde("2.00.000.0");
            bool ok = false;
            if (erster && erster->routine) {
                try {
                    ok = erster->routine(*this);
                } catch (const std::exception& e) {
                    nachricht(fehlerText(e), QGuiApplication::applicationDisplayName(), (ui::Icon::None));
                }
            }
            if (!ok) {
                schrittFehlerMeldung("2.00.000.0");
                return false;
            }
            res = true;
            aktuelleVersion_ = "2.00.000.0";
            schrittGelaufen = true;
        }

        // consent
        {
            ui::MessageRequest frage;
            frage.icon = ui::Icon::Question;
            frage.caption = QStringLiteral("Bestätigung");
            frage.text = "Ein Datenbank-Update von Version " + aktuelleVersion_ + " auf Version "
                + QString(ProgrammVersion) + " ist erforderlich." + ZweiZeilen
                + "Stellen Sie sicher, dass die Datenbank zuvor gesichert wurde \r\n"
                + "und kein weiterer Benutzer an der Datenbank angemeldet ist." + ZweiZeilen
                + "Soll das Update jetzt ausgeführt werden?";
            frage.buttons = ui::buttons(ui::Yes, ui::Cancel);
            if (Meldung(frage) != ui::Yes)
                return false;
        }

        // nobody else may be attached
        if (verbindung().attachmentCount() >= 2) {
            verbindungSchliessen();
            nachricht("Das Update Ihrer " + kurz + "-Version kann nicht durchgeführt werden." + ZweiZeilen
                    + "Es sind noch Benutzer an der Datenbank angemeldet.",
                QStringLiteral("Update nicht möglich"), (ui::Icon::Error));
            return false;
        }

        // backup
        if (kontext_.sicherungVorUpdate) {
            try {
                // Remembered before the chain changes it; abschluss compares it with the version
                // found after a restore.
                gesicherteVersion = aktuelleVersion_;
                // The connection is closed while the external tool works and opened again before
                // the file is checked.
                verbindungSchliessen();
                FortschrittSetzen(300, 0, FortschrittText::Caption, QStringLiteral("Datenbank wird gesichert..."));
                LaufanzeigeStarten();
                Neuzeichnen();
                const QDateTime beginn = QDateTime::currentDateTime();
                if (StarteAnwendungUndWarte(kontext_.sicherungsWerkzeug(),
                        { QStringLiteral("U"), QString::number(kontext_.datenbankNummer) })
                    != 0)
                    throw std::runtime_error("Die Datensicherung ist fehlgeschlagen.");
                FortschrittSetzen(300, fortschrittPosition(), FortschrittText::Keiner);
                verbindungOeffnen();
                LaufanzeigeStoppen();
                // the update starts only from a backup that was just written
                sicherungPruefen(beginn);
                sicherungGemacht = true;
            } catch (const std::exception& e) {
                LaufanzeigeStoppen();
                // Without a usable backup abschluss must not start a restore. Nothing of the chain
                // has run at this point.
                sicherungGemacht = false;
                hinweis_
                    = "Bei der internen Datensicherung ist folgender Fehler aufgetreten:" + ZweiZeilen + fehlerText(e);
                return false;
            }
        } else {
            FortschrittSetzen(300, 0, FortschrittText::Keiner);
        }

        // the chain
        bool fehlgeschlagen = false;
        if (kette(schrittGelaufen, fehlgeschlagen))
            res = true;
        if (fehlgeschlagen)
            return false;
        // nothing ran: the stored version is not in the chain
        if (!schrittGelaufen)
            return false;
        // generators up to the table maxima
        if (AktualisiereGeneratoren(0) < 0) {
            nachricht(QStringLiteral("Fehler beim Aktualisieren der Generators!"), QStringLiteral("Fehler..."),
                (ui::Icon::Error));
            if (transaktion_->started())
                transaktion_->rollback();
            return false;
        }
        transaktion_->commit();
        // the indexes the stock queries need and current figures for the planner
        AbfrageIndizesUndStatistik();
        // done only when the chain has really reached the program's version
        return res && aktuelleVersion_ == QLatin1String(ProgrammVersion);
    };

    try {
        ergebnis = ablauf();
    } catch (...) {
        // The closing work has to be done after an exception too, or a half-updated database would
        // stay in place of its backup. The exception is then passed on.
        ergebnis = false;
        abschluss(ergebnis, sicherungGemacht, gesicherteVersion);
        throw;
    }
    abschluss(ergebnis, sicherungGemacht, gesicherteVersion);
    return ergebnis;
}

void UpdateVerarbeitung::abschluss(bool& ergebnis, bool sicherungGemacht, const QString& gesicherteVersion)
{
    const QString kurz = kontext_.anwendungsnameKurz;
    // restore after a failure
    if (!ergebnis && sicherungGemacht) {
        // The order matters: the open transaction ends, the connection closes, and only then does
        // the tool replace the database. The restore also takes back what scripts had committed,
        // along with the place note. Without a backup both stay, and the next run resumes from the
        // note.
        try {
            if (transaktion_->started())
                transaktion_->rollback();
            verbindungSchliessen();
            // The wait is made twice, so a setting of 500 delays the restore by about one second
            // after the connection was closed.
            QThread::msleep(kontext_.wartezeitVorWiederherstellungMs);
            FortschrittSetzen(300, 0, FortschrittText::Caption, QStringLiteral("Datenbank wird wiederhergestellt..."));
            QThread::msleep(kontext_.wartezeitVorWiederherstellungMs);
            FortschrittSetzen(300, 0, FortschrittText::Caption, QStringLiteral("Datenbank wird wiederhergestellt..."));
            Neuzeichnen();
            LaufanzeigeStarten();
            if (StarteAnwendungUndWarte(kontext_.wiederherstellungsWerkzeug(),
                    { QStringLiteral("U"), QString::number(kontext_.datenbankNummer) })
                != 0)
                throw std::runtime_error("Die Datenwiederherstellung ist fehlgeschlagen.");
            FortschrittSetzen(300, fortschrittPosition(), FortschrittText::Keiner);
            verbindungOeffnen();
            LaufanzeigeStoppen();
            // the database must be back at the version it had when it was saved
            const QString jetzt = versionLesen();
            // Example: saved at 5.00.002 and failed in a later step, the database must read
            // 5.00.002 again. Otherwise the message names both versions and the backup file, which
            // is still there because it is deleted only after a successful update.
            if (jetzt != gesicherteVersion)
                hinweis_ = "Die Datenbank konnte nach dem fehlgeschlagenen Update nicht auf den gesicherten Stand "
                           "zurückgesetzt werden."
                    + ZweiZeilen + "Erwartete Version: " + gesicherteVersion
                    + ", gefundene Version: " + (jetzt.isEmpty() ? QStringLiteral("(keine)") : jetzt) + "." + ZweiZeilen
                    + "Die Sicherung liegt in " + QDir::toNativeSeparators(sicherungsDatei()) + "." + ZweiZeilen
                    + "Wenden Sie sich bitte an Ihren " + kurz + " - Partner.";
        } catch (const std::exception& e) {
            LaufanzeigeStoppen();
            hinweis_ = "Bei der internen Datenwiederherstellung ist folgender Fehler aufgetreten:" + ZweiZeilen
                + fehlerText(e);
        }
    }
    // the backup is not needed any more
    if (ergebnis && sicherungGemacht) {
        const QString ordner = kontext_.ordner() + "UPDBCK/";
        DeleteFiles(ordner, QStringLiteral("*.bak"), true);
        // Removes the folder only if it is empty, so other files in it are kept.
        QDir().rmdir(ordner);
    }
    // the moving text ends; the hints of the run are shown
    AnzeigeEnde();
    if (!hinweis_.isEmpty())
        nachricht(hinweis_, QStringLiteral("Update-Hinweise"), (ui::Icon::Information));
}

} // namespace dbadmin
