#pragma once
// The number check: a manifest must hold no NaN or infinite float. Every record's walk visits
// exactly the fields its writer writes, in the writer's order, tests each float at its own width
// and stops at the first non-finite one, naming it by its field path ("document.guides.
// horizontal[2]": a key adds "." and the key, a list element "[i]", a member of a free JSON
// value "." and the key as a JSON string literal; the reported path has no leading dots).
//
// The walk only reads; the path is one growing text that each scope restores when it ends, so a
// walk allocates nothing that outlives it.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace format {

// The check's one failure: the path of the first non-finite value, leading dots removed.
struct [[nodiscard]] ValidationFailure {
  std::string path;
  const std::string &display() const noexcept { return path; }
  friend bool operator==(const ValidationFailure &, const ValidationFailure &) = default;
};

using CheckResult = std::expected<void, ValidationFailure>;

class CheckPath {
public:
  // Restores the path to its length before the segment was added.
  class [[nodiscard]] Scope {
  public:
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
    ~Scope() { path_.text_.resize(length_); }

  private:
    friend class CheckPath;
    Scope(CheckPath &path, std::size_t length) : path_(path), length_(length) {}
    CheckPath &path_;
    std::size_t length_;
  };

  CheckPath() = default;
  explicit CheckPath(std::string start) : text_(std::move(start)) {}

  Scope key(std::string_view key);         // ".key"
  Scope index(std::size_t index);          // "[i]"
  Scope json_member(std::string_view key); // ".\"key\"" with JSON escapes

  const std::string &text() const noexcept { return text_; }
  ValidationFailure failure() const; // the current path, leading dots removed

private:
  std::string text_;
};

// Tests one float at the current path.
[[nodiscard]] CheckResult test_f32(float value, const CheckPath &path);
[[nodiscard]] CheckResult test_f64(double value, const CheckPath &path);

// A free JSON value: floats tested as 64-bit, arrays by index, objects by member in ascending
// bytewise key order.
[[nodiscard]] CheckResult check_free_json(const nlohmann::json &value, CheckPath &path);

} // namespace format
