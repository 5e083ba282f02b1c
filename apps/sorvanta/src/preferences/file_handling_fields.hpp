/*
 * Ties each JSON key to the record member that holds its value, by specialising RecordFields once
 * per record with a compile-time tuple of key and member-pointer pairs. Generic record code can
 * then handle these records without a hand-written reader for each. A specialisation has to be
 * visible before that code is first instantiated for its record, which is why
 * file_handling_prefs.cpp includes this header. A C++ member can be renamed freely, but a changed
 * key string changes what the stored JSON must contain.
 */
#pragma once
// The keys of the file-handling, export, performance and scratch-disk records, in declaration
// order (the order of their array forms).

#include "record_codec.hpp"

#include "app/prefs/file_handling_prefs.hpp"

namespace app {

// An array form carries no keys, so position alone picks the member: autosaveMinutes is the fifth
// entry, index 4. A field inserted above it would move it to index 5 and shift the meaning of
// every later element.
template <> struct RecordFields<FileHandling> {
  static constexpr auto fields = std::tuple{
      field("imagePreviews", &FileHandling::image_previews),
      field("lowercaseExtension", &FileHandling::lowercase_extension),
      field("saveInBackground", &FileHandling::save_in_background),
      field("autosave", &FileHandling::autosave),
      field("autosaveMinutes", &FileHandling::autosave_minutes),
      field("recoverOnLaunch", &FileHandling::recover_on_launch),
      field("ignoreExifProfileTag", &FileHandling::ignore_exif_profile_tag),
      field("exrAcesCg", &FileHandling::exr_aces_cg),
      field("askBeforeSavingLayeredTiff", &FileHandling::ask_before_saving_layered_tiff),
      field("maximizePsdCompatibility", &FileHandling::maximize_psd_compatibility),
      field("rasterizeSvgGroupsDeeperThan", &FileHandling::rasterize_svg_groups_deeper_than),
      field("recentFileCount", &FileHandling::recent_file_count),
      field("recentFiles", &FileHandling::recent_files),
  };
};

template <> struct RecordFields<Export> {
  static constexpr auto fields = std::tuple{
      field("quickExportFormat", &Export::quick_export_format),
      field("quickExportLocation", &Export::quick_export_location),
      field("jpegQuality", &Export::jpeg_quality),
      field("webpLossless", &Export::webp_lossless),
      field("webpQuality", &Export::webp_quality),
      field("metadata", &Export::metadata),
      field("convertToSrgb", &Export::convert_to_srgb),
  };
};

template <> struct RecordFields<Performance> {
  static constexpr auto fields = std::tuple{
      field("memoryUsageMb", &Performance::memory_usage_mb),
      field("historyStates", &Performance::history_states),
      field("cacheLevels", &Performance::cache_levels),
      field("cacheTileSize", &Performance::cache_tile_size),
      field("useGpu", &Performance::use_gpu),
      field("renderingMode", &Performance::rendering_mode),
      field("gpuBackend", &Performance::gpu_backend),
      field("lowResolutionPreviews", &Performance::low_resolution_previews),
      field("lowLatencyDrawing", &Performance::low_latency_drawing),
      field("linuxDisplayServer", &Performance::linux_display_server),
      field("gpuMemoryMb", &Performance::gpu_memory_mb),
      field("effectCacheMb", &Performance::effect_cache_mb),
      field("legacyCompositing", &Performance::legacy_compositing),
  };
};

// In the array form of one disk the path comes first and the enabled flag second.
template <> struct RecordFields<ScratchDisk> {
  static constexpr auto fields = std::tuple{
      field("path", &ScratchDisk::path),
      field("enabled", &ScratchDisk::enabled),
  };
};

// The list is the record's only field, so its array form is an outer array of one element that
// itself holds the list of disks.
template <> struct RecordFields<ScratchDisks> {
  static constexpr auto fields = std::tuple{field("disks", &ScratchDisks::disks)};
};

} // namespace app
