/*
 * Decides whether this start becomes the primary process or hands its paths to one already
 * running. single_instance_handoff loops until a deadline: it tries the lock file and, on success,
 * opens a local socket, writes a record with a fresh token and starts a detached listener;
 * otherwise it reads that record and sends its paths. In the primary, handler threads queue
 * requests in HandoffShared, and ok is sent only after take_pending_opens has acknowledged them.
 * Where both are held, shared.lock is taken before an entry's own lock.
 */
#include "app/single_instance.hpp"

#include "app/app_logger.hpp"
#include "app/loopback.hpp"
#include "automation/control_protocol.hpp"
#include "automation/control_token.hpp"
#include "codecs/bounded_json.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

namespace app {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::size_t kMaxHandoffPaths = 4096;
constexpr std::uint32_t kMaxHandlers = 8;
// The hand-off travels over a Unix-domain socket beside "instance.json" instead of a loopback
// port: its peer's user id can be checked on both ends, and it never listens on the network.
constexpr const char *kSocketName = "instance.sock";
const std::string kNotTaken = R"({"error":"not taken","ok":false})";
constexpr const char *kRecordName = "instance.json";

std::string path_error(const fs::path &path, const std::string &error) {
  return fmt::format("{}: {}", path.string(), error);
}

std::optional<InstanceRecord> read_instance_record(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return parse_instance_record(text.str());
}

// True when the primary confirmed; else `last_error` says why not.
bool attempt_handoff(const fs::path &record_path, const std::vector<std::string> &paths,
                     SteadyClock::time_point deadline, const HandoffTimings &timings,
                     std::string &last_error) {
  const auto advertised = read_instance_record(record_path);
  if (!advertised)
    return false;
  // Milliseconds are truncated, so less than one left counts as out of time. The same figure
  // limits both the connect and the later send.
  const auto remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  if (remaining.count() <= 0) {
    last_error = "out of time";
    return false;
  }
  auto socket = connect_local((record_path.parent_path() / kSocketName).string(), remaining);
  if (!socket) {
    last_error = socket.error();
    return false;
  }
  // Checked before the request is sent, so the token goes only to a process of the same user.
  if (peer_uid(socket->fd()) != ::getuid()) {
    last_error = "the listening editor belongs to another user";
    return false;
  }
  if (!set_send_timeout(socket->fd(), remaining)) {
    last_error = system_error_text(errno);
    return false;
  }
  // The primary is told to give up before this side does, leaving margin for the reply to travel:
  // 3000 ms left and a margin of 200 give 2800, while 150 ms left gives 0, not a negative count.
  const auto wait = std::max<std::int64_t>(0, (remaining - timings.margin).count());
  const HandoffRequest request{paths, advertised->token, static_cast<std::uint64_t>(wait)};
  if (auto sent = send_all(socket->fd(), handoff_request_line(request) + "\n"); !sent) {
    last_error = sent.error();
    return false;
  }
  SocketReader reader(socket->fd());
  std::string line;
  const auto read = reader.read_line_with_deadline(deadline, line);
  if (!read) {
    last_error = read.error();
    return false;
  }
  if (*read != LineRead::Line) {
    last_error = "no reply";
    return false;
  }
  // Only a JSON boolean true counts; a parse failure becomes null and, like "ok":1, means not
  // taken.
  const Json reply = codecs::parse_bounded_json(line).value_or(Json());
  if (reply.is_object() && reply.contains("ok") && reply["ok"] == true)
    return true;
  last_error = "not taken";
  return false;
}

// Fills a temporary file and renames it over the target, so a reader sees the old record or the
// whole new one, never a part.
std::expected<void, std::string> write_instance_record(const fs::path &settings, std::uint16_t port,
                                                       const std::string &token) {
  const fs::path target = settings / kRecordName;
  const auto pid = static_cast<std::uint32_t>(::getpid());
  const fs::path temporary = settings / fmt::format("{}.{}.tmp", kRecordName, pid);
  std::error_code ignored;
  // A leftover from an earlier process with the same pid would make O_EXCL fail.
  fs::remove(temporary, ignored);
  const auto fail = [&](int error) -> std::expected<void, std::string> {
    fs::remove(temporary, ignored);
    return std::unexpected(path_error(target, system_error_text(error)));
  };
  // Readable by the user alone: the token in it is what lets a start hand files over.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(errno);
  const std::string text = instance_record_text({pid, port, token});
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int write_error = errno;
  ::close(fd);
  // A short write sets no errno, so it is reported as EIO.
  if (n != static_cast<ssize_t>(text.size()))
    return fail(n < 0 ? write_error : EIO);
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return fail(errno);
  return {};
}

struct HandlerSlot {
  std::atomic<std::uint32_t> &count;
  ~HandlerSlot() { count.fetch_sub(1); }
};

void handoff_connection(Socket socket, const std::string &token,
                        const std::shared_ptr<HandoffShared> &shared,
                        const HandoffTimings &timings) {
  set_thread_name("single-instance-client");
  // Another user's connection is dropped before anything is read, without a reply.
  if (peer_uid(socket.fd()) != ::getuid())
    return;
  SocketReader reader(socket.fd());
  std::string line;
  const auto read = reader.read_line_with_deadline(SteadyClock::now() + timings.io, line);
  if (!read || *read != LineRead::Line)
    return;
  const std::string reply = handoff_reply(line, token, *shared, timings);
  (void)set_send_timeout(socket.fd(), timings.io);
  (void)send_all(socket.fd(), reply + "\n");
}

// Runs until the process ends. After release it still accepts connections, but drops them
// unanswered.
void single_instance_listener(Socket listener, std::string token,
                              std::shared_ptr<HandoffShared> shared, HandoffTimings timings) {
  set_thread_name("single-instance");
  auto handlers = std::make_shared<std::atomic<std::uint32_t>>(0);
  for (;;) {
    auto accepted = accept_connection(listener);
    if (!accepted) {
      // The pause keeps a lasting accept error from spinning the loop.
      std::this_thread::sleep_for(timings.pause);
      continue;
    }
    if (shared->closed.load())
      continue;
    // fetch_add returns the count before this one: with 7 running, the eighth gets in; with 8, the
    // newcomer is turned away and the count put back.
    if (handlers->fetch_add(1) >= kMaxHandlers) {
      handlers->fetch_sub(1);
      continue;
    }
    try {
      std::thread([socket = std::move(*accepted), token, shared, timings, handlers]() mutable {
        HandlerSlot slot{*handlers};
        handoff_connection(std::move(socket), token, shared, timings);
      }).detach();
    } catch (const std::system_error &) {
      // The thread never ran, so no HandlerSlot existed to lower the count.
      handlers->fetch_sub(1);
    }
  }
}

// Needs the lock already held. The socket listens before the record is written, so a start that
// reads the new record can connect even before the listener thread accepts. On success the lock
// moves into PrimaryInstance, which closes it in release; on failure the returned string gives the
// reason.
std::variant<std::unique_ptr<PrimaryInstance>, std::string>
become_primary(const fs::path &settings, LockFile lock, const HandoffTimings &timings) {
  auto listener = listen_local((settings / kSocketName).string());
  if (!listener)
    return fmt::format("loopback listener: {}", listener.error());
  // The hand-off uses the socket, so the record carries 0 here, which parse_instance_record
  // accepts.
  const std::uint16_t port = 0;
  auto token = automation::generate_token();
  if (!token)
    return token.error().display();
  if (auto written = write_instance_record(settings, port, *token); !written)
    return written.error();
  auto shared = std::make_shared<HandoffShared>();
  try {
    std::thread(single_instance_listener, std::move(*listener), *token, shared, timings).detach();
  } catch (const std::system_error &error) {
    return fmt::format("single-instance listener thread: {}", error.what());
  }
  return std::make_unique<PrimaryInstance>(shared, std::move(lock));
}

// Returns early on an acknowledgement or a drop, and the predicate covers a signal sent before the
// wait began. Only an acknowledgement counts as success.
bool wait_for_ack(HandoffAck &ack, std::chrono::milliseconds wait) {
  std::unique_lock guard(ack.lock);
  ack.changed.wait_for(guard, wait, [&] { return ack.acknowledged || ack.dropped; });
  return ack.acknowledged;
}

} // namespace

