/*
 * Reports the program version, platform, graphics and monitor profiles, both as readable lines and
 * as JSON. The JSON form reuses the line builder under a temporary English setting, so its lines
 * stay the same whatever the interface language. Absent graphics or profile data is replaced by
 * empty defaults in the lines and the top-level fields.
 */
#include "editor_ui/system_info.hpp"

#include "editor_ui/translate.hpp"

#include <nlohmann/json.hpp>

namespace ui {
namespace {

// An absent text becomes JSON null, so the key is still present in the output.
nlohmann::json optional_text(const std::optional<std::string> &t) {
  return t ? nlohmann::json(*t) : nlohmann::json(nullptr);
}

} // namespace

// Every entry is read through its reading pointer and display_profiles, so both must be set
// whenever per_display is not empty.
nlohmann::json display_profiles_json(const SystemInfoSource &s) {
  nlohmann::json out = nlohmann::json::array();
  for (const DisplayStatus &d : s.per_display) {
    const DisplayReading &r = *d.reading;
    out.push_back({{"id", r.id},
                   {"name", r.name},
                   {"frame",
                    {{"x", r.frame.x},
                     {"y", r.frame.y},
                     {"width", r.frame.width},
                     {"height", r.frame.height}}},
                   {"profileName", optional_text(r.profile_name)},
                   {"main", s.main_display && *s.main_display == r.id},
                   {"status", display_status_json(d.info, *s.display_profiles)}});
  }
  return out;
}

std::vector<std::string> system_info_lines(const SystemInfoSource &s) {
  std::vector<std::string> lines;
  lines.push_back(std::string(kProductName) + " " + std::string(kVersionText));
  lines.push_back(fill_placeholders(tr("Platform: {os} {arch}"), {{"os", s.os}, {"arch", s.arch}}));
  // The loop runs over a temporary list, so its strings can be moved out instead of copied.
  for (std::string &l : gpu_status_lines(s.gpu_info ? *s.gpu_info : GpuInfo{}))
    lines.push_back(std::move(l));
  const DisplayProfiles none;
  const DisplayProfiles &profiles = s.display_profiles ? *s.display_profiles : none;
  for (std::string &l : monitor_profile_lines(profiles, s.main_display, s.overall, s.per_display))
    lines.push_back(std::move(l));
  return lines;
}

nlohmann::json system_info_json(const SystemInfoSource &s) {
  std::vector<std::string> english_lines;
  {
    // The braces end the English setting as soon as the lines are built, so the interface language
    // is back before the other fields are filled.
    const LanguageScope english_only(english());
    english_lines = system_info_lines(s);
  }
  const DisplayProfiles none;
  // nlohmann::json keeps object keys in sorted byte order.
  return {
      {"version", kVersionText},
      {"os", s.os},
      {"arch", s.arch},
      {"gpu", gpu_info_json(s.gpu_info ? *s.gpu_info : GpuInfo{})},
      {"monitor", display_status_json(s.overall, s.display_profiles ? *s.display_profiles : none)},
      {"displays", display_profiles_json(s)},
      {"lines", english_lines}};
}

} // namespace ui
