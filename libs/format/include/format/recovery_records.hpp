#pragma once
// The read side of the recovery folder, where every autosaved document with key K has the
// directory bundle "K.velmar" and the record "K.json" (written by the autosave worker).
//
// Nothing here reports an error: a folder that cannot be listed lists nothing and cleans
// nothing, an unreadable or invalid record is skipped and stays on disk, failed deletions are
// ignored. Records are never deleted, nor is a bundle that a record or the orphan probe vouches
// for; a temporary file named for the running process is never deleted (an atomic write of this
// process may still be filling it). Everything runs on the calling thread.

#include "format/autosave.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace format {

struct FileAge {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// What the editor offers to recover: the record and the bundle folder it names.
struct RecoveryEntry {
  RecoveryInfo info;
  std::filesystem::path bundle;
};

// A record's text: one JSON object (keys in any order, unknown keys ignored, original_path may
// be missing, a repeated key invalid) or an array of the five values in record order.
[[nodiscard]] std::optional<RecoveryInfo> parse_recovery_record(std::string_view text);

// Every valid record whose bundle holds a manifest, and every bundle without a record whose
// manifest reads; newest saved_at first, equal ones by key.
[[nodiscard]] std::vector<RecoveryEntry> list_recoveries(const std::filesystem::path &folder);

// A "S.velmar" folder of the recovery folder with no "S.json" beside it and a readable
// manifest: listed under key S with revision 0 and the manifest's write time.
[[nodiscard]] std::optional<RecoveryEntry> probe_orphan_bundle(const std::filesystem::path &folder,
                                                               const std::filesystem::path &entry);

// Deletes stale temporary files and bundles nothing vouches for that are older than `age`.
void sweep_recovery_folder(const std::filesystem::path &folder, FileAge age);

// Whether the path was last written at least `age` ago (a write time in the future is not).
[[nodiscard]] bool is_older_than(const std::filesystem::path &path, FileAge age,
                                 bool missing_is_old);

// Deletes ".{name}.{pid}-{n}.vmsave.tmp" when older than `age` and not this process's.
void remove_stale_temp_file(const std::filesystem::path &path, FileAge age);

} // namespace format
