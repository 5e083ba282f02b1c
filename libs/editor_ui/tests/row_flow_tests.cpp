#include "editor_ui/row_flow.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(RowFlow, PlacesFromTheLeadingEdgeAndWrapsBetweenItems) {
  const std::vector<float> widths = {40, 30, 50};
  struct Case {
    float avail;
    bool rtl, wrap;
    std::vector<RowSlot> slots;
  };
  const Case cases[] = {
      {200, false, false, {{0, 0}, {50, 0}, {90, 0}}},
      {200, true, false, {{160, 0}, {120, 0}, {60, 0}}},
      // 40 + 10 + 30 = 80 fits in 100; the third item would end at 140 and moves down.
      {100, false, true, {{0, 0}, {50, 0}, {0, 1}}},
      {100, true, true, {{60, 0}, {20, 0}, {50, 1}}},
      // Without wrapping the row runs past the far edge instead.
      {100, false, false, {{0, 0}, {50, 0}, {90, 0}}},
      // An item wider than the row still takes a line of its own, never an empty one.
      {20, false, true, {{0, 0}, {0, 1}, {0, 2}}},
      {20, true, true, {{-20, 0}, {-10, 1}, {-30, 2}}},
  };
  for (const Case &c : cases) {
    const auto slots = flow_row(widths, c.avail, 10, c.rtl, c.wrap);
    ASSERT_EQ(slots.size(), c.slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
      EXPECT_FLOAT_EQ(slots[i].x, c.slots[i].x) << c.avail << " rtl " << c.rtl << " item " << i;
      EXPECT_EQ(slots[i].line, c.slots[i].line) << c.avail << " rtl " << c.rtl << " item " << i;
    }
  }
  EXPECT_TRUE(flow_row({}, 100, 10, true, true).empty());
}

} // namespace
} // namespace ui

#include "editor_ui/status_readouts.hpp"

#include "frame_harness.hpp"

namespace ui {
namespace {

TEST(ReadoutMenu, ChoosingAnEntryStoresItsKey) {
  ui_test::FrameHarness h;
  std::string readout = "bogus";
  float first_y = 0;
  const auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(300, 300));
    ImGui::Begin("##menu", nullptr, ImGuiWindowFlags_NoDecoration);
    readout_menu(&readout);
    first_y = ImGui::GetStyle().WindowPadding.y + ImGui::GetStyle().ItemSpacing.y +
              ImGui::GetTextLineHeight() / 2;
    ImGui::End();
  };
  h.frame(draw);
  EXPECT_EQ(readout, "bogus"); // drawing chooses nothing
  h.click(50, first_y, draw);
  EXPECT_EQ(readout, "sizes");
  h.click(50, first_y + 2 * (ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y), draw);
  EXPECT_EQ(readout, "dimensions");
}

} // namespace
} // namespace ui
