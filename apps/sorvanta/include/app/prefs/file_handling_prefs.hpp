#pragma once
// The "fileHandling", "export", "performance" and "scratchDisks" sections of preferences.json.
// Each record starts at the defaults a missing key reads as.

#include "app/gpu_backend.hpp"
#include "app/prefs/choice.hpp"
#include "settings/preferences.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

enum class SavePolicy : std::uint8_t { Always, Never, Ask };
// The engine's settings records name the quick-export format and metadata too.
using QuickExportFormat = settings::QuickExportFormat;
enum class QuickExportLocation : std::uint8_t { Ask, SameFolder };
using ExportMetadata = settings::QuickExportMetadata;
enum class LinuxDisplayServer : std::uint8_t { Auto, X11 };

template <> struct ChoiceNames<SavePolicy> {
  static constexpr std::array<std::string_view, 3> names{"always", "never", "ask"};
};
template <> struct ChoiceNames<QuickExportFormat> {
  static constexpr std::array<std::string_view, 4> names{"png", "jpg", "gif", "webp"};
};
template <> struct ChoiceNames<QuickExportLocation> {
  static constexpr std::array<std::string_view, 2> names{"ask", "sameFolder"};
};
template <> struct ChoiceNames<ExportMetadata> {
  static constexpr std::array<std::string_view, 3> names{"none", "copyright", "all"};
};
template <> struct ChoiceNames<LinuxDisplayServer> {
  static constexpr std::array<std::string_view, 2> names{"auto", "x11"};
};

// The format of an exact spelling ("png"), or none.
[[nodiscard]] std::optional<QuickExportFormat>
match_quick_export_format(std::string_view name) noexcept;

struct FileHandling {
  SavePolicy image_previews = SavePolicy::Always;
  bool lowercase_extension = true;
  bool save_in_background = true;
  bool autosave = true;
  std::uint32_t autosave_minutes = 10;
  bool recover_on_launch = true;
  bool ignore_exif_profile_tag = false;
  bool exr_aces_cg = false; // EXR files without colour information open as ACEScg
  bool ask_before_saving_layered_tiff = true;
  SavePolicy maximize_psd_compatibility = SavePolicy::Always;
  std::uint32_t rasterize_svg_groups_deeper_than = 100; // 0: never rasterised
  std::uint32_t recent_file_count = 20;
  std::vector<std::string> recent_files; // as written, however many
};

struct Export {
  QuickExportFormat quick_export_format = QuickExportFormat::Png;
  QuickExportLocation quick_export_location = QuickExportLocation::Ask;
  std::uint32_t jpeg_quality = 85;
  bool webp_lossless = true;
  std::uint32_t webp_quality = 85;
  ExportMetadata metadata = ExportMetadata::Copyright;
  bool convert_to_srgb = true;
};

struct Performance {
  std::uint32_t memory_usage_mb = 8192; // per open document: its pixels and its history
  std::uint32_t history_states = 50;
  std::uint32_t cache_levels = 4;
  std::uint32_t cache_tile_size = 8192;
  bool use_gpu = true;
  // Absent: the start-up plan goes by `use_gpu` and `gpu_backend`.
  std::optional<RenderingMode> rendering_mode;
  GpuBackend gpu_backend = GpuBackend::Auto;
  bool low_resolution_previews = true;
  bool low_latency_drawing = false; // vertical sync off from the next start
  LinuxDisplayServer linux_display_server = LinuxDisplayServer::Auto;
  std::uint32_t gpu_memory_mb = 0; // 0: automatic
  std::uint32_t effect_cache_mb = 768;
  bool legacy_compositing = false;
};

// One entry names only what it gives: a path alone is a disk that is not used.
struct ScratchDisk {
  std::string path;
  bool enabled = false;
};

struct ScratchDisks {
  std::vector<ScratchDisk> disks{{"(system temp)", true}};
};

} // namespace app
