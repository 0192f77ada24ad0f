#pragma once
// What the schema update and the database conversion need from the running program:
// the one connection, the number of the client database, the edition's short name and
// colours, the backup switch, the program's database user, the folder of the SQL
// scripts and the backup and restore tools. The login fills it; tests build their own.
#include "platform/ui/widgets/GradientPanel.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

namespace fb {
class Connection;
}

namespace dbadmin {

// the schema version of this program
inline constexpr const char* ProgrammVersion = "6.00.000";

// The program's own database user. Both values are settings of the program's settings
// file (section "Database Server", keys "ProgramUser" and "ProgramPassword", the password
// sealed with PasswordVerschluesseln or, from an older set-up, plain); without them the
// built-in user of the client databases is used. Never write the password to a log or a
// message.
struct DatenbankZugang
{
    QString benutzer;
    QString kennwort;
};
DatenbankZugang programmDatenbankZugang();
// the program's settings file: program folder + executable name + ".ini"
QString programmEinstellungsDatei();

// Colours and pictures of the edition (those the update windows use).
struct UpdateLayout
{
    QColor rahmenFarbe = QColor(0x1f, 0x3a, 0x68); // Farbe_FormBorderStyleNone_RahmenFarbe
    QColor footerStart = QColor(0x3a, 0x5f, 0x9e); // Farbe_BackgroundFrameHeaderStart
    QColor footerEnde = QColor(0x10, 0x24, 0x48); // Farbe_BackgroundFrameHeaderEnd
    ui::GradientDirection footerRichtung = ui::GradientDirection::HorizontalEnd; // GradientDirection
    QColor fontFooter = Qt::white; // Farbe_FontFooter
    bool zeigeParvelinLogo = false; // ZeigeParvelinLogo
    QString fileTopImage; // FileTopImage (empty: none)
    QString fileFooterImage; // FileFooterImage
    bool showFooterImage = false; // ShowFooterImage
};

// The backup and restore tools. The update starts them with "U" and the number of the
// client database and waits until they have ended; they report nothing back.
struct UpdateWerkzeuge
{
    QString sicherung; // backup tool; empty: program folder + "savrow"
    QString wiederherstellung; // restore tool; empty: program folder + "pellwick"
};

struct UpdateKontext
{
    fb::Connection* verbindung = nullptr; // the program's one connection
    int datenbankNummer = 0; // number 0 to 9 of the client database in use
    QString anwendungsnameKurz; // AnwendungsnameKurz of the edition
    bool sicherungVorUpdate = true; // TAnwendungsparameter.GetSicherungVorUpdate
    UpdateLayout layout;
    UpdateWerkzeuge werkzeuge;
    QString programmOrdner; // empty: rtl::programFolder()
    QString sqlOrdner; // empty: program folder + "sql/"
    // the program's database user; empty: programmDatenbankZugang()
    DatenbankZugang programmZugang;
    // waits 2.5 s twice before the restore; tests set it to 0
    int wartezeitVorWiederherstellungMs = 2500;
    // Writes option 17 on the program's own (auto-committing) transaction. Empty: a
    // short transaction on the connection.
    std::function<void(const QString& version)> versionSchreiben;

    QString ordner() const; // program folder, ending with '/'
    QString skriptOrdner() const; // SQL folder, ending with '/'
    QString sicherungsWerkzeug() const;
    QString wiederherstellungsWerkzeug() const;
    DatenbankZugang zugang() const;
};

// the text of an SQL script of the schema (file name inside the SQL folder); throws
// std::runtime_error when the file cannot be read
QString sqlSkriptLesen(const UpdateKontext& k, const QString& dateiName);

// Connects and takes the SQL dialect of the database when it is lower than the
// connection's (a client database keeps dialect 1 up to schema version 4.00.013; DDL
// from a dialect-3 connection into it is refused).
void datenbankVerbinden(fb::Connection& verbindung);
// the same for a connection that is already open
void dialektAngleichen(fb::Connection& verbindung);

// the file name part of a database name ("server/5143:/data/MANDANT1.GDB" gives
// "MANDANT1.GDB")
QString datenbankDateiName(const QString& datenbankName);
// the server part of a database name ("" for a local file)
QString datenbankServer(const QString& datenbankName);
// the path part of a database name (without the server)
QString datenbankPfad(const QString& datenbankName);

} // namespace dbadmin
