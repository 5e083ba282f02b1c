/*
 * Holds the X clipboard selection on a thread of its own and serves the offered bytes to other
 * clients. offer() leaves the data in pending_ under the mutex, wakes the thread through a pipe
 * and waits; the thread claims the selection, sets answer_ and signals back. After that the loop
 * answers selection requests, in one piece or as an INCR transfer driven by the requestor's
 * property deletions. Serving is touched only by the thread, so it needs no lock.
 */
#include "x11_clipboard_owner.hpp"

#include "x11_clipboard_connection.hpp"

#include <X11/Xatom.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace app {

namespace {

// Both the largest payload sent in one piece and the size of an INCR chunk.
constexpr std::size_t kIncrChunk = 256 * 1024;
// Counted from a transfer's last step, not its start, so a slow but moving transfer is kept.
constexpr auto kStalledTransfer = std::chrono::seconds(30);
constexpr auto kOfferAnswer = std::chrono::seconds(5);

} // namespace

// The selection as the owner thread serves it, with the INCR transfers under way.
struct X11ClipboardOwner::Serving {
  // Holds its own share of the bytes, so a new offer or the loss of the selection does not disturb
  // a transfer under way. `offset` counts the bytes already written.
  struct Transfer {
    Window requestor = None;
    Atom property = None;
    Atom type = None;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point last_step;
  };

  X11Connection &connection;
  Atom clipboard;
  Atom targets;
  Atom incr;
  Atom type = None;
  // Null while nothing is offered; answer() then refuses the request.
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::vector<Transfer> transfers;

  explicit Serving(X11Connection &c)
      : connection(c), clipboard(c.atom("CLIPBOARD")), targets(c.atom("TARGETS")),
        incr(c.atom("INCR")) {}

  // Writes into the requestor's property what the request asks for; None when it cannot.
  Atom answer(const XSelectionRequestEvent &request) {
    // Older clients may send no property, in which case the target's name serves as the property.
    const Atom property = request.property != None ? request.property : request.target;
    Display *display = connection.display();
    if (request.selection != clipboard || !bytes)
      return None;
    if (request.target == targets) {
      // Xlib takes 32-bit format data as an array of C longs, which is what Atom is, whatever the
      // width of long.
      const Atom offered[] = {targets, type};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char *>(offered), 2);
      return property;
    }
    if (request.target != type)
      return None;
    if (bytes->size() <= kIncrChunk) {
      XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace, bytes->data(),
                      int(bytes->size()));
      return property;
    }
    // The requestor's deletions of each chunk drive the rest of the transfer.
    XSelectInput(display, request.requestor, PropertyChangeMask);
    // An INCR transfer opens with the total size instead of data, again as a long for the 32-bit
    // format.
    const long size = long(bytes->size());
    XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&size), 1);
    // Starts at offset 0 with nothing sent: the requestor's deletion of the INCR property calls
    // for the first chunk.
    transfers.push_back(
        {request.requestor, property, type, bytes, 0, std::chrono::steady_clock::now()});
    return property;
  }

  // Replies to refused requests too, with the property None, so that the requestor does not wait
  // in vain. answer() writes the data before the notification goes out, because the requestor
  // reads the property on receiving it.
  void on_request(const XSelectionRequestEvent &request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = answer(request);
    reply.xselection.time = request.time;
    XSendEvent(connection.display(), request.requestor, False, NoEventMask, &reply);
  }

  // The requestor deleted the last chunk: the next one, or the empty one that ends it.
  void on_property(const XPropertyEvent &event) {
    // Writing a chunk raises a property event as well; only deletions move a transfer on.
    if (event.state != PropertyDelete)
      return;
    const auto found = std::ranges::find_if(transfers, [&](const Transfer &t) {
      return t.requestor == event.window && t.property == event.atom;
    });
    if (found == transfers.end())
      return;
    // For 600,000 bytes the chunks are 262,144, 262,144, 75,712 and then 0; the empty one tells
    // the requestor that the data is complete.
    const std::size_t length = std::min(kIncrChunk, found->bytes->size() - found->offset);
    XChangeProperty(connection.display(), found->requestor, found->property, found->type, 8,
                    PropModeReplace, found->bytes->data() + found->offset, int(length));
    found->offset += length;
    found->last_step = std::chrono::steady_clock::now();
    if (length == 0) {
      // Copied before the erase invalidates `found`; the erase comes first because stop_watching
      // looks for remaining transfers to this window.
      const Window requestor = found->requestor;
      transfers.erase(found);
      stop_watching(requestor);
    }
  }

  // Property events of a requestor are wanted only while a transfer to it is under way.
  void stop_watching(Window requestor) {
    // One requestor may have several transfers running on different properties, so the first to
    // finish must not silence the others.
    if (std::ranges::none_of(transfers,
                             [&](const Transfer &t) { return t.requestor == requestor; }))
      XSelectInput(connection.display(), requestor, NoEventMask);
  }

  // Losing the selection drops only the offered bytes; transfers already begun run on with their
  // own share.
  void on_event(const XEvent &event) {
    if (event.type == SelectionRequest)
      on_request(event.xselectionrequest);
    else if (event.type == PropertyNotify)
      on_property(event.xproperty);
    else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard)
      bytes.reset();
  }

  // The windows are collected first and handled after the erase, since stop_watching searches the
  // same list.
  void drop_stalled() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Window> dropped;
    std::erase_if(transfers, [&](const Transfer &t) {
      const bool stalled = now - t.last_step > kStalledTransfer;
      if (stalled)
        dropped.push_back(t.requestor);
      return stalled;
    });
    for (const Window requestor : dropped)
      stop_watching(requestor);
  }
};

