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

std::string PsdError::display() const {
  switch (kind) {
  case Kind::UnexpectedEof:
    return fmt::format("unexpected end of data at offset {} (needed {} more bytes)", offset,
                       needed);
  case Kind::LimitExceeded:
    return fmt::format("limit exceeded: {}", text);
  case Kind::InvalidData:
    return fmt::format("invalid data: {}", text);
  case Kind::Unsupported:
    return fmt::format("unsupported: {}", text);
  }
  return text;
}

} // namespace psd
