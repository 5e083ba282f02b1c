// The recovery folder's read side: parsing records, listing what can be recovered (records and
// orphan bundles), and the start-up clean-up of stale temporary files and unvouched bundles.

#include "bundle_documents.hpp"
#include "bundle_test_support.hpp"
#include "format/dir_bundle_writer.hpp"
#include "format/recovery_records.hpp"
#include "support/hostile_json.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds recovery folders in scratch directories and checks what is parsed, listed and deleted. A
// recovery is a pair of names sharing a key: the record `{key}.json` and the bundle folder
// `{key}.velmar` with its manifest.json. The helpers write these files and then move their times
// back, because age decides both the order of orphans in the list and what the clean-up may
// remove. Items are either two days old or just written, so they lie clearly on one side of this
// one-day limit.
constexpr format::FileAge kDay{86'400, 0};

void write_text_file(const fs::path &path, std::string_view text) {
  format_test::write_bytes(path.string(), format_test::Bytes(text.begin(), text.end()));
}

// Call this after the last write: writing a file, or adding an entry to a folder, sets its time to
// now again.
void age_by_days(const fs::path &path, int days) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
}

std::string record_json(std::string_view key, std::uint64_t saved_at) {
  // Doubled braces are literal braces to fmt. The key goes in without JSON escaping, so it must
  // not hold quotes or backslashes.
  return fmt::format(R"({{"key":"{}","document_name":"{}.psd","original_path":null,)"
                     R"("saved_at":{},"revision":3}})",
                     key, key, saved_at);
}

void write_bundle(const fs::path &bundle) {
  format::SaveCache cache;
  const doc::Document document = format_test::sample_document(color::SampleFormat::U8);
  // ASSERT_TRUE leaves only this helper when saving fails; the calling test goes on without a
  // complete bundle.
  ASSERT_TRUE(format::save_directory_bundle(cache, document, bundle, {}).has_value());
}

// A record with its bundle: only the manifest matters to the listing.
void write_recovery(const fs::path &folder, std::string_view key, std::uint64_t saved_at) {
  fs::create_directories(folder / fmt::format("{}.velmar", key));
  write_text_file(folder / fmt::format("{}.velmar/manifest.json", key), "{}");
  write_text_file(folder / fmt::format("{}.json", key), record_json(key, saved_at));
}

TEST(RecoveryRecords, KeysAreSanitizedCharacterByCharacter) {
  EXPECT_EQ(format::sanitize_recovery_key(""), "untitled");
  // Each refused character becomes one '_', so different keys can meet: `a/b c` and `a_b_c` give
  // the same result.
  EXPECT_EQ(format::sanitize_recovery_key("a/b c"), "a_b_c");
  EXPECT_EQ(format::sanitize_recovery_key("doc_1"), "doc_1"); // '_' becomes '_'
}

TEST(RecoveryRecords, RecordTextsReadAndRefused) {
  // Keys may come in any order, and the unknown `x` is skipped.
  const auto full = format::parse_recovery_record(
      R"({"revision":2,"saved_at":5,"original_path":"/a.png","document_name":"A","key":"k","x":1})");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->key, "k");
  EXPECT_EQ(full->original_path, "/a.png");
  EXPECT_EQ(full->saved_at, 5u);
  EXPECT_EQ(full->revision, 2u);
  // The array form is positional: key, document name, original path, time and revision. The null
  // keeps the place of the path, which can't be left out here as it can in the object form below.
  const auto array = format::parse_recovery_record(R"(["k","A",null,5,2])");
  ASSERT_TRUE(array.has_value());
  EXPECT_FALSE(array->original_path.has_value());
  EXPECT_TRUE(format::parse_recovery_record(R"({"key":"k","document_name":"A","saved_at":1,)"
                                            R"("revision":0})"));
  // In order: a repeated key, a negative time, a fractional time, a missing time, a path that
  // isn't text, an array one element short, and text after the end of the object.
  for (const char *bad : {
           R"({"key":"k","key":"k","document_name":"A","saved_at":1,"revision":0})",
           R"({"key":"k","document_name":"A","saved_at":-1,"revision":0})",
           R"({"key":"k","document_name":"A","saved_at":1.5,"revision":0})",
           R"({"key":"k","document_name":"A","revision":0})",
           R"({"key":"k","document_name":"A","original_path":3,"saved_at":1,"revision":0})",
           R"(["k","A",null,5])",
           R"({"key":"k","document_name":"A","saved_at":1,"revision":0} x)",
       })
    EXPECT_FALSE(format::parse_recovery_record(bad).has_value()) << bad;
}

