// The document file services: the staged background save, its cancellation, the fault guard and
// the automation-confined services.

#include "app/file_services.hpp"
#include "format/dir_bundle_writer.hpp"
#include "startup_test_support.hpp"

#include "doc/document.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Runs the background save, the fault guard and the automation services against real files in
// fresh test folders. The save tests hand save_document a Writer of their own, so they can look at
// the job at the moment the bytes are handed over, or prove that this moment never came. SaveJob
// carries what both sides share: the progress with its cancelled flag, and the commit state. The
// automation test opens an input and an output root, then reads, writes and opens a bundle by
// names relative to them.
doc::Document small_document() {
  return doc::new_document("small", 4, 3, color::ColorMode::Rgb, color::SampleFormat::U8);
}

TEST(FileServices, SaveStagesAndProgressNeverGoesBack) {
  const auto folder = startup_test::fresh_folder("save");
  app::SaveJob job;
  std::vector<float> seen;
  const app::Writer write = [&](const std::string &path, std::span<const std::uint8_t> bytes) {
    // Sampled inside the writer, so it shows the progress at the time of writing. The single 0.85
    // expected below also proves that the writer ran exactly once.
    seen.push_back(job.progress->fraction.load());
    EXPECT_EQ(engine::job_progress_message(*job.progress), "Writing");
    startup_test::write_text(path, std::string(bytes.begin(), bytes.end()));
    // An empty optional means the write succeeded; a string would be the error.
    return std::optional<std::string>();
  };
  const auto path = (folder / "out.png").string();
  auto saved = app::save_document(small_document(), path, {}, job, write);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(seen, std::vector<float>{0.85f});
  EXPECT_EQ(job.progress->fraction.load(), 1.0f);
  // The commit state ends at 1 after a finished save. The next test stores 2 to mark a job as
  // abandoned.
  EXPECT_EQ(job.commit->load(), 1);
  // The hex escape stops after 89 because P is not a hex digit, so the literal is the byte 0x89
  // followed by "PNG".
  EXPECT_TRUE(startup_test::read_text(path).starts_with("\x89PNG"));
}

TEST(FileServices, CancelledBeforeWritingLeavesTheTargetAlone) {
  const auto folder = startup_test::fresh_folder("save");
  const auto path = (folder / "out.png").string();
  startup_test::write_text(path, "old");
  bool wrote = false;
  // This writer only records that it was called. Together with the old file contents it shows that
  // nothing reached the target by either route.
  const app::Writer write = [&](const std::string &, std::span<const std::uint8_t>) {
    wrote = true;
    return std::optional<std::string>();
  };
  app::SaveJob job;
  job.progress->cancelled = true;
  EXPECT_EQ(app::save_document(small_document(), path, {}, job, write).error(), "cancelled");
  // A second job is needed: the first one already has its cancelled flag set, which would hide
  // whether the commit state alone stops the save.
  app::SaveJob abandoned;
  abandoned.commit->store(2);
  EXPECT_EQ(app::save_document(small_document(), path, {}, abandoned, write).error(), "cancelled");
  EXPECT_FALSE(wrote);
  EXPECT_EQ(startup_test::read_text(path), "old");
}

TEST(FileServices, GuardTurnsAFaultIntoItsTextAndLogsTheFault) {
  // Capture has to begin before the guarded call and end before the checks, so that the log text
  // is complete and later failure output is not swallowed.
  testing::internal::CaptureStderr();
  // The lambda spells out its return type because a body that only throws would otherwise be
  // deduced as void.
  const auto faulty = app::guarded<int>(
      "Save", []() -> std::expected<int, std::string> { throw std::runtime_error("boom"); });
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(faulty.error(),
            "Save failed with an internal error (logged); your open documents are unchanged");
  EXPECT_NE(logged.find("ERROR [main] sorvanta::crash_guard: Lumivandre internal error: boom"),
            std::string::npos)
      << logged;
}

TEST(FileServices, AutomationServicesStayUnderTheirRoots) {
  const auto folder = startup_test::fresh_folder("roots");
  startup_test::write_text(folder / "in" / "a.txt", "hello");
  std::filesystem::create_directories(folder / "out");
  auto roots =
      automation::AutomationRoots::open((folder / "in").string(), (folder / "out").string());
  // The roots are moved out of this result just below, so an unsuccessful open has to end the test
  // here.
  ASSERT_TRUE(roots);
  const auto services = app::automation_services(
      std::make_shared<const automation::AutomationRoots>(std::move(*roots)));
  const auto read = services.automation_read("a.txt");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->first, "a.txt");
  EXPECT_EQ(std::string(read->second.begin(), read->second.end()), "hello");
  // This path leads back to the very file that was just read, yet it is refused because it steps
  // out of the root on the way.
  EXPECT_FALSE(services.automation_read("../in/a.txt"));
  const std::string bytes = "written";
  // The write returns an error if there is one, so a false result is success; the file under the
  // output root confirms it.
  EXPECT_FALSE(services.automation_write(
      "b.txt", {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()}));
  EXPECT_EQ(startup_test::read_text(folder / "out" / "b.txt"), "written");
  // The check and the gate report in opposite senses: the check returns a value when it refuses,
  // the gate returns a value when it lets the command through.
  const auto refused = services.automation_check("image.mode.grayscale", nlohmann::json::object());
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "automation command `image.mode.grayscale` uses ambient filesystem paths and "
                      "is disabled; use capability-scoped document methods");
  const auto gated = services.automation_gate("image.mode.grayscale", nlohmann::json::object());
  ASSERT_FALSE(gated);
  EXPECT_EQ(gated.error().display(), *refused) << "the gate answers the same text";
  EXPECT_TRUE(services.automation_gate("layer.new.layer", nlohmann::json::object()));

  format::SaveCache cache;
  // The bundle is made with the real writer inside the input root, so the service can open it by
  // its bare name.
  ASSERT_TRUE(format::save_directory_bundle(
      cache, doc::new_document("kept", 3, 2, color::ColorMode::Rgb, color::SampleFormat::U8),
      folder / "in" / "kept.velmar", {}));
  auto bundle = services.automation_open_bundle("kept.velmar");
  ASSERT_TRUE(bundle) << bundle.error();
  const auto *opened = std::get_if<app::OpenedBundle>(&*bundle);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->name, "kept.velmar");
  EXPECT_EQ(opened->document.name, "kept");
  // A plain file is not an error here. The call succeeds with NotABundleFolder, which lets the
  // caller tell it apart from a failed open.
  auto file = services.automation_open_bundle("a.txt");
  ASSERT_TRUE(file);
  EXPECT_TRUE(std::holds_alternative<app::NotABundleFolder>(*file)) << "read it as a file instead";
}

} // namespace
