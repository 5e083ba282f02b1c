// Run Droplet and Batch on the real catalogue: droplet files and PNGs written at test time into
// a temporary folder, the outputs read back with our codecs.

#include "engine_fixture.hpp"

#include "engine/catalogue.hpp"

#include "support/expected_matchers.hpp"
#include "support/hostile_json.hpp"

#include "codecs/decode.hpp"
#include "codecs/flat_image.hpp"
#include "codecs/save.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::HasErrorText;
using testing_support::HasValue;

// Creates missing parent folders and truncates an existing file, so a test can replace its droplet
// midway. The stream is a temporary, closed at the end of the statement, so the bytes are written
// out before a command reads them.
void droplet_write(const fs::path &path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void droplet_png(const fs::path &path) {
  // Four opaque red pixels. The alpha of 255 is what the tests measure against: it stays 255 when
  // no step runs and drops when the opacity step does.
  auto image = codecs::new_flat_image(
      2, 2, codecs::ChannelLayout::Rgba,
      {codecs::SampleType::U8, {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}});
  auto bytes = codecs::save_image(*image, codecs::ImageFormat::Png, {});
  droplet_write(path, {reinterpret_cast<const char *>(bytes->data()), bytes->size()});
}

// Gives each test its own input folder, droplet file and engine. The process id in the folder name
// keeps test processes running at the same time apart. `droplet` is built from `dir`, so `dir`
// must stay declared before it.
struct DropletFixture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("droplet-" + std::to_string(::getpid()));
  engine::Engine engine = engine::engine_new(engine::command_catalogue());
  std::string droplet = (dir / "Half.vmdroplet").string();

  void SetUp() override {
    // Clears what an interrupted run may have left under the same process id; a folder that does
    // not exist is no error.
    fs::remove_all(dir);
    droplet_png(dir / "in" / "a.png");
    droplet_png(dir / "in" / "b.png");
    // Not an image: a run over the folder has to pass over it without listing it as a file or as
    // an error.
    droplet_write(dir / "in" / "notes.txt", "not an image");
    write_droplet(R"({"action": {"name": "Half", "steps": [["layer.setProps", {"opacity": 0.5}],
                      ["file.save", {}]]}, "lumivandreDroplet": 1, "name": "Half",
                      "options": {}})");
  }
  // GoogleTest calls this after a failed ASSERT too, so the folder is removed either way.
  void TearDown() override { fs::remove_all(dir); }
  void write_droplet(std::string_view text) const { droplet_write(droplet, text); }
  std::string in(const char *name) const { return (dir / "in" / name).string(); }

  // Waits for the command to finish, so the output files can be checked as soon as this returns.
  engine::EngineResult<json> run(json params) {
    return engine::execute_and_wait(engine, "file.automate.runDroplet", std::move(params));
  }
  // The alpha of the first pixel of a written PNG.
  static int alpha_of(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    auto image = codecs::decode_detected(bytes, codecs::DecodeLimits{});
    // No real alpha is -1, so an absent or undecodable file fails the caller's comparison instead
    // of crashing the test.
    if (!image)
      return -1;
    // The conversion fixes the order as red, green, blue, alpha in 8 bits, so index 3 is the first
    // pixel's alpha whatever layout the file had.
    return codecs::convert_flat_image(*image, codecs::ChannelLayout::Rgba, codecs::SampleType::U8)
        .samples[3];
  }
};

TEST_F(DropletFixture, PlaysTheActionOnAFoldersImagesIntoTheDefaultOutput) {
  // With no "output" given, the results go to a "droplet-output" folder inside the input folder.
  auto result = run({{"droplet", droplet}, {"input", {(dir / "in").string()}}});
  ASSERT_THAT(result, HasValue());
  const std::string out = (dir / "in" / "droplet-output").string();
  EXPECT_EQ((*result)["droplet"], droplet);
  EXPECT_EQ((*result)["output"], out);
  EXPECT_EQ((*result)["errors"], json::array());
  // Results come in name order, and notes.txt appears neither here nor among the errors.
  EXPECT_EQ((*result)["files"], json({out + "/a.png", out + "/b.png"}));
  // Opacity 0.5 on an alpha of 255 gives 127.5, stored as 128, which proves that the action was
  // played.
  EXPECT_EQ(alpha_of(out + "/a.png"), 128);
  EXPECT_TRUE(engine.documents.empty()); // the engine's own documents are never touched
}

