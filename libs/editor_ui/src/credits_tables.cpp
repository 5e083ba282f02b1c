/*
 * Draws the two credits tabs: contributors, as a table or as flowing names, and model credits as a
 * table. On each call contributors_tab fetches its CreditsViewState from the window memory, lets
 * the toolbar change it, and then sorts, so a toolbar choice reorders the names at once. A click
 * on a table heading changes the state after the sort and takes effect on the next call. Both
 * tables measure the text of their fixed columns before drawing, give one column the remaining
 * width, and draw headings through credits_header_cell.
 */
#include "editor_ui/credits_tables.hpp"

#include "editor_ui/access_tree.hpp"
#include "editor_ui/language_choice.hpp"
#include "editor_ui/row_flow.hpp"

#include "editor_ui/number_text.hpp"
#include "editor_ui/theme.hpp"
#include "editor_ui/translate.hpp"
#include "editor_ui/window_memory.hpp"
#include "widget_draw.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace ui {

using namespace detail;

namespace {

// kMaxHeight covers the header and the body together. kMinFlexible is the least width of the one
// column that takes what the others leave.
constexpr float kHeaderHeight = 24, kRowHeight = 22, kMaxHeight = 340, kMinFlexible = 110;
constexpr float kInset = 6;

// Widths are measured at this size while cells are drawn with ImGui's current font, so the columns
// fit only as long as the two agree.
constexpr float kBodyText = 12.5f;

float measure(std::string_view text, FontFamily family) {
  return measure_text_width(text, family, kBodyText);
}

// The inner 12 leaves room for the sort arrow beside the heading, and the outer 12 is an inset of
// 6 on each side. A cell of 40 and a heading of 30 give max(40, 42) + 12 = 54.
float fixed_column_width(float cell_width, std::string_view heading) {
  return std::ceil(std::max(cell_width, measure(heading, FontFamily::Semibold) + 12) + 12);
}

void cell_label(std::string_view text, bool right_aligned) {
  const float avail = ImGui::GetContentRegionAvail().x;
  const float w = measure(text, FontFamily::Proportional);
  // Right-aligned text ends kInset before the edge: 100 available and 40 of text shift it by 54.
  // Text too wide for the cell starts at the inset, so its beginning stays visible.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                       (right_aligned ? std::max(kInset, avail - w - kInset) : kInset));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

using OpenUrl = std::function<void(const std::string &)>;

void contributor_link(const Contributor &c, NameMode mode, const OpenUrl &open_url) {
  const Palette p = theme_palette();
  const std::string name = shown_name(c, mode);
  ImGui::PushStyleColor(ImGuiCol_Text, im_color(p.accent));
  ImGui::TextUnformatted(name.c_str());
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const std::string tip = contributor_tooltip(c);
    ImGui::SetTooltip("%s", tip.c_str());
    // The link opens when the button is released over the name. With an empty open_url the name
    // still shows its tooltip.
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && open_url)
      open_url(contributor_profile_url(c));
  }
}

// One item of the toolbar row: its width, known before drawing, and its drawing.
struct ToolbarItem {
  // flow_row places items by this number alone, so it has to match what draw really takes up.
  float width;
  std::function<void()> draw;
};

float tab_width(std::string_view label) {
  return lay_text(tr(label), FontFamily::Medium, 12.5f).extent.x + 20;
}

ToolbarItem toolbar_label(std::string_view text) {
  const std::string shown(tr(text));
  // The text is captured by value because draw runs after this function has returned.
  return {ImGui::CalcTextSize(shown.c_str()).x, [shown] {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(shown.c_str());
          }};
}

ToolbarItem toolbar_separator() {
  return {9, [] {
            ImGui::Dummy(ImVec2(9, 20));
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            // Rounding down and adding a half puts the line on a pixel centre, which keeps it
            // sharp: edges at 10 and 19 give 14.5.
            const float x = std::floor((a.x + b.x) / 2) + 0.5f;
            ImGui::GetWindowDrawList()->AddLine(v2(x, a.y + 2), v2(x, b.y - 2),
                                                im_color(theme_palette().separator));
          }};
}

