/*
 * Derives a group's file name from a readable slug and four digest bytes of the unshortened name,
 * so equal names give the same file in every run.
 */
#include "preset_store/store_names.hpp"

#include "format/blake3.hpp"

#include <fmt/format.h>

#include <span>

namespace engine {
namespace {

constexpr std::size_t kSlugCharacters = 48;

bool slug_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '_';
}

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// The 48 characters are counted before trimming, so leading spaces use some of them up. ` Ink/é `
// gives ` Ink__ ` and then `Ink__`, since the two bytes of é leave one underscore.
std::string slug(std::string_view name) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size() && characters < kSlugCharacters; ++i) {
    if (continuation_byte(name[i]))
      continue; // a non-ASCII character became one '_' at its first byte
    ++characters;
    out += slug_byte(name[i]) ? name[i] : '_';
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos)
    return "Ungrouped";
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string group_file_name(std::string_view group) {
  const format::Blake3Digest digest = format::blake3_digest(
      std::span(reinterpret_cast<const std::uint8_t *>(group.data()), group.size()));
  return fmt::format("{}-{:02x}{:02x}{:02x}{:02x}.vmbrushes", slug(group), digest[0], digest[1],
                     digest[2], digest[3]);
}

} // namespace engine
