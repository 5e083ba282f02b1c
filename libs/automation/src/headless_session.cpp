/*
 * Runs a session of open documents without a window: opening, selecting, closing, inspecting and
 * listing. headless_open checks the path and the file access, reads by path or through the roots,
 * and then sorts input into native bundles and other formats, which meet again as an
 * OpenedDocument. Calls that take an optional index go through resolve_document, so they agree on
 * what a left-out index means. The engine holds the documents, and bundle_states holds native
 * writer states by document id.
 */
#include "automation/headless_session.hpp"

#include "automation/automation_roots.hpp"
#include "automation/command_guard.hpp"
#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/color_lookup_check.hpp"
#include "doc/layer_tree.hpp"
#include "engine/catalogue.hpp"
#include "engine/command_list.hpp"
#include "engine/document_entry.hpp"
#include "engine/document_files.hpp"
#include "engine/file_open.hpp"
#include "engine/inspect.hpp"
#include "engine/job.hpp"
#include "engine/missing_fonts.hpp"
#include "format/open_bundle.hpp"
#include "format/zip_reader.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <fstream>

namespace automation {
namespace {

std::string last_component(const std::string &path) {
  // Both separators count on every platform. A path ending in one, such as "a/out.velmar/", has an
  // empty last part, so the whole path is returned to keep the name from being empty.
  const auto cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return name.empty() ? path : name;
}

// The native writer puts "manifest.json" first, so its local header tells a bundle from the
// first few hundred bytes whatever the file is called.
constexpr std::size_t kBundleSniffBytes = 512;

bool file_looks_like_bundle(const std::string &path) {
  std::error_code ec;
  // A folder is judged by its manifest alone. The error code overloads return false for a missing
  // path instead of throwing.
  if (std::filesystem::is_directory(path, ec))
    return std::filesystem::is_regular_file(std::filesystem::path(path) / "manifest.json", ec);
  std::ifstream in(path, std::ios::binary);
  std::array<char, kBundleSniffBytes> head{};
  in.read(head.data(), head.size());
  // A file shorter than the buffer is no error here: only the bytes really read are passed on. A
  // file that can't be opened yields zero bytes.
  const auto got = static_cast<std::size_t>(in.gcount());
  return format::looks_like_bundle(
      std::span(reinterpret_cast<const std::uint8_t *>(head.data()), got));
}

AutomationResult<OpenedDocument> from_bundle(std::expected<doc::Document, format::BundleError> read,
                                             const std::string &name, const std::string &shown) {
  if (!read)
    return std::unexpected(
        AutomationError::bundle(fmt::format("{}: {}", shown, read.error().display())));
  // The name stored in the bundle wins; the file's name only fills a gap.
  if (read->name.empty())
    read->name = name;
  auto warnings = doc::check_color_lookup_layers(*read);
  return OpenedDocument{std::move(*read), std::move(warnings), false};
}

AutomationResult<OpenedDocument> decode(const std::string &name, const engine::OpenSource &source,
                                        const std::string &shown) {
  // The job body is called directly with a default control, so the open finishes before this
  // returns.
  auto opened = engine::open_file_job_body(name, source, 0, engine::JobControl{});
  if (!opened) {
    // Read failures already name the path; decoder texts get it in front.
    std::string text = opened.error().display();
    // Prevents a doubled path: for "a.psd", a text already starting with "a.psd:" is kept, and
    // another gets "a.psd: " in front.
    if (!text.starts_with(shown + ":"))
      text = fmt::format("{}: {}", shown, text);
    return std::unexpected(AutomationError::format(std::move(text)));
  }
  return OpenedDocument{std::move(opened->document), std::move(opened->warnings), false};
}

} // namespace

// The extension after the last '.', unless that '.' starts the name.
bool is_native_bundle_name(std::string_view name) noexcept {
  // A dot at position 0 is not an extension, so ".velmar" is no bundle name while "a.VELMAR" is
  // one.
  const auto dot = name.find_last_of('.');
  return dot != std::string_view::npos && dot != 0 &&
         base::ascii_iequals(name.substr(dot + 1), "velmar");
}

HeadlessSession new_headless_session(FileAccess access) {
  // The writer states start empty; write_document adds one at a document's first native save
  // without access limits.
  HeadlessSession session{engine::engine_new(engine::command_catalogue()), std::move(access), {}};
  // Commands started other ways than the session's own execution (a played action's steps)
  // pass the same guard.
  if (session.access.kind != FileAccess::Kind::Unrestricted)
    session.engine.command_hook = engine::CommandHook(guarded_command_hook);
  return session;
}

// The name hint of a rooted open: the path's last component.
AutomationResult<OpenedDocument> open_rooted(const AutomationRoots &roots,
                                             const std::string &path) {
  // The file is read once through the roots, and decoding then works on those bytes, so it has no
  // need to open the path by itself.
  auto bytes = read_bounded(roots, path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return open_bytes(last_component(path), *bytes);
}

AutomationResult<OpenedDocument> open_path(const std::string &path) {
  const std::string name = last_component(path);
  // The name is tested first, so a file called ".velmar" at its end is opened as a bundle without
  // a look at its content, and damage is reported as a bundle error. Content is sniffed only for
  // other names, including a folder path with a trailing separator.
  if (is_native_bundle_name(name) || file_looks_like_bundle(path))
    return from_bundle(format::open_bundle(path), name, path);
  return decode(name, engine::FilePath{path}, path);
}

AutomationResult<OpenedDocument> open_bytes(const std::string &name,
                                            std::span<const std::uint8_t> bytes) {
  // Name and content are alternatives here too. Errors show the name as given, while the document
  // gets just its last component.
  if (is_native_bundle_name(name) || format::looks_like_bundle(bytes))
    return from_bundle(read_bundle_bytes(bytes), last_component(name), name);
  // The span only borrows the caller's memory, so the bytes are copied into a shared buffer that
  // the decoder's source owns.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  return decode(last_component(name), doc::SharedBytes{std::move(shared)}, name);
}

std::expected<doc::Document, format::BundleError>
read_bundle_bytes(std::span<const std::uint8_t> bytes) {
  auto archive = format::zip_bundle_reader(bytes);
  if (!archive)
    return std::unexpected(std::move(archive.error()));
  return format::bundle_to_document(*archive);
}

AutomationResult<nlohmann::json> headless_open(HeadlessSession &session, const std::string &path) {
  if (!is_valid_utf8(path))
    return std::unexpected(AutomationError::message("automation paths must be valid UTF-8"));
  // NotGranted must end here; otherwise it would fall into the open_path branch below, which has
  // no access check.
  if (session.access.kind == FileAccess::Kind::NotGranted)
    return std::unexpected(AutomationError::message(std::string(kReadNotGranted)));
  auto opened = session.access.kind == FileAccess::Kind::Rooted
                    ? open_rooted(*session.access.roots, path)
                    : open_path(path);
  if (!opened)
    return std::unexpected(std::move(opened.error()));
  doc::Document &document = opened->document;
  // Stays empty for a template or an import, so the document has no file and a save without a path
  // is refused.
  std::optional<std::string> file;
  // A template opens as a new, unsaved document, so nothing writes back over the template.
  if (auto untitled = engine::template_document_name(session.engine, path))
    document.name = std::move(*untitled);
  else if (!opened->imported)
    file = path;
  std::vector<std::string> warnings = std::move(opened->warnings);
  // Added after the decoder's own warnings; a missing font doesn't make the open fail.
  for (std::string &font :
       engine::missing_font_warnings(engine::missing_fonts_of_document(document)))
    warnings.push_back(std::move(font));
  // Layer count and size are read now because the document is moved into the engine just below.
  const auto layers = doc::flatten_layers(document).size();
  const auto width = document.size.width;
  const auto height = document.size.height;
  const std::size_t index =
      engine::add_document(session.engine, std::move(document), std::move(file));
  // may_write_back reads this marker and refuses to write over the file of an imported document.
  session.engine.documents[index].marker = opened->imported;
  // Read back from the engine's entry, since the local document has been moved from.
  const auto &name = session.engine.documents[index].state->name;
  return nlohmann::json{{"height", height}, {"index", index},       {"layers", layers},
                        {"name", name},     {"warnings", warnings}, {"width", width}};
}

AutomationResult<std::size_t> resolve_document(const HeadlessSession &session,
                                               std::optional<std::uint64_t> index) {
  const auto &documents = session.engine.documents;
  if (index) {
    // Indexes count from 0: with three documents open, 2 is the last one accepted. The test runs
    // in 64 bits before the cast, so a huge index can't shrink into a valid one.
    if (*index >= documents.size())
      return std::unexpected(
          AutomationError::message(fmt::format("no document at index {}", *index)));
    return static_cast<std::size_t>(*index);
  }
  const auto active = session.engine.active_document;
  // The active index is range-checked as well, so callers may use the result to index the
  // documents directly.
  if (!active || *active >= documents.size())
    return std::unexpected(AutomationError::message("no document open"));
  return *active;
}

nlohmann::json session_listing(const HeadlessSession &session) {
  return engine::inspect_session(session.engine);
}

AutomationResult<nlohmann::json> headless_select(HeadlessSession &session, std::uint64_t index) {
  // Checked before the engine call, whose result is ignored, so a bad index is reported here and
  // the active document stays unchanged.
  if (index >= session.engine.documents.size())
    return std::unexpected(AutomationError::message(fmt::format("no document at index {}", index)));
  (void)engine::set_active_document(session.engine, static_cast<std::size_t>(index));
  return session_listing(session);
}

AutomationResult<nlohmann::json> headless_close(HeadlessSession &session,
                                                std::optional<std::uint64_t> index) {
  auto resolved = resolve_document(session, index);
  if (!resolved)
    return std::unexpected(std::move(resolved.error()));
  // The writer state goes with the document, or it would stay in the session after its document is
  // gone. The id comes from the closed entry, as the index no longer refers to it.
  if (auto closed = engine::close_document(session.engine, *resolved))
    session.bundle_states.erase(closed->state->id);
  return session_listing(session);
}

AutomationResult<nlohmann::json> headless_inspect(const HeadlessSession &session,
                                                  std::optional<std::uint64_t> index) {
  auto resolved = resolve_document(session, index);
  if (!resolved)
    return std::unexpected(std::move(resolved.error()));
  return engine::inspect_document(session.engine.documents[*resolved]);
}

nlohmann::json list_commands(const HeadlessSession &session) {
  return engine::command_list_value(session.engine, engine::all_commands());
}

} // namespace automation