ToolbarItem toolbar_choice(std::string_view label, bool selected, std::function<void()> on_click) {
  const std::string text(label);
  return {tab_width(label), [text, selected, on_click] {
            if (tab_button(text, selected).clicked)
              on_click();
          }};
}

void credits_sort_menu(CreditsSortKey &key, bool &ascending) {
  for (std::size_t k = 0; k < kCreditsSortKeyCount; ++k) {
    const auto item = static_cast<CreditsSortKey>(k);
    if (ImGui::Selectable(std::string(tr(credits_sort_label(item).long_label)).c_str(),
                          item == key)) {
      // Picking an entry sets the key's own first direction, even if that key was already chosen;
      // click_heading flips the direction in that case.
      key = item;
      ascending = sorts_ascending_first(item);
    }
  }
}

std::string_view name_mode_label(NameMode mode) {
  switch (mode) {
  case NameMode::Username:
    return tr("Username");
  case NameMode::DisplayName:
    return tr("Display name");
  case NameMode::RealName:
    return tr("Real name");
  }
  return tr("Username");
}

// Collects the items first, since the wrapping needs all widths before anything is drawn. The
// callbacks hold a reference to state, which is valid because they run before this function
// returns. Highlights are fixed while the items are built, so a click shows in them from the next
// call.
void contributors_toolbar(CreditsViewState &state) {
  std::vector<ToolbarItem> items;
  items.push_back(toolbar_label("Show"));
  for (const NameMode mode : {NameMode::Username, NameMode::DisplayName, NameMode::RealName})
    items.push_back(toolbar_choice(name_mode_label(mode), state.name_mode == mode,
                                   [&state, mode] { state.name_mode = mode; }));
  items.push_back(toolbar_separator());
  items.push_back(toolbar_label("Sort"));
  // The declared width and the one set inside draw must stay equal, or the neighbours would
  // overlap or drift apart.
  items.push_back({170, [&state] {
                     ImGui::SetNextItemWidth(170);
                     const std::string current(tr(credits_sort_label(state.sort_key).long_label));
                     if (ImGui::BeginCombo("##credits_sort", current.c_str())) {
                       credits_sort_menu(state.sort_key, state.ascending);
                       ImGui::EndCombo();
                     }
                   }});
  const std::string arrow = state.ascending ? "\u25b2" : "\u25bc";
  items.push_back({tab_width(arrow), [&state, arrow] {
                     if (tab_button(arrow, false).clicked)
                       state.ascending = !state.ascending;
                     if (ImGui::IsItemHovered())
                       ImGui::SetTooltip("%s", std::string(tr("Reverse the order")).c_str());
                   }});
  items.push_back(toolbar_separator());
  items.push_back(toolbar_choice("Grab bag", state.view == CreditsView::GrabBag,
                                 [&state] { state.view = CreditsView::GrabBag; }));
  items.push_back(toolbar_choice("Table", state.view == CreditsView::Table,
                                 [&state] { state.view = CreditsView::Table; }));
  // A wrapping row that runs from the leading edge of the interface direction.
  std::vector<float> widths;
  for (const ToolbarItem &item : items)
    widths.push_back(item.width);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const auto slots = flow_row(widths, ImGui::GetContentRegionAvail().x, gap, layout_is_rtl(), true);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float line_height = 24 + ImGui::GetStyle().ItemSpacing.y;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ImGui::SetCursorScreenPos(
        ImVec2(origin.x + slots[i].x, origin.y + static_cast<float>(slots[i].line) * line_height));
    items[i].draw();
  }
}

