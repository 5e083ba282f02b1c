/*
 * Places an image file into the chosen document. An unrestricted session passes the path to the
 * engine's own command; with granted roots the file is read here and the engine receives its bytes
 * and a name taken from the path.
 */
#include "automation/headless_place.hpp"

#include "automation/automation_roots.hpp"
#include "automation/document_choice.hpp"
#include "automation/headless_execute.hpp"
#include "engine/jobs.hpp"
#include "engine/place_file.hpp"

#include <nlohmann/json.hpp>

namespace automation {

std::string place_name_hint(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view last =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  // A path ending in a separator or in a dot component has no usable last part, so the whole path
  // serves: "a/b.png" gives "b.png", but "a/.." stays "a/..".
  if (last.empty() || last == "." || last == "..")
    return std::string(path);
  return std::string(last);
}

AutomationResult<nlohmann::json> headless_place(HeadlessSession &session,
                                                std::optional<std::uint64_t> index,
                                                const std::string &path,
                                                const nlohmann::json &params) {
  if (auto chosen = choose_document(session, index); !chosen)
    return std::unexpected(std::move(chosen.error()));
  nlohmann::json options = params.is_object() ? params : nlohmann::json::object();
  // Written after the copy, so the argument replaces a `path` already in params.
  options["path"] = path;
  if (session.access.kind == FileAccess::Kind::NotGranted)
    return std::unexpected(AutomationError::message(std::string(kReadNotGranted)));
  if (session.access.kind == FileAccess::Kind::Unrestricted)
    return headless_execute(session, "file.placeEmbedded", options, true);
  // Only a session with granted roots gets here, and the read depends on them being set. It comes
  // before the wait, so an unreadable file fails at once.
  auto bytes = read_bounded(*session.access.roots, path);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  (void)engine::wait_for_jobs(session.engine);
  // The bytes are moved into shared, constant storage, so the file content is not copied on its
  // way into the engine.
  auto placed = engine::place_file(
      session.engine, place_name_hint(path),
      std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), std::nullopt, options);
  if (!placed)
    return std::unexpected(AutomationError::from_engine(std::move(placed.error())));
  return std::move(*placed);
}

} // namespace automation
