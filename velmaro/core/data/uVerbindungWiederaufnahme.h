#pragma once
// The main connection to a database server that goes away: the first statement that fails on
// the lost connection is noted, and from then on the program looks once a second whether the
// server answers its port again; then the connection is taken up again, the reminder poll and
// the database events run as before, and the user is told that what he typed can be saved now.
// The open windows keep their data sets meanwhile (their statements are prepared anew on the
// new attachment), and every action that needs the database says that the connection is lost.

#include <vector>

class TDataModuleMain;

// how often the program tries while the connection is lost
inline constexpr int kWiederaufnahmeAbstandMs = 1000;

// whether the main connection was lost and is not taken up again yet
bool VerbindungVerloren();
// one try to take a lost main connection up again: true when it is connected again or was not lost
bool VerbindungWiederaufnehmen();

// the main data module's part: its watch begins with it and ends with it; an error of its
// connection is handed in (a lost connection starts the tries); every connect it makes ends them
void VerbindungsWaechterAnlegen(TDataModuleMain& dm);
void VerbindungsWaechterEntfernen(const TDataModuleMain& dm);
void VerbindungsfehlerBemerken(const TDataModuleMain& dm, const std::vector<long>& codes);
void VerbindungHergestellt(const TDataModuleMain& dm);
