#include "text/font_library.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace text {

namespace {

struct FontSetHolder {
  FcFontSet *set = FcFontSetCreate();
  ~FontSetHolder() {
    if (set != nullptr)
      FcFontSetDestroy(set);
  }
};

} // namespace

std::vector<std::string> FontCollection::register_file(const std::filesystem::path &path) {
  std::vector<std::string> added;
  FontSetHolder faces;
  if (faces.set == nullptr)
    return added;
  int count = 0;
  // Every face of the file, collections included; a file that is not a font yields none.
  FcFreeTypeQueryAll(reinterpret_cast<const FcChar8 *>(path.c_str()), ~0u, nullptr, &count,
                     faces.set);
  for (int i = 0; i < faces.set->nfont; ++i) {
    FcPattern *pattern = faces.set->fonts[i];
    int index = 0;
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    // Named instances of a variable font share their face's data.
    if ((index >> 16) != 0)
      continue;
    FcChar8 *family = nullptr;
    for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      const std::string name(reinterpret_cast<const char *>(family));
      auto &list = families_[name];
      const FontFace face{name, path, static_cast<std::uint32_t>(index & 0xFFFF)};
      const bool known = std::any_of(list.begin(), list.end(), [&](const FontFace &f) {
        return f.path == face.path && f.index == face.index;
      });
      if (known)
        continue;
      list.push_back(face);
      if (std::find(added.begin(), added.end(), name) == added.end())
        added.push_back(name);
    }
  }
  return added;
}

bool FontCollection::has_family(std::string_view family) const {
  return families_.find(family) != families_.end();
}

const std::vector<FontFace> *FontCollection::faces(std::string_view family) const {
  const auto found = families_.find(family);
  return found == families_.end() ? nullptr : &found->second;
}

std::vector<std::string> &FontCollection::generic_family(std::string_view generic) {
  const auto found = generics_.find(generic);
  if (found != generics_.end())
    return found->second;
  return generics_[std::string(generic)];
}

} // namespace text
