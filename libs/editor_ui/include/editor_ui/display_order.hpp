#pragma once
// Single-line texts that hold right-to-left script (titles, layer names) turned into display
// order for a left-to-right text layout. The Unicode Bidirectional Algorithm finds the runs and
// their visual order; left-to-right runs are copied, right-to-left runs are written piece by
// piece from the last: each unbroken sequence of right-to-left characters (with BN and NSM)
// keeps its own order, any other character is a piece of its own, and a lone bracket of
// ( ) < > [ ] { } « » is swapped for its mirror. Paragraphs stay in logical order.
//
// Text without a right-to-left character comes back as the same view, without a copy.

#include <string>
#include <string_view>
#include <variant>

namespace ui {

class DisplayText {
public:
  explicit DisplayText(std::string_view borrowed) : text_(borrowed) {}
  explicit DisplayText(std::string owned) : text_(std::move(owned)) {}
  [[nodiscard]] std::string_view view() const noexcept {
    return std::visit([](const auto &t) { return std::string_view(t); }, text_);
  }
  [[nodiscard]] bool borrowed() const noexcept { return text_.index() == 0; }

private:
  std::variant<std::string_view, std::string> text_;
};

// `ltr_base`: every paragraph at level 0; otherwise the first strong character decides.
[[nodiscard]] DisplayText display_order(std::string_view text, bool ltr_base);

} // namespace ui
