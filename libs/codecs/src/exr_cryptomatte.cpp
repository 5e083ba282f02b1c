/*
 * Collects the Cryptomatte layers declared in the headers of an EXR file. For each visited part it
 * gathers the layer ids from attribute names of the form cryptomatte/id/key, reads each layer's
 * name, and matches that name against the part's channels. A layer without a name or without
 * matching channels is left out; the manifest, conversion and manif_file attributes are optional.
 * Attribute text is converted from Latin-1 to UTF-8 on reading, and keys are converted back for
 * lookup.
 */
#include "codecs/exr_cryptomatte.hpp"

#include "exr_support.hpp"

#include "codecs/bounded_json.hpp"

#include "base/ascii.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace codecs {
namespace {

constexpr std::string_view kPrefix = "cryptomatte/";
constexpr std::size_t kMaxManifest = 16777216;

// Lets names match despite case and separators: Crypto_Asset and cryptoasset both become
// cryptoasset.
std::string normalised(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '_' || c == '-')
      continue;
    out.push_back(base::ascii_lower(c));
  }
  return out;
}

// Gives nullopt for a missing attribute and for one that is not of string type, so callers treat
// both as absent.
std::optional<std::string> text_attribute(exr_const_context_t ctxt, int part,
                                          const std::string &name) {
  const exr_attribute_t *attr = nullptr;
  if (exr_get_attribute_by_name(ctxt, part, name.c_str(), &attr) != EXR_ERR_SUCCESS ||
      attr == nullptr || attr->type != EXR_ATTR_STRING || attr->string == nullptr)
    return std::nullopt;
  return detail::latin1_to_utf8(
      {attr->string->str, static_cast<std::size_t>(attr->string->length)});
}

// Raw (Latin-1) attribute name for a UTF-8 key; none when the key holds a character above 255.
std::optional<std::string> latin1_name(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size())
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (utf8[++i] & 0x3F)));
    else
      return std::nullopt;
  }
  return out;
}

// Ids come from layer_ids already in UTF-8, so the full name has to go back to Latin-1 to match
// the raw attribute.
std::optional<std::string> layer_attribute(exr_const_context_t ctxt, int part, std::string_view id,
                                           std::string_view key) {
  const auto name = latin1_name(std::string(kPrefix) + std::string(id) + "/" + std::string(key));
  return name ? text_attribute(ctxt, part, *name) : std::nullopt;
}

// Lists each id once, in sorted attribute order, although one layer usually has several
// attributes. In cryptomatte/ab12/name the prefix is 12 characters and the slash is at 16, so the
// id is ab12. An empty id is skipped.
std::vector<std::string> layer_ids(exr_const_context_t ctxt, int part) {
  std::vector<std::string> ids;
  int32_t count = 0;
  if (exr_get_attribute_count(ctxt, part, &count) != EXR_ERR_SUCCESS)
    return ids;
  for (int32_t i = 0; i < count; ++i) {
    const exr_attribute_t *attr = nullptr;
    if (exr_get_attribute_by_index(ctxt, part, EXR_ATTR_LIST_SORTED_ORDER, i, &attr) !=
            EXR_ERR_SUCCESS ||
        attr == nullptr || attr->name == nullptr)
      continue;
    const std::string name = detail::latin1_to_utf8(attr->name);
    if (!name.starts_with(kPrefix))
      continue;
    const auto slash = name.find('/', kPrefix.size());
    if (slash == std::string::npos || slash == kPrefix.size())
      continue;
    std::string id = name.substr(kPrefix.size(), slash - kPrefix.size());
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
      ids.push_back(std::move(id));
  }
  return ids;
}

