// Moving crash-recovery autosaves from the settings folder into the recovery folder.

#include "app/app_services.hpp"
#include "app/recovery_migration.hpp"
#include "app/recovery_state.hpp"

#include "startup_test_support.hpp"
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Exercises the way autosaves reach the recovery folder and are written there. The migration tests
// build a throwaway tree, place files in the old folder, the recovery folder or the staging
// folders beside them, run migrate_recovery_autosaves and check what is left on both sides. The
// later tests cover the sweep of stale temporary files when the services are built, and
// RecoveryState, which takes a document first and hands out the outcome later through reports().
struct RecoveryLayout {
  fs::path root;
  fs::path settings;
  fs::path data;
  app::RecoveryFolders folders;
};

RecoveryLayout recovery_layout() {
  RecoveryLayout layout;
  layout.root = startup_test::fresh_folder("root");
  layout.settings = layout.root / "config" / "Lumivandre";
  layout.data = layout.root / "data";
  // A platform settings folder together with a data folder makes the old and the new recovery
  // folder differ, so there is something to migrate. The tests dereference both optional paths on
  // that basis.
  app::ConfigDir dir{layout.settings, std::nullopt, app::ConfigDirSource::Platform};
  layout.folders = app::recovery_folders(dir, layout.data);
  return layout;
}

TEST(RecoveryMigration, StagedNames) {
  // A staged name is a dot, the base, a dot, two numbers joined by a hyphen, and the suffix. The
  // base may hold dots itself, so ".a.b.velmar.9-0.held" gives "a.b.velmar". An empty base, a
  // missing number, a letter among the digits or no leading dot gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {".Recovery.123-4.held", "Recovery"},   {".a.b.velmar.9-0.held", "a.b.velmar"},
      {".Recovery.12x-4.held", std::nullopt}, {".Recovery.123.held", std::nullopt},
      {"Recovery.1-2.held", std::nullopt},    {"..1-2.held", std::nullopt},
      {".Recovery.1-.held", std::nullopt}};
  for (const auto &[name, base] : cases)
    EXPECT_EQ(app::staged_base(name, ".held"), base) << name;
  // Names made by staged_path must be readable by staged_base, or leftovers of a broken-off move
  // could not be matched to their folder.
  const auto staged = app::staged_path("/x/Recovery", ".moving");
  ASSERT_TRUE(staged);
  EXPECT_EQ(app::staged_base(staged->filename().string(), ".moving"), "Recovery");
}

TEST(RecoveryMigration, FoldersByKindOfSettingsFolder) {
  const app::ConfigDir portable{fs::path("/p/LumivandreData"), std::nullopt,
                                app::ConfigDirSource::Portable};
  // A portable setup keeps its recovery files beside its settings even when a data folder is
  // given. Old and new are then the same path.
  const auto same = app::recovery_folders(portable, fs::path("/data"));
  EXPECT_EQ(same.recovery, fs::path("/p/LumivandreData/Recovery"));
  EXPECT_EQ(same.recovery, same.old);
  const app::ConfigDir user{fs::path("/c/Lumivandre"), std::nullopt,
                            app::ConfigDirSource::Platform};
  // Without a data folder the recovery files stay under the settings folder.
  EXPECT_EQ(app::recovery_folders(user, std::nullopt).recovery, fs::path("/c/Lumivandre/Recovery"));
  EXPECT_EQ(app::recovery_folders(user, fs::path("/data")).recovery,
            fs::path("/data/Lumivandre/Recovery"));
}

TEST(RecoveryMigration, NothingToMoveCreatesNoLock) {
  const auto layout = recovery_layout();
  EXPECT_EQ(app::migrate_recovery_autosaves(layout.folders), layout.folders.recovery);
  EXPECT_FALSE(fs::exists(layout.data / "Lumivandre" / "recovery-migration.lock"));
  // The second run finds an old folder that exists but is empty, a different case from the missing
  // one above.
  fs::create_directories(*layout.folders.old);
  EXPECT_EQ(app::migrate_recovery_autosaves(layout.folders), layout.folders.recovery);
  EXPECT_FALSE(fs::exists(*layout.folders.old)) << "an empty old folder is removed";
}

TEST(RecoveryMigration, WholeFolderMoves) {
  const auto layout = recovery_layout();
  startup_test::write_text(*layout.folders.old / "k1.json", "{}");
  // An autosave can be a record file plus a bundle folder of the same key, so the move has to
  // carry nested content too.
  startup_test::write_text(*layout.folders.old / "k1.velmar" / "manifest.json", "m");
  EXPECT_EQ(app::migrate_recovery_autosaves(layout.folders), layout.folders.recovery);
  EXPECT_FALSE(fs::exists(*layout.folders.old));
  EXPECT_EQ(startup_test::read_text(*layout.folders.recovery / "k1.velmar" / "manifest.json"), "m");
}

