#pragma once
// The one error of the automation component. Its display text is what a control reply carries
// in "error", what the command line prints after "error: " and what the MCP server returns:
// Message and Codec texts alone, Io after "I/O: ", Bridge after "bridge: ", App after "app: ",
// engine, format and bundle errors with their own texts.

#include "engine/engine_error.hpp"

#include <expected>
#include <string>

namespace automation {

struct [[nodiscard]] AutomationError {
  enum class Kind : std::uint8_t { Message, Io, Engine, Format, Bundle, Bridge, App, Codec };

  Kind kind = Kind::Message;
  std::string text;           // every kind but Engine
  engine::EngineError engine; // Engine

  std::string display() const;

  static AutomationError message(std::string text);
  static AutomationError io(std::string text);
  static AutomationError from_engine(engine::EngineError error);
  static AutomationError format(std::string text);
  static AutomationError bundle(std::string text);
  static AutomationError codec(std::string text);

  friend bool operator==(const AutomationError &, const AutomationError &) = default;
};

// Appends the error's display text to `sink`; display() answers the same text.
void error_display(const AutomationError &error, std::string &sink);

template <class T> using AutomationResult = std::expected<T, AutomationError>;

} // namespace automation
