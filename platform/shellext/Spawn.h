#pragma once
// Starting a program for a plug-in: by its path with an argument list, never through a
// shell, so blanks, quotes and "$(...)" in an argument stay part of that one argument.
// A program that needs administrator rights is started through polkit's pkexec when the
// file manager runs as a desktop user: pkexec asks for the rights, and the action file the
// package installs (share/polkit-1/actions) names the program and lets it open windows.
#include <optional>
#include <string>
#include <vector>

namespace shellext {

// Starts path with argv[0] = path and then args; does not wait. 0, or the errno of the
// start. The child gets no other open descriptors of the host.
int SpawnProgram(const std::string& path, const std::vector<std::string>& args);

// where polkit's pkexec is installed
inline constexpr const char* kPkexecPath = "/usr/bin/pkexec";

// How this process starts programs that need administrator rights.
struct Elevation
{
    bool administrator = false; // it has them already: the program is started directly
    std::string pkexec = kPkexecPath;
};
// geteuid() == 0 and kPkexecPath, or what SetElevation gave
Elevation CurrentElevation();
// Makes every plug-in of the process start programs as given (a host or a test);
// nullopt goes back to the process's own rights.
void SetElevation(std::optional<Elevation> elevation);

// The argument vector of pkexec that starts program with args: {pkexec, program, args...}.
// Empty when program is not an absolute path (pkexec would look it up in PATH) or any
// argument holds a NUL.
std::vector<std::string> ElevatedArguments(
    const std::string& pkexec, const std::string& program, const std::vector<std::string>& args);

// False when a program with administrator rights cannot be started from here: this process
// lacks them and there is no executable pkexec.
bool CanStartAsAdministrator();

// Starts program with administrator rights: directly when the process has them, else
// through pkexec; does not wait (pkexec asks for the password meanwhile). 0, ENOEXEC when
// pkexec is missing, EINVAL for a program path that is not absolute, or the errno of the
// start.
int SpawnAsAdministrator(const std::string& program, const std::vector<std::string>& args);

// pkexec serves only a caller that is still alive: it refuses to start anything once its
// parent has ended, and polkit asks about the parent. A process that started programs
// through it waits here for them (pkexec becomes the program) before it ends.
void WaitForElevatedPrograms();

} // namespace shellext
