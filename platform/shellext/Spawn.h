#pragma once
// Starting a program for a plug-in: by its path with an argument list, never through a
// shell, so blanks, quotes and "$(...)" in an argument stay part of that one argument.
#include <string>
#include <vector>

namespace shellext {

// Starts path with argv[0] = path and then args; does not wait. 0, or the errno of the
// start. The child gets no other open descriptors of the host.
int SpawnProgram(const std::string& path, const std::vector<std::string>& args);

} // namespace shellext
