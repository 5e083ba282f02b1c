#pragma once
// A choice of preferences.json: in the file the value's name, in memory an enumeration whose
// values follow the order of the names (the first is 0). Each choice type lists its names once,
// in `ChoiceNames<E>::names`; matching, naming and reading all go by that one list.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace app {

// Specialised for every choice type: `static constexpr std::array<std::string_view, N> names`.
template <class E> struct ChoiceNames;

template <class E>
concept Choice = std::is_enum_v<E> && requires {
  ChoiceNames<E>::names;
};

template <Choice E> constexpr std::span<const std::string_view> choice_names() noexcept {
  return ChoiceNames<E>::names;
}

// The value spelled exactly `name` (case matters), or none.
template <Choice E> constexpr std::optional<E> match_choice(std::string_view name) noexcept {
  const auto names = choice_names<E>();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      return static_cast<E>(i);
  return std::nullopt;
}

template <Choice E> constexpr std::string_view choice_name(E value) noexcept {
  return choice_names<E>()[static_cast<std::size_t>(value)];
}

} // namespace app
