#pragma once
// The readers of the file-handling, export, performance and scratch-disk sections and of their
// choices, each from the cursor positioned at the value.

#include "json_cursor.hpp"

#include "app/prefs/file_handling_prefs.hpp"

namespace app {

[[nodiscard]] PrefsResult<FileHandling> read_file_handling(JsonCursor &cursor);
[[nodiscard]] PrefsResult<Export> read_export_prefs(JsonCursor &cursor);
[[nodiscard]] PrefsResult<Performance> read_performance(JsonCursor &cursor);
// "disks" missing reads as engine::default_scratch_disks().
[[nodiscard]] PrefsResult<ScratchDisks> read_scratch_disks(JsonCursor &cursor);
[[nodiscard]] PrefsResult<std::vector<ScratchDisk>> read_scratch_disk_list(JsonCursor &cursor);

[[nodiscard]] PrefsResult<SavePolicy> read_save_policy(JsonCursor &cursor);
[[nodiscard]] PrefsResult<QuickExportFormat> read_quick_export_format(JsonCursor &cursor);
[[nodiscard]] PrefsResult<QuickExportLocation> read_quick_export_location(JsonCursor &cursor);
[[nodiscard]] PrefsResult<ExportMetadata> read_export_metadata(JsonCursor &cursor);
// null reads as absent.
[[nodiscard]] PrefsResult<std::optional<RenderingMode>> read_rendering_mode(JsonCursor &cursor);
[[nodiscard]] PrefsResult<GpuBackend> read_gpu_backend(JsonCursor &cursor);
[[nodiscard]] PrefsResult<LinuxDisplayServer> read_linux_display_server(JsonCursor &cursor);

} // namespace app
