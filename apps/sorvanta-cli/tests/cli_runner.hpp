#pragma once
// The front end run on in-memory streams: its exit code and what it wrote to each stream.

#include "cli.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace cli_test {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

inline Outcome run_cli(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = cli::run(args, out, err);
  return {code, out.str(), err.str()};
}

} // namespace cli_test
