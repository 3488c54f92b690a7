// The program shell: start-up, dispatch, help, main menu and key menus.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "keybook/master_key.h"
#include "pipeline/work_files.h"

// Everything a mode runs on, prepared once at start-up.
struct ProgramState {
  ActiveKey active;
  WorkFiles work;
  std::vector<std::string> parameters;  // parameter 1 at index 0
  std::string executable_path;          // for the self-check
};

// The whole program after the standard streams are set up: start-up,
// dispatch and the exit code (0 .. 7).
int run_program(Console& console, const std::vector<std::string>& parameters,
                const std::string& executable_path);

// The integrity self-check of the program's own executable; reports on the
// console and returns whether the file is intact.
bool self_check(Console& console, const std::string& executable_path);

void show_help(Console& console);
// Console main menu; returns 5.
int console_main_menu(Console& console, ProgramState& state);
void console_key_menu(Console& console, ProgramState& state);
// Secondary key menu of the one- and two-parameter starts.
void secondary_key_menu(Console& console, ProgramState& state, int mode);
