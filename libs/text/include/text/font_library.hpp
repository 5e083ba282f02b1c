#pragma once
// The process-wide font library: the font store with every font family the program knows (the
// built-in fonts and the font files found in the system font folders) and the generic family
// defaults. It is built once per process and never replaced.
//
// Reading the system font folders opens every font file there, which takes long on a machine
// with many fonts, so the editor starts the build on a background thread ("lumivandre-font-scan")
// as early as it can with `font_library_new`, which never waits; `font_library` waits for the
// build (or builds on the calling thread when nobody does). With `LUMIVANDRE_NO_SYSTEM_FONTS`
// present (any value) the library holds the built-in fonts only and is built without a thread.
// Callers take the library's lock for the whole of their work with it. Nothing here reports an
// error: unreadable folders, entries and files contribute nothing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace text {

struct FontFace {
  std::string family;
  std::filesystem::path path;
  std::uint32_t index = 0; // the face within a collection file
};

// Every family the program knows, by name, and the generic families' lists.
class FontCollection {
public:
  // Reads the faces and family names of a font file; the families it added faces to (none for
  // a file that is not a font).
  std::vector<std::string> register_file(const std::filesystem::path &path);
  [[nodiscard]] bool has_family(std::string_view family) const;
  [[nodiscard]] const std::vector<FontFace> *faces(std::string_view family) const;
  [[nodiscard]] std::size_t family_count() const noexcept { return families_.size(); }
  std::vector<std::string> &generic_family(std::string_view generic);

private:
  std::map<std::string, std::vector<FontFace>, std::less<>> families_;
  std::map<std::string, std::vector<std::string>, std::less<>> generics_;
};

struct FontStore {
  FontCollection collection;
  std::vector<std::string> fallback_families;
  bool system_fonts_loaded = false;
  bool glyph_protection = true;
};

struct FontLibrary {
  FontStore font_store;
};

// The library with the lock every use holds.
struct SharedFontLibrary {
  std::mutex lock;
  FontLibrary library;
};

// The library when it exists; otherwise starts its background build (once per process) and
// answers null while that runs.
std::shared_ptr<SharedFontLibrary> font_library_new();
// The library, waiting for a build under way or building on this thread.
std::shared_ptr<SharedFontLibrary> font_library();
// The build itself: built-in fonts, generic defaults, then the system fonts unless switched off.
FontLibrary build_font_library();
// How many libraries have been built in this process (font list caches key on it).
[[nodiscard]] std::uint64_t font_generation() noexcept;

// Re-applies the generic family defaults: each generic family without a family gets the first
// default family the collection knows.
void refresh_font_defaults(FontStore &store);
// Scans the system font folders into the store, once per store.
void load_system_fonts(FontStore &store);
// The folders fontconfig is configured to read fonts from, in its order.
std::vector<std::filesystem::path> system_font_folders();
// Appends the font files (.ttf, .otf, .ttc, .otc in any case) below `folder`, links followed,
// at most 8 folder levels down, in the file system's listing order.
void scan_font_folder(const std::filesystem::path &folder, int depth,
                      std::vector<std::filesystem::path> &out);
// Registers the files in order, each canonical file once.
void register_font_files(FontStore &store, const std::vector<std::filesystem::path> &files);

} // namespace text
