// The typed file-handling, export, performance and scratch-disk records and their readers.

#include "preference_records_support.hpp"

#include "preferences/file_handling_fields.hpp"
#include "preferences/file_handling_readers.hpp"

#include "engine/scratch_disks.hpp"
#include "settings/preferences.hpp"

namespace {

using namespace app;
using prefs_testing::read_text;

// Checks how file handling, export, performance and scratch disk settings pass between JSON and
// typed records. Records and choice names are first compared with the settings tables; the readers
// are then run on small JSON texts through read_text, which also expects the cursor to be at the
// end after a successful read. Results are optional-like, so a test asserts success before it
// looks inside, or expects failure and inspects the error text.
TEST(FileHandlingRecords, MatchTheirTables) {
  using settings::section_type;
  prefs_testing::expect_matches_table<FileHandling>(*section_type("fileHandling"));
  prefs_testing::expect_matches_table<Export>(*section_type("export"));
  prefs_testing::expect_matches_table<Performance>(*section_type("performance"));
  prefs_testing::expect_matches_table<ScratchDisks>(*section_type("scratchDisks"));

  using prefs_testing::expect_choice_names;
  // The key picks the field whose table choices are compared, and the order of the names counts as
  // well as their spelling.
  expect_choice_names<SavePolicy>(*section_type("fileHandling"), "imagePreviews");
  expect_choice_names<QuickExportFormat>(*section_type("export"), "quickExportFormat");
  expect_choice_names<QuickExportLocation>(*section_type("export"), "quickExportLocation");
  expect_choice_names<ExportMetadata>(*section_type("export"), "metadata");
  expect_choice_names<RenderingMode>(*section_type("performance"), "renderingMode");
  expect_choice_names<GpuBackend>(*section_type("performance"), "gpuBackend");
  expect_choice_names<LinuxDisplayServer>(*section_type("performance"), "linuxDisplayServer");
}

TEST(FileHandlingRecords, DefaultDisksAreTheEnginesDefaultList) {
  // The engine's list is JSON. It is decoded here and compared with an encoded default record
  // below, so both directions must agree.
  const auto disks = decode_record<std::vector<ScratchDisk>>(engine::default_scratch_disks());
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].path, "(system temp)");
  EXPECT_TRUE(disks[0].enabled);
  EXPECT_EQ(encode_value(ScratchDisks{}.disks), engine::default_scratch_disks());
}

TEST(FileHandlingRecords, ReadersGiveTypedValues) {
  // Keys match by exact case, so "Autosave" is skipped as unknown and autosave stays true. An
  // object with one choice name and a null payload, such as {"ask": null}, means the same as the
  // bare name.
  const auto file = read_text(read_file_handling,
                              R"({"recentFiles": ["a", "b", "a"], "Autosave": false,
                                  "imagePreviews": {"ask": null}, "autosaveMinutes": 0})");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->recent_files, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_TRUE(file->autosave);
  EXPECT_EQ(file->image_previews, SavePolicy::Ask);
  // Zero is kept as written and not replaced by the default.
  EXPECT_EQ(file->autosave_minutes, 0u);

  // In array form the first element is quickExportFormat; the fields after it, such as
  // jpeg_quality at 85, keep their defaults.
  const auto exported = read_text(read_export_prefs, R"(["jpg"])");
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->quick_export_format, QuickExportFormat::Jpg);
  EXPECT_EQ(exported->jpeg_quality, 85u);

  const auto performance = read_text(read_performance, R"({"renderingMode": "gpu"})");
  ASSERT_TRUE(performance);
  EXPECT_EQ(performance->rendering_mode, RenderingMode::Gpu);
  EXPECT_EQ(performance->gpu_backend, GpuBackend::Auto);
}

TEST(FileHandlingRecords, ScratchDisks) {
  // Leaving out "disks" gives the single default disk, in object and array form alike, while an
  // explicit empty list stays empty.
  EXPECT_EQ(read_text(read_scratch_disks, "{}")->disks.size(), 1u);
  EXPECT_TRUE(read_text(read_scratch_disks, "[]")->disks.at(0).enabled);
  EXPECT_TRUE(read_text(read_scratch_disks, R"({"disks": []})")->disks.empty());

  // Entries may mix object and array form. A listed disk without "enabled" is off, unlike the
  // default disk, and {} gives an empty path.
  const auto list = read_text(read_scratch_disk_list, R"([{"path": "/a"}, ["/b", true], {}])");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].path, "/a");
  EXPECT_FALSE((*list)[0].enabled);
  EXPECT_TRUE((*list)[1].enabled);
  EXPECT_EQ((*list)[2].path, "");
  EXPECT_FALSE(read_text(read_scratch_disk_list, "null"));
}

TEST(FileHandlingRecords, ChoiceReaders) {
  // The rendering mode is optional: null is a successful read that holds nullopt, so value()
  // unwraps the read and not the mode. The GPU backend below refuses null.
  EXPECT_EQ(read_text(read_rendering_mode, "null").value(), std::nullopt);
  EXPECT_EQ(read_text(read_rendering_mode, R"("cpu")").value(), RenderingMode::Cpu);
  EXPECT_EQ(read_text(read_gpu_backend, R"({"gl": null})").value(), GpuBackend::Gl);
  EXPECT_EQ(read_text(read_linux_display_server, R"("x11")").value(), LinuxDisplayServer::X11);
  EXPECT_EQ(read_text(read_quick_export_location, R"("sameFolder")").value(),
            QuickExportLocation::SameFolder);
  EXPECT_EQ(read_text(read_export_metadata, R"("all")").value(), ExportMetadata::All);
  EXPECT_EQ(read_text(read_quick_export_format, R"("webp")").value(), QuickExportFormat::Webp);

  const auto null_backend = read_text(read_gpu_backend, "null");
  ASSERT_FALSE(null_backend);
  EXPECT_TRUE(null_backend.error().text.starts_with("expected value")) << null_backend.error().text;
  // Choice names are case-sensitive, and the message lists the accepted names. Only the start is
  // compared because the position follows it.
  const auto unknown = read_text(read_save_policy, R"("Always")");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().text.starts_with(
      "unknown variant `Always`, expected one of `always`, `never`, `ask`"))
      << unknown.error().text;
  // The payload of the object form must be null, so 1 is refused even under a known name.
  EXPECT_FALSE(read_text(read_quick_export_format, R"({"webp": 1})"));
}

TEST(FileHandlingRecords, SpellingTests) {
  // The match functions take the bare spelling without JSON quotes and answer nullopt for an
  // unknown, wrongly cased or empty name.
  EXPECT_EQ(match_quick_export_format("gif"), QuickExportFormat::Gif);
  EXPECT_EQ(match_quick_export_format("GIF"), std::nullopt);
  EXPECT_EQ(match_gpu_backend("dx12"), GpuBackend::Dx12);
  EXPECT_EQ(match_gpu_backend(""), std::nullopt);
}

} // namespace
