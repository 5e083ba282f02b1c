/*
 * Reads a keyboard shortcut set from XML and prepares its shortcuts and labels for use. parse_kys
 * checks the size and the document, gathers commands and tools from the root's direct children,
 * and judges by the modifier names whether the set comes from Windows. shortcut_from_kys relies on
 * that flag to turn Ctrl into Cmd before it hands the text to parse_shortcut. kys_label_key
 * reduces a label to a form in which case, outer spaces and trailing ellipses no longer matter.
 */
#include "settings/kys_file.hpp"

#include "settings/shortcut_text.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

namespace settings {
namespace {

constexpr std::string_view kNotKys = "not a keyboard shortcut set (.kys): ";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string trimmed(std::string_view text) { return std::string(trim_unicode_space(text)); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // The lambda takes an unsigned char because tolower is undefined for negative values other than
  // EOF.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Drops a namespace prefix: "ps:command" and "command" both give "command".
std::string local_name(const char *name) {
  const std::string_view full(name);
  const std::size_t colon = full.rfind(':');
  return std::string(colon == std::string_view::npos ? full : full.substr(colon + 1));
}

// The text directly inside an element: its first child, when that is text.
std::string element_text(const pugi::xml_node &node) {
  // An element without children yields a null node, whose type is neither of the two below, so its
  // text is empty.
  const pugi::xml_node first = node.first_child();
  if (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)
    return {};
  return trimmed(first.value());
}

std::optional<std::string> file_id(const pugi::xml_node &node) {
  // pugixml returns an empty string for an absent attribute, so absent and blank both become
  // nullopt.
  std::string id = trimmed(node.attribute("vm-id").value());
  return id.empty() ? std::nullopt : std::optional<std::string>(std::move(id));
}

std::optional<std::string> set_name(const pugi::xml_node &root) {
  const std::string_view value = root.attribute("filename").value();
  // Keeps what follows the last slash or equals sign: "Sets/Mine=My Set" gives "My Set". A value
  // that ends in one of the two gives no name.
  const std::size_t cut = value.find_last_of("/=");
  std::string name = trimmed(cut == std::string_view::npos ? value : value.substr(cut + 1));
  return name.empty() ? std::nullopt : std::optional<std::string>(std::move(name));
}

// The modifier tokens and the key of a shortcut text.
std::pair<std::vector<std::string>, std::string> split_shortcut(std::string_view text) {
  std::string_view modifiers;
  std::string key;
  // The key can be a plus itself, so this is tested before the text is cut at its last plus.
  // "Cmd++" gives the key + with the modifier Cmd, while "Opt+Shift+S" gives S with Opt and Shift.
  if (text == "+" || text.ends_with("++")) {
    key = "+";
    modifiers = text == "+" ? std::string_view{} : text.substr(0, text.size() - 2);
  } else {
    const std::size_t plus = text.rfind('+');
    key = std::string(plus == std::string_view::npos ? text : text.substr(plus + 1));
    modifiers = plus == std::string_view::npos ? std::string_view{} : text.substr(0, plus);
  }
  std::vector<std::string> tokens;
  while (!modifiers.empty()) {
    const std::size_t plus = modifiers.find('+');
    std::string token = trimmed(modifiers.substr(0, plus));
    // Plus signs with nothing but space between them leave blank tokens, which are dropped.
    if (!token.empty())
      tokens.push_back(std::move(token));
    if (plus == std::string_view::npos)
      break;
    modifiers.remove_prefix(plus + 1);
  }
  return {tokens, key};
}

// A single Cmd or Opt settles the answer as no, whatever came before, because Control is a Mac
// modifier too. Ctrl without either of them means Windows; a set with none of these names counts
// as not Windows.
bool windows_file(const std::vector<KysFileEntry> &commands) {
  bool ctrl = false;
  for (const KysFileEntry &entry : commands)
    for (const std::string &text : entry.shortcuts)
      for (const std::string &token : split_shortcut(text).first) {
        const std::string lowered = ascii_lower(token);
        if (lowered == "ctrl" || lowered == "control")
          ctrl = true;
        if (lowered == "cmd" || lowered == "command" || lowered == "opt" || lowered == "option")
          return false;
      }
  return ctrl;
}

KysFileEntry command_entry(const pugi::xml_node &node) {
  KysFileEntry entry{trimmed(node.attribute("name").value()), {}, file_id(node)};
  // Every "shortcut" element below the command, in document order.
  for (const pugi::xpath_node &found : node.select_nodes(".//*")) {
    const pugi::xml_node child = found.node();
    // Compared by local name, so an element with a namespace prefix counts too; one without text
    // adds nothing.
    if (local_name(child.name()) == "shortcut")
      if (std::string text = element_text(child); !text.empty())
        entry.shortcuts.push_back(std::move(text));
  }
  return entry;
}

} // namespace

std::expected<KysFile, std::string> parse_kys(std::string_view text) {
  // Measured before any parsing, with byte order marks included.
  if (text.size() > kMaxKysBytes)
    return std::unexpected(fmt::format("{}larger than 4 MiB", kNotKys));
  while (text.starts_with(kByteOrderMark))
    text.remove_prefix(kByteOrderMark.size());
  pugi::xml_document document;
  // A document type declaration is refused: parse_doctype is not given, and its presence is
  // checked below, since pugixml otherwise skips it silently.
  const pugi::xml_parse_result parsed = document.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!parsed)
    return std::unexpected(
        fmt::format("{}{} at offset {}", kNotKys, parsed.description(), parsed.offset));
  // The parse_doctype flag in the load call makes a declaration a child node of the document,
  // which is how it is found here.
  for (const pugi::xml_node &node : document.children())
    if (node.type() == pugi::node_doctype)
      return std::unexpected(fmt::format("{}document type declarations are not allowed", kNotKys));
  // Without a root element this is a null node with an empty name, which fails the next check.
  const pugi::xml_node root = document.document_element();
  if (local_name(root.name()) != "photoshop-keyboard-shortcuts")
    return std::unexpected(fmt::format("{}no <photoshop-keyboard-shortcuts> root", kNotKys));

