/*
 * Moves the data of an old client database into a newly created one of the base schema, behind a
 * small progress window. DBConvert builds the window and Ausfuehren checks that nobody else is
 * attached, gives up the program's own connection and chooses a route. On the local machine the
 * old file is renamed and copied; on a remote server the data travel through a temporary database
 * and back. Both routes share the connections IB_ConnectionOld and IB_ConnectionNew, copy through
 * datenUebernehmen, and return 1 on success or -1 after a reported failure. Errors during the
 * copying itself are not caught here and reach the caller of DBConvert.
 */
#include "velmaro/dbadmin/uFormDBConvert.h"

#include "platform/fb/Identifier.h"
#include "platform/fb/Script.h"
#include "platform/fb/ServerFacts.h"
#include "platform/fb/Statement.h"
#include "platform/fb/Transaction.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/GermanFormat.h"
#include "platform/ui/core/Message.h"
#include "platform/ui/core/Modal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace dbadmin {

namespace {

const char* CaptionOeffnen = "Fehler beim Öffnen der Datenbank...";
const char* CaptionKopieren = "Fehler beim Kopieren der Datenbank...";
const char* CaptionVerbinden = "Fehler beim verbinden mit der Datenbank...";

// names of tables and columns taken from the old database before they go into a statement
QString pruefeBezeichner(const QString& s)
{
    // An SQL parameter can stand for a value but not for a table or column name, so such names are
    // joined into the text and have to be checked first. A name that fails stops the conversion
    // with an exception.
    if (!fb::isPlainMetadataName(s))
        throw std::runtime_error(QString("Ungültiger Name in der Datenbank: %1").arg(s).toStdString());
    return s;
}

bool istLokal(const fb::Connection& c)
{
    const QString server = c.server();
    return c.protocol() == fb::Protocol::Local || server.isEmpty() || server == "127.0.0.1"
        || server == fb::WithServerPort(QStringLiteral("127.0.0.1"));
}

} // namespace

// Expects ordner with its trailing separator. For "KUNDEN.FDB" it tries UPDKUNDEN.FDB, then
// UPD1KUNDEN.FDB, UPD2KUNDEN.FDB and so on until no such file exists.
QString temporaererName(const QString& ordner, const QString& name)
{
    QString pfad = ordner + "UPD" + name;
    for (int i = 1; QFile::exists(pfad); ++i)
        pfad = ordner + "UPD" + QString::number(i) + name;
    return pfad;
}

// A second copy on the same day gets (1) after the date, a third (2), so an earlier backup keeps
// its name and content.
QString sicherungsKopieName(const QString& ordner, const QString& name, const QDate& datum)
{
    const QString tag = rtl::DateToStr(datum);
    QString pfad = ordner + "Backup " + tag + " " + name;
    for (int i = 1; QFile::exists(pfad); ++i)
        pfad = ordner + "Backup " + tag + " (" + QString::number(i) + ") " + name;
    return pfad;
}

// Returns with neu connected to the finished database; a caller that wants it closed disconnects
// afterwards. Errors are passed on and may leave a partly built database behind.
void BasisDatenbankErzeugen(fb::Connection& neu, const QString& skript)
{
    // Character set and dialect have to be set before createDatabase, because the database is
    // created with them.
    neu.setCharSet(QStringLiteral("ISO8859_1"));
    neu.setSqlDialect(1);
    // the schema is written without syncing each page; before any of the client's data
    // comes in, one more attachment makes the database write each page through
    neu.createDatabase(8192, false);
    {
        fb::Transaction t(neu);
        fb::Script s(neu, &t);
        // The script runs on the database just created, so connect statements of its own must not
        // lead it elsewhere.
        s.setSkipConnectStatements(true);
        s.setSql(skript);
        s.execute();
        // A commit inside the script may have ended the transaction already; only one still open
        // is committed here.
        if (t.started())
            t.commit();
    }
    neu.disconnect();
    // The write mode is applied while connecting, hence the disconnect before it. The setting
    // stays on the connection object, so it is withdrawn after the attempt on both paths;
    // otherwise later connects of the same object would repeat it.
    neu.setWriteModeOnConnect(true, true);
    try {
        neu.connect();
    } catch (...) {
        neu.setWriteModeOnConnect(false, true);
        throw;
    }
    neu.setWriteModeOnConnect(false, true);
}

