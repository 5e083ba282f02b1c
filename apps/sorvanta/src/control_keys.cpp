/*
 * Turns a key name from a request into the matching SDL scancode. `key_index` looks in a fixed
 * table of named keys first and then falls back to `run_key`, which works out letters, digits and
 * function keys by arithmetic. Matching is exact and case-sensitive, so "Enter" is found while
 * "enter" gives no value.
 */
#include "app/control_input.hpp"

#include <SDL_scancode.h>

#include <array>
#include <utility>

namespace app {

namespace {

using Named = std::pair<std::string_view, SDL_Scancode>;

// The array size is part of the type, so the 27 must be raised along with a new row; a size left
// too large would add entries with an empty name.
constexpr std::array<Named, 27> kNamedKeys = {{
    {"Enter", SDL_SCANCODE_RETURN},
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Tab", SDL_SCANCODE_TAB},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Delete", SDL_SCANCODE_DELETE},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Space", SDL_SCANCODE_SPACE},
    {"Home", SDL_SCANCODE_HOME},
    {"End", SDL_SCANCODE_END},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equals", SDL_SCANCODE_EQUALS},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"OpenBracket", SDL_SCANCODE_LEFTBRACKET},
    {"CloseBracket", SDL_SCANCODE_RIGHTBRACKET},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backtick", SDL_SCANCODE_GRAVE},
    {"Pause", SDL_SCANCODE_PAUSE},
}};

// SDL numbers A..Z, 1..9 then 0, and F1..F12 each in one run.
std::optional<int> run_key(std::string_view name) {
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z')
    return SDL_SCANCODE_A + (name[0] - 'A');
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9')
    return SDL_SCANCODE_1 + (name[0] - '1');
  if (name == "0")
    return SDL_SCANCODE_0;
  // The first digit must be 1 to 9, which rules out "F0" and "F01".
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
    const int number = name.size() == 2 ? name[1] - '0' : (name[1] - '0') * 10 + (name[2] - '0');
    // Three characters pass just for F10, F11 and F12: "F13" and "F20" are refused here.
    if (name.size() == 3 && (name[1] != '1' || name[2] < '0' || name[2] > '2'))
      return std::nullopt;
    // F1 is offset 0, so "F12" gives number 12 and the scancode 11 places after F1.
    return SDL_SCANCODE_F1 + (number - 1);
  }
  return std::nullopt;
}

} // namespace

std::optional<int> key_index(std::string_view name) {
  for (const auto &[key, code] : kNamedKeys)
    if (key == name)
      return code;
  return run_key(name);
}

} // namespace app
