#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/executable_path.h"
#include "platform/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  prepare_standard_streams();
  Console console = make_console(std::cin, std::cout);
  console.is_terminal = stdout_is_terminal();
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  return run_program(console, parameters, own_executable_path(argv[0]));
}
