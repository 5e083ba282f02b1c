#pragma once
// The engine's error value. Every check, run step and command handler answers a JSON result or
// one EngineError; display() is the text people and programs see of a failed command. Fields are
// inserted unchanged: no quoting, escaping or truncation.

#include <cstdint>
#include <expected>
#include <string>

namespace engine {

struct [[nodiscard]] EngineError {
  enum class Kind : std::uint8_t {
    UnknownCommand,  // id
    Unavailable,     // id, text = the reason
    InvalidParams,   // id, text = the parameter reader's message
    NoDocument,      //
    NoSuchLayer,     // layer
    NoSuchLayerHint, // layer, text = the layer-list hint
    Message,         // text
    Cancelled,       //
  };

  Kind kind = Kind::Message;
  std::string id;
  std::string text;
  std::uint64_t layer = 0;

  std::string display() const;

  static EngineError unknown_command(std::string id);
  static EngineError unavailable(std::string id, std::string reason);
  static EngineError invalid_params(std::string id, std::string message);
  static EngineError no_document();
  static EngineError no_such_layer(std::uint64_t layer);
  static EngineError no_such_layer_hint(std::uint64_t layer, std::string hint);
  static EngineError message(std::string text);
  static EngineError cancelled();

  friend bool operator==(const EngineError &, const EngineError &) = default;
};

template <class T> using EngineResult = std::expected<T, EngineError>;

// The error constructor that parameter readers use: InvalidParams {command id, message}.
EngineError invalid_params_error(std::string id, std::string message);

} // namespace engine