// Gives null when the connection or the pipe cannot be made. The pipe does not block, so a wake-up
// never hangs its sender and the thread can drain it until it is empty.
std::unique_ptr<X11ClipboardOwner> X11ClipboardOwner::start() {
  auto connection = X11Connection::open();
  int wake[2];
  if (!connection || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return nullptr;
  return std::unique_ptr<X11ClipboardOwner>(
      new X11ClipboardOwner(std::move(connection), wake[0], wake[1]));
}

X11ClipboardOwner::X11ClipboardOwner(std::unique_ptr<X11Connection> connection, int wake_read,
                                     int wake_write)
    : connection_(std::move(connection)), wake_read_(wake_read), wake_write_(wake_write),
      thread_([this] { run(); }) {}

// The flag is set before the wake-up so that the thread finds it on its next round, and the pipe
// is closed only after the join because the thread polls it until then.
X11ClipboardOwner::~X11ClipboardOwner() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  [[maybe_unused]] const auto written = ::write(wake_write_, "x", 1);
  thread_.join();
  ::close(wake_read_);
  ::close(wake_write_);
}

// Returns nothing on success, else the error text. Waiting releases the mutex, which lets the
// thread take the offer.
std::optional<std::string> X11ClipboardOwner::offer(std::string target,
                                                    std::vector<std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  pending_ =
      Offer{std::move(target), std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
  // Cleared so that the wait cannot end at once on the answer to an earlier offer.
  answer_.reset();
  // The result may be ignored: if the pipe is full, its unread bytes already wake the thread.
  [[maybe_unused]] const auto written = ::write(wake_write_, "x", 1);
  if (!answered_.wait_for(lock, kOfferAnswer, [&] { return answer_.has_value(); }))
    return "Unknown error while interacting with the clipboard: the clipboard thread did not "
           "answer";
  return *answer_;
}

std::optional<std::string> X11ClipboardOwner::take_selection(Serving &serving, Offer offer) {
  Display *display = connection_->display();
  serving.type = connection_->atom(offer.target.c_str());
  serving.bytes = std::move(offer.bytes);
  XSetSelectionOwner(display, serving.clipboard, connection_->window(), CurrentTime);
  // XSetSelectionOwner reports no outcome, so the owner is read back; on failure the bytes are
  // released and later requests are refused.
  if (XGetSelectionOwner(display, serving.clipboard) != connection_->window()) {
    serving.bytes.reset();
    return "The native clipboard is not accessible due to being held by another party.";
  }
  return std::nullopt;
}

// Each round takes a pending offer, handles the queued events, drops stalled transfers and then
// sleeps. stopping_ is looked at first, so an offer still pending at shutdown is not taken.
void X11ClipboardOwner::run() {
  ::pthread_setname_np(::pthread_self(), "clipboard");
  Serving serving(*connection_);
  Display *display = connection_->display();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stopping_)
        return;
      if (pending_) {
        Offer offer = std::move(*pending_);
        pending_.reset();
        // Claiming the selection waits for the X server, so the mutex is released meanwhile and
        // other threads can still take it.
        lock.unlock();
        auto answer = take_selection(serving, std::move(offer));
        lock.lock();
        answer_ = std::move(answer);
        answered_.notify_all();
      }
    }
    // The queue is emptied before polling, as events Xlib has already read no longer make the
    // descriptor readable.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      serving.on_event(event);
    }
    // Sends the replies and chunks still buffered by Xlib before the thread goes to sleep.
    XFlush(display);
    serving.drop_stalled();
    // The one-second limit lets stalled transfers be dropped even when no event arrives.
    pollfd waits[] = {{connection_->fd(), POLLIN, 0}, {wake_read_, POLLIN, 0}};
    ::poll(waits, 2, 1000);
    char drained[64];
    // Reads until the empty pipe reports an error. Several wake-ups may merge into one, which
    // loses nothing because the next round looks at pending_ and stopping_ themselves.
    while (::read(wake_read_, drained, sizeof drained) > 0) {
    }
  }
}

} // namespace app
