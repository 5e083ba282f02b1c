#pragma once
// The translation operations every visible text goes through. English is the source language:
// a lookup that finds nothing gives back the English text it received. Returned views live as
// long as the argument or, for translations, for the whole process. `tr` and `tr_ctx` on a
// plain hit do not allocate.

#include "editor_ui/language.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

using Placeholders = std::vector<std::pair<std::string_view, std::string>>;

// The current language's translation of `text`, else `text`.
[[nodiscard]] std::string_view tr(std::string_view text);
[[nodiscard]] std::string_view tr_in(const Language &language, std::string_view text);

// The entry for `context` + `text`, else the plain entry, else `text`.
[[nodiscard]] std::string_view tr_ctx(const Language &language, std::string_view context,
                                      std::string_view text);

// The entry for the command id, else the plain entry for the label, else the label.
[[nodiscard]] std::string_view tr_keyed(const Language &language, std::string_view id,
                                        std::string_view label);

// The count's form with "{n}" filled in (plain decimal digits).
[[nodiscard]] std::string tr_plural(const Language &language, std::uint64_t n,
                                    std::string_view singular, std::string_view plural);
[[nodiscard]] std::string tr_plural(std::uint64_t n, std::string_view singular,
                                    std::string_view plural);

// Replaces every "{key}" by its value, pair after pair, so a later pair also sees what an
// earlier value brought in; placeholders without a pair stay as written.
[[nodiscard]] std::string fill_placeholders(std::string_view text, const Placeholders &pairs);

} // namespace ui
