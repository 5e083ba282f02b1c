/*
 * Turns an AutomationError into text and builds errors of the common kinds. The kind decides where
 * the cause is kept: an Engine error carries it in its nested engine error and leaves the text
 * empty, while the other kinds built here carry it in the text. display() starts from an empty
 * string and lets error_display append to it.
 */
#include "automation/automation_error.hpp"

#include <fmt/format.h>

#include <iterator>

namespace automation {

void error_display(const AutomationError &error, std::string &sink) {
  auto out = std::back_inserter(sink);
  switch (error.kind) {
  case AutomationError::Kind::Io:
    fmt::format_to(out, "I/O: {}", error.text);
    return;
  case AutomationError::Kind::Engine:
    sink += error.engine.display();
    return;
  case AutomationError::Kind::Bridge:
    fmt::format_to(out, "bridge: {}", error.text);
    return;
  case AutomationError::Kind::App:
    fmt::format_to(out, "app: {}", error.text);
    return;
  // The remaining kinds, such as Message and Codec, show their text without a prefix.
  default:
    sink += error.text;
  }
}

std::string AutomationError::display() const {
  std::string text_out;
  error_display(*this, text_out);
  return text_out;
}

AutomationError AutomationError::message(std::string text) {
  return {Kind::Message, std::move(text), {}};
}
AutomationError AutomationError::io(std::string text) { return {Kind::Io, std::move(text), {}}; }
AutomationError AutomationError::from_engine(engine::EngineError error) {
  return {Kind::Engine, {}, std::move(error)};
}
AutomationError AutomationError::format(std::string text) {
  return {Kind::Format, std::move(text), {}};
}
AutomationError AutomationError::bundle(std::string text) {
  return {Kind::Bundle, std::move(text), {}};
}
AutomationError AutomationError::codec(std::string text) {
  return {Kind::Codec, std::move(text), {}};
}

} // namespace automation
