#pragma once
// The program entry of the business program and its start-up routine: colour depth, write
// test of the program folder, edition layout, splash window, the long-lived data modules,
// the database server, the login (dialog or automatic) and the application icon. Only when
// the start-up succeeds is the main window created and the message loop run.
#include <QString>

#include <functional>

class TFormMain;

// Services of later subsystems that the start-up calls. Each is filled by its subsystem when
// that is linked into the program; the comment says what an empty slot means.
struct TAnwendungsstartDienste
{
    // the sales-document data module: 1 created, anything else failed (the routine has shown
    // its message). Empty: nothing is created, 1.
    std::function<int()> DataModuleVorgaengeErzeugen;
    std::function<void()> DataModuleVorgaengeFreigeben;
    // the data module of the open-items exchange with the banking program; as above
    std::function<int()> DataModuleWinDataSchnittstelleErzeugen;
    std::function<void()> DataModuleWinDataSchnittstelleFreigeben;
    // the search for a database server: the chosen server, or empty when none was chosen.
    // Empty slot: nothing is chosen.
    std::function<QString()> ServerWaehlen;
    // the colour depth of the screen in bits. Empty: the depth of the primary screen.
    std::function<short()> Farbtiefe;
};
TAnwendungsstartDienste& AnwendungsstartDienste();

// 1 when the module exists afterwards; 255 after showing the error ("Verbindungsfehler...")
int DataModuleVorgaengeErzeugen();
int DataModuleWinDataSchnittstelleErzeugen();
// the chosen database server, or empty
QString ServerWaehlen();

// The start-up routine: true when the program may go on to the main window. Every message
// of a failed start-up is shown inside it.
bool AnwendungsstartDurchfuehren();

// What the initialisation of the core units does before the program entry runs: the
// exception log when "LOG_EXCEPTIONS" of "System Configuration" is "true", the global
// settings object, the connection of the standard messages to it and the splash status
// of the main data module. Runs once; later calls do nothing.
void KernEinheitenInitialisieren();

// Program entry without the application object and the message loop: runs the start-up
// and creates the main window. Returns the shown main window, or nullptr when the program
// must end (everything created so far has then been freed again).
TFormMain* ProgrammStarten();
// Frees the main window, the data modules and the connection (also after a normal end).
void ProgrammBeenden();

// The whole program entry: application object, start-up, message loop, clean-up; the
// process exit status (0 after a normal end, 1 when the start-up did not succeed).
int VelmaroProgramm(int argc, char** argv);
