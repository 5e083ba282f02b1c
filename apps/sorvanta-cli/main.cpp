// sorvanta-cli: the headless command line around the document engine.

#include "cli.hpp"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = cli::run(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
