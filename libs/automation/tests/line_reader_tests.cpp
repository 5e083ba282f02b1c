#include "line_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Serves the text in reads of at most `chunk` bytes.
automation::LineReader reader_over(const std::string &text, std::size_t limit, std::size_t chunk) {
  auto position = std::make_shared<std::size_t>(0);
  return automation::LineReader(
      [text, position, chunk](char *buffer, std::size_t size) -> long {
        const std::size_t n = std::min({size, chunk, text.size() - *position});
        std::memcpy(buffer, text.data() + *position, n);
        *position += n;
        return static_cast<long>(n);
      },
      limit);
}

TEST(AutomationLineReader, LinesLimitsAndTheLastLine) {
  using Status = automation::LineReader::Status;
  for (const std::size_t chunk : {1u, 3u, 10000u}) {
    auto reader = reader_over("ab\n12345678\nabcd\n" + std::string(20, 'z') + "\nlast", 8, chunk);
    std::string line;
    EXPECT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(line, "ab\n");
    EXPECT_EQ(reader.next(line), Status::TooLong) << "9 bytes with the LF";
    EXPECT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(line, "abcd\n");
    EXPECT_EQ(reader.next(line), Status::TooLong);
    EXPECT_EQ(reader.discard_rest(), Status::Line);
    EXPECT_EQ(reader.next(line), Status::Line);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(reader.next(line), Status::End);
  }
}

// One byte past the limit without an LF is over-long at once: a peer that stops there waits for
// the answer, and an unended last line of that length is no request either.
TEST(AutomationLineReader, OneBytePastTheLimitWithoutAnLf) {
  for (const std::size_t chunk : {1u, 4u, 9u, 10000u}) {
    auto reader = reader_over("123456789", 8, chunk);
    std::string line;
    EXPECT_EQ(reader.next(line), automation::LineReader::Status::TooLong) << chunk;
  }
}

} // namespace
