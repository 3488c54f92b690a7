// The program's parameters as the program's names and texts hold them.
#pragma once

#include <string>
#include <vector>

namespace tarvosen {

// Parameters 1 to argc - 1. POSIX: the bytes as given. Windows: the wide
// command line in the program's code page (Windows-1252), whatever the
// system's ANSI code page is, so a name reaches the file system as typed; a
// character Windows-1252 cannot hold becomes '?'.
std::vector<std::string> program_parameters(int argc, char** argv);

}  // namespace tarvosen
