// Opening files as background jobs: small PNG and PNM files written by our own codecs at test
// time (on disk in a temporary folder, or as bytes in memory).

#include "engine_fixture.hpp"

#include "engine/file_open.hpp"
#include "engine/jobs.hpp"

#include "support/expected_matchers.hpp"

#include "cms/builtin_profiles.hpp"
#include "cms/profile_writer.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"
#include "io/save_document.hpp"
#include "raster/region.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Covers opening a file as a background job, from encoded bytes to a document in the engine. Most
// tests encode a tiny image, start the job and finish it; finishing commits the decoded document,
// which is either added or held back until a question about its colour profile is answered. Others
// call one stage directly: the job body for its progress reports and cancellation, the commit for
// profile rules and ids. Nearly all build their own engine, so indexes and ids start afresh.
std::vector<std::uint8_t> encoded(codecs::ImageFormat format, codecs::ChannelLayout layout,
                                  codecs::SampleType type, std::vector<std::uint8_t> samples,
                                  std::uint32_t width, std::uint32_t height,
                                  const std::shared_ptr<const cms::IccProfile> &icc = nullptr) {
  auto image = codecs::new_flat_image(width, height, layout, {type, std::move(samples)});
  EXPECT_TRUE(image.has_value());
  // Only a given profile is embedded; without one the file is untagged, which the colour checks
  // below depend on.
  if (icc)
    image->icc = *cms::profile_icc_bytes(*icc);
  auto bytes = codecs::save_image(*image, format, codecs::SaveOptions{});
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
  // The failed expectation above doesn't stop the function, so an encoding failure returns no
  // bytes here and never reads a missing value.
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// A 2 x 1 RGBA PNG: opaque red, then half-transparent blue.
std::vector<std::uint8_t> rgba_png(const std::shared_ptr<const cms::IccProfile> &icc = nullptr) {
  return encoded(codecs::ImageFormat::Png, codecs::ChannelLayout::Rgba, codecs::SampleType::U8,
                 {255, 0, 0, 255, 0, 0, 255, 128}, 2, 1, icc);
}

// The bytes are shared and const, so a job can go on reading them after the caller's own copy is
// gone.
engine::OpenSource in_memory(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Owns a folder on disk for the length of a test. The tests declare it before the engine, so it is
// destroyed after the engine and the files exist for as long as a job might read them.
class TempDir {
public:
  TempDir() {
    // `mkdtemp` replaces the six X characters in place, so it needs a writable string and not a
    // literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "openjob-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string write(const std::string &name, const std::vector<std::uint8_t> &bytes) const {
    const auto file = path_ / name;
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned. Binary mode keeps the bytes from being
    // translated as text.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  // Only builds the path and creates nothing, which is how a test names a file that doesn't exist.
  std::string path(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// An engine with no documents. The gate is declared first because the engine's initialiser passes
// it to the test commands, and members are initialised in order of declaration. The open functions
// are called directly, so none of these commands needs to open files.
struct EmptyEngine {
  std::shared_ptr<engine_test::SlowGate> gate = std::make_shared<engine_test::SlowGate>();
  engine::Engine engine =
      engine::engine_new(engine::make_command_table(engine_test::test_commands(gate)));
};

// Starts the job and blocks until it is finished and committed. A refusal to start is returned as
// the error, just like a failure of the job itself, so callers check one result for both.
engine::EngineResult<json> open_and_wait(engine::Engine &engine, const std::string &name,
                                         engine::OpenSource source) {
  auto started = engine::open_file_in_background(engine, name, std::move(source));
  if (!started)
    return std::unexpected(started.error());
  EXPECT_TRUE(started->job.has_value());
  return engine::finish_command(engine, *started->job);
}

// The reference points into the active document's state and is good only while the engine keeps
// that state.
const doc::Layer &only_layer(const engine::Engine &engine) {
  const auto &layers = engine::active_entry(engine)->state->layers;
  EXPECT_EQ(layers.size(), 1u);
  return layers.front();
}

TEST(OpenJob, DecodesAFileIntoOneLayerAndAddsIt) {
  TempDir dir;
  EmptyEngine s;
  const std::string path = dir.write("red.png", rgba_png());
  auto started = engine::open_file_in_background(s.engine, "red.png", engine::FilePath{path});
  ASSERT_THAT(started, HasValue());
  ASSERT_TRUE(started->job);
  ASSERT_EQ(s.engine.jobs.size(), 1u);
  EXPECT_EQ(s.engine.jobs[0].command, "file.open");
  EXPECT_EQ(s.engine.jobs[0].label, "Opening red.png");
  EXPECT_EQ(s.engine.jobs[0].params.json(), json({{"name", "red.png"}}));
  // The job belongs to no document, since the one it will make doesn't exist yet.
  EXPECT_FALSE(s.engine.jobs[0].document);
  // Started outside a command, the job must not leave a command scope open behind it.
  EXPECT_FALSE(s.engine.job_scope);

  const auto result = engine::finish_command(s.engine, *started->job);
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["document"], 0);
  EXPECT_EQ((*result)["name"], "red.png");
  EXPECT_EQ((*result)["warnings"], json::array());
  // The PNG was written without a profile, so there is nothing to compare with the working space
  // and the document is added at once.
  EXPECT_EQ((*result)["color"]["action"], "untagged");
  ASSERT_EQ(s.engine.documents.size(), 1u);
  EXPECT_EQ(s.engine.active_document, 0u);
  EXPECT_TRUE(s.engine.command_log.empty()); // opening is not a document change

  const doc::Document &document = *s.engine.documents[0].state;
  EXPECT_EQ(document.name, "red.png");
  EXPECT_EQ(document.size, (doc::DocumentSize{2, 1}));
  const doc::Layer &layer = only_layer(s.engine);
  EXPECT_EQ(layer.name, "Layer 0");
  EXPECT_EQ(s.engine.documents[0].active_layer, layer.id);
  // The second pixel has alpha byte 128, read back as 128/255. The blue stays at full strength, so
  // colour is not multiplied by alpha.
  std::vector<float> pixel(4);
  raster::read_pixel_f32(engine_test::surface_of(layer), 1, 0, pixel);
  EXPECT_EQ(pixel, (std::vector<float>{0, 0, 1, 128.0f / 255}));

  const auto status = engine::all_job_statuses(s.engine).back();
  EXPECT_EQ(status.state, "done");
  EXPECT_EQ(status.command, "file.open");
  // A finished job keeps the text of its last stage.
  EXPECT_EQ(status.message, "Preparing layers");
}

// The body reads through the open dispatcher, so a native bundle keeps its layers whatever the
// file is called.
TEST(OpenJob, ANativeBundleOpensWithItsLayers) {
  doc::Document saved = engine_test::small_document();
  saved.layers.push_back(engine_test::pixel_layer("Top"));
  auto bundle = io::save_document(saved, "kept.velmar", {});
  ASSERT_TRUE(bundle.has_value()) << bundle.error().display();
  for (const std::string name : {"kept.velmar", "renamed.png"}) {
    // The body is called directly on this thread with an empty control, so it must work with
    // neither a cancel check nor a progress callback.
    auto opened = engine::open_file_job_body(
        name, std::make_shared<const std::vector<std::uint8_t>>(bundle->bytes), 0, {});
    ASSERT_THAT(opened, HasValue()) << name;
    // The name comes from inside the bundle, so it stays the same when the file is called
    // `renamed.png`.
    EXPECT_EQ(opened->document.name, "kept.velmar") << name;
    ASSERT_EQ(opened->document.layers.size(), saved.layers.size()) << name;
    EXPECT_EQ(opened->document.layers.back().name, "Top") << name;
  }
}

TEST(OpenJob, LayoutsGiveTheModeDepthAndLayerOfTheFile) {
  struct Case {
    codecs::ImageFormat format;
    codecs::ChannelLayout layout;
    codecs::SampleType type;
    std::vector<std::uint8_t> samples; // one pixel
    color::ColorMode mode;
    color::SampleFormat depth;
    const char *layer;
    std::vector<float> pixel;
  };
  // The samples are raw bytes and the expected pixel includes alpha. Byte 51 is 51/255 = 0.2, and
  // the three RGB samples gain an alpha of 1. The two 0xff bytes form one 16-bit grey of 65535,
  // which reads as 1 in either byte order. The last case is white with an alpha of 0, which must
  // keep its grey value.
  const Case cases[] = {
      {codecs::ImageFormat::Pnm,
       codecs::ChannelLayout::Rgb,
       codecs::SampleType::U8,
       {0, 51, 255},
       color::ColorMode::Rgb,
       color::SampleFormat::U8,
       "Background",
       {0, 0.2f, 1, 1}},
      {codecs::ImageFormat::Pnm,
       codecs::ChannelLayout::Gray,
       codecs::SampleType::U16,
       {0xff, 0xff},
       color::ColorMode::Grayscale,
       color::SampleFormat::U16,
       "Background",
       {1, 1}},
      {codecs::ImageFormat::Png,
       codecs::ChannelLayout::GrayA,
       codecs::SampleType::U8,
       {255, 0},
       color::ColorMode::Grayscale,
       color::SampleFormat::U8,
       "Layer 0",
       {1, 0}},
  };
  for (const auto &c : cases) {
    EmptyEngine s;
    const auto bytes = encoded(c.format, c.layout, c.type, c.samples, 1, 1);
    ASSERT_THAT(open_and_wait(s.engine, "file", in_memory(bytes)), HasValue());
    const doc::Document &document = *s.engine.documents.at(0).state;
    EXPECT_EQ(document.mode, c.mode);
    EXPECT_EQ(document.depth, c.depth);
    const doc::Layer &layer = only_layer(s.engine);
    EXPECT_EQ(layer.name, c.layer);
    // A file without alpha opens as the locked Background; the layer always has alpha.
    EXPECT_EQ(layer.locks.transparency, c.layer == std::string("Background"));
    EXPECT_EQ(layer.locks.position, c.layer == std::string("Background"));
    const raster::Surface &surface = engine_test::surface_of(layer);
    EXPECT_TRUE(surface.format.alpha);
    std::vector<float> pixel(c.pixel.size());
    raster::read_pixel_f32(surface, 0, 0, pixel);
    for (std::size_t i = 0; i < pixel.size(); ++i)
      EXPECT_NEAR(pixel[i], c.pixel[i], 1e-6) << static_cast<int>(c.layout) << " sample " << i;
  }
}

TEST(OpenJob, TheBodyReportsItsStagesInOrder) {
  std::vector<std::pair<float, std::string>> reports;
  // Never cancels and records each report that has a text. Reports with empty text only move the
  // fraction, so leaving them out keeps the list to the changes of stage.
  const engine::JobControl control{[] { return false; },
                                   [&](float fraction, std::string_view text) {
                                     if (!text.empty())
                                       reports.emplace_back(fraction, std::string(text));
                                   }};
  ASSERT_THAT(engine::open_file_job_body("a.png", in_memory(rgba_png()), 100, control), HasValue());
  // Reading covers the fractions up to 0.02, decoding those up to 0.95, and layer building the
  // rest. The body runs on this thread, so the order doesn't depend on timing.
  EXPECT_EQ(reports, (std::vector<std::pair<float, std::string>>{
                         {0.0f, "Reading"}, {0.02f, "Decoding"}, {0.95f, "Preparing layers"}}));
}

TEST(OpenJob, ACancelledOpenNeverAddsADocument) {
  // The body stops at each of its checkpoints: after reading, while building the layer, and
  // between layers.
  for (int allowed = 0; allowed < 3; ++allowed) {
    // The control answers no `allowed` times and yes from then on: with 0 the first check cancels,
    // with 2 the third. If the body made fewer than three checks, the last pass would succeed and
    // fail the test.
    int asked = 0;
    const engine::JobControl control{[&] { return asked++ >= allowed; }, {}};
    EXPECT_THAT(engine::open_file_job_body("a.png", in_memory(rgba_png()), 100, control),
                HasErrorText("cancelled"))
        << allowed;
  }

  EmptyEngine s;
  auto started = engine::open_file_in_background(s.engine, "a.png", in_memory(rgba_png()));
  ASSERT_THAT(started, HasValue());
  EXPECT_TRUE(engine::cancel_job(s.engine, *started->job));
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a result sent now is dropped
  // The wait returns one notice for the one job, and it must say cancelled even if the body had
  // already produced a document.
  const auto notices = engine::wait_for_jobs(s.engine);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<engine::JobCancelled>(notices[0].result));
  // Asking again after the notice was delivered still gives the cancelled error.
  EXPECT_THAT(engine::finish_command(s.engine, *started->job), HasErrorText("cancelled"));
  EXPECT_TRUE(s.engine.documents.empty());
  // Held documents are checked as well, because a decoded file can land there and not in the
  // document list.
  EXPECT_TRUE(s.engine.held_documents.empty());
}

TEST(OpenJob, DecoderAndReadFailuresLeaveTheEngineUnchanged) {
  TempDir dir;
  EmptyEngine s;
  // A document that is already open gives the failed opens something they could disturb: its
  // state, its place and its being active.
  engine::add_document(s.engine, engine_test::small_document());
  const engine::DocState before = s.engine.documents[0].state;

  const std::string garbage = dir.write("notes.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'});
  // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes together. Cutting
  // at 40 leaves both whole and breaks the next chunk, so the format is recognised and the decoder
  // itself has to fail.
  const std::string truncated = dir.write("cut.png", [] {
    auto bytes = rgba_png();
    bytes.resize(40);
    return bytes;
  }());
  // Content that matches no format fails by its bytes despite the `.png` name; a missing file
  // fails with its path followed by the system's error text.
  const std::pair<std::string, std::string> failures[] = {
      {garbage, "unrecognized image format"},
      {dir.path("missing.png"), dir.path("missing.png") + ": No such file or directory"},
  };
  for (const auto &[path, text] : failures) {
    EXPECT_THAT(open_and_wait(s.engine, "x.png", engine::FilePath{path}), HasErrorText(text));
    // The failed job stays listed, and its status repeats the text that the caller received.
    EXPECT_EQ(engine::all_job_statuses(s.engine).back().state, "failed");
    EXPECT_EQ(engine::all_job_statuses(s.engine).back().error, text);
  }
  // A truncated file fails with the decoder's own text, whatever it is.
  const auto cut = open_and_wait(s.engine, "cut.png", engine::FilePath{truncated});
  ASSERT_FALSE(cut.has_value());
  EXPECT_FALSE(cut.error().text.empty());
  EXPECT_EQ(s.engine.documents.size(), 1u);
  // This compares pointers, so replacing the state with an equal copy would count as a change.
  EXPECT_EQ(s.engine.documents[0].state, before);
  EXPECT_EQ(s.engine.active_document, 0u);
  EXPECT_TRUE(s.engine.held_documents.empty());
}

TEST(OpenJob, AProfileQuestionHoldsTheDocumentBack) {
  EmptyEngine s;
  const auto p3 = cms::builtin_profile(cms::BuiltinProfile::DisplayP3);
  // A file tagged Display P3 while the working space is sRGB, under a policy that asks.
  const auto first = open_and_wait(s.engine, "p3.png", in_memory(rgba_png(p3)));
  ASSERT_THAT(first, HasValue());
  // The answer has `held` where an added document would have `document`. The policy already
  // proposes `preserve`, but `ask` is true, so the document waits outside the document list.
  EXPECT_EQ(*first, (json{{"held", 1},
                          {"name", "p3.png"},
                          {"warnings", json::array()},
                          {"color",
                           {{"embedded", "Display P3"},
                            {"working", "sRGB IEC61966-2.1"},
                            {"mismatch", true},
                            {"policy", "preserve"},
                            {"action", "preserve"},
                            {"ask", true}}}}));
  EXPECT_TRUE(s.engine.documents.empty());
  ASSERT_EQ(s.engine.held_documents.size(), 1u);
  EXPECT_EQ(s.engine.held_documents[0].id, 1u);
  EXPECT_EQ(s.engine.held_documents[0].document->name, "p3.png");

  // Held ids count on; an untagged file asks only under askOnMissing.
  s.engine.color_settings.ask_on_missing = true;
  const auto second = open_and_wait(s.engine, "plain.png", in_memory(rgba_png()));
  ASSERT_THAT(second, HasValue());
  EXPECT_EQ((*second)["held"], 2);
  EXPECT_EQ((*second)["color"]["missing"], true);
  // The counter holds the last id given out, not the one to come: after ids 1 and 2 it stands at
  // 2.
  EXPECT_EQ(s.engine.next_held_id, 2u);
  EXPECT_TRUE(s.engine.documents.empty());
}

TEST(OpenJob, ACameraRawDevelopedWithDefaultsNeverWaits) {
  EmptyEngine s;
  doc::Document document = engine_test::small_document(4, 4);
  document.icc_profile = cms::builtin_profile(cms::BuiltinProfile::DisplayP3);
  // This is the same Display P3 profile that held a document back in the test before. The true
  // flag marks a raw file developed with defaults, which is added at once with its profile kept.
  engine::OpenedDocument opened{document, {"developed with default settings"}, true};
  const auto result = engine::commit_opened_document(s.engine, "shot.dng", std::move(opened));
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["document"], 0);
  EXPECT_EQ((*result)["warnings"], json::array({"developed with default settings"}));
  EXPECT_EQ((*result)["color"]["action"], "kept");
  ASSERT_EQ(s.engine.documents.size(), 1u);
  EXPECT_TRUE(s.engine.documents[0].marker);
  EXPECT_TRUE(s.engine.held_documents.empty());
}

TEST(OpenJob, TheExrRuleMatchesTheExtensionInAnyCase) {
  struct Case {
    const char *name;
    bool preference;
    bool aces;
  };
  // The profile changes only when the preference is on and the name ends in `.exr`, in whatever
  // case. `renderexr` has the letters but no dot, so it doesn't count.
  const Case cases[] = {
      {"render.exr", true, true},   {"render.EXR", true, true},  {"render.ExR", true, true},
      {"render.exr", false, false}, {"render.tif", true, false}, {"renderexr", true, false},
  };
  for (const auto &c : cases) {
    EmptyEngine s;
    s.engine.preferences.exr_aces_cg = c.preference;
    // With the question switched off, a profile that differs from the working space no longer
    // holds the document back; otherwise the list would be empty and `at(0)` below would throw.
    s.engine.color_settings.ask_on_mismatch = false;
    doc::Document document = engine_test::small_document(2, 2);
    document.depth = color::SampleFormat::F32;
    document.icc_profile = cms::builtin_profile(cms::BuiltinProfile::LinearSrgb);
    ASSERT_THAT(engine::commit_opened_document(s.engine, c.name, {document, {}, false}),
                HasValue());
    const auto &profile = s.engine.documents.at(0).state->icc_profile;
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->description,
              c.aces ? "ACEScg (AP1, linear, Sorvanta)" : "Linear sRGB (Sorvanta)")
        << c.name << " " << c.preference;
  }
  // Only the linear sRGB profile is replaced.
  doc::Document tagged = engine_test::small_document(2, 2);
  tagged.icc_profile = cms::builtin_profile(cms::BuiltinProfile::Rec2020);
  // The preference is on and the extension matches, so only the profile itself can stop the
  // replacement.
  engine::apply_exr_profile_rule(true, "a.exr", tagged);
  // The profiles are compared by pointer, which relies on `builtin_profile` returning the same
  // object for the same request.
  EXPECT_EQ(tagged.icc_profile, cms::builtin_profile(cms::BuiltinProfile::Rec2020));
}

TEST(OpenJob, AnIdClashGetsAFreshId) {
  EmptyEngine s;
  engine::add_document(s.engine, engine_test::small_document());
  const std::uint64_t taken = s.engine.documents[0].state->id;
  doc::Document clash = engine_test::small_document(8, 8);
  // Forces the clash. The document that is already open keeps its id and the newcomer gets
  // another, so whatever refers to the open one by id still finds it.
  clash.id = taken;
  const auto result = engine::commit_opened_document(s.engine, "again.png", {clash, {}, false});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["document"], 1);
  ASSERT_EQ(s.engine.documents.size(), 2u);
  EXPECT_EQ(s.engine.documents[0].state->id, taken);
  EXPECT_NE(s.engine.documents[1].state->id, taken);
  EXPECT_EQ(s.engine.active_document, 1u);
  // The new entry takes its undo limit from the preferences.
  EXPECT_EQ(s.engine.documents[1].history.limit, s.engine.preferences.history_states);
}

TEST(OpenJob, TwoOpensAreTwoJobsListedInStartOrder) {
  EmptyEngine s;
  auto first = engine::open_file_in_background(s.engine, "first.png", in_memory(rgba_png()));
  auto second = engine::open_file_in_background(s.engine, "second.png", in_memory(rgba_png()));
  ASSERT_THAT(first, HasValue());
  ASSERT_THAT(second, HasValue());
  // Job ids grow in the order of starting.
  EXPECT_LT(*first->job, *second->job);
  const auto statuses = engine::all_job_statuses(s.engine);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].label, "Opening first.png");
  EXPECT_EQ(statuses[1].label, "Opening second.png");
  // No result has been collected yet, so the first job must be listed as running even if its body
  // has already ended.
  EXPECT_EQ(statuses[0].state, "running");

  // Both jobs were started before either was finished; the documents must still arrive in start
  // order.
  ASSERT_THAT(engine::finish_command(s.engine, *first->job), HasValue());
  ASSERT_THAT(engine::finish_command(s.engine, *second->job), HasValue());
  ASSERT_EQ(s.engine.documents.size(), 2u);
  EXPECT_EQ(s.engine.documents[0].state->name, "first.png");
  EXPECT_EQ(s.engine.documents[1].state->name, "second.png");
}

