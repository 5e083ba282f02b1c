#pragma once
// The names of the sixteen adjustment kinds ("levels", "curves", ...), from their one table.

#include <cstddef>
#include <string_view>

namespace engine {

bool is_adjustment_kind(std::string_view kind) noexcept;
// The kind name of a doc::Adjustment alternative index; empty for one without a kind.
std::string_view stored_adjustment_kind_name(std::size_t stored) noexcept;
// What follows "layer.newAdjustmentLayer." or "image.adjustments." in an id (for any such id,
// not only the sixteen kinds); empty for every other id.
std::string_view adjustment_kind_of(std::string_view id) noexcept;

} // namespace engine
