#include "codecs/sample_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Below and above the size whose pages are touched ahead: the contents stay, the room is there,
// and a resize still gives zeros after them.
TEST(SampleBuffer, ReservesRoomAndKeepsTheContents) {
  for (const std::size_t bytes : {std::size_t{1000}, std::size_t{24} << 20}) {
    std::vector<std::uint8_t> buffer{1, 2, 3};
    ASSERT_TRUE(codecs::reserve_sample_buffer(buffer, bytes));
    EXPECT_GE(buffer.capacity(), bytes);
    ASSERT_EQ(buffer, (std::vector<std::uint8_t>{1, 2, 3}));
    buffer.resize(bytes);
    EXPECT_TRUE(
        std::all_of(buffer.begin() + 3, buffer.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

} // namespace
