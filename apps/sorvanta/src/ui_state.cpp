/*
 * Keeps the window geometry and ImGui's settings and zoom in one JSON file, as a map from key to
 * string where each string is itself JSON text. A save rereads the file, replaces its own entry
 * and writes the whole map back, so the window and memory entries survive each other's saves. The
 * loaders take a missing or malformed entry as nothing saved. check_saved_window_state deletes a
 * file with out-of-range values, so it has to run before the loaders to spare them those values.
 */
#include "app/ui_state.hpp"

#include "app/app_logger.hpp"
#include "codecs/bounded_json.hpp"
#include "format/atomic_write.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <iterator>

namespace app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kTarget = "sorvanta::ui_state";
constexpr int kMaxDepth = 64;
constexpr double kMaxMagnitude = 1'000'000.0;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10.0;
constexpr const char *kMemoryKey = "memory";

std::optional<std::string> read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The state as key to value text; none when it is not such a map.
std::optional<Json> read_map(const std::optional<std::string> &text) {
  if (!text)
    return std::nullopt;
  Json map = codecs::parse_bounded_json(*text).value_or(Json());
  if (!map.is_object())
    return std::nullopt;
  for (const auto &[key, value] : map.items())
    if (!value.is_string())
      return std::nullopt;
  return map;
}

// Searches the value depth first and returns the first fault found. The top level counts as depth
// 0, so a value at depth 64 passes and one at 65 does not.
std::optional<std::string> value_fault(const Json &value, int depth) {
  if (depth > kMaxDepth)
    return "nested too deeply";
  // Only numbers stored as floats are tested: 1000000.0 passes, 1000000.5 is a fault, and integers
  // are left to small_int where they are used.
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > kMaxMagnitude)
      return fmt::format("value {}", number);
  }
  if (value.is_structured())
    for (const auto &[key, inner] : value.items())
      if (auto fault = value_fault(inner, depth + 1))
        return fault;
  return std::nullopt;
}

// A zoom written as a whole number, such as 1, counts as absent, because only a float is accepted.
// save_toolkit_memory stores a double, which is dumped as 1.0 and reads back.
std::optional<double> zoom_factor(const Json &memory) {
  if (!memory.is_object() || !memory.contains("options") || !memory["options"].is_object())
    return std::nullopt;
  const Json &options = memory["options"];
  const auto zoom = options.find("zoom_factor");
  if (zoom == options.end() || !zoom->is_number_float())
    return std::nullopt;
  return zoom->get<double>();
}

std::optional<Json> entry_value(const Json &map, const char *key) {
  const auto entry = map.find(key);
  if (entry == map.end())
    return std::nullopt;
  // This is the second parse, of the text inside the string. The get relies on read_map having
  // refused maps with values that are not strings.
  auto value = codecs::parse_bounded_json(entry->get<std::string>());
  if (!value)
    return std::nullopt;
  return std::move(*value);
}

std::optional<int> small_int(const Json &value) {
  if (!value.is_number_integer())
    return std::nullopt;
  const auto number = value.get<std::int64_t>();
  if (number < -1'000'000 || number > 1'000'000)
    return std::nullopt;
  return static_cast<int>(number);
}

// A pair of whole numbers within the state's bounds.
std::optional<std::pair<int, int>> int_pair(const Json &object, const char *key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array() || it->size() != 2)
    return std::nullopt;
  const auto first = small_int((*it)[0]);
  const auto second = small_int((*it)[1]);
  if (!first || !second)
    return std::nullopt;
  return std::pair{*first, *second};
}

// A failed write is only logged; the callers are not told and carry on.
void write_text(const fs::path &path, const std::string &text) {
  if (auto written = format::atomic_write_file(
          path.string(), {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()});
      !written)
    log(LogLevel::Warn, kTarget,
        fmt::format("saving {}: {}", path.string(), written.error().display()));
}

// A state file that does not read as the store's map may still hold the user's layout of
// another version; it is kept beside the file before the window's entry replaces it.
void set_aside_unreadable(const fs::path &path, const std::string &text) {
  const fs::path aside = path.string() + ".unreadable";
  log(LogLevel::Warn, kTarget,
      fmt::format("{} is not a saved window state; keeping it as {}", path.string(),
                  aside.string()));
  write_text(aside, text);
}

// Sets one entry of the store, keeping every other; an unchanged entry is not written again.
void store_entry(const fs::path &path, const char *key, const Json &value) {
  const auto text_before = read_file(path);
  auto before = read_map(text_before);
  // An empty file holds nothing worth keeping, so it is replaced without a copy being set aside.
  if (text_before && !text_before->empty() && !before)
    set_aside_unreadable(path, *text_before);
  Json map = before.value_or(Json::object());
  // The value goes into the map as text, so the file holds entries of the form "window":
  // "{\"fullscreen\":false}".
  const std::string value_text = value.dump();
  // Comparing text is enough because the library keeps object keys sorted, so equal values dump to
  // equal strings.
  if (before && map.contains(key) && map[key] == value_text)
    return; // unchanged since the last save
  map[key] = value_text;
  write_text(path, map.dump(1));
}

} // namespace

