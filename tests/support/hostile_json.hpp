#pragma once
// Outside JSON that once crashed readers: a number beyond a double, which the JSON library
// reports by throwing out_of_range rather than parse_error, nesting deep enough to overflow the
// stack when the value is copied or written, and ill-formed UTF-8. Every reader of outside text
// runs its own table over these and must answer each with an error, never a crash.

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

struct HostileJson {
  const char *name;
  std::string text;
};

// `levels` arrays, one inside the other: [[]] is two levels.
inline std::string nested_json_arrays(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

inline std::vector<HostileJson> hostile_json_texts() {
  return {{"huge number", "1e999"},
          {"huge negative number", "-1e999"},
          {"huge number in an object", R"({"a": 1e999})"},
          {"10,000 open arrays", std::string(10000, '[')},
          {"200 levels deep", nested_json_arrays(200)},
          {"200 levels deep in an object", R"({"a": )" + nested_json_arrays(199) + "}"},
          {"ill-formed UTF-8", "{\"a\": \"\xC3\x28\"}"},
          {"stray byte", "\xFF"}};
}

} // namespace testing_support
