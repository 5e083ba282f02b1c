// The handler of "layer.smartFilter.transfer" and the transfer work on a document copy.

#include "layer_cmds/smart_filter_transfer.hpp"

#include "layer_cmds/smart_transfer_job.hpp"

#include "engine/engine_error.hpp"
#include "engine/param_integer.hpp"

#include "doc/layer_tree.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>
#include <variant>

namespace engine {
namespace {

using nlohmann::json;

constexpr std::string_view kCommand = "layer.smartFilter.transfer";

EngineError transfer_invalid(std::string message) {
  return EngineError::invalid_params(std::string(kCommand), std::move(message));
}

// Parameters that are not an object, a missing key and a value that is no non-negative integer all
// end in the same error, which names the key.
EngineResult<std::uint64_t> transfer_param_layer_id(const json &params, std::string_view key) {
  if (params.is_object()) {
    const auto it = params.find(key);
    if (it != params.end())
      if (const auto id = non_negative_integer(*it))
        return *id;
  }
  return std::unexpected(transfer_invalid(fmt::format("`{}` must be a layer id", key)));
}

EngineError transfer_filter_index_error(std::size_t count) {
  return transfer_invalid(fmt::format("`filter` must be 0..{} (0 = bottom filter)", count));
}

// Serves both the read-only checks on the live state and the edits on a private copy: the
// constness of the document picks the lookup and the type of the returned pointer. Success
// guarantees that the layer holds SmartContent, so callers may use std::get on its content
// directly.
template <class D, class L = std::conditional_t<std::is_const_v<D>, const doc::Layer, doc::Layer>>
EngineResult<L *> smart_layer(D &document, std::uint64_t id) {
  L *layer = nullptr;
  if constexpr (std::is_const_v<D>)
    layer = doc::find_layer_by_id(document.layers, id);
  else
    layer = doc::layer_by_index_path(document, id);
  if (!layer)
    return std::unexpected(EngineError::no_such_layer(id));
  if (!std::holds_alternative<doc::SmartContent>(layer->content))
    return std::unexpected(EngineError::message("the layer is not a smart object"));
  return layer;
}

// The pointer leads into the given document and holds only as long as its layers stay where they
// are.
EngineResult<doc::SmartContent *> smart_content(doc::Document &document, std::uint64_t id) {
  auto layer = smart_layer(document, id);
  if (!layer)
    return std::unexpected(std::move(layer.error()));
  return &std::get<doc::SmartContent>((*layer)->content);
}

// All filters, or the one at `filter`: a non-negative integer below the count.
EngineResult<std::optional<std::size_t>> read_filter_choice(const json &params, std::size_t count) {
  const auto it = params.find("filter");
  if (it == params.end() || it->is_null())
    return std::nullopt;
  // Indexes count from 0 at the bottom filter, so with three filters 0, 1 and 2 are accepted and 3
  // is refused.
  if (const auto index = non_negative_integer(*it); index && *index < count)
    return static_cast<std::size_t>(*index);
  return std::unexpected(transfer_filter_index_error(count));
}

std::string step_name_for(bool one, bool copy) {
  if (one)
    return copy ? "Copy Smart Filter" : "Move Smart Filter";
  return copy ? "Copy Smart Filters" : "Move Smart Filters";
}

// The request from the source's filters: one filter, or all of them with the filter mask.
SmartFilterTransfer build_transfer(const doc::SmartContent &source, std::optional<std::size_t> one,
                                   std::uint64_t from, std::uint64_t to, bool copy) {
  // The filters are copied by value, so the request no longer depends on the source document and
  // can be handed to a job.
  SmartFilterTransfer transfer;
  transfer.one = one;
  if (one)
    transfer.filters.push_back(source.smart_filters[*one]);
  else {
    transfer.filters = source.smart_filters;
    transfer.filter_mask = source.filter_mask;
  }
  transfer.source = from;
  transfer.target = to;
  transfer.copy = copy;
  return transfer;
}

} // namespace

// Appends to the target first, then removes from the source unless this is a copy. An error at the
// second lookup leaves the given document half changed, so it must be a private copy that the
// caller discards.
EngineResult<void> transfer_smart_filters(const SmartFilterTransfer &transfer,
                                          doc::Document &document) {
  auto target = smart_content(document, transfer.target);
  if (!target)
    return std::unexpected(std::move(target.error()));
  (*target)->smart_filters.insert((*target)->smart_filters.end(), transfer.filters.begin(),
                                  transfer.filters.end());
  // A mask the target already has wins over the incoming one. When a single filter moves, the
  // incoming mask is empty and the target's stays as it is.
  if (!(*target)->filter_mask)
    (*target)->filter_mask = transfer.filter_mask;
  // The layers keep their rendered pixels: this build has no smart-object renderer to run the
  // new filter lists, so nothing here may drop the cache the compositor draws.
  if (transfer.copy)
    return {};
  auto source = smart_content(document, transfer.source);
  if (!source)
    return std::unexpected(std::move(source.error()));
  std::vector<doc::SmartFilter> &list = (*source)->smart_filters;
  // The index is tested again because this list belongs to the document passed in, not to the one
  // the request was built from.
  if (transfer.one && *transfer.one < list.size())
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*transfer.one));
  else if (!transfer.one)
    list.clear();
  // The mask goes once no filter is left to use it. Moving one of two filters keeps the source's
  // mask; moving the only one clears it.
  if (list.empty() || !transfer.one)
    (*source)->filter_mask.reset();
  return {};
}

} // namespace engine

namespace engine::layer_cmds {

// Checks everything against the live state without changing it, then passes a self-contained
// request to start_smart_filter_transfer.
EngineResult<nlohmann::json> smart_filter_transfer(Engine &engine, const nlohmann::json &params) {
  auto from = transfer_param_layer_id(params, "from");
  if (!from)
    return std::unexpected(std::move(from.error()));
  auto to = transfer_param_layer_id(params, "to");
  if (!to)
    return std::unexpected(std::move(to.error()));
  if (*from == *to)
    return std::unexpected(transfer_invalid("the smart filters are already on that layer"));
  // Refused rather than ignored: a caller who wrote "index" meant one filter, and without "filter"
  // the command would transfer all of them.
  if (params.contains("index"))
    return std::unexpected(
        transfer_invalid("name the filter with `filter` (no `filter`: all of them)"));
  const auto copy_it = params.find("copy");
  const bool copy = copy_it != params.end() && copy_it->is_boolean() && copy_it->get<bool>();
  const DocumentEntry *entry = active_entry(engine);
  if (!entry)
    return std::unexpected(EngineError::no_document());
  auto source = smart_layer(*entry->state, *from);
  if (!source)
    return std::unexpected(std::move(source.error()));
  // Every failure of the target lookup, a missing layer included, is reported as an invalid drop
  // target.
  if (!smart_layer(*entry->state, *to))
    return std::unexpected(transfer_invalid("smart filters can only be dropped on a smart object"));
  const auto &content = std::get<doc::SmartContent>((*source)->content);
  if (content.smart_filters.empty())
    return std::unexpected(EngineError::message("the smart object has no smart filters"));
  auto one = read_filter_choice(params, content.smart_filters.size());
  if (!one)
    return std::unexpected(std::move(one.error()));
  // The outer result is known to hold a value here; the inner optional tells one filter from all
  // of them.
  std::string step = step_name_for(one->has_value(), copy);
  return start_smart_filter_transfer(engine, std::move(step),
                                     build_transfer(content, *one, *from, *to, copy));
}

} // namespace engine::layer_cmds