// Finds the numbered channel groups of a layer, whose name must already be normalised.
// CryptoAsset00.R splits into base CryptoAsset00, number 0 and stem CryptoAsset, and the stem is
// compared in normalised form.
std::vector<std::string> id_groups(const ExrPartInfo &info, const std::string &layer) {
  std::vector<std::pair<std::uint32_t, std::string>> groups;
  for (const ExrChannelInfo &c : info.channels) {
    const auto dot = c.name.rfind('.');
    if (dot == std::string::npos)
      continue;
    const std::string suffix = base::ascii_lowered(std::string_view(c.name).substr(dot + 1));
    if (suffix != "r" && suffix != "red" && suffix != "b" && suffix != "blue")
      continue;
    const std::string base = c.name.substr(0, dot);
    std::size_t digits = base.size();
    while (digits > 0 && base[digits - 1] >= '0' && base[digits - 1] <= '9')
      --digits;
    // A base without trailing digits, or made only of digits, cannot be a numbered group.
    if (digits == base.size() || digits == 0)
      continue;
    std::uint32_t number = 0;
    auto [end, ec] = std::from_chars(base.data() + digits, base.data() + base.size(), number);
    if (ec != std::errc{} || end != base.data() + base.size())
      continue;
    if (normalised(base.substr(0, digits)) == layer)
      groups.emplace_back(number, base);
  }
  // Sorting by number puts group 2 before group 10, which text order would not. It also brings the
  // duplicates from the R and B channels of one group together, as std::unique needs.
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  std::vector<std::string> names;
  for (auto &g : groups)
    names.push_back(std::move(g.second));
  return names;
}

// std::from_chars takes neither a 0x prefix nor a plus sign, so both are removed first. The rest
// must be all hex digits and fit 32 bits: 0x1f gives 31, while 1g gives nullopt.
std::optional<std::uint32_t> parse_hash(std::string_view s) {
  while (s.starts_with("0x"))
    s.remove_prefix(2);
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  if (s.empty())
    return std::nullopt;
  std::uint32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc{} || end != s.data() + s.size())
    return std::nullopt;
  return v;
}

// Each key is an object name and its value a hex hash. Oversized text or anything but a JSON
// object gives an empty list; a single bad value only loses its own entry.
std::vector<CryptomatteManifestEntry> parse_manifest(const std::string &text) {
  std::vector<CryptomatteManifestEntry> out;
  if (text.size() > kMaxManifest)
    return out;
  const auto json = parse_bounded_json(text);
  if (!json || !json->is_object())
    return out;
  for (const auto &[key, value] : json->items())
    if (value.is_string())
      if (auto hash = parse_hash(value.get_ref<const std::string &>()))
        out.push_back({*hash, key});
  return out;
}

} // namespace

CodecResult<std::vector<CryptomatteLayer>> read_cryptomatte_layers(Bytes bytes,
                                                                   const DecodeLimits &limits) {
  std::vector<CryptomatteLayer> layers;
  auto ok = detail::exr_core_visit(bytes, limits, [&](const detail::ExrCoreHeader &h) {
    // Limits are checked before any attribute of the part is read.
    if (auto fits = check_decode_limits(limits, h.info.width, h.info.height, 8); !fits)
      return CodecResult<void>(fail(fits.error()));
    for (const std::string &id : layer_ids(h.context, h.part)) {
      auto name = layer_attribute(h.context, h.part, id, "name");
      if (!name)
        continue;
      CryptomatteLayer layer;
      // The name is matched here, before it is moved into the layer below.
      layer.id_groups = id_groups(h.info, normalised(*name));
      if (layer.id_groups.empty())
        continue;
      layer.name = std::move(*name);
      layer.id = id;
      if (auto manifest = layer_attribute(h.context, h.part, id, "manifest"))
        layer.manifest = parse_manifest(*manifest);
      layer.conversion = layer_attribute(h.context, h.part, id, "conversion");
      layer.manif_file = layer_attribute(h.context, h.part, id, "manif_file");
      layer.part = static_cast<std::size_t>(h.part);
      layers.push_back(std::move(layer));
    }
    return CodecResult<void>{};
  });
  if (!ok)
    return fail(ok.error());
  // Orders by part, then name; being stable, it keeps layers with equal names in the order of
  // their ids.
  std::stable_sort(layers.begin(), layers.end(), [](const auto &a, const auto &b) {
    return a.part != b.part ? a.part < b.part : a.name < b.name;
  });
  return layers;
}

} // namespace codecs
