#pragma once
// The GLSL 4.50 kernel text of the compositor, in parts that are joined in this order: the
// interface (uniform records, texture bindings, flag constants), the shared maths (masks, lookup
// rows, colour spaces, blend modes), the adjustments, and the entry points. One pipeline is
// compiled per entry point and target format, the entry chosen by a `#define ENTRY_<name>`.

#include <optional>
#include <string>
#include <string_view>

namespace gpu {

[[nodiscard]] std::string_view kernel_interface() noexcept;
[[nodiscard]] std::string_view kernel_blend() noexcept;
[[nodiscard]] std::string_view kernel_adjust() noexcept;
[[nodiscard]] std::string_view kernel_entries() noexcept;

// The full source of one pipeline: the version line, the entry and format defines, the parts.
// With `fixed_selector` the pipeline serves only that blend mode (blend, atop and adjustment
// mix) or adjustment code (adjust).
[[nodiscard]] std::string kernel_program(std::string_view entry, std::string_view image_format,
                                         std::optional<int> fixed_selector = std::nullopt);

} // namespace gpu
