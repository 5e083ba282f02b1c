#include "automation/automation_error.hpp"

namespace automation {

std::string AutomationError::display() const {
  switch (kind) {
  case Kind::Io:
    return "I/O: " + text;
  case Kind::Engine:
    return engine.display();
  case Kind::Bridge:
    return "bridge: " + text;
  case Kind::App:
    return "app: " + text;
  default:
    return text;
  }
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
