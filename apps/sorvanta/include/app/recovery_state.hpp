#pragma once
// The crash-recovery state the autosave hooks share: the recovery folder's autosave service
// with this run's identifier ("{ns}_{pid}_{n}" in hexadecimal) and the file path each document
// was last saved to. It lives on the main thread; a hook called from inside another finds it
// busy. Without a recovery folder every hook refuses ("no config directory") or does nothing.

#include "doc/document.hpp"
#include "format/autosave.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct AutosaveReport {
  std::uint64_t document_id = 0;
  std::uint64_t revision = 0;
  std::optional<std::string> error;
};

// "{nanoseconds since 1970}_{process id}_{counter}", each in lower-case hexadecimal.
[[nodiscard]] std::string recovery_run_identifier(std::uint64_t nanoseconds, std::uint32_t pid,
                                                  std::uint64_t counter);

class RecoveryState {
public:
  explicit RecoveryState(std::optional<std::filesystem::path> folder);

  [[nodiscard]] std::optional<std::string>
  autosave_document(std::shared_ptr<const doc::Document> document, std::uint64_t revision);
  [[nodiscard]] std::vector<AutosaveReport> reports();
  void forget(std::uint64_t document_id);
  void set_path(std::uint64_t document_id, std::string path);
  // From now on the document's autosaves are written under the recovered key.
  void adopt(std::uint64_t document_id, std::string key);
  [[nodiscard]] const std::optional<std::string> &run_id() const noexcept { return run_id_; }

private:
  std::optional<format::AutosaveService> service_;
  std::optional<std::string> run_id_;
  std::map<std::uint64_t, std::string> paths_;
  bool busy_ = false;
};

} // namespace app
