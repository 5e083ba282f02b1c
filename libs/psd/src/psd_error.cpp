/*
 * Builds PsdError values through factories that each set a kind and the fields belonging to it,
 * and turns them into messages. The role of text depends on the kind: it is a description for
 * most, the expected signature for InvalidSignature, and empty for the end-of-data and version
 * errors, which carry numbers instead. A new kind therefore needs both a factory and a case in
 * display.
 */
#include "psd/psd_error.hpp"

#include <fmt/format.h>

namespace psd {

PsdError PsdError::eof(std::uint64_t offset, std::uint64_t needed) {
  return {Kind::UnexpectedEof, offset, needed, {}};
}
PsdError PsdError::limit(std::string text) { return {Kind::LimitExceeded, 0, 0, std::move(text)}; }
PsdError PsdError::invalid(std::string text) { return {Kind::InvalidData, 0, 0, std::move(text)}; }
PsdError PsdError::unsupported(std::string text) {
  return {Kind::Unsupported, 0, 0, std::move(text)};
}

PsdError PsdError::signature(const std::array<std::uint8_t, 4> &found, std::string expected) {
  PsdError error{Kind::InvalidSignature, 0, 0, std::move(expected)};
  error.found = found;
  return error;
}
PsdError PsdError::unsupported_version(std::uint16_t version) {
  PsdError error{Kind::UnsupportedVersion, 0, 0, {}};
  error.version = version;
  return error;
}
PsdError PsdError::decompression(std::string text) {
  return {Kind::Decompression, 0, 0, std::move(text)};
}

std::string PsdError::display() const {
  switch (kind) {
  case Kind::UnexpectedEof:
    // The second number is the shortfall, not the total wanted: eof(10, 4) reads as offset 10,
    // needed 4 more bytes.
    return fmt::format("unexpected end of data at offset {} (needed {} more bytes)", offset,
                       needed);
  case Kind::LimitExceeded:
    return fmt::format("limit exceeded: {}", text);
  case Kind::InvalidData:
    return fmt::format("invalid data: {}", text);
  case Kind::Unsupported:
    return fmt::format("unsupported: {}", text);
  case Kind::InvalidSignature:
    // The found bytes are printed as decimal numbers, since they may not be printable characters.
    return fmt::format("invalid signature [{}, {}, {}, {}], expected {}", found[0], found[1],
                       found[2], found[3], text);
  case Kind::UnsupportedVersion:
    return fmt::format("unsupported file version {}", version);
  case Kind::Decompression:
    return fmt::format("decompression failed: {}", text);
  }
  return text;
}

} // namespace psd
