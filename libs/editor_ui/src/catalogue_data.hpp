#pragma once
// The packed key list and packed catalogues built into the program (generated at build time
// from libs/editor_ui/i18n by tools/pack_catalogues.cpp).

#include <cstdint>
#include <span>
#include <string_view>

namespace ui {

std::span<const std::uint8_t> packed_catalogue_keys();
// Empty for a language without a built-in catalogue (English among them).
std::span<const std::uint8_t> packed_catalogue_data(std::string_view code);

} // namespace ui