std::string instance_record_text(const InstanceRecord &record) {
  Json object = Json::object();
  object["pid"] = record.pid;
  object["port"] = record.port;
  object["token"] = record.token;
  return object.dump();
}

std::optional<InstanceRecord> parse_instance_record(std::string_view text) {
  const Json record = codecs::parse_bounded_json(text).value_or(Json());
  if (!record.is_object())
    return std::nullopt;
  const auto port = record.find("port");
  const auto token = record.find("token");
  if (port == record.end() || token == record.end() || !port->is_number_integer() ||
      !token->is_string())
    return std::nullopt;
  // Checked while still 64 bits wide; a cast alone would turn 65537 into port 1.
  const auto value = port->get<std::int64_t>();
  if (value < 0 || value > 65535)
    return std::nullopt;
  return InstanceRecord{0, static_cast<std::uint16_t>(value), token->get<std::string>()};
}

std::string handoff_request_line(const HandoffRequest &request) {
  // Members in the order the protocol gives, which is also their key order.
  Json object = Json::object();
  object["open"] = request.open;
  object["token"] = request.token;
  object["wait_ms"] = request.wait_ms;
  return object.dump();
}

void PrimaryInstance::release() {
  std::lock_guard guard(lock_guard_);
  // closed is set before the queue is emptied, and handoff_reply tests it under the same lock as
  // the queue. A request is therefore either queued in time to be dropped here or refused.
  shared_->closed.store(true);
  std::vector<PendingOpen> dropped;
  {
    std::lock_guard pending(shared_->lock);
    dropped.swap(shared_->pending);
  }
  for (auto &entry : dropped) {
    std::lock_guard ack(entry.reply->lock);
    entry.reply->dropped = true;
    entry.reply->changed.notify_all();
  }
  // Closed last, so another start can become primary only once this one has stopped taking
  // requests.
  lock_.close();
}