TEST_F(DropletFixture, OutputFolderAndFailingInputs) {
  const std::string chosen = (dir / "chosen").string();
  // The list mixes good and bad entries: 7 is not a text and is dropped silently, missing.png is
  // reported, and b.png after it is still processed. That leaves two files and one error.
  auto result = run({{"droplet", droplet},
                     {"input", {in("a.png"), 7, in("missing.png"), in("b.png")}},
                     {"output", chosen}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["files"], json({chosen + "/a.png", chosen + "/b.png"}));
  ASSERT_EQ((*result)["errors"].size(), 1u);
  EXPECT_EQ((*result)["errors"][0]["file"], in("missing.png"));
  EXPECT_EQ((*result)["errors"][0]["error"], in("missing.png") + ": No such file or directory");

  // The run's "output" beats the droplet's; one that is not a text falls back to the default.
  write_droplet(R"({"action": {"steps": []}, "lumivandreDroplet": 0,
                    "options": {"output": ")" +
                (dir / "from-droplet").string() + R"(", "format": 5}})");
  // No "output" in the run, so the droplet's own folder applies. Its "format" is a number and is
  // ignored, so the result keeps the .png name.
  result = run({{"droplet", droplet}, {"input", in("a.png")}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["files"], json({(dir / "from-droplet" / "a.png").string()}));
  result = run({{"droplet", droplet}, {"input", in("a.png")}, {"output", 3}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["output"], (dir / "in" / "droplet-output").string());
  // The rewritten droplet has no steps, so the alpha stays 255 rather than the 128 of the first
  // droplet.
  EXPECT_EQ(alpha_of((dir / "in" / "droplet-output" / "a.png").string()), 255);
}

TEST_F(DropletFixture, ASecondInputWithTheSameOutputNameIsNotWritten) {
  // Shares the file name a.png with the first input but lies in another folder, so both would be
  // written to out/a.png.
  droplet_png(dir / "other" / "a.png");
  auto result = run({{"droplet", droplet},
                     {"input", {in("a.png"), (dir / "other" / "a.png").string()}},
                     {"output", (dir / "out").string()}});
  ASSERT_THAT(result, HasValue());
  ASSERT_EQ((*result)["errors"].size(), 1u);
  // The first result stays, and the message names both the contested path and the input that
  // produced it.
  EXPECT_EQ((*result)["errors"][0]["error"],
            fmt::format("not written: {} already holds the result of {} from this run (same "
                        "output name)",
                        (dir / "out" / "a.png").string(), in("a.png")));
}

TEST_F(DropletFixture, AnInputIsNeverReplacedByItsOwnResult) {
  std::ifstream before_file(in("a.png"), std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(before_file)), {});
  // Both the second input, "in/./b.png", and the output, "in/sub/..", are roundabout spellings of
  // the input folder. Comparing the paths as plain text would miss that the results land on the
  // inputs.
  auto result = run({{"droplet", droplet},
                     {"input", {in("a.png"), (dir / "in" / "." / "b.png").string()}},
                     {"output", (dir / "in" / "sub" / "..").string()}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["files"], json::array());
  ASSERT_EQ((*result)["errors"].size(), 2u);
  EXPECT_TRUE((*result)["errors"][0]["error"].get<std::string>().starts_with("not written: "))
      << (*result)["errors"][0];
  std::ifstream after_file(in("a.png"), std::ios::binary);
  // Compares the whole file byte for byte, so even a rewrite with equal pixels but different
  // encoding would show.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after_file)), {}), before);
}

TEST_F(DropletFixture, RefusesWhatIsNoDropletOrHasNoInput) {
  const std::string missing = (dir / "none.vmdroplet").string();
  const std::string prefix = "invalid parameters for `file.automate.runDroplet`: ";
  EXPECT_THAT(run(json::object()), HasErrorText(prefix + "missing \"droplet\""));
  // "path" is accepted in place of "droplet", as the runs below show, but it does not stand in for
  // a "droplet" of the wrong type.
  EXPECT_THAT(run({{"droplet", 4}, {"path", droplet}}),
              HasErrorText(prefix + "missing \"droplet\""));
  EXPECT_THAT(run({{"droplet", missing}, {"input", in("a.png")}}),
              HasErrorText(missing + ": No such file or directory"));
  // The marker key only has to be present: the first text lacks it and the second is no object,
  // while the third has it as null, passes that check and fails on an action that is not an
  // object.
  const std::pair<const char *, std::string> refused[] = {
      {R"({"action": {"steps": []}})", prefix + droplet + " is not a Sorvanta droplet"},
      {"[1, 2]", prefix + droplet + " is not a Sorvanta droplet"},
      {R"({"lumivandreDroplet": null, "action": []})", prefix + "droplet has no action"},
  };
  for (const auto &[text, error] : refused) {
    write_droplet(text);
    EXPECT_THAT(run({{"path", droplet}, {"input", in("a.png")}}), HasErrorText(error)) << text;
  }
  write_droplet("{ not json");
  const auto broken = run({{"droplet", droplet}, {"input", in("a.png")}});
  // ASSERT rather than EXPECT, because the next line reads the error and must not run on a
  // success. Only the start of the message is compared, as the rest is the description of the
  // parse failure.
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().display().starts_with(prefix + droplet + ": "))
      << broken.error().display();

  // A valid droplet from here on, so the remaining refusals can only come from the input.
  write_droplet(R"({"action": {"steps": []}, "lumivandreDroplet": 1})");
  fs::create_directories(dir / "empty");
  EXPECT_THAT(run({{"droplet", droplet}}),
              HasErrorText(prefix + "missing \"input\" (files or folders)"));
  // Three ways to end up with no image: an empty list, a list with no text in it, and a folder
  // without files.
  for (const json &input : {json::array(), json({7}), json((dir / "empty").string())})
    EXPECT_THAT(run({{"droplet", droplet}, {"input", input}}),
                HasErrorText(prefix + "no input images"))
        << input;
  EXPECT_FALSE(fs::exists(dir / "in" / "droplet-output")); // nothing written before the run
}

TEST_F(DropletFixture, HostileDropletTextsAreRefusedNeverFatal) {
  const std::string refused =
      "invalid parameters for `file.automate.runDroplet`: " + droplet + ": ";
  // The expected prefix ends with the droplet's path, so each text must be refused while the
  // droplet is read, before a.png is processed.
  for (const auto &hostile : testing_support::hostile_json_texts()) {
    write_droplet(hostile.text);
    const auto ran = run({{"droplet", droplet}, {"input", in("a.png")}});
    ASSERT_FALSE(ran) << hostile.name;
    EXPECT_TRUE(ran.error().display().starts_with(refused)) << ran.error().display();
  }
  EXPECT_FALSE(fs::exists(dir / "in" / "droplet-output"));
}

TEST_F(DropletFixture, BatchNamesOutputsAndKeepsSubfolders) {
  droplet_png(dir / "in" / "deeper" / "c.png");
  droplet_png(dir / "in" / "deeper" / "deepest" / "d.png");
  // A link from a subfolder back to its ancestor. Following it would visit the same images again,
  // without end; the four expected files show that it adds nothing.
  std::filesystem::create_directory_symlink(dir / "in", dir / "in" / "deeper" / "loop");
  const std::string out = (dir / "named").string();
  auto result = engine::execute_and_wait(engine, "file.automate.batch",
                                         {{"steps", json::array()},
                                          {"input", (dir / "in").string()},
                                          {"includeSubfolders", true},
                                          {"output", out},
                                          {"naming", "{serial}-{name}"},
                                          {"startingSerial", 9}});
  ASSERT_THAT(result, HasValue());
  EXPECT_EQ((*result)["errors"], json::array());
  // The serial is padded to three digits, so 9 becomes 009 and 10 becomes 010. It runs on through
  // the subfolders instead of restarting, and each result keeps its subfolder below the output.
  EXPECT_EQ((*result)["files"],
            json({out + "/009-a.png", out + "/010-b.png", out + "/deeper/011-c.png",
                  out + "/deeper/deepest/012-d.png"}));
  EXPECT_TRUE(fs::is_regular_file(dir / "named" / "deeper" / "deepest" / "012-d.png"));

  const std::string prefix = "invalid parameters for `file.automate.batch`: ";
  // Complete and valid by itself, so each refusal below comes from the one value merged into it.
  const json base{{"steps", json::array()}, {"input", in("a.png")}, {"output", out}};
  // The refused value is echoed as JSON, so the text "2" appears in quotes and can be told from
  // the number 2.
  const std::pair<json, std::string> refused[] = {
      {{{"naming", "../{name}"}}, prefix + "`naming` must not hold a folder separator"},
      {{{"startingSerial", 0}}, prefix + "`startingSerial` must be 1..4294967295, got 0"},
      {{{"startingSerial", "2"}}, prefix + "`startingSerial` must be 1..4294967295, got \"2\""},
  };
  for (const auto &[extra, error] : refused) {
    json params = base;
    params.update(extra);
    EXPECT_THAT(engine::execute_and_wait(engine, "file.automate.batch", params),
                HasErrorText(error))
        << extra;
  }
  // A naming of blanks counts as none given, and the result keeps the input's name, a.png.
  json blank = base;
  blank["naming"] = "  ";
  auto kept = engine::execute_and_wait(engine, "file.automate.batch", blank);
  ASSERT_THAT(kept, HasValue());
  EXPECT_EQ((*kept)["files"], json({out + "/a.png"}));
}

TEST_F(DropletFixture, BatchChecksItsStepsAndOutput) {
  const std::string prefix = "invalid parameters for `file.automate.batch`: ";
  const auto batch = [&](json params) {
    return engine::execute_and_wait(engine, "file.automate.batch", std::move(params));
  };
  // The command names in the steps are checked against the catalogue, and the message quotes the
  // unknown one.
  EXPECT_THAT(batch({{"steps", {"no.such"}}, {"input", in("a.png")}, {"output", "x"}}),
              HasErrorText(prefix + "unknown command `no.such` in the action"));
  // Unlike a droplet run, a batch has no default output folder and must be given one.
  EXPECT_THAT(batch({{"steps", json::array()}, {"input", in("a.png")}}),
              HasErrorText(prefix + "missing \"output\" (a folder)"));
  // The value is checked even though neither the input nor the requested output is a TGA file.
  EXPECT_THAT(
      batch({{"steps", json::array()}, {"input", in("a.png")}, {"output", "x"}, {"tgaBits", 16}}),
      HasErrorText(prefix + "`tgaBits` must be 24 or 32, got 16"));
  // "format" sets both the encoding and the extension, so a.png becomes a.tif. alpha_of detects
  // the format from the bytes and can therefore read it back.
  auto converted = batch({{"steps", json::array()},
                          {"input", in("a.png")},
                          {"output", (dir / "tif").string()},
                          {"format", "tif"}});
  ASSERT_THAT(converted, HasValue());
  EXPECT_EQ((*converted)["files"], json({(dir / "tif" / "a.tif").string()}));
  EXPECT_EQ(alpha_of((dir / "tif" / "a.tif").string()), 255);
}

} // namespace