// Measures the cells of every row, though the clipper draws just those in view, so that the column
// widths do not jump while scrolling.
void contributors_table(const std::vector<const Contributor *> &sorted, CreditsViewState &state,
                        const OpenUrl &open_url) {
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  float widths[kCreditsSortKeyCount] = {};
  // Starting with the scrollbar width keeps room for the vertical bar beside the columns.
  float fixed_sum = ImGui::GetStyle().ScrollbarSize;
  for (std::size_t k = 1; k < kCreditsSortKeyCount; ++k) {
    const auto key = static_cast<CreditsSortKey>(k);
    float cell = 0;
    for (const Contributor *c : sorted)
      cell = std::max(cell, measure(credits_cell_text(key, *c), FontFamily::Proportional));
    widths[k] = fixed_column_width(cell, credits_sort_label(key).short_label);
    fixed_sum += widths[k];
  }
  const float body = contributors_body_height(spacing);
  // The name column takes the rest: with 800 available and 600 used it gets 200. When less than
  // kMinFlexible is left it keeps that minimum, and the table scrolls sideways.
  widths[0] = std::max(ImGui::GetContentRegionAvail().x - fixed_sum, kMinFlexible);
  // EndTable may be called only after BeginTable returned true, hence the early return.
  if (!ImGui::BeginTable("credits_table", static_cast<int>(kCreditsSortKeyCount),
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                             ImGuiTableFlags_NoHostExtendX,
                         ImVec2(0, body + kHeaderHeight)))
    return;
  for (std::size_t k = 0; k < kCreditsSortKeyCount; ++k)
    ImGui::TableSetupColumn(credits_sort_label(static_cast<CreditsSortKey>(k)).short_label.data(),
                            ImGuiTableColumnFlags_WidthFixed, widths[k]);
  // The row is marked as a header but filled by hand, so that the headings can show the sort state
  // kept here instead of ImGui's own.
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderHeight);
  const Palette p = theme_palette();
  for (std::size_t k = 0; k < kCreditsSortKeyCount; ++k) {
    const auto key = static_cast<CreditsSortKey>(k);
    ImGui::TableSetColumnIndex(static_cast<int>(k));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect cell{at.x, at.y, at.x + widths[k], at.y + kHeaderHeight};
    const HeadingState heading = key != state.sort_key ? HeadingState::Idle
                                 : state.ascending     ? HeadingState::Ascending
                                                       : HeadingState::Descending;
    const SortLabel label = credits_sort_label(key);
    // A click changes state in the middle of this loop, so the headings after it already draw with
    // the new key, while the rows below keep the old order until the next call.
    if (credits_header_cell(cell, p, label.short_label, is_numeric_key(key), heading).clicked)
      state = click_heading(state, key);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s", std::string(label.long_label).c_str());
  }
  ImGuiListClipper clipper;
  // The clipper works out the visible range from this height, so the rows below must ask for the
  // same one.
  clipper.Begin(static_cast<int>(sorted.size()), kRowHeight);
  while (clipper.Step())
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      ImGui::TableNextRow(0, kRowHeight);
      const Contributor &c = *sorted[static_cast<std::size_t>(row)];
      ImGui::TableSetColumnIndex(0);
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + kInset);
      contributor_link(c, state.name_mode, open_url);
      for (std::size_t k = 1; k < kCreditsSortKeyCount; ++k) {
        ImGui::TableSetColumnIndex(static_cast<int>(k));
        const auto key = static_cast<CreditsSortKey>(k);
        cell_label(credits_cell_text(key, c), is_numeric_key(key));
      }
    }
  ImGui::EndTable();
}

} // namespace

// Works on a copy and returns it, leaving the name mode and the view as they were. A click on the
// current key flips the direction; a new key starts in its own, so Commits begins with the highest
// count.
CreditsViewState click_heading(CreditsViewState state, CreditsSortKey key) {
  if (key == state.sort_key) {
    state.ascending = !state.ascending;
  } else {
    state.sort_key = key;
    state.ascending = sorts_ascending_first(key);
  }
  return state;
}

std::string contributor_tooltip(const Contributor &c) {
  const auto delta = static_cast<WideInt>(c.lines_added) - static_cast<WideInt>(c.lines_deleted);
  // Values are matched to the braces by name, so a translation may reorder them but has to keep
  // the names unchanged.
  return fill_placeholders(
      tr("@{login}: {prs} PRs, {commits} commits, +{added} / \u2212{deleted} lines (\u0394 "
         "{delta}), "
         "+{binAdded} / \u2212{binDeleted} binary assets, {first} \u2013 {last}"),
      {{"login", std::string(c.login)},
       {"prs", group_thousands(c.merged_prs)},
       {"commits", group_thousands(c.commits)},
       {"added", group_thousands(c.lines_added)},
       {"deleted", group_thousands(c.lines_deleted)},
       {"delta", signed_thousands(delta)},
       {"binAdded", group_thousands(c.binary_added)},
       {"binDeleted", group_thousands(c.binary_removed)},
       {"first", date_text(c.first_commit)},
       {"last", date_text(c.last_commit)}});
}

