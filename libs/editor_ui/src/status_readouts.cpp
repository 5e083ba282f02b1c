/*
 * Builds the status bar as a list of items with known widths, then places and draws them in one
 * pass. The widths have to come first because the row is laid out for either reading direction
 * before anything is drawn. With a document the order is zoom, gap, readout, menu button and
 * message; without one, a notice replaces all but the message. Choices made in the bar are written
 * straight back through the pointers in the caller's input.
 */
#include "editor_ui/status_readouts.hpp"

#include "editor_ui/common_controls.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/row_flow.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "widget_draw.hpp"

#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ui {

using namespace detail;

namespace {

// One item of the bar: its width, known before drawing, and how to draw it at the cursor.
struct BarItem {
  float width;
  std::function<void()> draw;
};

// The 17 units taken here must match the width given for the separator in add_status_message, or
// the next item is misplaced.
void draw_separator_cell() {
  ImGui::Dummy(ImVec2(17, 16));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  const float x = (a.x + b.x) / 2;
  ImGui::GetWindowDrawList()->AddLine(v2(x, a.y), v2(x, b.y), im_color(theme_palette().separator),
                                      1.0f);
}

float text_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// The draw step keeps only a view of the text, so the caller's characters must live until draw_bar
// returns. Empty text adds neither message nor separator.
void add_status_message(std::vector<BarItem> &items, std::string_view text, bool warning,
                        const Palette &p) {
  if (text.empty())
    return;
  items.push_back({17, draw_separator_cell});
  const std::uint32_t colour = im_color(status_message_colour(text, warning, p));
  items.push_back({text_width(text), [text, colour] {
                     ImGui::PushStyleColor(ImGuiCol_Text, colour);
                     ImGui::TextUnformatted(text.data(), text.data() + text.size());
                     ImGui::PopStyleColor();
                   }});
}

void readout_chevron(StatusInput &in, const Palette &p) {
  Rect r;
  const Response chevron = take_button("##readout-chevron", v2(18, 18), r);
  if (chevron.hovered) {
    ImGui::GetWindowDrawList()->AddRectFilled(min_of(r), max_of(r), im_color(p.hover_bg),
                                              paint_radius(p.radius_small));
    // The translated text goes through "%s" because SetTooltip reads its first argument as a
    // format string.
    ImGui::SetTooltip("%s", std::string(tr("Show")).c_str());
  }
  paint_icon(layout_is_rtl() ? "chevron-left" : "chevron-right", r, 11, p.text_weak);
  // The popup is opened under the same ID and in the same window that BeginPopup uses below, so it
  // can appear in the frame of the click.
  if (chevron.clicked)
    ImGui::OpenPopup("##readout-menu");
  if (ImGui::BeginPopup("##readout-menu")) {
    readout_menu(in.status_readout);
    ImGui::EndPopup();
  }
}

// Draws the items side by side from the leading edge of the interface direction.
void draw_bar(const std::vector<BarItem> &items) {
  std::vector<float> widths;
  for (const BarItem &item : items)
    widths.push_back(item.width);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  // Layout sees only the stated widths, so an item that draws wider than it declared will overlap
  // its neighbour.
  const auto slots =
      flow_row(widths, avail, ImGui::GetStyle().ItemSpacing.x, layout_is_rtl(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each item is placed from the saved origin, because drawing the previous one has moved
    // ImGui's cursor.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + slots[i].x, origin.y));
    items[i].draw();
  }
}

} // namespace

// Without a status_readout the menu still lists its rows, but clicking one changes nothing.
void readout_menu(std::string *status_readout) {
  // An item of no height holds the popup at least 200 wide.
  ImGui::Dummy(ImVec2(200, 0));
  const std::string_view key = status_readout ? std::string_view(*status_readout) : "";
  // The labels are shown as the table writes them; an unknown key selects no entry.
  for (const ReadoutRow &row : STATUS_READOUTS)
    if (ImGui::Selectable(std::string(row.menu_label).c_str(), key == row.key) && status_readout)
      *status_readout = std::string(row.key);
}

void status_message(std::string_view text, bool warning, const Palette &p) {
  std::vector<BarItem> items;
  add_status_message(items, text, warning, p);
  draw_bar(items);
}

void status_readouts(StatusInput &in) {
  const Palette p = theme_palette();
  std::vector<BarItem> items;
  // This branch returns early because the readout below dereferences the active document.
  if (!in.active_document) {
    const std::string none(tr("No document"));
    items.push_back({text_width(none), [none, &p] {
                       ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.text_weak));
                       ImGui::TextUnformatted(none.c_str());
                       ImGui::PopStyleColor();
                     }});
    add_status_message(items, in.status_text, in.status_warning, p);
    draw_bar(items);
    return;
  }
  // Without a stored choice the bar shows the document's dimensions.
  const std::string key = in.status_readout ? *in.status_readout : std::string("dimensions");
  // readout_text hands back the tool name as given, so this outer tr is its only pass through
  // translation.
  const std::string readout(tr(readout_text(key, *in.active_document, in.rulers, in.tool_name)));
  if (in.zoom)
    items.push_back({64, [&in, &p] {
                       const ZoomRange range =
                           zoom_field_range(*in.zoom, in.image_width, in.image_height);
                       // The field works in percent, so a zoom of 0.5 shows as 50; a zoom that is
                       // not finite shows as 100.
                       float percent = (std::isfinite(*in.zoom) ? *in.zoom : 1.0f) * 100;
                       if (number_field("status-zoom", percent, range.min_percent,
                                        range.max_percent, "%", 64, p.pill ? 18 : 22)) {
                         *in.zoom = zoom_from_field(percent, range.min_zoom);
                         // A zoom typed by hand ends fit mode.
                         if (in.fit)
                           *in.fit = false;
                       }
                     }});
  items.push_back({12, [] { ImGui::Dummy(ImVec2(12, 0)); }});
  // Measured with the same family and size that the draw step pushes, so the reserved width fits
  // the drawn text.
  const LaidText laid = lay_text(readout, FontFamily::Proportional, 12.0f);
  // Capturing the readout and palette by reference works because draw_bar runs every draw step
  // before this function returns.
  items.push_back({laid.extent.x, [&readout, &p] {
                     ImGui::PushFont(ui_font(FontFamily::Proportional, 12.0f));
                     ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.text_weak));
                     ImGui::TextUnformatted(readout.c_str());
                     ImGui::PopStyleColor();
                     ImGui::PopFont();
                   }});
  items.push_back({18, [&in, &p] { readout_chevron(in, p); }});
  add_status_message(items, in.status_text, in.status_warning, p);
  draw_bar(items);
}

} // namespace ui
