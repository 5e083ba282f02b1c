#include "engine/engine_error.hpp"

#include <fmt/format.h>

#include <utility>

namespace engine {

std::string EngineError::display() const {
  switch (kind) {
  case Kind::UnknownCommand:
    return fmt::format("unknown command `{}`", id);
  case Kind::Unavailable:
    return fmt::format("command `{}` is not available right now: {}", id, text);
  case Kind::InvalidParams:
    return fmt::format("invalid parameters for `{}`: {}", id, text);
  case Kind::NoDocument:
    return "no active document";
  case Kind::NoSuchLayer:
    return fmt::format("no such layer LayerId({})", layer);
  case Kind::NoSuchLayerHint:
    return fmt::format("no such layer {}; {}", layer, text);
  case Kind::Message:
    return text;
  case Kind::Cancelled:
    return "cancelled";
  }
  return text;
}

EngineError EngineError::unknown_command(std::string id) {
  return {Kind::UnknownCommand, std::move(id), {}, 0};
}
EngineError EngineError::unavailable(std::string id, std::string reason) {
  return {Kind::Unavailable, std::move(id), std::move(reason), 0};
}
EngineError EngineError::invalid_params(std::string id, std::string message) {
  return {Kind::InvalidParams, std::move(id), std::move(message), 0};
}
EngineError EngineError::no_document() { return {Kind::NoDocument, {}, {}, 0}; }
EngineError EngineError::no_such_layer(std::uint64_t layer) {
  return {Kind::NoSuchLayer, {}, {}, layer};
}
EngineError EngineError::no_such_layer_hint(std::uint64_t layer, std::string hint) {
  return {Kind::NoSuchLayerHint, {}, std::move(hint), layer};
}
EngineError EngineError::message(std::string text) {
  return {Kind::Message, {}, std::move(text), 0};
}
EngineError EngineError::cancelled() { return {Kind::Cancelled, {}, {}, 0}; }

EngineError invalid_params_error(std::string id, std::string message) {
  return EngineError::invalid_params(std::move(id), std::move(message));
}

} // namespace engine
