#pragma once
// The schema update without its window: the update transaction, the step frame and the
// small routines every step shares (statements, scripts, the version write), the
// generator and data repairs and the driver that checks the version and runs the chain.
// What a person sees of it (status line, progress bar, running display, messages) goes
// through the virtual routines of the last section: the update window draws them, the
// command-line tool prints or keeps them. The steps see only this class.
#include "velmaro/dbadmin/uUpdateKontext.h"
#include "velmaro/dbadmin/uUpdateSchritte.h"

#include "platform/ui/core/Message.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace fb {
class Statement;
class Transaction;
} // namespace fb

namespace dbadmin {

// the progress bar's text mode
enum class FortschrittText { Keiner, Caption };

class UpdateVerarbeitung
{
public:
    UpdateVerarbeitung(UpdateKontext& kontext, const UpdateKette& kette);
    virtual ~UpdateVerarbeitung();
    UpdateVerarbeitung(const UpdateVerarbeitung&) = delete;
    UpdateVerarbeitung& operator=(const UpdateVerarbeitung&) = delete;

    UpdateKontext& kontext() { return kontext_; }
    fb::Connection& verbindung();
    // IB_TransactionUpdate: every step works in it
    fb::Transaction& IB_TransactionUpdate();

    // the version the driver has reached; steps compare against it
    const QString& aktuelleVersion() const { return aktuelleVersion_; }
    void setAktuelleVersion(const QString& v) { aktuelleVersion_ = v; }

    // --- the step frame -------------------------------------------------------------
    // Status line, the work on the update transaction, the version into option 17,
    // commit. On an error: rollback, the error's own text in a message, false.
    bool SchrittRahmen(const QString& version, const std::function<void()>& arbeit);
    // one statement on the update transaction, then messages are pumped
    void EinzelStatement(const QString& sql);
    // a query on the update transaction: the first row's column as integer (null: 0)
    qint64 LeseInteger(const QString& sql, const QString& spalte);
    // runs a script of the SQL folder on the update transaction with script progress
    void SkriptAusfuehren(
        const QString& skriptDatei, const QString& caption = QStringLiteral("Skript wird ausgeführt..."));
    // runs script text on the update transaction with script progress
    void SkriptTextAusfuehren(const QString& text, const QString& caption);
    // a whole step made of one script
    bool SkriptSchritt(const QString& version, const QString& skriptDatei);
    // A step of the chain that was cut off after some of its scripts' commits goes on
    // where it stopped: the scripts skip what was committed. True when the step's own
    // work that comes next (up to its next script) was committed by the cut-off run,
    // so the step leaves it out.
    bool AbschnittFestgeschrieben() const;
    // test hook: called at every place a run can be cut off, with the running step's
    // version, the place and its kind; may throw
    enum class Haltepunkt { Anweisung, NachSkript, VorVersion };
    static std::function<void(const QString& version, int stelle, Haltepunkt art)>& Unterbrechung();

    bool NurVersionsnummerHochsetzen(const QString& version);
    void SettingsINILoeschen(const QString& dateiName);
    static bool DeleteFiles(const QString& ordner, const QString& maske, bool rekursiv);
    // YYYYMMDDnn document numbers give their date; anything else an invalid date
    static QDate DatumAusVorgangsnummerErmitteln(qint32 nummer);
    // Starts the program with its arguments (no shell) in the program folder and waits
    // until no process of its executable is left, while messages are pumped
    // (::StarteAnwendungUndWarte). Throws std::runtime_error when it cannot start.
    // Returns the exit status; -1 when the program crashed.
    int StarteAnwendungUndWarte(const QString& programm, const QStringList& argumente);

