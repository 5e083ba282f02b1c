/*
 * Reads the file-handling, export, performance and scratch-disk preferences, and their individual
 * choices, from a JSON cursor. Whole sections are looked up by name and choices by their C++ type.
 * The scratch-disk readers instead fetch the section's type description themselves, because the
 * list inside the section can also be read alone.
 */
#include "file_handling_readers.hpp"

#include "file_handling_fields.hpp"
#include "section_reader.hpp"

namespace app {
namespace {

// The lookup result is dereferenced without a test, so the settings description must contain a
// section of exactly this name.
const settings::Type &scratch_disks_type() { return *settings::section_type("scratchDisks"); }

} // namespace

// Works on a bare name with no cursor, so the result is an optional without error text or
// position.
std::optional<QuickExportFormat> match_quick_export_format(std::string_view name) noexcept {
  return match_choice<QuickExportFormat>(name);
}

PrefsResult<FileHandling> read_file_handling(JsonCursor &cursor) {
  return read_section_as<FileHandling>(cursor, "fileHandling");
}

PrefsResult<Export> read_export_prefs(JsonCursor &cursor) {
  return read_section_as<Export>(cursor, "export");
}

PrefsResult<Performance> read_performance(JsonCursor &cursor) {
  return read_section_as<Performance>(cursor, "performance");
}

PrefsResult<ScratchDisks> read_scratch_disks(JsonCursor &cursor) {
  return read_as<ScratchDisks>(cursor, scratch_disks_type());
}

// Takes the description of the "disks" member from the section's own type, so the list is read by
// the same description whether alone or inside its section.
PrefsResult<std::vector<ScratchDisk>> read_scratch_disk_list(JsonCursor &cursor) {
  return read_as<std::vector<ScratchDisk>>(cursor, member_type(scratch_disks_type(), "disks"));
}

PrefsResult<SavePolicy> read_save_policy(JsonCursor &cursor) {
  return read_choice_as<SavePolicy>(cursor);
}

PrefsResult<QuickExportFormat> read_quick_export_format(JsonCursor &cursor) {
  return read_choice_as<QuickExportFormat>(cursor);
}

PrefsResult<QuickExportLocation> read_quick_export_location(JsonCursor &cursor) {
  return read_choice_as<QuickExportLocation>(cursor);
}

PrefsResult<ExportMetadata> read_export_metadata(JsonCursor &cursor) {
  return read_choice_as<ExportMetadata>(cursor);
}

PrefsResult<std::optional<RenderingMode>> read_rendering_mode(JsonCursor &cursor) {
  // Static storage keeps the wrapped description alive for the whole program, and constexpr builds
  // it at compile time instead of on each call.
  static constexpr settings::Type optional_mode = settings::optional(choice_type<RenderingMode>);
  return read_as<std::optional<RenderingMode>>(cursor, optional_mode);
}

PrefsResult<GpuBackend> read_gpu_backend(JsonCursor &cursor) {
  return read_choice_as<GpuBackend>(cursor);
}

PrefsResult<LinuxDisplayServer> read_linux_display_server(JsonCursor &cursor) {
  return read_choice_as<LinuxDisplayServer>(cursor);
}

} // namespace app
