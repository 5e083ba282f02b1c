#pragma once
// The About box's contributors and models tabs, drawn every frame from the built-in credits.

#include "editor_ui/credits.hpp"
#include "editor_ui/palette.hpp"
#include "editor_ui/widgets.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ui {

enum class CreditsView : std::uint8_t { GrabBag, Table };

struct CreditsViewState {
  bool ascending = true;
  CreditsView view = CreditsView::GrabBag;
  NameMode name_mode = NameMode::Username;
  CreditsSortKey sort_key = CreditsSortKey::FirstCommit;
};

enum class HeadingState { NotSortable, Idle, Ascending, Descending };

// A click on the current key's heading flips the direction; another heading becomes the key
// in its natural direction.
[[nodiscard]] CreditsViewState click_heading(CreditsViewState state, CreditsSortKey key);

// The hover text of a contributor's name link.
[[nodiscard]] std::string contributor_tooltip(const Contributor &c);

// The models table's body height: total min((22 + s) x rows + s + 24, 340), body
// max(total - 24 - s, 22), for item spacing s.
[[nodiscard]] float models_body_height(std::size_t rows, float spacing) noexcept;
[[nodiscard]] float contributors_body_height(float spacing) noexcept;

// The profile page a contributor's name links to.
[[nodiscard]] std::string contributor_profile_url(const Contributor &c);

// `open_url` receives the profile page address when a name link is clicked.
void contributors_tab(std::span<const Contributor> records,
                      const std::function<void(const std::string &)> &open_url = {});
void models_tab(std::span<const ModelCredit> records, std::uint64_t total);
Response credits_header_cell(Rect cell, const Palette &p, std::string_view heading,
                             bool right_aligned, HeadingState state);

} // namespace ui
