#pragma once
// One availability check with the text it gives without a document, and how a check's answer
// reads in a test: "available" or its reason.

#include "engine/command_spec.hpp"

#include <ostream>
#include <string>

namespace engine_test {

using CheckFn = engine::CheckResult (*)(const engine::Engine &);

struct CheckCase {
  const char *name;
  CheckFn check;
  std::string no_document;
};

inline void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

inline std::string reason(const engine::CheckResult &result) {
  return result ? "available" : result.error();
}

} // namespace engine_test