// ------------------------------------------------------------------------------------

TFormDBConvert::TFormDBConvert(UpdateKontext& kontext, QWidget* parent)
    : QDialog(parent)
    , kontext_(kontext)
{
    setObjectName("FormDBConvert");
    setWindowTitle(QStringLiteral("Update verarbeiten"));
    // Customised hints without a close button leave only the title, since the user should not end
    // the window during a run.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(440, 260);
    auto* layout = new QVBoxLayout(this);

    PanelFiles = new QWidget(this);
    PanelFiles->setObjectName("PanelFiles");
    auto* lf = new QVBoxLayout(PanelFiles);
    LabelFileAktion = new QLabel(QStringLiteral("Bitte starten"), PanelFiles);
    LabelFileAktion->setObjectName("LabelFileAktion");
    QFont fett = LabelFileAktion->font();
    fett.setBold(true);
    LabelFileAktion->setFont(fett);
    LabelFileAktion2 = new QLabel(QStringLiteral("Bitte starten"), PanelFiles);
    LabelFileAktion2->setObjectName("LabelFileAktion2");
    Animate1 = new QProgressBar(PanelFiles); // busy indicator in place of the file-copy animation
    Animate1->setObjectName("Animate1");
    Animate1->setRange(0, 0);
    Animate1->setTextVisible(false);
    lf->addWidget(LabelFileAktion);
    lf->addWidget(LabelFileAktion2);
    lf->addWidget(Animate1);
    layout->addWidget(PanelFiles);

    PanelData = new QWidget(this);
    PanelData->setObjectName("PanelData");
    auto* ld = new QVBoxLayout(PanelData);
    auto* gruppe = new QGroupBox(QStringLiteral("Datenbank übernehmen"), PanelData);
    auto* lg = new QVBoxLayout(gruppe);
    LabelTabellen = new QLabel(gruppe);
    LabelTabellen->setObjectName("LabelTabellen");
    LabelAktuelleTabelle = new QLabel(gruppe);
    LabelAktuelleTabelle->setObjectName("LabelAktuelleTabelle");
    ProgressBarTabellen = new QProgressBar(gruppe);
    ProgressBarTabellen->setObjectName("ProgressBarTabellen");
    lg->addWidget(LabelTabellen);
    lg->addWidget(LabelAktuelleTabelle);
    lg->addWidget(ProgressBarTabellen);
    GroupBoxDS = new QGroupBox(QStringLiteral("Datensätze übernehmen"), PanelData);
    GroupBoxDS->setObjectName("GroupBoxDS");
    auto* lds = new QVBoxLayout(GroupBoxDS);
    LabelDatensatz = new QLabel(GroupBoxDS);
    LabelDatensatz->setObjectName("LabelDatensatz");
    ProgressBarDS = new QProgressBar(GroupBoxDS);
    ProgressBarDS->setObjectName("ProgressBarDS");
    lds->addWidget(LabelDatensatz);
    lds->addWidget(ProgressBarDS);
    GroupBoxDS->hide();
    ld->addWidget(gruppe);
    ld->addWidget(GroupBoxDS);
    layout->addWidget(PanelData);
    // Both panels start hidden. zeigeDateien and zeigeDaten then show one and hide the other.
    PanelData->hide();
    PanelFiles->hide();
}

TFormDBConvert::~TFormDBConvert()
{
    // Each disconnect has its own try block: an exception must not leave a destructor, and a
    // failure of the first must not skip the second.
    arbeitet_ = false;
    try {
        IB_ConnectionOld.disconnect();
    } catch (...) {
        // the window closes; the server ends a connection whose client is gone
    }
    try {
        IB_ConnectionNew.disconnect();
    } catch (...) {
        // as above
    }
}

