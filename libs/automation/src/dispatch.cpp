/*
 * Routes a method name and its JSON parameters to the session operation that answers it. dispatch
 * waits for the engine's jobs, turns null parameters into an empty object and refuses names
 * outside kMethods; dispatch_named then picks the handler by comparing names in turn. The handlers
 * read their parameters through small typed readers, stop at the first error and pass the rest to
 * the headless functions. Results and errors travel back as AutomationResult values.
 */
#include "automation/dispatch.hpp"

#include "automation/headless_data_sets.hpp"
#include "automation/headless_execute.hpp"
#include "automation/headless_place.hpp"
#include "automation/headless_render.hpp"
#include "automation/headless_save.hpp"
#include "automation/limits.hpp"
#include "engine/jobs.hpp"
#include "engine/save_bits_params.hpp"
#include "engine/save_options_params.hpp"
#include "mcp/batch.hpp"
#include "mcp/export_layers.hpp"
#include "settings/unicode_text.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

namespace automation {
namespace {

// Both the gate in dispatch and the reply of `methods`. A new method needs an entry here and a
// branch in dispatch_named: without the entry it is refused as unknown, and without the branch it
// falls through to the end and is answered with this list.
constexpr std::array<std::string_view, 18> kMethods = {
    "engine.execute", "jobs.list",        "jobs.cancel",        "engine.commands",
    "session.list",   "doc.open",         "doc.place",          "doc.new",
    "doc.save",       "doc.exportLayers", "doc.exportDataSets", "doc.importDataSets",
    "doc.inspect",    "doc.render",       "doc.select",         "doc.close",
    "batch",          "methods"};

constexpr std::uint64_t kDefaultMaxSide = 1024;

using Result = AutomationResult<nlohmann::json>;

AutomationError fail(std::string text) { return AutomationError::message(std::move(text)); }

// Null stands for a missing key and for params that are no object, so callers need not tell them
// apart. The pointer reaches into params and is good only while that value lives unchanged.
const nlohmann::json *member(const nlohmann::json &params, std::string_view key) {
  if (!params.is_object())
    return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// A value of another type counts as absent: "wait": "no" leaves the caller's default in force.
std::optional<bool> bool_param(const nlohmann::json &params, std::string_view key) {
  const auto *value = member(params, key);
  if (value && value->is_boolean())
    return value->get<bool>();
  return std::nullopt;
}

// Negative numbers, fractions and strings count as absent here, without an error. Parameters that
// must be refused when malformed are read by index_param or checked in place, as maxSide is.
std::optional<std::uint64_t> unsigned_param(const nlohmann::json &params, std::string_view key) {
  const auto *value = member(params, key);
  if (value && value->is_number_unsigned())
    return value->get<std::uint64_t>();
  return std::nullopt;
}

// The params as an object without the required key and "index".
nlohmann::json remaining(const nlohmann::json &params, std::string_view key) {
  nlohmann::json rest = params.is_object() ? params : nlohmann::json::object();
  rest.erase(std::string(key));
  rest.erase("index");
  return rest;
}

// The engine reads the bit depths for every saving command; the server answers its text.
std::expected<std::optional<std::uint8_t>, AutomationError>
save_bits(engine::EngineResult<std::optional<std::uint8_t>> bits) {
  if (!bits)
    return std::unexpected(fail(bits.error().display()));
  return *bits;
}

Result execute(HeadlessSession &session, const nlohmann::json &params) {
  const auto command = string_param(params, "command");
  if (!command)
    return std::unexpected(fail("engine.execute needs `command`"));
  // Waiting is the default; only an explicit boolean false returns a running job instead of its
  // result.
  const bool wait = bool_param(params, "wait").value_or(true);
  const auto *given = member(params, "params");
  return headless_execute(session, *command, given ? *given : nlohmann::json(), wait);
}

Result commands(const HeadlessSession &session, const nlohmann::json &params) {
  nlohmann::json listing = list_commands(session);
  const auto filter = string_param(params, "filter");
  if (!filter)
    return listing;
  nlohmann::json kept = nlohmann::json::array();
  // Matching entries are moved out of the listing, which is not used afterwards. An empty filter
  // keeps each entry that has a string under one of the searched keys.
  for (auto &entry : listing)
    if (command_matches(entry, *filter))
      kept.push_back(std::move(entry));
  return kept;
}

Result save(HeadlessSession &session, const nlohmann::json &params) {
  io::SaveOptions options;
  auto tga = save_bits(engine::param_tga_bits(params, "doc.save"));
  if (!tga)
    return std::unexpected(std::move(tga.error()));
  options.tga_bits = *tga;
  options.tiff_layers = bool_param(params, "tiffLayers").value_or(false);
  auto dpx = save_bits(engine::param_dpx_bits(params, "doc.save"));
  if (!dpx)
    return std::unexpected(std::move(dpx.error()));
  // The outer result holds an error or a success, the inner optional tells whether a depth was
  // given. Without one the codec option keeps its default.
  if (*dpx)
    options.codec_options.dpx_bits = engine::dpx_codec_bits(**dpx);
  if (const auto quality = unsigned_param(params, "quality")) {
    // Clamping happens in 64 bits before the narrowing: 300 becomes 100, where a bare cast to 8
    // bits would give 44, and 0 becomes 1. One quality serves both JPEG and WebP, and giving it
    // also selects lossy WebP.
    const auto q = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*quality, 1, 100));
    options.codec_options.jpeg_quality = q;
    options.codec_options.webp_quality = q;
    options.codec_options.webp_lossless = false;
  }
  const auto path = string_param(params, "path");
  auto index = index_param(params);
  if (!index)
    return std::unexpected(std::move(index.error()));
  return headless_save(session, *index, path, string_param(params, "format"), options);
}

Result render(HeadlessSession &session, const nlohmann::json &params) {
  std::uint64_t max_side = kDefaultMaxSide;
  // Read through member and not unsigned_param, so that a wrong type is an error and does not
  // silently become the default. The upper bound keeps the later cast to 32 bits exact.
  if (const auto *value = member(params, "maxSide")) {
    if (!value->is_number_unsigned() ||
        value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(fail("maxSide must be an unsigned 32-bit integer"));
    max_side = value->get<std::uint64_t>();
  }
  auto index = index_param(params);
  if (!index)
    return std::unexpected(std::move(index.error()));
  auto png = headless_render(session, *index, static_cast<std::uint32_t>(max_side));
  if (!png)
    return std::unexpected(std::move(png.error()));
  // With a path the image goes to that file and the reply holds its size and path; without one the
  // reply itself carries the image as base64.
  if (const auto path = string_param(params, "path")) {
    if (auto written = write_with_access(session, *path, *png); !written)
      return std::unexpected(std::move(written.error()));
    return nlohmann::json{{"bytes", png->size()}, {"path", *path}};
  }
  return nlohmann::json{{"base64", base64_encode(*png)}, {"mime", "image/png"}};
}

// The error of a scoped file method whose folder or file parameter is missing.
std::string missing_text(std::string_view method, std::string_view key) {
  // The final text fits doc.place alone, so another method that takes `path` needs a branch of its
  // own here.
  if (key == "dir")
    return fmt::format("{} needs `dir`", method);
  if (method == "doc.importDataSets")
    return "doc.importDataSets needs `path`";
  return "doc.place needs `path`";
}

Result export_layers(HeadlessSession &session, const nlohmann::json &params) {
  const auto dir = string_param(params, "dir");
  if (!dir)
    return std::unexpected(fail(missing_text("doc.exportLayers", "dir")));
  auto index = index_param(params);
  if (!index)
    return std::unexpected(std::move(index.error()));
  // The operation gets the whole params, `dir` and `index` included, unlike the scoped methods
  // below, which strip both.
  return headless_export_layers(session, *index, *dir, params);
}

// The scoped file methods: the file or folder parameter, then the index, then the operation
// with the remaining parameters.
Result scoped_file_method(HeadlessSession &session, std::string_view method,
                          const nlohmann::json &params, std::string_view key) {
  // The file or folder is checked before the index, so a call that gets both wrong hears about the
  // missing parameter.
  const auto text = string_param(params, key);
  if (!text)
    return std::unexpected(fail(missing_text(method, key)));
  auto index = index_param(params);
  if (!index)
    return std::unexpected(std::move(index.error()));
  const nlohmann::json rest = remaining(params, key);
  if (method == "doc.place")
    return headless_place(session, *index, *text, rest);
  if (method == "doc.importDataSets")
    return headless_import_data_sets(session, *index, *text, rest);
  // Reached by doc.exportDataSets, the one caller that passes "dir" as the key.
  return headless_export_data_sets(session, *index, *text, rest);
}

Result dispatch_named(HeadlessSession &session, std::string_view method,
                      const nlohmann::json &params) {
  if (method == "engine.execute")
    return execute(session, params);
  // The caller's params are dropped here, whereas jobs.cancel and doc.new forward theirs
  // unchanged.
  if (method == "jobs.list")
    return headless_execute(session, "jobs.list", nlohmann::json::object(), true);
  if (method == "jobs.cancel")
    return headless_execute(session, "jobs.cancel", params, true);
  if (method == "engine.commands")
    return commands(session, params);
  if (method == "session.list")
    return session_listing(session);
  if (method == "doc.open") {
    const auto path = string_param(params, "path");
    if (!path)
      return std::unexpected(fail("doc.open needs `path`"));
    return headless_open(session, *path);
  }
  if (method == "doc.place" || method == "doc.importDataSets")
    return scoped_file_method(session, method, params, "path");
  if (method == "doc.exportLayers")
    return export_layers(session, params);
  if (method == "doc.exportDataSets")
    return scoped_file_method(session, method, params, "dir");
  if (method == "doc.new")
    return headless_execute(session, "file.new", params, true);
  if (method == "doc.save")
    return save(session, params);
  if (method == "doc.render")
    return render(session, params);
  // The methods from here on share one reading of `index`. A malformed one is therefore refused
  // for `batch` and `methods` as well.
  auto index = index_param(params);
  if (!index)
    return std::unexpected(std::move(index.error()));
  if (method == "doc.inspect")
    return headless_inspect(session, *index);
  if (method == "doc.select") {
    // Selecting is meaningless without a target, so the index is required; doc.inspect and
    // doc.close pass an absent one on.
    if (!*index)
      return std::unexpected(fail("doc.select needs `index`"));
    return headless_select(session, **index);
  }
  if (method == "doc.close")
    return headless_close(session, *index);
  if (method == "batch")
    return batch(session, params, BATCH_RESPONSE_BUDGET, false, {});
  // Only `methods` gets this far, because dispatch has already refused names outside the list.
  nlohmann::json names = nlohmann::json::array();
  for (const auto name : kMethods)
    names.push_back(name);
  return names;
}

} // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const std::string_view> method_names() noexcept { return kMethods; }

// A value of another type reads as absent, so a number given for `path` produces the same "needs"
// error as no path at all.
std::optional<std::string> string_param(const nlohmann::json &params, std::string_view key) {
  const auto *value = member(params, key);
  if (value && value->is_string())
    return value->get<std::string>();
  return std::nullopt;
}

// There are three outcomes: an absent or null index succeeds with an empty optional, a
// non-negative integer succeeds with its value, and anything else, such as -1, 1.5 or "2", is an
// error. The range is not checked here, as the number of open documents is unknown to this reader.
AutomationResult<std::optional<std::uint64_t>> index_param(const nlohmann::json &params) {
  const auto *value = member(params, "index");
  if (!value || value->is_null())
    return std::optional<std::uint64_t>{};
  if (!value->is_number_unsigned())
    return std::unexpected(fail("`index` must be a non-negative integer"));
  return std::optional<std::uint64_t>{value->get<std::uint64_t>()};
}

// True when the query occurs anywhere in the id, label or keywords. Both sides are lower-cased
// first, so "SAVE" matches an id "file.saveAs". A key that is missing or holds no string is
// skipped, not treated as an error.
bool command_matches(const nlohmann::json &entry, std::string_view query) {
  if (!entry.is_object())
    return false;
  const std::string needle = settings::unicode_lower(query);
  for (const char *key : {"id", "label", "keywords"}) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
      continue;
    if (settings::unicode_lower(it->get_ref<const std::string &>()).find(needle) !=
        std::string::npos)
      return true;
  }
  return false;
}

// The wait comes before the name check, so even an unknown method is answered only after
// engine::wait_for_jobs returns. params is taken by value because null is replaced in place.
AutomationResult<nlohmann::json> dispatch(HeadlessSession &session, std::string_view method,
                                          nlohmann::json params) {
  (void)engine::wait_for_jobs(session.engine);
  if (params.is_null())
    params = nlohmann::json::object();
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end())
    return std::unexpected(fail(fmt::format("unknown method `{}` (try `methods`)", method)));
  return dispatch_named(session, method, params);
}

} // namespace automation
