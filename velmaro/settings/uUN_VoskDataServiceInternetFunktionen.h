#pragma once
// The partner firm's internet library (branding 3): bound at start from the program folder
// when it is there, and the wrappers the online update, the tax filing and the main window
// call. Without the library, or with any required entry point missing, every wrapper
// answers false.
#include <QString>

namespace UseQuenbyInet {
// the library's file in the program folder (a shared object standing in for the partner's)
inline constexpr const char* BibliotheksName = "libquenbyinet.so";
// the partner's set-up program in the program folder
inline constexpr const char* EinrichtungsProgramm = "quenbyinet-setup";

// Loads and binds the library from the program folder only (absolute path); true when it
// is ready. Called once at start; a second call frees the earlier binding first.
bool Init_QuenbyInetDLL();
bool Bereit();
// Frees the library.
void Freigeben();
} // namespace UseQuenbyInet

bool Vosk_InternetVerbindung();
bool Vosk_InternetZugangKonfiguriert();
bool Vosk_InternetVerbindungAufbauen();
bool Vosk_InternetVerbindungAbbauen();
// true with the proxy server (trimmed) and port when access is set up and the library names
// a proxy; the server is handed out also when the library's count is 0 or less (false)
bool Vosk_HoleProxy(QString& proxy, int& port);
// runs the set-up program with "<program folder>update.cfg" and "config", waits for it to
// end and returns Vosk_InternetZugangKonfiguriert; false at once when it is not installed
bool Vosk_InternetZugangKonfigurieren();
