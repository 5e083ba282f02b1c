// Reading a whole file for opening: the bytes exactly, in one buffer no larger than the file
// and the round that finds its end, and the system's error texts for what cannot be read.

#include "scratch_folder.hpp"

#include "engine/file_open.hpp"

#include "support/expected_matchers.hpp"

#include <gtest/gtest.h>

namespace {

using testing_support::HasErrorText;

class ReadWholeFile : public engine_test::ScratchFolder {
protected:
  std::string write_bytes(const char *name, const std::vector<std::uint8_t> &bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 9));
  return bytes;
}

TEST_F(ReadWholeFile, GivesEveryByteInOneBufferOfAboutTheFilesSize) {
  // Around the 64 KiB end round, and past the size whose pages are touched ahead of the read.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535},
                                 std::size_t{65536}, std::size_t{65537}, std::size_t{9 << 20}}) {
    const auto bytes = counting_bytes(size);
    const auto read = engine::read_whole_file(write_bytes("f.bin", bytes));
    ASSERT_TRUE(read.has_value()) << size;
    EXPECT_EQ(**read, bytes) << size;
    // The round that finds the end fits in the room reserved, so the file is never moved into
    // a buffer twice its size.
    EXPECT_LE((*read)->capacity(), size + 65536) << size;
  }
}

TEST_F(ReadWholeFile, NamesThePathWithTheSystemsText) {
  const std::string missing = (folder_ / "missing.png").string();
  EXPECT_THAT(engine::read_whole_file(missing),
              HasErrorText(missing + ": No such file or directory"));
  EXPECT_THAT(engine::read_whole_file(folder_.string()),
              HasErrorText(folder_.string() + ": Is a directory"));
}

} // namespace
