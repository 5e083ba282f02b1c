#include "automation/header_describe.hpp"

#include "automation/headless_session.hpp"
#include "engine/document_entry.hpp"
#include "engine/file_open.hpp"
#include "engine/inspect.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

namespace automation {
namespace {

// A read-only mapping of a regular file; only the pages the header reads touch are read.
class MappedFile {
public:
  explicit MappedFile(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      void *at =
          ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t *>(at);
        size_ = static_cast<std::size_t>(info.st_size);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_)
      ::munmap(const_cast<std::uint8_t *>(data_), size_);
  }
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  bool mapped() const { return data_ != nullptr; }

private:
  const std::uint8_t *data_ = nullptr;
  std::size_t size_ = 0;
};

std::string last_component(const std::string &path) {
  const auto cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return name.empty() ? path : name;
}

} // namespace

std::optional<HeaderDescription> describe_from_headers(const std::string &path) {
  const std::string name = last_component(path);
  if (!is_valid_utf8(path) || is_native_bundle_name(name))
    return std::nullopt;
  const MappedFile file(path);
  if (!file.mapped())
    return std::nullopt;
  auto opened = engine::open_file_header(name, file.bytes());
  if (!opened || opened->document.layers.size() != 1)
    return std::nullopt;
  const auto &layer = opened->document.layers.front();
  const auto *raster = std::get_if<doc::RasterContent>(&layer.content);
  // A layer without alpha is the locked Background; one with alpha needs its pixels.
  if (!raster || !layer.locks.transparency)
    return std::nullopt;

  const auto width = opened->document.size.width;
  const auto height = opened->document.size.height;
  // The entry alone: describing it needs no engine, so the catalogue is never built.
  const engine::DocumentEntry entry = engine::new_document_entry(
      std::make_shared<const doc::Document>(std::move(opened->document)), path);
  nlohmann::json description = engine::inspect_document(entry);
  // The surface holds no pixels here; the opaque image's layer covers the whole canvas.
  description["layers"][0]["bounds"] = nlohmann::json::array({0, 0, width, height});
  return HeaderDescription{doc::JsonValue(std::move(description)), std::move(opened->warnings)};
}

} // namespace automation
