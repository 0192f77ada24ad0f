#pragma once
// Conversion of a client database of the first program generation: a new database of
// the base schema (version 2.00.000.0) takes the old one's place, every row of every
// table is copied into it, and it is marked with the version "1.99.999.9". The old
// database is never deleted on this computer: it stays under a temporary name beside a
// dated copy (local way), or as a temporary database on the server (server way).
#include "velmaro/dbadmin/uUpdateKontext.h"

#include "platform/fb/Connection.h"

#include <QDate>
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QProgressBar;
class QWidget;

namespace dbadmin {

// Expects the connection of the context configured for the database to convert (with the
// administrator's user and password); leaves it disconnected. 1 on success, -1 after the
// failure's message. An error while copying the tables is passed on to the caller.
int DBConvert(UpdateKontext& kontext);

// the creation script of the base schema (file of the SQL folder)
inline constexpr const char* BasisSchemaSkript = "base_2_00_000_0.sql";

// Creates a database of the base schema at the connection's place: SQL dialect 1, default
// character set ISO8859_1, owned by the connection's user; leaves it connected.
void BasisDatenbankErzeugen(fb::Connection& neu, const QString& skript);

// the free names of the local way ("UPD" + name, "UPD1" + name, ...; "Backup <date> "
// + name, "Backup <date> (1) " + name, ...)
QString temporaererName(const QString& ordner, const QString& name);
QString sicherungsKopieName(const QString& ordner, const QString& name, const QDate& datum);

class TFormDBConvert : public QDialog
{
    Q_OBJECT
public:
    explicit TFormDBConvert(UpdateKontext& kontext, QWidget* parent = nullptr);
    ~TFormDBConvert() override;

    QWidget* PanelFiles = nullptr;
    QLabel* LabelFileAktion = nullptr;
    QLabel* LabelFileAktion2 = nullptr;
    QProgressBar* Animate1 = nullptr;
    QWidget* PanelData = nullptr;
    QLabel* LabelTabellen = nullptr;
    QLabel* LabelAktuelleTabelle = nullptr;
    QProgressBar* ProgressBarTabellen = nullptr;
    QGroupBox* GroupBoxDS = nullptr;
    QLabel* LabelDatensatz = nullptr;
    QProgressBar* ProgressBarDS = nullptr;

    fb::Connection IB_ConnectionOld;
    fb::Connection IB_ConnectionNew;

    // copies all tables (BAS, MOV, SUP, SYS with an index) from the old to the new
    // connection in the data transaction; does not commit
    void CopyTables(fb::Transaction& alt, fb::Transaction& neu);
    int CopyGenerators() { return 1; }

    int Ausfuehren();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void zeigeDateien(const QString& zeile1, const QString& zeile2);
    void zeigeDaten();
    void pumpen();
    void fehler(const QString& text, const QString& caption);
    void datenUebernehmen();
    int lokal(const QString& db, const QString& ordner, const QString& name);
    int server(const QString& db, const QString& ordner, const QString& name);
    void neueVerbindung(fb::Connection& c, const QString& connectString, const DatenbankZugang& z);
    // creates the database at connectString with the base schema; on failure the new
    // connection is closed and false returned (the caller says what went wrong)
    bool neueDatenbankAnlegen(const QString& connectString, const DatenbankZugang& z);
    QString skript();

    UpdateKontext& kontext_;
    bool arbeitet_ = true;
};

} // namespace dbadmin
