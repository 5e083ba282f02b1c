#pragma once
// The collapsible header of a properties section: a separator, a chevron and a bold title. The
// open state lives per section key for the whole session (every section starts open), so two
// panels using the same key fold together.

#include <string_view>

namespace ui {

// Whether the section is open after this frame's clicks; the caller draws its content then.
bool props_section(std::string_view key, std::string_view title);

} // namespace ui