// Checks one request, queues it and waits for the primary to take it. A malformed request, a wrong
// token and a timeout get the same kNotTaken text, so the sender learns no cause.
std::string handoff_reply(const std::string &line, const std::string &token, HandoffShared &shared,
                          const HandoffTimings &timings) {
  const Json request = codecs::parse_bounded_json(line).value_or(Json());
  if (!request.is_object())
    return kNotTaken;
  const auto given = request.find("token");
  const auto open = request.find("open");
  if (given == request.end() || !given->is_string() || open == request.end() || !open->is_array() ||
      open->size() > kMaxHandoffPaths)
    return kNotTaken;
  const auto &given_token = given->get_ref<const std::string &>();
  if (given_token.size() != 64 || token.size() != 64 ||
      !automation::tokens_equal(given_token, token))
    return kNotTaken;
  std::vector<std::string> paths;
  // One entry that isn't a string refuses the whole request before it is queued.
  for (const auto &path : *open) {
    if (!path.is_string())
      return kNotTaken;
    paths.push_back(path.get<std::string>());
  }
  // A missing or negative wait_ms means 0, so the request fails unless it is taken at once. Longer
  // waits are capped: 60,000 under a cap of 5,000 waits 5,000.
  std::uint64_t wait_ms = 0;
  if (const auto wait = request.find("wait_ms");
      wait != request.end() && wait->is_number_unsigned())
    wait_ms = wait->get<std::uint64_t>();
  const auto wait =
      std::min<std::chrono::milliseconds>(std::chrono::milliseconds(wait_ms), timings.wait_cap);
  auto ack = std::make_shared<HandoffAck>();
  std::uint64_t id = 0;
  {
    std::lock_guard guard(shared.lock);
    if (shared.closed.load())
      return kNotTaken;
    id = shared.next_id++;
    shared.pending.push_back({id, std::move(paths), ack});
    // Called with shared.lock held, so the callback must not take that lock itself.
    if (shared.repaint)
      shared.repaint();
  }
  if (wait_for_ack(*ack, wait))
    return R"({"ok":true})";
  // The wait may run out just as the primary takes the entry. take_pending_opens acknowledges
  // under shared.lock, so holding it settles the answer: either the paths were taken, or the entry
  // is removed before they can be. Without this second look, both processes could open the same
  // files.
  std::lock_guard guard(shared.lock);
  {
    std::lock_guard ack_guard(ack->lock);
    if (ack->acknowledged)
      return R"({"ok":true})";
  }
  std::erase_if(shared.pending, [id](const PendingOpen &entry) { return entry.id == id; });
  return kNotTaken;
}

// Returns one list per request, in arrival order. The acknowledgement makes each sender report
// success, so the caller must go on to open what it gets.
std::vector<std::vector<std::string>> take_pending_opens(HandoffShared &shared) {
  std::vector<std::vector<std::string>> out;
  std::lock_guard guard(shared.lock);
  for (auto &entry : shared.pending) {
    {
      std::lock_guard ack(entry.reply->lock);
      entry.reply->acknowledged = true;
    }
    entry.reply->changed.notify_all();
    out.push_back(std::move(entry.paths));
  }
  shared.pending.clear();
  return out;
}

HandoffOutcome single_instance_handoff(const fs::path &settings,
                                       const std::vector<std::string> &paths,
                                       const HandoffTimings &timings) {
  std::error_code ec;
  fs::create_directories(settings, ec);
  if (ec)
    return Separate{path_error(settings, ec.message())};
  const fs::path lock_path = settings / "instance.lock";
  std::string error;
  LockFile lock = LockFile::open(lock_path.string(), true, error);
  if (!lock.is_open())
    return Separate{path_error(lock_path, error)};
  const auto deadline = SteadyClock::now() + timings.total;
  std::string last_error = "no instance.json";
  for (;;) {
    // Tried again on each pass, so if the running primary exits meanwhile, this start can take its
    // place. lock is moved from only on a path that returns.
    const LockAttempt attempt = lock.try_lock();
    if (attempt.outcome == LockOutcome::Locked) {
      auto primary = become_primary(settings, std::move(lock), timings);
      if (auto *reason = std::get_if<std::string>(&primary))
        return Separate{*reason};
      return std::move(std::get<std::unique_ptr<PrimaryInstance>>(primary));
    }
    if (attempt.outcome == LockOutcome::Failed)
      return Separate{path_error(lock_path, attempt.error)};
    // Without a usable record, as when the primary holds the lock but hasn't written one yet,
    // last_error keeps its earlier text and the loop goes on.
    if (attempt_handoff(settings / kRecordName, paths, deadline, timings, last_error))
      return HandedOff{};
    // Tested after the attempt, so at least one is made.
    if (SteadyClock::now() >= deadline)
      return Separate{fmt::format("the running Lumivandre didn't take the files ({})", last_error)};
    std::this_thread::sleep_for(timings.pause);
  }
}

} // namespace app
