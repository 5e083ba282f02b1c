#pragma once
// The packed form of the built-in catalogues and the shared key list.
//
// Packed text: raw deflate of LF-separated lines. 0x01 + translation: an entry for the key line
// at the cursor; 0x02 + signed delta + TAB + translation: an entry for the key at cursor +
// delta; 0x03 + line: that three-column line as it stands; anything else is copied unchanged.
// After an entry the cursor is the entry's index + 1. An entry expands to "key line TAB
// translation". Failures are message texts (the i18n log line shows them).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

inline constexpr std::size_t kMaxCatalogueText = 16'777'216;

// Inflates raw deflate data to UTF-8 text of at most kMaxCatalogueText bytes.
[[nodiscard]] std::expected<std::string, std::string>
inflate_text(std::span<const std::uint8_t> bytes);

// Expands inflated packed text against the key lines into the three-column form.
[[nodiscard]] std::expected<std::string, std::string>
expand_packed_text(std::string_view packed, std::span<const std::string_view> keys);

// The shared key list, inflated once; an error text when it cannot be inflated.
[[nodiscard]] const std::expected<std::vector<std::string_view>, std::string> &CATALOGUE_KEYS();

// Inflates and expands a packed catalogue against CATALOGUE_KEYS(); empty input gives empty
// text without inflating anything.
[[nodiscard]] std::expected<std::string, std::string>
expand_packed_catalogue(std::span<const std::uint8_t> packed);

} // namespace ui
