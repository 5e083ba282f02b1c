#pragma once
// A stored ZIP name as UTF-8 text: each byte that starts no well-formed sequence becomes U+FFFD.

#include "base/utf8.hpp"

#include <string>
#include <string_view>

namespace format::zip {

inline std::string lossy_utf8_name(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  while (!stored.empty()) {
    const std::size_t n = base::utf8_sequence_length(stored);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      stored.remove_prefix(1);
    } else {
      out.append(stored.substr(0, n));
      stored.remove_prefix(n);
    }
  }
  return out;
}

} // namespace format::zip
