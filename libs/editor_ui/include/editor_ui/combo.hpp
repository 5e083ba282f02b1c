#pragma once
// Choice combo boxes: a button with the current choice that opens a list of all choices, with
// keyboard stepping, type-ahead, wheel stepping (text-keyed variant) and hover previews. The
// caller's value is updated in place and `changes` lists every value it moved through this
// frame. The selection rules are plain functions over the labels as shown.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct ChoiceItem {
  std::string_view value;
  std::string_view label;
};

struct KeyedChoiceItem {
  std::uint64_t key;
  std::string_view label;
};

template <class T> struct ComboOutcome {
  std::vector<T> changes;
  std::optional<T> preview;
};

// Type-ahead state kept per combo box.
struct TypeAhead {
  std::u32string buffer; // lowercased
  double last_time = -1e9;
};

// Feeds one frame's typed text. `labels` are the shown labels lowercased; `current` the index
// of the current choice (none when the value matches no choice). Returns the index chosen, if
// any; `state` keeps the buffer and its time.
[[nodiscard]] std::optional<std::size_t> type_ahead(TypeAhead &state, std::u32string_view typed,
                                                    double now,
                                                    const std::vector<std::u32string> &labels,
                                                    std::optional<std::size_t> current);

// Wheel stepping: for notches n >= 0 towards the first choice, n < 0 towards the last, at most
// `count` steps; the indices stepped through. Nothing when the current value matches no choice.
[[nodiscard]] std::vector<std::size_t> wheel_steps(std::optional<std::size_t> current,
                                                   float notches, std::size_t count);

// ArrowDown / ArrowUp in the open list (from index 0 when the value matches no choice); none
// when the index does not move.
[[nodiscard]] std::optional<std::size_t> arrow_step(std::optional<std::size_t> current, bool down,
                                                    bool up, std::size_t count);

// The item vertically nearest to y (0 inside an item; the first nearest wins).
[[nodiscard]] std::optional<std::size_t>
nearest_item(const std::vector<std::pair<float, float>> &rows, float y);

// The popup press guard: true while the press recorded when the guard was armed goes on.
struct PressGuard {
  std::optional<std::pair<float, float>> recorded;
  bool check(bool arm, std::optional<std::pair<float, float>> press_origin);
};

// The guard of the combo box `id` over the press now in progress: armed when typing or the wheel
// changed the value, it answers true (the hover preview is then not reported) for as long as
// that same press goes on.
[[nodiscard]] bool popup_press_guard(unsigned id, bool arm);

[[nodiscard]] std::u32string lowercase_label(std::string_view utf8);

ComboOutcome<std::string> combo_choice(std::string_view id, std::string &value,
                                       const std::vector<ChoiceItem> &items, float width,
                                       bool wheel);
ComboOutcome<std::uint64_t> combo_choice_bool(std::string_view id, std::uint64_t &key,
                                              const std::vector<KeyedChoiceItem> &items,
                                              float width, bool translate_labels);

} // namespace ui