TEST(RecoveryRecords, RecordsWrittenByTheWorkerReadBack) {
  // The name holds a two-byte UTF-8 character and quotes, so the round trip depends on the
  // writer's escaping.
  const format::RecoveryInfo info{"doc-1", "Caf\xC3\xA9 \"1\"", "/x/y.velmar", 1'700'000'000, 9};
  const std::string text = format::recovery_record_text(info);
  // The first 13 characters are the brace, a line break, two spaces, the quoted `key` with its
  // colon and space, and the opening of the value. They fix the indent and the first field.
  EXPECT_EQ(text.substr(0, 13), "{\n  \"key\": \"d");
  EXPECT_NE(text.back(), '\n');
  const auto back = format::parse_recovery_record(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->document_name, info.document_name);
  EXPECT_EQ(back->original_path, info.original_path);
  EXPECT_EQ(back->saved_at, info.saved_at);
  EXPECT_EQ(back->revision, info.revision);
}

TEST(RecoveryRecords, ListingKeepsValidRecordsAndOrphansNewestFirst) {
  format_test::ScratchDir dir;
  const fs::path &folder = dir.path();
  // Three records share the time 200 and are written out of order, so their place in the list can
  // only come from the tie-break on the key.
  write_recovery(folder, "b", 200);
  write_recovery(folder, "a", 200);
  write_recovery(folder, "ab", 200);
  write_recovery(folder, "old", 100);
  // Refused records: a key other than the stem, a key with a space, no manifest, unreadable.
  write_recovery(folder, "stem", 300);
  // Overwrites the matching record just written. The refused records carry the time 300, so one
  // let through by mistake would come before all the others made here.
  write_text_file(folder / "stem.json", record_json("other", 300));
  fs::create_directories(folder / "a b.velmar");
  write_text_file(folder / "a b.velmar/manifest.json", "{}");
  write_text_file(folder / "a b.json", record_json("a b", 300));
  // No bundle folder is made for this one, so there is nothing to recover.
  write_text_file(folder / "bare.json", record_json("bare", 300));
  fs::create_directories(folder / "junk.velmar");
  write_text_file(folder / "junk.velmar/manifest.json", "{}");
  // The bundle beside this record has a manifest.json, yet it isn't offered as an orphan either.
  write_text_file(folder / "junk.json", "{not json");
  // A bundle without a record is offered from its manifest.
  write_bundle(folder / "orphan.velmar");
  // An orphan has no record to give its time, so the manifest's last write time stands in for it;
  // the folder's own time stays fresh.
  age_by_days(folder / "orphan.velmar/manifest.json", 2);

  const auto entries = format::list_recoveries(folder);
  std::vector<std::string> keys;
  for (const auto &entry : entries)
    keys.push_back(entry.info.key);
  // The record times are seconds shortly after 1970, so the two-day-old orphan is by far the
  // newest. Then come the three at 200 in key order, and the one at 100 last.
  EXPECT_EQ(keys, (std::vector<std::string>{"orphan", "a", "ab", "b", "old"}));
  EXPECT_EQ(entries[1].bundle, folder / "a.velmar");
  const auto &orphan = entries.front();
  // The name comes from what the bundle holds and not from its folder, which is called orphan.
  EXPECT_EQ(orphan.info.document_name, "sample.velmar");
  EXPECT_EQ(orphan.info.revision, 0u);
  EXPECT_FALSE(orphan.info.original_path.has_value());
  const auto age = std::chrono::system_clock::now().time_since_epoch() -
                   std::chrono::seconds(orphan.info.saved_at);
  using Hours = std::chrono::duration<double, std::ratio<3600>>;
  // The tolerance is six minutes, enough for the running time of the test and for the time being
  // cut to whole seconds.
  EXPECT_NEAR(Hours(age).count(), 48.0, 0.1);
  // Nothing refused was deleted.
  for (const char *kept : {"stem.json", "a b.json", "bare.json", "junk.json", "junk.velmar"})
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  EXPECT_TRUE(format::list_recoveries(folder / "missing").empty());
}

TEST(RecoveryRecords, TempFilesAreRemovedOnlyWhenStaleAndNotOurs) {
  format_test::ScratchDir dir;
  // Carries this process's own id, so it stands for a save that may still be running and has to
  // stay however old it is.
  const std::string ours = fmt::format(".notes.txt.{}-0.vmsave.tmp", ::getpid());
  struct Case {
    std::string name;
    int days_old;
    bool removed;
  };
  // A name is taken only with a leading dot, a number and a dash before the counter, and the exact
  // ending. A plus sign before the number is accepted. The names that stay lack the number, have
  // `b` in its place, have one too large for 32 bits, or lack the dot; the two young files stay
  // because of their age.
  const std::vector<Case> cases = {
      {".notes.txt.4242-0.vmsave.tmp", 2, true},
      {".notes.txt.+4242-7.vmsave.tmp", 2, true},
      {".notes.txt.4242-0.vmsave.tmp.young", 0, false},
      {".young.4242-0.vmsave.tmp", 0, false},
      {ours, 2, false},
      {".x.vmsave.tmp", 2, false},
      {".a.b-0.vmsave.tmp", 2, false},
      {".a.99999999999-0.vmsave.tmp", 2, false},
      {"notes.txt.4242-0.vmsave.tmp", 2, false},
  };
  for (const Case &c : cases) {
    write_text_file(dir.path() / c.name, "x");
    if (c.days_old)
      age_by_days(dir.path() / c.name, c.days_old);
    format::remove_stale_temp_file(dir.path() / c.name, kDay);
    EXPECT_EQ(!fs::exists(dir.path() / c.name), c.removed) << c.name;
  }
}

TEST(RecoveryRecords, AgesCompareWithTheLastWriteTime) {
  format_test::ScratchDir dir;
  const fs::path file = dir.path() / "f";
  write_text_file(file, "x");
  // The last argument is the answer when the time can't be read. It is the opposite of the
  // expected result here, so a failed read can't pass for a correct comparison.
  EXPECT_FALSE(format::is_older_than(file, kDay, true));
  EXPECT_TRUE(format::is_older_than(file, {0, 0}, false));
  age_by_days(file, 2);
  EXPECT_TRUE(format::is_older_than(file, kDay, false));
  fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::hours(1));
  // A write time in the future isn't older than any limit, not even zero.
  EXPECT_FALSE(format::is_older_than(file, {0, 0}, false));
  // For a missing file the fallback comes back unchanged, whichever it is.
  EXPECT_TRUE(format::is_older_than(dir.path() / "none", kDay, true));
  EXPECT_FALSE(format::is_older_than(dir.path() / "none", kDay, false));
}

