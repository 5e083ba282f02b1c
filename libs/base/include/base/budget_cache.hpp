#pragma once
// A thread-safe cache from keys to shared, immutable values under a byte budget and an entry
// limit: the one cache type behind the process-wide caches of the tree.
//
// A request that misses puts an entry for its key in place at once and computes the value
// outside the lock; requests for that key meeting it meanwhile wait for that one computation
// instead of starting their own. The computation runs isolated (see `run_isolated`), so a pool
// thread that waits inside it never takes up another task that asks for the same key. When it
// ends, its value is answered to every request that met on it, and charged and kept only when
// the cache still holds that very entry: a purge (or an eviction) in the meantime means the
// result is answered but not stored.
//
// After a value is charged, entries are evicted in the policy's order while the cache is over
// its byte budget or its entry limit; the entry being served is never evicted. An entry still
// being computed counts towards the limit and may be evicted (its result is then not stored).
// A new budget takes effect at the next insertion.

#include "base/parallel.hpp"
#include "base/saturating.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace base {

enum class Eviction {
  OldestInsertion,   // oldest first insertion out first; a hit moves nothing
  LeastRecentlyUsed, // a hit or a finished computation makes the entry the newest
  EmptyAll,          // once over, every entry but the one being served goes at once
};

struct CachePolicy {
  Eviction eviction = Eviction::OldestInsertion;
  std::uint64_t byte_budget = std::numeric_limits<std::uint64_t>::max();
  std::size_t max_entries = std::numeric_limits<std::size_t>::max();
  // Whether a value charged above the whole budget is kept (alone) or only answered.
  bool keep_oversize = true;
};

// What a computation hands back: the value, the bytes it is charged for, and whether it may be
// stored at all (a failure is answered to the waiting requests but never stored).
template <class Value> struct Computed {
  Value value;
  std::uint64_t bytes = 0;
  bool store = true;
};

template <class Key, class Value, class Hash = std::hash<Key>> class BudgetCache {
public:
  using Shared = std::shared_ptr<const Value>;

  explicit BudgetCache(CachePolicy policy) : policy_(policy) {}
  BudgetCache(const BudgetCache &) = delete;
  BudgetCache &operator=(const BudgetCache &) = delete;

  // The value for `key`, computed by `compute()` (returning Computed<Value>) on a miss.
  template <class Compute> Shared get_or_compute(const Key &key, Compute &&compute) {
    const std::shared_ptr<Slot> slot = slot_for(key);
    std::call_once(slot->filled, [&] {
      run_isolated([&] {
        Computed<Value> done = compute();
        slot->value = std::make_shared<const Value>(std::move(done.value));
        charge(key, slot, done.bytes, done.store);
      });
    });
    return slot->value;
  }

  // The stored value for `key` when its computation has finished; null otherwise. A hit counts
  // as a use.
  Shared find(const Key &key) {
    const std::scoped_lock hold(lock_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || !it->second.done)
      return nullptr;
    touch(it->second);
    return it->second.slot->value;
  }

  // Stores `value` under `key` in place of any entry it had, charged `bytes`.
  void insert(const Key &key, Shared value, std::uint64_t bytes) {
    auto slot = std::make_shared<Slot>();
    std::call_once(slot->filled, [&] { slot->value = std::move(value); });
    const std::scoped_lock hold(lock_);
    if (const auto it = entries_.find(key); it != entries_.end())
      erase(it);
    place(key, slot);
    charge_held(key, slot, bytes, true);
  }

  // Drops every finished entry for which pred(key, value) holds.
  template <class Pred> void erase_if(Pred &&pred) {
    const std::scoped_lock hold(lock_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      const auto next = std::next(it);
      if (it->second.done && pred(it->first, *it->second.slot->value))
        erase(it);
      it = next;
    }
  }

  // Empties the cache and answers the bytes it had charged.
  std::uint64_t purge() {
    const std::scoped_lock hold(lock_);
    const std::uint64_t held = bytes_;
    entries_.clear();
    order_.clear();
    bytes_ = 0;
    return held;
  }

  void set_byte_budget(std::uint64_t bytes) {
    const std::scoped_lock hold(lock_);
    policy_.byte_budget = bytes;
  }
  [[nodiscard]] std::uint64_t byte_budget() const {
    const std::scoped_lock hold(lock_);
    return policy_.byte_budget;
  }
  [[nodiscard]] std::uint64_t bytes() const {
    const std::scoped_lock hold(lock_);
    return bytes_;
  }
  // Entries held, those still being computed included.
  [[nodiscard]] std::size_t entries() const {
    const std::scoped_lock hold(lock_);
    return entries_.size();
  }

private:
  struct Slot {
    std::once_flag filled;
    Shared value; // written once, inside `filled`
  };
  struct Entry {
    std::shared_ptr<Slot> slot;
    typename std::list<Key>::iterator position;
    std::uint64_t charged = 0;
    bool done = false;
  };
  using Entries = std::unordered_map<Key, Entry, Hash>;

  std::shared_ptr<Slot> slot_for(const Key &key) {
    const std::scoped_lock hold(lock_);
    if (const auto it = entries_.find(key); it != entries_.end()) {
      touch(it->second);
      return it->second.slot;
    }
    auto slot = std::make_shared<Slot>();
    place(key, slot);
    return slot;
  }

  void place(const Key &key, std::shared_ptr<Slot> slot) {
    entries_.emplace(key, Entry{std::move(slot), order_.insert(order_.end(), key)});
  }

  // Charges a finished computation when the cache still holds its entry, then evicts.
  void charge(const Key &key, const std::shared_ptr<Slot> &slot, std::uint64_t bytes, bool store) {
    const std::scoped_lock hold(lock_);
    charge_held(key, slot, bytes, store);
  }

  void charge_held(const Key &key, const std::shared_ptr<Slot> &slot, std::uint64_t bytes,
                   bool store) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.slot != slot)
      return;
    if (!store || (!policy_.keep_oversize && bytes > policy_.byte_budget)) {
      erase(it);
      return;
    }
    it->second.charged = bytes;
    it->second.done = true;
    bytes_ = saturating_add(bytes_, bytes);
    touch(it->second);
    evict(key);
  }

  void touch(Entry &entry) {
    if (policy_.eviction == Eviction::LeastRecentlyUsed)
      order_.splice(order_.end(), order_, entry.position);
  }

  bool over() const noexcept {
    return bytes_ > policy_.byte_budget || entries_.size() > policy_.max_entries;
  }

  void evict(const Key &serving) {
    if (!over())
      return;
    const bool all = policy_.eviction == Eviction::EmptyAll;
    for (auto pos = order_.begin(); pos != order_.end() && (all || over());) {
      const auto next = std::next(pos);
      if (!(*pos == serving))
        erase(entries_.find(*pos));
      pos = next;
    }
  }

  void erase(typename Entries::iterator it) {
    bytes_ -= std::min(bytes_, it->second.charged);
    order_.erase(it->second.position);
    entries_.erase(it);
  }

  mutable std::mutex lock_;
  CachePolicy policy_;
  Entries entries_;
  std::list<Key> order_; // eviction order, oldest first
  std::uint64_t bytes_ = 0;
};

} // namespace base
