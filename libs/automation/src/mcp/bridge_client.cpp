/*
 * Puts a BridgeClient behind the McpBridge interface, passing plain sends to bridge_send and reads
 * to bridge_send_flagged. A failure to create the client does not stop the bridge from being
 * built; its error is answered by each later call.
 */
#include "automation/mcp_bridge_client.hpp"

#include "automation/bridge_client.hpp"

#include <nlohmann/json.hpp>

namespace automation {
namespace {

// The session's bridge client behind the MCP server's interface.
class ControlBridge final : public McpBridge {
public:
  explicit ControlBridge(AutomationResult<std::shared_ptr<BridgeClient>> client)
      : client_(std::move(client)) {}

  AutomationResult<nlohmann::json> send(std::string_view method,
                                        const nlohmann::json &params) override {
    if (!client_)
      return std::unexpected(client_.error());
    return bridge_send(**client_, method, params);
  }
  AutomationResult<nlohmann::json> send_read(std::string_view method,
                                             const nlohmann::json &params) override {
    if (!client_)
      return std::unexpected(client_.error());
    return bridge_send_flagged(**client_, method, params);
  }

private:
  // Holds the client or the error from creating it. Nothing reassigns it, so a failed creation
  // lasts as long as this object.
  AutomationResult<std::shared_ptr<BridgeClient>> client_;
};

} // namespace

std::shared_ptr<McpBridge> new_loopback_bridge(std::string address, std::string token) {
  return std::make_shared<ControlBridge>(bridge_client_new(std::move(address), token));
}

} // namespace automation