// Text that is not a map at all is no fault here. check_saved_window_state therefore leaves such a
// file in place, and store_entry sets it aside at the next save.
std::optional<std::string> saved_state_fault(const std::string &text) {
  const auto map = read_map(text);
  if (!map)
    return std::nullopt;
  for (const auto &[key, value_text] : map->items()) {
    // The parser has its own depth limit and can refuse an entry before value_fault sees it, so
    // that error is reported as a fault too. Entries that fail to parse for other reasons are
    // skipped, and the loaders treat them as absent.
    const auto parsed = codecs::parse_bounded_json(value_text.get<std::string>());
    if (!parsed && parsed.error().kind == codecs::JsonReadError::Kind::TooDeep)
      return fmt::format("{}: nested too deeply", key);
    if (!parsed)
      continue;
    const Json &value = *parsed;
    if (auto fault = value_fault(value, 0))
      return fmt::format("{}: {}", key, *fault);
    if (key == kMemoryKey)
      if (auto zoom = zoom_factor(value); zoom && (*zoom < kMinZoom || *zoom > kMaxZoom))
        return fmt::format("{}: zoom factor {}", key, *zoom);
  }
  return std::nullopt;
}

void check_saved_window_state(const fs::path &path) {
  const auto text = read_file(path);
  if (!text)
    return;
  const auto fault = saved_state_fault(*text);
  if (!fault)
    return;
  log(LogLevel::Warn, kTarget,
      fmt::format("ignoring saved window layout {}: {}", path.string(), *fault));
  std::error_code ec;
  // With the error_code overload a failed removal is logged instead of thrown.
  fs::remove(path, ec);
  if (ec)
    log(LogLevel::Warn, kTarget,
        fmt::format("could not remove {}: {}", path.string(), ec.message()));
}

// True unless a position was stored. save_window_geometry writes null when it has none, so a null
// counts the same as a missing key.
bool window_opens_centred(const fs::path &path) {
  const auto map = read_map(read_file(path));
  if (!map)
    return true;
  const auto window = entry_value(*map, "window");
  if (!window || !window->is_object())
    return true;
  const auto position = window->find("outer_position_pixels");
  return position == window->end() || position->is_null();
}

// Grows the window to its minimum size and moves it by half the growth, which keeps its centre in
// place. Size 800 by 600 at (100, 50) with a minimum of 1000 by 600 becomes 1000 by 600 at (0,
// 50). Without both a size and a minimum, only the fullscreen flag is changed.
WindowGeometry adjust_window_geometry(WindowGeometry geometry) {
  geometry.fullscreen = false;
  if (!geometry.size || !geometry.min_size)
    return geometry;
  auto [width, height] = *geometry.size;
  const auto [min_width, min_height] = *geometry.min_size;
  // NaN stands for no minimum on that axis and must be tested first, as converting NaN to int is
  // undefined. Fractions round up, so a minimum of 640.5 asks for 641.
  const int grown_width =
      std::isnan(min_width) ? width : std::max(width, int(std::ceil(min_width)));
  const int grown_height =
      std::isnan(min_height) ? height : std::max(height, int(std::ceil(min_height)));
  if (geometry.position && (grown_width != width || grown_height != height)) {
    geometry.position->first -= (grown_width - width) / 2;
    geometry.position->second -= (grown_height - height) / 2;
  }
  geometry.size = std::pair{grown_width, grown_height};
  return geometry;
}

// Leaves min_size as it was constructed, so the caller has to supply it before
// adjust_window_geometry can enlarge the window.
WindowGeometry saved_window_geometry(const fs::path &path) {
  WindowGeometry geometry;
  const auto map = read_map(read_file(path));
  if (!map)
    return geometry;
  const auto window = entry_value(*map, "window");
  if (!window || !window->is_object())
    return geometry;
  geometry.position = int_pair(*window, "outer_position_pixels");
  geometry.size = int_pair(*window, "inner_size");
  geometry.fullscreen = window->value("fullscreen", false);
  return geometry;
}

void save_window_geometry(const fs::path &path, const WindowGeometry &geometry) {
  Json window = Json::object();
  window["outer_position_pixels"] =
      geometry.position ? Json::array({geometry.position->first, geometry.position->second})
                        : Json();
  // An unknown size is left out, whereas an unknown position is written as null; int_pair reads
  // both back as none.
  if (geometry.size)
    window["inner_size"] = Json::array({geometry.size->first, geometry.size->second});
  window["fullscreen"] = geometry.fullscreen;
  store_entry(path, "window", window);
}

// Needs a current ImGui context, as both the settings and the zoom go straight into it.
void load_toolkit_memory(const fs::path &path) {
  const auto map = read_map(read_file(path));
  if (!map)
    return;
  const auto memory = entry_value(*map, kMemoryKey);
  if (!memory || !memory->is_object())
    return;
  const auto settings = memory->find("settings");
  if (settings != memory->end() && settings->is_string()) {
    const auto &text = settings->get_ref<const std::string &>();
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
  }
  // The range is tested here as well, since check_saved_window_state may have failed to remove the
  // file. A zoom outside 0.1 to 10 leaves the present scale alone.
  if (auto zoom = zoom_factor(*memory); zoom && *zoom >= kMinZoom && *zoom <= kMaxZoom)
    ImGui::GetIO().FontGlobalScale = float(*zoom);
}

void save_toolkit_memory(const fs::path &path) {
  std::size_t size = 0;
  const char *settings = ImGui::SaveIniSettingsToMemory(&size);
  ImGuiIO &io = ImGui::GetIO();
  // ImGui raises this flag to ask for a save and leaves it to the program to lower it; left up, it
  // would keep asking.
  io.WantSaveIniSettings = false;
  Json memory = Json::object();
  // The buffer belongs to ImGui and is reused by its next save, so the text is copied.
  memory["settings"] = std::string(settings, size);
  memory["options"] = {{"zoom_factor", double(io.FontGlobalScale)}};
  store_entry(path, kMemoryKey, memory);
}

} // namespace app