TEST(OpenJob, TheCommitStepRefusesAnotherJobsOutput) {
  EmptyEngine s;
  const engine::OpenJobRecord record{"a.png", nullptr, std::nullopt};
  // The output is type-erased, so the commit has to check what it holds before using it. An
  // integer and an empty output both give an error and add no document.
  EXPECT_THAT(engine::open_job_commit_step(s.engine, record, engine::make_job_output(42)),
              HasErrorText("internal error: job result type mismatch"));
  EXPECT_THAT(engine::open_job_commit_step(s.engine, record, engine::JobOutput{}),
              HasErrorText("internal error: job result type mismatch"));
  EXPECT_TRUE(s.engine.documents.empty());
}

} // namespace

// Imitates a command in progress by setting its scope flag and coalescing key by hand. An open
// started inside it must leave both as they were and stay out of `pending_job`, the slot for the
// command's own job. Once that slot is taken, another open is refused.
TEST(OpenJob, InsideACommandItLeavesTheCommandsScopeAndJobAlone) {
  EmptyEngine s;
  s.engine.job_scope = true;
  s.engine.coalesce_key = "k";
  auto inner = engine::open_file_in_background(s.engine, "inner.png", in_memory(rgba_png()));
  ASSERT_THAT(inner, HasValue());
  EXPECT_TRUE(s.engine.job_scope);
  EXPECT_EQ(s.engine.coalesce_key, "k");
  EXPECT_FALSE(s.engine.pending_job);

  // Unlike the open above, a typed job started inside the scope is parked in `pending_job`.
  ASSERT_THAT(engine::start_typed_job<int>(
                  s.engine, {"Parked", "Parked", false},
                  [](const engine::JobControl &) -> engine::EngineResult<int> { return 1; },
                  [](engine::Engine &, int) -> engine::EngineResult<json> { return json(1); }),
              HasValue());
  const std::uint64_t parked = s.engine.pending_job->id;
  // The refusal must not cost the command its job: the parked one keeps its id, is not cancelled,
  // and the scope stays open.
  EXPECT_THAT(engine::open_file_in_background(s.engine, "late.png", in_memory(rgba_png())),
              HasErrorText("`late.png` started a second background job in one command"));
  ASSERT_TRUE(s.engine.pending_job);
  EXPECT_EQ(s.engine.pending_job->id, parked);
  EXPECT_FALSE(s.engine.pending_job->progress->cancelled);
  EXPECT_TRUE(s.engine.job_scope);
  // The earlier open is independent of the parked job and of the refusal, so it still finishes
  // normally.
  ASSERT_THAT(engine::finish_command(s.engine, *inner->job), HasValue());
}