    // --- generator and data repairs (no commit, no message; errors become the result) --
    // fehlendeUeberspringen: generators and tables that do not exist yet are left out
    // (the schema steps use it; the driver and the service console do not)
    int AktualisiereGeneratoren(int modus, bool fehlendeUeberspringen = false);
    int SetzeGenerator(const QString& generator, const QString& tabelle, const QString& spalte);
    int AktualisiereNEXTREMINDDATE();
    int LieferscheindatumNeuSetzen();
    int DELDATEinRechnungspositionenNeuSetzen();
    int DatenIntegritaetPruefen();
    // creates the indexes that queries of the program need beyond the schema steps' ones
    // where their table is there and no index leads with their column
    int AbfrageIndizesAnlegen();
    // those indexes, committed, then the statistics of every index renewed; a failure of
    // either leaves the database as it was (they only speed queries up)
    void AbfrageIndizesUndStatistik();
    // runs one repair and commits it when it succeeded (rolls back otherwise)
    bool ReparaturAusfuehren(const std::function<int(UpdateVerarbeitung&)>& reparatur);

    // --- the driver (VersionPruefen) ---------------------------------------------------
    // True: the database is at ProgrammVersion and all work is committed.
    bool Ausfuehren();
    const QString& hinweis() const { return hinweis_; }
    // the engine's codes of the error that made the last failing step fail (empty: none,
    // or not an error of the engine)
    const std::vector<long>& fehlerCodes() const { return fehlerCodes_; }

    // --- what the person running the update sees ----------------------------------------
    // the line under the progress bar ("Updates durchführen für Version: ...")
    virtual void StatusMeldung(const QString& text);
    virtual void FortschrittSetzen(int maximum, int position, FortschrittText modus, const QString& caption = {});
    // the bar's position only; maximum and caption stay
    virtual void FortschrittPosition(int position);
    virtual void FortschrittTextAus();
    virtual int fortschrittPosition() const;
    // the running display while a script, a backup or a restore works
    virtual void LaufanzeigeStarten();
    virtual void LaufanzeigeStoppen();
    // lets the display and the event loop breathe
    virtual void Pumpen();
    // a message or a question; the result is the button chosen
    virtual ui::Button Meldung(const ui::MessageRequest& r) = 0;
    // true when a window shows the update (long conversions may open a progress window)
    virtual bool mitFenster() const { return false; }
    // progress of a data import: the number of records read
    void IB_Import1NotifyCount(int anzahl) { FortschrittPosition(anzahl); }

protected:
    // the display comes up when the driver starts and its moving text ends with it
    virtual void AnzeigeBeginn();
    virtual void AnzeigeEnde();
    virtual void Neuzeichnen();
    // the character position of the script that runs now, -1 when none runs
    int skriptPosition() const;
    int fortschrittMaximum() const { return fortschrittMaximum_; }

private:
    void nachricht(const QString& text, const QString& caption, ui::Icon icon);
    void fehlerMerken(const std::exception& e);
    void schrittFehlerMeldung(const QString& version);
    QString versionLesen();
    void versionLinkSchreiben(const QString& version);
    void verbindungOeffnen();
    void verbindungSchliessen();
    QString sicherungsDatei();
    void sicherungPruefen(const QDateTime& beginn);
    bool kette(bool& schrittGelaufen, bool& fehlgeschlagen);
    void abschluss(bool& ergebnis, bool sicherungGemacht, const QString& alteVersion);
    void schrittBeginnen(const QString& version);
    void unterbrechen(int stelle, Haltepunkt art);
    void stelleNotieren(int stelle);
    int notierteStelle(const QString& version);
    void stelleLoeschen();

    UpdateKontext& kontext_;
    const UpdateKette& kette_;
    std::unique_ptr<fb::Transaction> transaktion_;
    QString aktuelleVersion_;
    std::function<int()> laufendesSkript_; // current character position of the running script
    QString hinweis_;
    std::vector<long> fehlerCodes_;
    // the step of the chain that runs now, the place it has reached, the place a
    // cut-off run of it had committed (-1: none) and whether this run noted one
    QString laufenderSchritt_;
    int stelle_ = 0;
    int wiederaufnahme_ = -1;
    bool stelleNotiert_ = false;
    int fortschrittMaximum_ = 300;
    int fortschrittPosition_ = 0;
};

} // namespace dbadmin
