/*
 * Fetches clipboard data by asking the owner to convert the selection into one property on the
 * connection's window, then copying that property out. Both public calls go through request(),
 * which must succeed before the property is read. A plain answer is taken in one go; an INCR
 * answer sends read() on to read_incr(), where each deletion of the property asks the owner for
 * the next chunk. The one property is shared by successive reads, so request() first clears what
 * an earlier one left.
 */
#include "x11_clipboard_reader.hpp"

#include "x11_clipboard_connection.hpp"

#include <X11/Xatom.h>

namespace app {

namespace {

// Property reads are asked for in pieces of this many 32-bit units.
constexpr long kReadUnits = 1 << 20;

// The type travels with the bytes because read() tells an INCR announcement from real data by it
// alone.
struct PropertyBytes {
  Atom type = None;
  std::vector<std::uint8_t> bytes;
};

// The whole property of 8-bit items (a selection's data), read piece by piece; none when the
// property is missing, holds wider items or outgrows max_bytes.
std::optional<PropertyBytes> read_property(Display *display, Window window, Atom property,
                                           std::uint64_t max_bytes) {
  PropertyBytes out;
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // The offset counts 32-bit units whatever the item size, so one call returns at most 4 MiB of
    // 8-bit data.
    if (XGetWindowProperty(display, window, property, offset, kReadUnits, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) != Success)
      return std::nullopt;
    out.type = type;
    const bool incr_size = type != None && format == 32 && offset == 0;
    // A missing property comes back with type None. An empty one passes in any format, as the
    // closing chunk of an INCR transfer has no items. The limit is checked before the copy, and
    // exactly max_bytes still fits.
    const bool fits =
        type != None && (format == 8 || count == 0) && out.bytes.size() + count <= max_bytes;
    if (fits)
      out.bytes.insert(out.bytes.end(), data, data + count);
    if (data != nullptr)
      XFree(data);
    // This has to precede the check of fits, which is false for a 32-bit item and would turn the
    // announcement into a failure.
    if (incr_size)
      return out; // an INCR announcement: its one item is only a size hint
    if (!fits)
      return std::nullopt;
    if (after == 0)
      return out;
    // With 5 MiB stored, the first pass returns 4194304 bytes and moves the offset by 1048576
    // units; the second returns the last 1 MiB with nothing after it.
    offset += long(count / 4);
  }
}

} // namespace

std::unique_ptr<X11ClipboardReader> X11ClipboardReader::open(std::chrono::milliseconds timeout,
                                                             std::function<void()> idle) {
  auto connection = X11Connection::open();
  if (!connection)
    return nullptr;
  return std::unique_ptr<X11ClipboardReader>(
      new X11ClipboardReader(std::move(connection), timeout, std::move(idle)));
}

// property_ is looked up through the member, since the parameter has been moved from by then; this
// relies on connection_ being declared before property_.
X11ClipboardReader::X11ClipboardReader(std::unique_ptr<X11Connection> connection,
                                       std::chrono::milliseconds timeout,
                                       std::function<void()> idle)
    : connection_(std::move(connection)), timeout_(timeout), idle_(std::move(idle)),
      property_(connection_->atom("SORVANTA_CLIPBOARD")) {}

// Defined here, where X11Connection is complete, because the header only declares it and
// unique_ptr needs the full type to delete it.
X11ClipboardReader::~X11ClipboardReader() = default;

// True means the owner has stored its answer under property_; a refusal arrives as a
// SelectionNotify whose property is None.
bool X11ClipboardReader::request(unsigned long target) {
  Display *display = connection_->display();
  const Atom clipboard = connection_->atom("CLIPBOARD");
  if (XGetSelectionOwner(display, clipboard) == None)
    return false;
  // Answers to an earlier read that timed out must not be taken for this one's.
  while (XPending(display) > 0) {
    XEvent stale;
    XNextEvent(display, &stale);
  }
  // Data left by an abandoned read would otherwise be taken for the new answer.
  XDeleteProperty(display, connection_->window(), property_);
  XConvertSelection(display, clipboard, target, property_, connection_->window(), CurrentTime);
  XFlush(display);
  // Other events are dropped here, including the PropertyNotify for the owner's own write, which
  // precedes its SelectionNotify. read_incr() would otherwise mistake the announcement for a first
  // chunk.
  while (auto event = connection_->next_event(timeout_, idle_)) {
    if (event->type == SelectionNotify && event->xselection.target == target)
      return event->xselection.property == property_;
  }
  return false;
}

std::vector<std::string> X11ClipboardReader::targets() {
  Display *display = connection_->display();
  std::vector<std::string> names;
  if (!request(connection_->atom("TARGETS")))
    return names;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char *data = nullptr;
  // Passing True deletes the property once it has been read to its end, so no separate deletion
  // follows.
  if (XGetWindowProperty(display, connection_->window(), property_, 0, kReadUnits, True,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    return names;
  if (format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto *atoms = reinterpret_cast<const Atom *>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char *name = atoms[i] != None ? XGetAtomName(display, atoms[i]) : nullptr;
      if (name != nullptr) {
        names.emplace_back(name);
        XFree(name);
      }
    }
  }
  if (data != nullptr)
    XFree(data);
  return names;
}

std::optional<std::vector<std::uint8_t>> X11ClipboardReader::read(const std::string &target,
                                                                  std::uint64_t max_bytes) {
  Display *display = connection_->display();
  if (!request(connection_->atom(target.c_str())))
    return std::nullopt;
  auto first = read_property(display, connection_->window(), property_, max_bytes);
  // Done before the result is looked at, so a refused or oversized answer does not stay on the
  // server either.
  XDeleteProperty(display, connection_->window(), property_);
  XFlush(display);
  if (!first)
    return std::nullopt;
  if (first->type == connection_->atom("INCR"))
    return read_incr(max_bytes);
  return std::move(first->bytes);
}

// The owner writes one chunk at a time, each after the reader deleted the one before (the
// deletion above starts the transfer); an empty chunk ends it.
std::optional<std::vector<std::uint8_t>> X11ClipboardReader::read_incr(std::uint64_t max_bytes) {
  Display *display = connection_->display();
  std::vector<std::uint8_t> bytes;
  while (auto event = connection_->next_event(timeout_, idle_)) {
    // The reader's own deletions raise PropertyNotify too, with the state PropertyDelete, and are
    // skipped.
    if (event->type != PropertyNotify || event->xproperty.atom != property_ ||
        event->xproperty.state != PropertyNewValue)
      continue;
    // The limit covers the whole transfer: with 100 bytes allowed and 60 received, a chunk of 41
    // fails. The subtraction cannot wrap, as earlier chunks fitted what was left.
    auto chunk = read_property(display, connection_->window(), property_, max_bytes - bytes.size());
    XDeleteProperty(display, connection_->window(), property_);
    XFlush(display);
    if (!chunk)
      return std::nullopt;
    if (chunk->bytes.empty())
      return bytes;
    bytes.insert(bytes.end(), chunk->bytes.begin(), chunk->bytes.end());
  }
  // The owner fell silent before the empty chunk, so the partial data is discarded.
  return std::nullopt;
}

} // namespace app
