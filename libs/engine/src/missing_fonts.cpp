/*
 * Finds the font families that a document's type layers name but the font library lacks, and words
 * a warning for each. The names are gathered from the document first, so the library's lock is
 * held just for the lookups.
 */
#include "engine/missing_fonts.hpp"

#include "doc/layer_tree.hpp"
#include "doc/text_runs.hpp"
#include "text/font_library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace engine {
namespace {

// Every distinct non-empty family the type layers name, in the order first met.
std::vector<std::string> named_families(const doc::Document &document) {
  std::vector<std::string> families;
  for (const doc::FlatEntry &entry : doc::flatten_layers(document)) {
    const auto *text = std::get_if<doc::TextContent>(&entry.layer->content);
    if (!text)
      continue;
    // One layer can mix fonts, so each run is looked at.
    for (const doc::TextRun &run : doc::normalized_char_runs(*text)) {
      const std::string &family = run.style.font_family;
      // A linear search keeps the order of first meeting, which a sorted set would lose.
      if (!family.empty() && std::find(families.begin(), families.end(), family) == families.end())
        families.push_back(family);
    }
  }
  return families;
}

} // namespace

std::vector<std::string> missing_fonts_of_document(const doc::Document &document) {
  std::vector<std::string> families = named_families(document);
  // With no family named, the font library is neither fetched nor locked.
  if (families.empty())
    return families;
  const auto library = text::font_library();
  // Declared after `library`, so the lock is released before that handle goes away.
  std::lock_guard guard(library->lock);
  const text::FontCollection &installed = library->library.font_store.collection;
  std::erase_if(families, [&](const std::string &family) { return installed.has_family(family); });
  return families;
}

std::vector<std::string> missing_font_warnings(const std::vector<std::string> &families) {
  std::vector<std::string> texts;
  texts.reserve(families.size());
  for (const std::string &family : families)
    texts.push_back(
        fmt::format("font '{}' is not installed; text may render using a fallback face", family));
  return texts;
}

} // namespace engine