// Grows with the rows until header and body reach kMaxHeight, and never falls below one row. With
// a spacing of 4, 3 rows give 26 * 3 + 4 + 24 = 106 in total and a body of 78; long lists stop at
// 312.
float models_body_height(std::size_t rows, float spacing) noexcept {
  const float total = std::min(
      (kRowHeight + spacing) * static_cast<float>(rows) + spacing + kHeaderHeight, kMaxHeight);
  return std::max(total - kHeaderHeight - spacing, kRowHeight);
}

// The height does not depend on the number of contributors; a spacing of 4 gives 312.
float contributors_body_height(float spacing) noexcept {
  return std::max(kMaxHeight - kHeaderHeight - spacing, kRowHeight);
}

// Draws one heading over the given rectangle and returns its response, leaving it to the caller to
// act on a click.
Response credits_header_cell(Rect cell, const Palette &p, std::string_view heading,
                             bool right_aligned, HeadingState state) {
  ImGui::SetCursorScreenPos(min_of(cell));
  Rect r;
  const std::string id = std::string(heading) + "##heading";
  Response resp = take_button(id.c_str(), v2(cell.width(), cell.height()), r);
  // take_button reports clicks for any heading, so a fixed one has its click removed here, before
  // the response is reported and returned.
  if (state == HeadingState::NotSortable)
    resp.clicked = false;
  else if (resp.hovered)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // A heading that cannot sort is reported as a label, so it is not announced as something to
  // press.
  report_last_item(state == HeadingState::NotSortable ? AccessRole::Label : AccessRole::Button,
                   heading, resp);
  const Rgba colour = state == HeadingState::Idle && !resp.hovered ? p.text_weak : p.text;
  const LaidText laid = lay_text(heading, FontFamily::Semibold, 12.5f);
  const float cy = (cell.y0 + cell.y1) / 2;
  ImDrawList *list = ImGui::GetWindowDrawList();
  const float text_x = right_aligned ? cell.x1 - kInset - laid.extent.x : cell.x0 + kInset;
  draw_text(list, laid, v2(text_x, cy - laid.extent.y / 2), im_color(colour), heading);
  // The arrow sits on the inner side of the text, which keeps a right-aligned heading flush with
  // its numbers. With the right edge at 100 and text 30 wide, the text starts at 64 and the arrow
  // is centred on 58.
  const float tx = right_aligned ? text_x - kInset : text_x + laid.extent.x + kInset;
  if (state == HeadingState::Ascending)
    list->AddTriangleFilled(v2(tx - 3, cy + 1.8f), v2(tx + 3, cy + 1.8f), v2(tx, cy - 2.7f),
                            im_color(p.accent));
  else if (state == HeadingState::Descending)
    list->AddTriangleFilled(v2(tx - 3, cy - 1.8f), v2(tx, cy + 2.7f), v2(tx + 3, cy - 1.8f),
                            im_color(p.accent));
  list->AddRectFilled(v2(cell.x0, cell.y1 - 1), max_of(cell), im_color(p.separator));
  return resp;
}

std::string contributor_profile_url(const Contributor &c) {
  return "https://github.com/" + std::string(c.login);
}

