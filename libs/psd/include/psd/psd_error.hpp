#pragma once
// The error of the psd module's readers, with the texts the user sees (callers may put a prefix
// of their own in front).

#include <array>
#include <cstdint>
#include <string>

namespace psd {

struct [[nodiscard]] PsdError {
  enum class Kind : std::uint8_t {
    UnexpectedEof,
    LimitExceeded,
    InvalidData,
    Unsupported,
    InvalidSignature,
    UnsupportedVersion,
    Decompression,
  };

  Kind kind = Kind::InvalidData;
  std::uint64_t offset = 0;            // UnexpectedEof: where the failed read began
  std::uint64_t needed = 0;            // UnexpectedEof: bytes missing
  std::string text;                    // the others; InvalidSignature: what was expected
  std::array<std::uint8_t, 4> found{}; // InvalidSignature: the four bytes read
  std::uint16_t version = 0;           // UnsupportedVersion

  static PsdError eof(std::uint64_t offset, std::uint64_t needed);
  static PsdError limit(std::string text);
  static PsdError invalid(std::string text);
  static PsdError unsupported(std::string text);
  static PsdError signature(const std::array<std::uint8_t, 4> &found, std::string expected);
  static PsdError unsupported_version(std::uint16_t version);
  static PsdError decompression(std::string text);

  // "unexpected end of data at offset {} (needed {} more bytes)", "limit exceeded: {}",
  // "invalid data: {}", "unsupported: {}", "invalid signature [56, 66, 73, 88], expected {}",
  // "unsupported file version {}", "decompression failed: {}".
  std::string display() const;

  friend bool operator==(const PsdError &, const PsdError &) = default;
};

} // namespace psd
