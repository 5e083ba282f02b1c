/*
 * Pulls the performance settings and the title bar choice out of a preferences file, with defaults
 * wherever the file is absent or does not read. The performance reader walks the JSON field by
 * field, so a field of the wrong type costs only that field, while the title bar reader hands the
 * whole text to load_preferences and takes its answer or the default. Both get their bytes through
 * one helper that turns down text that is not UTF-8.
 */
#include "app/startup_preferences.hpp"

#include "app/preferences.hpp"
#include "app/text.hpp"
#include "codecs/bounded_json.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::optional<std::string> read_text(const std::optional<fs::path> &path) {
  if (!path)
    return std::nullopt;
  std::error_code ec;
  // On Linux a directory can be opened for reading and fails only at the first read, so it is
  // turned down beforehand. With the error_code overload a failed lookup gives false instead of
  // throwing, and the open below decides.
  if (fs::is_directory(*path, ec))
    return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::stringstream text;
  // An empty file sets failbit on text, not on in, so it comes back as an empty string.
  text << in.rdbuf();
  if (in.bad())
    return std::nullopt;
  std::string bytes = text.str();
  if (!is_utf8(bytes))
    return std::nullopt;
  return bytes;
}

} // namespace

PerformancePreferences read_performance_preferences(const std::optional<fs::path> &path) {
  PerformancePreferences out;
  const auto text = read_text(path);
  if (!text)
    return out;
  // Text that does not parse becomes a null value, which the object test below rejects. That test
  // also has to come first because operator[] on a const Json needs the key to exist.
  const Json document = codecs::parse_bounded_json(*text).value_or(Json());
  if (!document.is_object() || !document.contains("performance") ||
      !document["performance"].is_object())
    return out;
  const Json &performance = document["performance"];
  if (auto it = performance.find("useGpu"); it != performance.end() && it->is_boolean())
    out.use_gpu = it->get<bool>();
  if (auto it = performance.find("gpuBackend"); it != performance.end() && it->is_string())
    out.gpu_backend = match_gpu_backend(it->get<std::string>()).value_or(GpuBackend::Auto);
  if (auto it = performance.find("lowLatencyDrawing"); it != performance.end() && it->is_boolean())
    out.low_latency_drawing = it->get<bool>();
  const auto mode = performance.find("renderingMode");
  const std::string word =
      mode != performance.end() && mode->is_string() ? mode->get<std::string>() : "";
  out.rendering_mode_set = word == "auto" || word == "gpu" || word == "cpu";
  // A recognised word wins over the other fields: useGpu false with renderingMode "gpu" gives Gpu.
  // Without one, useGpu false or the Cpu backend gives Cpu, and otherwise the default mode stays.
  if (word == "auto")
    out.rendering_mode = RenderingMode::Auto;
  else if (word == "gpu")
    out.rendering_mode = RenderingMode::Gpu;
  else if (word == "cpu" || !out.use_gpu || out.gpu_backend == GpuBackend::Cpu)
    out.rendering_mode = RenderingMode::Cpu;
  return out;
}

bool read_system_title_bar(const std::optional<fs::path> &path) {
  auto text = read_text(path);
  if (!text)
    return default_preferences().interface.system_title_bar;
  auto loaded = load_preferences(std::move(*text));
  return loaded ? loaded->interface.system_title_bar
                : default_preferences().interface.system_title_bar;
}

} // namespace app
