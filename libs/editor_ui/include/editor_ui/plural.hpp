#pragma once
// Plural rules: a count to the index (0, 1 or 2) of a plural entry's form.

#include <cstdint>

namespace ui {

using PluralRule = unsigned (*)(std::uint64_t n);

unsigned plural_none(std::uint64_t n);
unsigned plural_one_other(std::uint64_t n);
unsigned plural_french(std::uint64_t n);
unsigned plural_east_slavic(std::uint64_t n);
unsigned plural_polish(std::uint64_t n);
unsigned plural_czech(std::uint64_t n);

} // namespace ui
