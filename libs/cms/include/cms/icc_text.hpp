#pragma once
// Text of ICC tags: `desc`, `text` and `mluc` data decoded to UTF-8. Never fails: anything
// undecodable becomes empty text or U+FFFD.

#include <cstdint>
#include <span>
#include <string>

namespace cms {

std::string read_text_tag(std::span<const std::uint8_t> tag);

// UTF-16 code units to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string decode_utf16(std::span<const std::uint16_t> units);

// Bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

} // namespace cms
