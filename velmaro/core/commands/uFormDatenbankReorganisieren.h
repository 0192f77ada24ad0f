#pragma once
// Reorganising the client database in use: a full backup through the server's service
// manager, a restore into a check copy that must open, then the copy takes the place of the
// database. Any failure leaves the database as it was.
#include "platform/fb/Connection.h"
#include "velmaro/core/mainwindow/uFussDialog.h"

#include <functional>

class QLabel;
namespace ui {
class GradientPanel;
}

// Where the database lives and how the service manager is reached.
struct TReorganisationsZiel
{
    fb::Protocol protokoll = fb::Protocol::Local;
    QString server; // "host/port" for a database on a server
    QString datenbank; // the database file as the server sees it
    QString benutzer;
    QString kennwort;
    QString zeichensatz;
    int dialekt = 3;
    QString sicherungsDatei; // the backup file (a path the server can write)
};

// The database of a connection, reached as that connection reaches it (no backup file yet).
TReorganisationsZiel ReorganisationsZielVon(const fb::Connection& c);

// The backup file of a database: the file name without its last three characters and
// "bak" (MANDANT1.GDB gives MANDANT1.bak).
QString ReorganisationsSicherungsName(const QString& datenbankDatei);

// Backs the database up (a local file from a copy of it), restores it into a check copy
// beside it, opens that copy and only then puts it in place of the database (a local file is renamed, the old one kept
// until the new one opened; on a server the verified backup is restored over the database and the check copy dropped).
// fortschritt gets the step's text. Throws std::runtime_error or fb::Error; the database is then unchanged and the
// backup file removed.
void DatenbankNeuAufbauen(const TReorganisationsZiel& ziel, const std::function<void(const QString&)>& fortschritt);

// The number of other attachments to the database (a connection of its own counts them).
int AndereAngemeldeteBenutzer(const TReorganisationsZiel& ziel);

class TFormDatenbankReorganisieren : public TFussDialog
{
    Q_OBJECT
public:
    explicit TFormDatenbankReorganisieren(QWidget* parent = nullptr);

    QLabel* LabelUeberschrift;
    QLabel* LabelAchtung;
    QLabel* LabelHinweis;
    QLabel* LabelSicherung;
    QLabel* ImageBild;
    QLabel* LabelAktionTitel;
    QLabel* LabelAktion;
    QAction* ActionStarten;
    QAction* ActionAbbrechen;

    void ActionStartenExecute();
    void ActionAbbrechenExecute();
    // set once a start closed and reopened the program's connection
    bool VerbindungNeuAufgebaut = false;

private:
    void aktion(const QString& text);
};

// Shows the dialog. 1 when a start closed and reopened the connection, 0 when nothing was
// started, 255 when an error escaped the dialog.
int DatenbankReorganisieren();