  KysFile file;
  file.name = set_name(root);
  for (const pugi::xml_node &child : root.children()) {
    if (child.type() != pugi::node_element)
      continue;
    const std::string name = local_name(child.name());
    if (name == "command") {
      KysFileEntry entry = command_entry(child);
      // A command without a name or without a shortcut is dropped silently.
      if (!entry.name.empty() && !entry.shortcuts.empty())
        file.commands.push_back(std::move(entry));
    } else if (name == "tool") {
      std::string key = element_text(child);
      // Counted even when the tool has no name, so the count can exceed the size of tools.
      if (!key.empty())
        ++file.tool_key_count;
      KysFileEntry entry{trimmed(child.attribute("name").value()), {}, file_id(child)};
      if (!key.empty() && !entry.name.empty()) {
        entry.shortcuts.push_back(std::move(key));
        file.tools.push_back(std::move(entry));
      }
    }
  }
  // Must follow the loop, since it looks through the gathered commands; the tools play no part in
  // it.
  file.windows = windows_file(file.commands);
  return file;
}

std::optional<std::string> shortcut_from_kys(const KysFile &file, std::string_view text) {
  if (!file.windows)
    return parse_shortcut(text);
  // In a Windows set "Ctrl+Alt+S" becomes "Cmd+Alt+S". Only modifiers are translated; the key is
  // put back as it was.
  auto [tokens, key] = split_shortcut(text);
  std::string joined;
  for (const std::string &token : tokens) {
    const std::string lowered = ascii_lower(token);
    joined += (lowered == "ctrl" || lowered == "control" ? std::string("Cmd") : token) + "+";
  }
  return parse_shortcut(joined + key);
}

std::string kys_label_key(std::string_view text) {
  std::string key = trimmed(text);
  // Three dots and the single ellipsis character are made equal first, so that the cut below
  // handles both. An ellipsis in the middle of the label stays.
  for (std::size_t at = 0; (at = key.find("...", at)) != std::string::npos;)
    key.replace(at, 3, "\u2026");
  const std::string_view ellipsis = "\u2026";
  while (std::string_view(key).ends_with(ellipsis))
    key.resize(key.size() - ellipsis.size());
  // The cut can leave a space at the end, as in "Save As ...", so the text is trimmed a second
  // time; the result is "save as".
  key = trimmed(key);
  std::string lowered;
  // ICU lowercases whole characters, including those outside ASCII, which a bytewise tolower
  // cannot do in UTF-8.
  icu::UnicodeString::fromUTF8(key).toLower().toUTF8String(lowered);
  return lowered;
}

} // namespace settings
