#pragma once
// The character and paragraph runs of a type layer, normalised against its text: the stored
// lists may be stale after an edit (too short, too long, cut inside a character). A normalised
// list covers the text exactly, every run starts and ends on a UTF-8 character boundary, and no
// run is empty except the single run of an empty text and a trailing paragraph run that keeps
// the style of the empty paragraph after a final line break. The record itself is not changed.

#include "doc/text_content.hpp"

#include <vector>

namespace doc {

// Missing coverage falls back to the default CharStyle with the record's family, size and colour.
std::vector<TextRun> normalized_char_runs(const TextContent &text);

// Missing coverage falls back to the default ParagraphStyle.
std::vector<ParagraphRun> normalized_paragraph_runs(const TextContent &text);

// Sets the base family, size and colour from the first character run; no runs, no change.
void sync_text_base_style(TextContent &text);

} // namespace doc
