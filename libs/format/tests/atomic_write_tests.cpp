#include "format/atomic_write.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct AtomicDir {
  fs::path path =
      fs::temp_directory_path() / ("sorvanta-atomic-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  AtomicDir() { fs::create_directories(path); }
  ~AtomicDir() { fs::remove_all(path); }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path))
      if (entry.path().filename().string().ends_with(".vmsave.tmp"))
        names.push_back(entry.path().filename().string());
    return names;
  }
};

std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::span<const std::uint8_t> bytes_of(const std::string &text) {
  return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// The real file system with its n-th operation failing (counted from 0 over every call).
struct FailingFs final : format::AtomicFs {
  format::RealFs real;
  int fail_at;
  int calls = 0;
  std::errc kind = std::errc::io_error;
  explicit FailingFs(int n) : fail_at(n) {}

  format::IoResult fault() { return std::unexpected(format::IoError{kind, "injected failure"}); }
  bool next() { return calls++ == fail_at; }

  bool is_read_only_file(const std::string &path) override {
    return next() ? false : real.is_read_only_file(path);
  }
  format::IoResult write_new_with_progress(const std::string &path,
                                           std::span<const std::uint8_t> content,
                                           const format::Progress &progress) override {
    if (next()) {
      // A write that fails half-way leaves a partial temporary file behind it.
      (void)real.write_new_with_progress(path, content.first(content.size() / 2), progress);
      return fault();
    }
    return real.write_new_with_progress(path, content, progress);
  }
  format::IoResult rename(const std::string &from, const std::string &to) override {
    return next() ? fault() : real.rename(from, to);
  }
  format::IoResult remove_file(const std::string &path) override {
    return next() ? fault() : real.remove_file(path);
  }
  format::IoResult sync_dir(const std::string &folder) override {
    return next() ? fault() : real.sync_dir(folder);
  }
  format::IoResult copy_permissions(const std::string &from, const std::string &to) override {
    return next() ? fault() : real.copy_permissions(from, to);
  }
  format::IoResult replace(const std::string &replacement, const std::string &target) override {
    return next() ? fault() : real.replace(replacement, target);
  }
};

TEST(AtomicWrite, TempNames) {
  const std::string first = format::temp_sibling_name("notes.txt");
  const std::string pid = std::to_string(::getpid());
  EXPECT_TRUE(first.starts_with(".notes.txt." + pid + "-")) << first;
  EXPECT_TRUE(first.ends_with(".vmsave.tmp"));
  EXPECT_NE(first, format::temp_sibling_name("notes.txt"));
  // 64 characters of a name of two-byte characters: 128 bytes, never a cut sequence.
  std::string long_name;
  for (int i = 0; i < 100; ++i)
    long_name += "\xC3\xA9";
  EXPECT_TRUE(
      format::temp_sibling_name(long_name).starts_with("." + long_name.substr(0, 128) + "."));
}

// Whichever step fails, the target holds exactly the old or the new bytes and no temporary
// file is left, except when the failing step is the removal of that very temporary file.
TEST(AtomicWrite, AFailureAtAnyStepLeavesOldOrNew) {
  for (const bool exists : {true, false}) {
    for (int n = 0; n < 8; ++n) {
      AtomicDir dir;
      const fs::path target = dir.path / "doc.png";
      if (exists)
        std::ofstream(target, std::ios::binary) << "old bytes";
      FailingFs fs(n);
      const auto result =
          format::atomic_write_file(fs, 1, 0, target.string(), bytes_of("new bytes, longer"));
      const std::string now = fs::exists(target) ? read_text(target) : "<none>";
      if (result) {
        EXPECT_EQ(now, "new bytes, longer") << n;
        continue;
      }
      EXPECT_EQ(now, exists ? "old bytes" : "<none>") << n << ": " << result.error().text;
      EXPECT_TRUE(result.error().text.ends_with("the original file was not changed"))
          << result.error().text;
    }
  }
}

TEST(AtomicWrite, PermissionDeniedIsRetriedWithBackoff) {
  AtomicDir dir;
  const fs::path target = dir.path / "locked.txt";
  struct LockedTwice final : format::AtomicFs {
    format::RealFs real;
    int refusals = 2;
    bool is_read_only_file(const std::string &p) override { return real.is_read_only_file(p); }
    format::IoResult write_new_with_progress(const std::string &p, std::span<const std::uint8_t> c,
                                             const format::Progress &g) override {
      return real.write_new_with_progress(p, c, g);
    }
    format::IoResult rename(const std::string &from, const std::string &to) override {
      if (refusals-- > 0)
        return std::unexpected(format::IoError{std::errc::permission_denied, "busy"});
      return real.rename(from, to);
    }
    format::IoResult remove_file(const std::string &p) override { return real.remove_file(p); }
    format::IoResult sync_dir(const std::string &f) override { return real.sync_dir(f); }
    format::IoResult copy_permissions(const std::string &a, const std::string &b) override {
      return real.copy_permissions(a, b);
    }
    format::IoResult replace(const std::string &a, const std::string &b) override {
      return rename(a, b);
    }
  } fs;
  ASSERT_TRUE(format::atomic_write_file(fs, 1, 7, target.string(), bytes_of("x")));
  EXPECT_EQ(read_text(target), "x");
  fs.refusals = 100;
  const auto refused = format::atomic_write_file(fs, 1, 3, target.string(), bytes_of("y"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "cannot save " + target.string() +
                                      ": the file is locked or read-only (busy); the original "
                                      "file was not changed");
  EXPECT_EQ(read_text(target), "x");
  EXPECT_TRUE(dir.temporaries().empty());
}

TEST(AtomicWrite, LinksReadOnlyFilesAndBadTargets) {
  AtomicDir dir;
  const fs::path real = dir.path / "real.txt";
  std::ofstream(real) << "old";
  fs::create_symlink(real, dir.path / "link.txt");
  ASSERT_TRUE(format::atomic_write_file((dir.path / "link.txt").string(), bytes_of("new")));
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.txt"));
  EXPECT_EQ(read_text(real), "new");

  fs::create_symlink(dir.path / "later.txt", dir.path / "dangling.txt");
  ASSERT_TRUE(format::atomic_write_file((dir.path / "dangling.txt").string(), bytes_of("made")));
  EXPECT_EQ(read_text(dir.path / "later.txt"), "made");

  fs::create_symlink(dir.path / "loop-b", dir.path / "loop-a");
  fs::create_symlink(dir.path / "loop-a", dir.path / "loop-b");
  const auto loop = format::atomic_write_file((dir.path / "loop-a").string(), bytes_of("x"));
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().text.find("too many levels of symbolic links"), std::string::npos);

  const fs::path locked = dir.path / "ro.txt";
  std::ofstream(locked) << "keep";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  const auto ro = format::atomic_write_file(locked.string(), bytes_of("x"));
  ASSERT_FALSE(ro);
  EXPECT_EQ(ro.error().text, "cannot save " + locked.string() +
                                 ": the file is read-only; the original file was not changed");
  EXPECT_EQ(read_text(locked), "keep");

  const auto no_name = format::atomic_write_file((dir.path / "..").string(), bytes_of("x"));
  ASSERT_FALSE(no_name);
  EXPECT_EQ(no_name.error().text, (dir.path / "..").string() + ": not a file path");

  ASSERT_TRUE(
      format::atomic_write_file((dir.path / "new" / "deep" / "f.txt").string(), bytes_of("d")));
  EXPECT_EQ(read_text(dir.path / "new" / "deep" / "f.txt"), "d");
}

TEST(AtomicWrite, PermissionsOfTheReplacedFileAreKept) {
  AtomicDir dir;
  const fs::path target = dir.path / "script.sh";
  std::ofstream(target) << "old";
  fs::permissions(target, fs::perms::owner_all);
  ASSERT_TRUE(format::atomic_write_file(target.string(), bytes_of("new")));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The writer the kill test runs in a fresh process of this binary (a forked copy of a process
// with running pool threads may not allocate), saving versions over and over until killed.
TEST(AtomicWrite, WriterChild) {
  const char *target = std::getenv("SORVANTA_ATOMIC_WRITER_TARGET");
  if (!target)
    GTEST_SKIP() << "run by KilledWritersNeverLeaveAHalfWrittenFile";
  std::vector<std::string> versions;
  for (char fill = 'b'; fill < 'v'; ++fill)
    versions.emplace_back(1 << 20, fill);
  for (std::size_t i = 0;; ++i)
    (void)format::atomic_write_file(target, bytes_of(versions[i % versions.size()]));
}

ino_t inode_of(const fs::path &path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Every save renames a new file into place, so the target's inode changes with each one.
void wait_for_replacement(const fs::path &target, ino_t before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (inode_of(target) == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// A writer killed at a random moment while it saves over and over never leaves the target half
// written: it always holds one complete version.
TEST(AtomicWrite, KilledWritersNeverLeaveAHalfWrittenFile) {
  AtomicDir dir;
  const fs::path target = dir.path / "big.bin";
  ASSERT_TRUE(format::atomic_write_file(target.string(), bytes_of(std::string(1 << 20, 'a'))));
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string env = "SORVANTA_ATOMIC_WRITER_TARGET=" + target.string();
  std::mt19937 random(15);
  const auto started = std::chrono::steady_clock::now();
  int runs = 0;
  int saved = 0; // runs after which the writer had replaced the file at least once
  for (; runs < 100 && std::chrono::steady_clock::now() - started < std::chrono::seconds(90);
       ++runs) {
    std::string filter = "--gtest_filter=AtomicWrite.WriterChild";
    char *argv[] = {const_cast<char *>(self.c_str()), filter.data(), nullptr};
    char *envp[] = {const_cast<char *>(env.c_str()), nullptr};
    const ino_t before = inode_of(target);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp), 0);
    // Start-up time varies a lot (the sanitized build is slow), so the clock starts at the
    // writer's first replacement; the kill then lands at a random point of a later save.
    wait_for_replacement(target, before);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_text(target);
    ASSERT_EQ(now.size(), 1u << 20) << "run " << runs;
    ASSERT_EQ(now.find_first_not_of(now[0]), std::string::npos) << "run " << runs;
    saved += now[0] != 'a';
  }
  EXPECT_GE(runs, 20);
  EXPECT_GT(saved, 0);
}

} // namespace

// A placement that fails tells the user why in terms of the target: another volume, a lock, or
// the system's own text, always with the kind of the cause and the closing hint.
TEST(AtomicWrite, PlacementFailuresNameTheirCause) {
  struct Case {
    std::errc kind;
    const char *text;
  };
  const Case cases[] = {
      {std::errc::cross_device_link,
       "cannot save /d/a.png: the temporary file is on a different volume than the destination "
       "(why); the original file was not changed"},
      {std::errc::permission_denied,
       "cannot save /d/a.png: the file is locked or read-only (why); the original file was not "
       "changed"},
      {std::errc::io_error, "cannot save /d/a.png: why; the original file was not changed"},
  };
  for (const auto &c : cases) {
    const auto error = format::replace_failure_error({c.kind, "why"}, "/d/a.png");
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.text, c.text);
  }
}
