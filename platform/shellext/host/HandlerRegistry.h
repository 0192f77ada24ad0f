#pragma once
// Which plug-ins the registry names for an item, and loading them: handlers come only from
// the plug-in folder (<libdir>/halvard/shellext, or HALVARD_SHELLEXT_DIR), and only when
// that folder and the library are owned by root and writable by no group or other user.
#include "platform/shellext/ShellApi.h"

#include <string>
#include <vector>

namespace shellhost {

using shellext::HRESULT;

enum class HandlerKind { ContextMenu, PropertySheet };

// The folder plug-ins are loaded from.
std::string PluginFolder();

// The class ids (as written in the registry) of the handlers of a selected item: a drive
// root ("E:\") takes those of Drive, a file those of its extension's file type. Context-menu
// and property-sheet handlers count only when they are in the Approved list.
std::vector<std::u16string> HandlersOf(const std::u16string& item, HandlerKind kind);
// the overlay identifiers' class ids
std::vector<std::u16string> OverlayHandlers();
bool IsApproved(const std::u16string& clsid);
// InprocServer32 of a class; empty when missing
std::string LibraryOf(const std::u16string& clsid);
// the file type of an extension (".kzi"); empty when none
std::u16string FileTypeOf(const std::u16string& extension);

// True when path may be loaded: a regular file directly in the plug-in folder, folder and
// file owned by root and neither group- nor world-writable; otherwise why not.
bool IsTrustedLibrary(const std::string& path, std::string* why);

// A loaded plug-in library (kept loaded for the life of the process).
struct Library
{
    void* handle = nullptr;
    std::string path;
};
// Loads a trusted library; false with the reason otherwise.
bool LoadLibrary(const std::string& path, Library* out, std::string* why);
// symbol of a loaded library; null when missing
void* Symbol(const Library& library, const char* name);

// Creates the object of a class through its library's class factory, asking for iid.
HRESULT CreateHandler(const std::u16string& clsid, const shellext::IID& iid, void** object, std::string* why);

} // namespace shellhost