TEST(RecoveryRecords, CleanUpDeletesOnlyOldUnvouchedBundlesAndStaleTempFiles) {
  format_test::ScratchDir dir;
  const fs::path &folder = dir.path();
  // An old bundle with neither record nor readable manifest goes.
  fs::create_directories(folder / "dead.velmar/tiles");
  // Both folders need ageing, because a recent tiles folder is enough to keep the bundle, as the
  // next case shows.
  age_by_days(folder / "dead.velmar/tiles", 2);
  age_by_days(folder / "dead.velmar", 2);
  // The same, but its tiles were written recently: it stays.
  fs::create_directories(folder / "fresh.velmar/tiles");
  age_by_days(folder / "fresh.velmar", 2);
  // An old bundle whose record is unreadable stays, record included.
  fs::create_directories(folder / "vouched.velmar");
  // The record's presence protects the bundle, whether or not it can be read.
  write_text_file(folder / "vouched.json", "garbage");
  age_by_days(folder / "vouched.velmar", 2);
  // An old orphan with a readable manifest stays; its stale temp file inside goes.
  write_bundle(folder / "orphan.velmar");
  // The tiles folder already exists because write_bundle saved a whole document into it.
  write_text_file(folder / "orphan.velmar/tiles/.t.4242-1.vmsave.tmp", "x");
  age_by_days(folder / "orphan.velmar/tiles/.t.4242-1.vmsave.tmp", 2);
  age_by_days(folder / "orphan.velmar", 2);
  // Folders of other names, and a stale temp file beside the records.
  fs::create_directories(folder / "other");
  age_by_days(folder / "other", 2);
  write_text_file(folder / ".r.json.4242-0.vmsave.tmp", "x");
  age_by_days(folder / ".r.json.4242-0.vmsave.tmp", 2);

  // One sweep handles all the cases together, so each needs its own name to stay independent of
  // the others.
  format::sweep_recovery_folder(folder, kDay);
  EXPECT_FALSE(fs::exists(folder / "dead.velmar"));
  EXPECT_FALSE(fs::exists(folder / ".r.json.4242-0.vmsave.tmp"));
  EXPECT_FALSE(fs::exists(folder / "orphan.velmar/tiles/.t.4242-1.vmsave.tmp"));
  for (const char *kept :
       {"fresh.velmar", "vouched.velmar", "vouched.json", "orphan.velmar/manifest.json", "other"})
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  format::sweep_recovery_folder(folder / "missing", kDay); // nothing to list: nothing happens
}

TEST(RecoveryRecords, HostileRecordTextsAreRefusedNeverFatal) {
  for (const auto &hostile : testing_support::hostile_json_texts())
    EXPECT_FALSE(format::parse_recovery_record(hostile.text).has_value()) << hostile.name;
  // The record object is the first level.
  const auto record_nesting = [](std::size_t levels) {
    // The filler sits under an unknown key, which shows that skipped values count towards the
    // depth too. With 127 levels there are 126 arrays inside the object, and that is the deepest
    // text accepted.
    return R"({"key":"k","document_name":"A","saved_at":1,"revision":0,"x":)" +
           testing_support::nested_json_arrays(levels - 1) + "}";
  };
  EXPECT_TRUE(format::parse_recovery_record(record_nesting(127)).has_value());
  EXPECT_FALSE(format::parse_recovery_record(record_nesting(128)).has_value());
}

} // namespace