void contributors_tab(std::span<const Contributor> records, const OpenUrl &open_url) {
  // This is a reference into the window memory, so changes made by the toolbar and the headings
  // last beyond this call.
  CreditsViewState &state = window_memory().get<CreditsViewState>("credits-view", 0);
  contributors_toolbar(state);
  const auto sorted =
      sorted_contributors(records, state.name_mode, state.sort_key, state.ascending);
  // The commit figure is the constant TOTAL_COMMITS, not a sum over the records shown.
  const std::string summary =
      fill_placeholders(tr("Contributors: {contributors} · Commits: {commits}"),
                        {{"contributors", group_thousands(records.size())},
                         {"commits", group_thousands(TOTAL_COMMITS)}});
  ImGui::TextDisabled("%s", summary.c_str());
  themed_separator();
  if (sorted.empty()) {
    ImGui::TextUnformatted(
        std::string(tr("No contributor data was built into this copy.")).c_str());
    return;
  }
  if (state.view == CreditsView::Table) {
    contributors_table(sorted, state, open_url);
    return;
  }
  ImGui::BeginChild("credits-grab-bag", ImVec2(0, kMaxHeight));
  // The spacing is pushed inside the child window and has to be popped before EndChild. Its 14 and
  // 8 are repeated below as the gap between names and the extra line height.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 8));
  // The names flow like words, from the right edge in a right-to-left layout.
  std::vector<float> widths;
  for (const Contributor *c : sorted)
    widths.push_back(measure(shown_name(*c, state.name_mode), FontFamily::Proportional));
  const auto slots = flow_row(widths, ImGui::GetContentRegionAvail().x, 14, layout_is_rtl(), true);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float line_height = ImGui::GetTextLineHeight() + 8;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    ImGui::SetCursorScreenPos(
        ImVec2(origin.x + slots[i].x, origin.y + static_cast<float>(slots[i].line) * line_height));
    contributor_link(*sorted[i], state.name_mode, open_url);
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

// Shares are worked out against total, which the caller supplies, rather than against the sum of
// the records.
void models_tab(std::span<const ModelCredit> records, std::uint64_t total) {
  const Palette p = theme_palette();
  const std::string_view headings[6] = {tr("Company"),          tr("Model"),
                                        tr("Version"),          tr("Commits"),
                                        tr("% of all commits"), tr("Lines +/−")};
  std::vector<std::array<std::string, 6>> rows;
  for (const ModelCredit &m : records)
    rows.push_back({std::string(m.company), std::string(m.model), std::string(m.version),
                    group_thousands(m.commits), commit_share_text(m.commits, total),
                    lines_text(m.lines_added, m.lines_deleted)});
  float widths[6] = {};
  float fixed_sum = ImGui::GetStyle().ScrollbarSize;
  for (std::size_t k = 0; k < 6; ++k) {
    // Column 1, the model name, is the flexible one and gets its width after the loop.
    if (k == 1)
      continue;
    float cell = 0;
    for (const auto &row : rows)
      cell = std::max(cell, measure(row[k], FontFamily::Proportional));
    widths[k] = fixed_column_width(cell, headings[k]);
    fixed_sum += widths[k];
  }
  widths[1] = std::max(ImGui::GetContentRegionAvail().x - fixed_sum, kMinFlexible);
  const float body = models_body_height(rows.size(), ImGui::GetStyle().ItemSpacing.y);
  if (!ImGui::BeginTable("credits_models", 6,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                             ImGuiTableFlags_NoHostExtendX,
                         ImVec2(0, body + kHeaderHeight)))
    return;
  for (std::size_t k = 0; k < 6; ++k)
    ImGui::TableSetupColumn(headings[k].data(), ImGuiTableColumnFlags_WidthFixed, widths[k]);
  ImGui::TableNextRow(ImGuiTableRowFlags_Headers, kHeaderHeight);
  for (std::size_t k = 0; k < 6; ++k) {
    ImGui::TableSetColumnIndex(static_cast<int>(k));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // From column 3 on the headings are right-aligned, as are the cells below them, because those
    // columns hold figures. The response is ignored, since these headings cannot sort.
    credits_header_cell({at.x, at.y, at.x + widths[k], at.y + kHeaderHeight}, p, headings[k],
                        k >= 3, HeadingState::NotSortable);
  }
  // Rows are drawn without a clipper, so each one is submitted even when scrolled out of view.
  for (const auto &row : rows) {
    ImGui::TableNextRow(0, kRowHeight);
    for (std::size_t k = 0; k < 6; ++k) {
      ImGui::TableSetColumnIndex(static_cast<int>(k));
      cell_label(row[k], k >= 3);
    }
  }
  ImGui::EndTable();
}

} // namespace ui