void TFormDBConvert::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))
        return; // Alt+F4 is swallowed
    // QDialog answers Escape by rejecting the dialog, which would dismiss the window in the middle
    // of the work.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

void TFormDBConvert::closeEvent(QCloseEvent* e)
{
    // Refused as long as arbeitet_ is set; Ausfuehren clears it once a route has returned.
    if (arbeitet_)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

// The conversion runs in the window's own thread, so the display changes only when this is called
// between two steps. It also delivers waiting key and close events, which is why those handlers
// have to hold the window open.
void TFormDBConvert::pumpen()
{
    repaint();
    QCoreApplication::processEvents();
}

void TFormDBConvert::zeigeDateien(const QString& zeile1, const QString& zeile2)
{
    PanelData->hide();
    PanelFiles->show();
    // A null string leaves the first line as it is, which callers use to change the second line
    // alone. An empty string that is not null would clear it.
    if (!zeile1.isNull())
        LabelFileAktion->setText(zeile1);
    LabelFileAktion2->setText(zeile2);
    pumpen();
}

void TFormDBConvert::zeigeDaten()
{
    PanelFiles->hide();
    PanelData->show();
    pumpen();
}

void TFormDBConvert::fehler(const QString& text, const QString& caption)
{
    ui::MessageRequest r;
    r.icon = ui::Icon::Error;
    r.caption = caption;
    r.text = text;
    r.parent = this;
    ui::showMessage(r);
}

QString TFormDBConvert::skript()
{
    return sqlSkriptLesen(kontext_, BasisSchemaSkript);
}

void TFormDBConvert::neueVerbindung(fb::Connection& c, const QString& connectString, const DatenbankZugang& z)
{
    c.setConnectString(connectString);
    c.setUserName(z.benutzer);
    c.setPassword(z.kennwort);
    c.setCharSet(QStringLiteral("ISO8859_1"));
}

// Leaves IB_ConnectionNew disconnected whether it succeeds or not, so callers connect again before
// they copy. The reason of a failure is dropped; the caller shows its own message.
bool TFormDBConvert::neueDatenbankAnlegen(const QString& connectString, const DatenbankZugang& z)
{
    try {
        neueVerbindung(IB_ConnectionNew, connectString, z);
        BasisDatenbankErzeugen(IB_ConnectionNew, skript());
        IB_ConnectionNew.disconnect();
        return true;
    } catch (const std::exception&) {
        try {
            IB_ConnectionNew.disconnect();
        } catch (...) {
            // the caller reports the failure; the server drops an attachment it can no longer reach
        }
        return false;
    }
}

void TFormDBConvert::CopyTables(fb::Transaction& alt, fb::Transaction& neu)
{
    std::vector<QString> tabellen;
    {
        fb::Cursor q(IB_ConnectionOld, &alt);
        // The names come from the index catalogue, so a table is listed when it has at least one
        // index; the grouping reduces several indices to one row. System names are padded with
        // blanks, hence the trimming below.
        q.setSql("select RDB$RELATION_NAME AS AKTUELLE_TABELLE from RDB$INDICES where ((RDB$RELATION_NAME starting "
                 "with 'BAS' ) or (RDB$RELATION_NAME starting with 'MOV' ) or (RDB$RELATION_NAME starting with 'SUP' ) "
                 "or (RDB$RELATION_NAME starting with 'SYS' )) group by RDB$RELATION_NAME");
        q.open();
        while (!q.eof()) {
            tabellen.push_back(q.fieldByName("AKTUELLE_TABELLE").asString().trimmed());
            q.next();
        }
    }
    const int anzahl = int(tabellen.size());
    // At least 1, because a range of 0 to 0 would turn the bar into a busy indicator when no table
    // is found.
    ProgressBarTabellen->setRange(0, std::max(1, anzahl));
    int n = 0;
    for (const QString& roh : tabellen) {
        ++n;
        const QString tabelle = pruefeBezeichner(roh);
        LabelTabellen->setText(QString("Tabelle %1 von %2 wird bearbeitet...").arg(n).arg(anzahl));
        LabelAktuelleTabelle->setText("Tabelle " + tabelle + " wird geladen...");
        ProgressBarTabellen->setValue(n);
        pumpen();

        // the rows of the creation script go first
        {
            fb::Statement d(IB_ConnectionNew, &neu);
            d.setSql("DELETE FROM " + tabelle);
            d.execute();
        }
        qint64 zeilen = 0;
        {
            fb::Statement z(IB_ConnectionOld, &alt);
            z.setSql("select count(*) from " + tabelle);
            z.execute();
            zeilen = z.fields(0).asInt64();
        }
        // The target was emptied before this test, so a table without rows in the old database is
        // also empty in the new one.
        if (zeilen == 0)
            continue;

        // the target's columns; a source column the target lacks is an error
        QStringList zielSpalten;
        {
            fb::Cursor s(IB_ConnectionNew, &neu);
            s.setSql("select trim(RDB$FIELD_NAME) as N from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T");
            s.paramByName("T").setString(tabelle);
            s.open();
            while (!s.eof()) {
                zielSpalten << s.fieldByName("N").asString();
                s.next();
            }
        }
        fb::Cursor quelle(IB_ConnectionOld, &alt);
        quelle.setSql("SELECT * FROM " + tabelle);
        quelle.open();
        QStringList spalten;
        // Only columns of the old table enter the insert; additional ones in the target are left
        // to their defaults. The opposite case stops the conversion, because data would be lost.
        for (int i = 0; i < quelle.fieldCount(); ++i) {
            const QString sp = pruefeBezeichner(quelle.column(i).name);
            if (!zielSpalten.contains(sp))
                throw std::runtime_error(
                    QString("Das Feld %1 der Tabelle %2 fehlt in der neuen Datenbank.").arg(sp, tabelle).toStdString());
            spalten << sp;
        }
        fb::Statement ziel(IB_ConnectionNew, &neu);
        // The parameters bear the column names: ID and NAME1 give "(ID, NAME1) values (:ID,
        // :NAME1)". The statement is prepared once and executed again for each row.
        ziel.setSql("insert into " + tabelle + " (" + spalten.join(", ") + ") values (:" + spalten.join(", :") + ")");
        ziel.prepare();
        const bool zahlungen = tabelle == QLatin1String("MOV_PAYMENTS");
        const int idSpalte = spalten.indexOf("ID");
        // indexOf yields -1 for a missing column, so the payment rule below is skipped in a table
        // without these columns. Where it applies, a payment with ID 17 and no main payment is
        // written with MAINPAYMENTID 17, after the general loop has set null.
        const int hauptSpalte = spalten.indexOf("MAINPAYMENTID");

        GroupBoxDS->show();
        LabelAktuelleTabelle->setText("Tabelle " + tabelle + " wird übernommen...");
        // The bar takes an int while the count has 64 bits, so both range and value are capped.
        ProgressBarDS->setRange(0, int(std::min<qint64>(zeilen, INT32_MAX)));
        qint64 i = 0;
        while (!quelle.eof()) {
            ++i;
            // Refreshing the window for each row would slow the copying. With 120 rows it happens
            // at 1, 51, 101 and at the last one, 120.
            if (i % 50 == 1 || i == zeilen) {
                LabelDatensatz->setText(QString("Datensatz %1 von %2 wird übernommen...").arg(i).arg(zeilen));
                ProgressBarDS->setValue(int(std::min<qint64>(i, INT32_MAX)));
                pumpen();
            }
            for (int k = 0; k < spalten.size(); ++k)
                ziel.paramByName(spalten[k]).setValue(quelle.fields(k).value());
            // a payment without its main payment is its own main payment
            if (zahlungen && hauptSpalte >= 0 && idSpalte >= 0 && quelle.fields(hauptSpalte).isNull())
                ziel.paramByName("MAINPAYMENTID").setValue(quelle.fields(idSpalte).value());
            ziel.execute();
            quelle.next();
        }
        quelle.close();
    }
}

void TFormDBConvert::datenUebernehmen()
{
    zeigeDaten();
    // A read-only snapshot of the old database: the row counts and the rows read later belong to
    // the same state, and nothing in the source can be changed.
    fb::Transaction alt(IB_ConnectionOld);
    alt.setIsolation(fb::Isolation::Concurrency);
    alt.setReadOnly(true);
    fb::Transaction neu(IB_ConnectionNew);
    neu.setIsolation(fb::Isolation::Concurrency);
    // All tables go into one transaction, which is committed below. An exception on the way skips
    // that commit, so no partial copy is made permanent.
    CopyTables(alt, neu);
    CopyGenerators();
    fb::Statement v(IB_ConnectionNew, &neu);
    v.setSql("update SYS_OPTIONS set OPTIONVALUE = '1.99.999.9' where ID = 17");
    v.execute();
    neu.commit();
    // The old side was only read, so there is nothing to commit.
    alt.rollback();
}

int TFormDBConvert::lokal(const QString& db, const QString& ordner, const QString& name)
{
    const QString pfad = datenbankPfad(db);
    // the old file goes to a free temporary name
    const QString temp = temporaererName(ordner, name);
    // Moving the file frees its name for the new database. Any result other than 0 is reported as
    // a file in use, and at this point nothing has been changed yet.
    if (rtl::moveFile(pfad, temp) != 0) {
        fehler(QStringLiteral("Der Zugriff auf die Datenbank wird verweigert. Sie ist möglicherweise geöffnet."),
            CaptionOeffnen);
        return -1;
    }
    // a dated copy of it
    const QString kopie = sicherungsKopieName(ordner, name, QDate::currentDate());
    zeigeDateien(QStringLiteral("Datenbank - Update"), "Datenbank: " + name + " wird kopiert...");
    QFile::remove(kopie);
    // Copied from temp, since the file no longer exists under its old name. QFile::copy does not
    // overwrite, hence the remove before it.
    if (!QFile::copy(temp, kopie)) {
        fehler(QStringLiteral("Der Zugriff auf die Datenbank wird verweigert. Sie ist möglicherweise geöffnet."),
            CaptionOeffnen);
        return -1;
    }
    // the new database under the old name
    zeigeDateien(QString(), QStringLiteral("Neue Datenbank wird erzeugt..."));
    const DatenbankZugang programm = kontext_.zugang();
    // From here the old data are in temp and in the dated copy, while db names the new database.
    // The message therefore tells the user the name of temp.
    if (!neueDatenbankAnlegen(db, programm)) {
        fehler("Es konnte keine neue Datenbank auf dem Server erstellt werden.\n\rEine Datenbank wurde in " + temp
                + " umbenannt." + "\n\r" + " Das Update sollte vom Server erneut ausgeführt werden.",
            CaptionKopieren);
        return -1;
    }
    // both connections
    try {
        datenbankVerbinden(IB_ConnectionNew);
    } catch (const std::exception&) {
        fehler("Die IB_ConnectionNew konnte sich nicht mit der Datenbank " + name + " verbinden.", CaptionVerbinden);
        return -1;
    }
    try {
        const QString server = datenbankServer(db);
        // User, password and character set were set in Ausfuehren; only the target changes. A
        // server part in db is put before the path again, giving server:path.
        IB_ConnectionOld.setConnectString(server.isEmpty() ? temp : server + ":" + temp);
        datenbankVerbinden(IB_ConnectionOld);
    } catch (const std::exception&) {
        fehler("Die IB_ConnectionOld konnte sich nicht mit der Datenbank " + temp + " verbinden.", CaptionVerbinden);
        return -1;
    }
    // the data
    zeigeDateien(QString(), QStringLiteral("Datenbank wird übernommen..."));
    if (!IB_ConnectionNew.connected() || !IB_ConnectionOld.connected()) {
        fehler("Es konnte keine Daten in die Datenbank geschrieben werden.\n\rEine Sicherung wurde unter " + kopie
                + " erstellt.",
            QStringLiteral("Fehler..."));
        return -1;
    }
    // Runs outside any try block: an error goes up to the caller, and the destructor closes both
    // connections.
    datenUebernehmen();
    IB_ConnectionNew.disconnect();
    IB_ConnectionOld.disconnect();
    return 1;
}

int TFormDBConvert::server(const QString& db, const QString& ordner, const QString& name)
{
    fb::Connection& programm = *kontext_.verbindung;
    const DatenbankZugang programmZugang = kontext_.zugang();
    // Two accounts are in use: the program connection's own user opens and drops the old database,
    // while the access from kontext_ creates the temporary and the new one.
    const DatenbankZugang admin { programm.userName(), programm.password() };
    // The name is fixed, unlike on the local route, because QFile::exists cannot look into a
    // folder of the server.
    QString temp = ordner + "UPD" + name;
    if (!programm.server().isEmpty())
        temp = programm.server() + ":" + temp;
    const QString tempFehler = QStringLiteral(
        "Es konnte keine temporäre Datenbank auf dem Server erstellt werden. Das Update sollte vom Server erneut "
        "ausgeführt werden.");

    // can the server create a database in that folder?
    try {
        // Creating and dropping a trial database shows whether the server can write to the folder,
        // before the old database is touched.
        fb::Connection probe;
        neueVerbindung(probe, temp, programmZugang);
        probe.setSqlDialect(1);
        probe.createDatabase();
        probe.dropDatabase();
    } catch (const std::exception&) {
        fehler(tempFehler, CaptionKopieren);
        return -1;
    }
    // the temporary database of the base schema
    auto tempLoeschen = [&] {
        // Dropping needs an attachment, so the connection is set up anew whatever state it was
        // left in. It is called only before the first data copy; later the temporary database
        // holds the client's data.
        try {
            IB_ConnectionNew.disconnect();
            neueVerbindung(IB_ConnectionNew, temp, programmZugang);
            IB_ConnectionNew.connect();
            IB_ConnectionNew.dropDatabase();
        } catch (...) {
            // the temporary database holds only the base schema, none of the client's data
        }
    };
    try {
        neueVerbindung(IB_ConnectionOld, db, admin);
        datenbankVerbinden(IB_ConnectionOld);
        zeigeDateien(QStringLiteral("Datenbank - Update"), QStringLiteral("temporäre Datenbank wird erzeugt..."));
        neueVerbindung(IB_ConnectionNew, temp, programmZugang);
        BasisDatenbankErzeugen(IB_ConnectionNew, skript());
        IB_ConnectionNew.disconnect();
    } catch (const std::exception&) {
        tempLoeschen();
        fehler(tempFehler, CaptionKopieren);
        return -1;
    }
    // old -> temporary
    try {
        // An error is swallowed here because the connected() test below reports it for both
        // connections together.
        datenbankVerbinden(IB_ConnectionNew);
    } catch (const std::exception&) {
    }
    zeigeDateien(QString(), QStringLiteral("temporäre Datenbank wird übernommen..."));
    if (!IB_ConnectionNew.connected() || !IB_ConnectionOld.connected()) {
        fehler(tempFehler, CaptionKopieren);
        return -1;
    }
    // The copy into the temporary database has to be committed before the old database may go. If
    // it throws, the drop below is not reached.
    datenUebernehmen();
    // the old database goes
    zeigeDateien(QString(), QStringLiteral("Datenbank wird vorbereitet..."));
    // Both connections are closed first, since a database can be dropped only when no other
    // attachment holds it.
    IB_ConnectionOld.disconnect();
    IB_ConnectionNew.disconnect();
    try {
        neueVerbindung(IB_ConnectionNew, db, admin);
        IB_ConnectionNew.connect();
        IB_ConnectionNew.dropDatabase();
    } catch (const std::exception&) {
        try {
            IB_ConnectionNew.disconnect();
        } catch (...) {
            // the failure is reported below; the server drops an attachment it can no longer reach
        }
        fehler(QStringLiteral("Der Zugriff auf die Datenbank wird verweigert. Das Update sollte vom Server erneut "
                              "ausgeführt werden."),
            CaptionKopieren);
        return -1;
    }
    // the new database under the old name
    zeigeDateien(QString(), QStringLiteral("Neue Datenbank wird erzeugt..."));
    // The old database is gone by now and temp holds the data, so this message and the later ones
    // name it as the place to find them.
    if (!neueDatenbankAnlegen(db, programmZugang)) {
        fehler("Es konnte keine neue Datenbank auf dem Server erstellt werden.\n\rEine Datenbank wurde in " + temp
                + " umbenannt." + "\n\r" + "Das Update sollte vom Server erneut ausgeführt werden.",
            CaptionKopieren);
        return -1;
    }
    // temporary -> new
    const QString datenFehler
        = "Es konnte keine Daten in die Datenbank geschrieben werden.\n\rEine Sicherung wurde unter " + temp
        + " erstellt." + "\n\r" + "Das Update sollte vom Server erneut ausgeführt werden.";
    try {
        datenbankVerbinden(IB_ConnectionNew);
        // IB_ConnectionOld now points to the temporary database, so the same datenUebernehmen can
        // carry the data back.
        neueVerbindung(IB_ConnectionOld, temp, programmZugang);
        datenbankVerbinden(IB_ConnectionOld);
    } catch (const std::exception&) {
    }
    zeigeDateien(QString(), QStringLiteral("Daten werden in die neue Datenbank geschrieben..."));
    if (!IB_ConnectionNew.connected() || !IB_ConnectionOld.connected()) {
        fehler(datenFehler, CaptionKopieren);
        return -1;
    }
    datenUebernehmen();
    IB_ConnectionNew.disconnect();
    IB_ConnectionOld.disconnect();
    return 1;
}

int TFormDBConvert::Ausfuehren()
{
    fb::Connection& programm = *kontext_.verbindung;
    // alone on the database?
    try {
        datenbankVerbinden(programm);
        // The program's own attachment counts as one, so 2 already means that somebody else is
        // connected.
        if (programm.attachmentCount() > 1) {
            fehler(QStringLiteral("Es sind weitere Benutzer an der Datenbank angemeldet. Updates können nur im "
                                  "Exclusiv-Modus durch geführt werden."),
                CaptionOeffnen);
            programm.disconnect();
            return -1;
        }
    } catch (const std::exception& e) {
        fehler(QString::fromUtf8(e.what()), CaptionOeffnen);
        return -1;
    }
    // the two connections take the program connection's place
    programm.disconnect();
    const QString db = programm.connectString();
    IB_ConnectionOld.setProtocol(programm.protocol());
    IB_ConnectionOld.setServer(programm.server());
    IB_ConnectionOld.setUserName(programm.userName());
    IB_ConnectionOld.setPassword(programm.password());
    IB_ConnectionOld.setCharSet(programm.charSet());
    IB_ConnectionNew.setProtocol(programm.protocol());
    IB_ConnectionNew.setServer(programm.server());

    const QString pfad = datenbankPfad(db);
    const QString name = datenbankDateiName(db);
    // Cutting the name off the end keeps the separator: "C:/Daten/KUNDEN.FDB" has 19 characters,
    // less 10 for the name leaves "C:/Daten/". The names built by both routes depend on that
    // separator.
    const QString ordner = pfad.left(pfad.size() - name.size());
    show();
    pumpen();
    const int r = istLokal(programm) ? lokal(db, ordner, name) : server(db, ordner, name);
    arbeitet_ = false;
    if (r > 0)
        hide();
    return r;
}

// The window lives only for this call, so its destructor closes both connections even when an
// exception passes through.
int DBConvert(UpdateKontext& kontext)
{
    TFormDBConvert form(kontext);
    ui::centreOnMainWindow(form);
    return form.Ausfuehren();
}

} // namespace dbadmin