TEST(RecoveryMigration, MergeSkipsKeysAlreadyThere) {
  const auto layout = recovery_layout();
  const fs::path &old = *layout.folders.old;
  const fs::path &recovery = *layout.folders.recovery;
  startup_test::write_text(old / "same.velmar" / "m", "old");
  // The recovery folder has only the bundle of "same", not its record. The key still counts as
  // taken, so this record stays behind rather than being paired with a bundle from another save.
  startup_test::write_text(old / "same.json", "old");
  startup_test::write_text(old / "other.json", "manifest only");
  // Temporary files of unfinished writes move along under their own names.
  startup_test::write_text(old / ".x.velmar.1-1.vmsave.tmp", "t");
  startup_test::write_text(recovery / "same.velmar" / "m", "new");
  EXPECT_EQ(app::migrate_recovery_autosaves(layout.folders), recovery);
  EXPECT_EQ(startup_test::read_text(recovery / "same.velmar" / "m"), "new");
  EXPECT_TRUE(fs::exists(old / "same.json")) << "both files of the key stay";
  EXPECT_EQ(startup_test::read_text(recovery / "other.json"), "manifest only");
  EXPECT_TRUE(fs::exists(recovery / ".x.velmar.1-1.vmsave.tmp"));
}

TEST(RecoveryMigration, RepairsAnInterruptedMove) {
  const auto layout = recovery_layout();
  const fs::path parent = layout.folders.old->parent_path();
  // This is the state after a move that stopped halfway: the old folder set aside as ".held" next
  // to its former place, and an incomplete copy as ".moving" next to the target. The held files
  // are the ones to keep, so k.json must end up as "held" and not "partial".
  startup_test::write_text(parent / ".Recovery.99-0.held" / "k.json", "held");
  startup_test::write_text(
      layout.folders.recovery->parent_path() / ".Recovery.99-1.moving" / "k.json", "partial");
  // Ends in the staging suffix but lacks the leading dot and the numbers, so the cleanup must
  // leave it alone.
  startup_test::write_text(layout.folders.recovery->parent_path() / "keep.moving", "not staged");
  EXPECT_EQ(app::migrate_recovery_autosaves(layout.folders), layout.folders.recovery);
  EXPECT_EQ(startup_test::read_text(*layout.folders.recovery / "k.json"), "held");
  EXPECT_FALSE(fs::exists(parent / ".Recovery.99-0.held"));
  EXPECT_FALSE(fs::exists(layout.folders.recovery->parent_path() / ".Recovery.99-1.moving"));
  EXPECT_TRUE(fs::exists(layout.folders.recovery->parent_path() / "keep.moving"));
}

} // namespace

namespace {

TEST(RecoveryFolder, ServicesSweepStaleWritesAndListNothingWithoutAFolder) {
  const auto folder = startup_test::fresh_folder("recovery");
  const auto stale = folder / ".k.velmar.1-1.vmsave.tmp";
  const auto fresh = folder / ".k.velmar.1-2.vmsave.tmp";
  startup_test::write_text(stale, "old");
  startup_test::write_text(fresh, "new");
  // The sweep goes by the last write time and runs inside build_services, so the file has to be
  // aged before that call. The other file keeps its current time and survives.
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(49));
  const auto services = app::build_services(folder, nullptr);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(services.list_recoverable().empty());
  EXPECT_TRUE(app::build_services(std::nullopt, nullptr).list_recoverable().empty());
  const auto plain = app::build_services(std::nullopt, nullptr);
  EXPECT_FALSE(plain.automation_read || plain.automation_write || plain.automation_check ||
               plain.automation_save || plain.automation_open_bundle)
      << "no automation services without a control server";
}

} // namespace

namespace {

TEST(RecoveryState, AutosavesIntoTheFolderAndReportsOnce) {
  // The three numbers are written in lower-case hexadecimal and joined by underscores: 255 is ff,
  // 16 is 10.
  EXPECT_EQ(app::recovery_run_identifier(255, 16, 0), "ff_10_0");
  app::RecoveryState none(std::nullopt);
  auto document = std::make_shared<const doc::Document>(
      doc::new_document("draft", 8, 8, color::ColorMode::Rgb, color::SampleFormat::U8));
  // With no folder the error comes straight back from the call, and no report follows.
  EXPECT_EQ(none.autosave_document(document, 1), "no config directory");
  EXPECT_TRUE(none.reports().empty());
  const auto folder = startup_test::fresh_folder("recovery");
  app::RecoveryState state(folder);
  ASSERT_TRUE(state.run_id());
  // An empty return means only that the save was accepted. Whether the write succeeded is known
  // from the report.
  EXPECT_FALSE(state.autosave_document(document, 3));
  std::vector<app::AutosaveReport> reports;
  // Waits up to about five seconds for the save. reports() hands over what it has and forgets it,
  // so the loop keeps the first non-empty list for the checks below.
  for (int i = 0; i < 100 && reports.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    reports = state.reports();
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].document_id, document->id);
  EXPECT_EQ(reports[0].revision, 3u);
  EXPECT_FALSE(reports[0].error) << reports[0].error.value_or("");
  EXPECT_TRUE(state.reports().empty()) << "each report comes once";
  const std::string key = "doc-" + *state.run_id() + "-" + std::to_string(document->id);
  bool found = false;
  for (const auto &entry : fs::directory_iterator(folder))
    found = found || entry.path().filename().string().ends_with(".json");
  EXPECT_TRUE(found) << "a recovery record beside the bundle for " << key;
  state.forget(document->id);
}

} // namespace
