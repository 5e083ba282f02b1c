#include "base/budget_cache.hpp"

#include <gtest/gtest.h>

#include <tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Cache = base::BudgetCache<std::string, int>;

// A cache that counts its computations; each value costs `bytes`.
struct Counted {
  explicit Counted(base::CachePolicy policy) : cache(policy) {}
  Cache cache;
  int computed = 0;
  std::shared_ptr<const int> get(const std::string &key, std::uint64_t bytes = 10) {
    return cache.get_or_compute(key, [&] {
      ++computed;
      return base::Computed<int>{computed, bytes};
    });
  }
  // Which of the keys are held, asked without computing anything.
  std::string held(const std::string &keys) {
    std::string out;
    for (char k : keys)
      if (cache.find(std::string(1, k)))
        out += k;
    return out;
  }
};

struct OrderCase {
  const char *name;
  base::CachePolicy policy;
  const char *kept;
};

TEST(BudgetCache, EvictsInThePolicysOrderByBytesOrByEntries) {
  using base::Eviction;
  const OrderCase cases[] = {
      {"insertion, bytes", {Eviction::OldestInsertion, 30}, "bcd"},
      {"insertion, entries", {Eviction::OldestInsertion, UINT64_MAX, 3}, "bcd"},
      {"recent use, bytes", {Eviction::LeastRecentlyUsed, 30}, "acd"},
      {"recent use, entries", {Eviction::LeastRecentlyUsed, UINT64_MAX, 3}, "acd"},
      {"empty all, entries", {Eviction::EmptyAll, UINT64_MAX, 3}, "d"},
  };
  for (const OrderCase &c : cases) {
    Counted t(c.policy);
    for (const char *k : {"a", "b", "c"})
      (void)t.get(k);
    (void)t.get("a"); // a hit on the oldest
    EXPECT_EQ(t.computed, 3) << c.name;
    (void)t.get("d");
    EXPECT_EQ(t.held("abcd"), c.kept) << c.name;
    EXPECT_EQ(t.cache.bytes(), 10 * std::string(c.kept).size()) << c.name;
    EXPECT_EQ(t.cache.entries(), std::string(c.kept).size()) << c.name;
  }
}

TEST(BudgetCache, TheEntryBeingServedStaysUnlessOversizeIsRefused) {
  Counted kept({base::Eviction::OldestInsertion, 15});
  (void)kept.get("a", 10);
  const auto big = kept.get("b", 40); // over the whole budget: everything else goes
  EXPECT_EQ(kept.held("ab"), "b");
  EXPECT_EQ(kept.cache.bytes(), 40u);
  EXPECT_EQ(kept.get("b"), big);

  Counted refused({base::Eviction::LeastRecentlyUsed, 15, 8, false});
  (void)refused.get("a", 10);
  const auto first = refused.get("b", 40);
  EXPECT_EQ(*first, 2);
  EXPECT_EQ(refused.held("ab"), "a") << "answered, not stored, and nothing evicted for it";
  EXPECT_EQ(refused.cache.bytes(), 10u);
  EXPECT_EQ(*refused.get("b", 40), 3);
}

TEST(BudgetCache, ANewBudgetAppliesAtTheNextInsertion) {
  Counted t({base::Eviction::OldestInsertion, 100});
  for (const char *k : {"a", "b", "c"})
    (void)t.get(k);
  t.cache.set_byte_budget(15);
  EXPECT_EQ(t.cache.byte_budget(), 15u);
  EXPECT_EQ(t.cache.bytes(), 30u);
  (void)t.get("d");
  EXPECT_EQ(t.held("abcd"), "d");
}

TEST(BudgetCache, AFailureIsAnsweredButNeverStored) {
  Cache cache({});
  int calls = 0;
  const auto fail = [&] {
    ++calls;
    return base::Computed<int>{-1, 0, false};
  };
  EXPECT_EQ(*cache.get_or_compute("x", fail), -1);
  EXPECT_EQ(*cache.get_or_compute("x", fail), -1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cache.entries(), 0u);
}

TEST(BudgetCache, ConcurrentRequestsWaitForOneComputation) {
  Cache cache({});
  std::atomic<int> computations{0};
  std::vector<std::shared_ptr<const int>> got(64);
  // Pool tasks ask while the computation itself waits for pool work of its own: the waiting
  // computation must not take up a request for its own key.
  tbb::parallel_for(0, 64, [&](int i) {
    got[static_cast<std::size_t>(i)] = cache.get_or_compute("k", [&] {
      computations.fetch_add(1);
      std::atomic<int> rows{0};
      // No cancel check, so every band runs.
      (void)base::parallel_bands(0, 256, 1, [&](std::int64_t b, std::int64_t e) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        rows.fetch_add(static_cast<int>(e - b));
      });
      return base::Computed<int>{rows.load(), 4};
    });
  });
  EXPECT_EQ(computations.load(), 1);
  EXPECT_EQ(std::set(got.begin(), got.end()).size(), 1u);
  EXPECT_EQ(*got[0], 256);
  EXPECT_EQ(cache.bytes(), 4u);
}

TEST(BudgetCache, AResultFinishingAfterAPurgeIsAnsweredNotCharged) {
  Cache cache({});
  std::promise<void> started, release;
  std::shared_future<void> go = release.get_future().share();
  auto request = std::async(std::launch::async, [&] {
    return cache.get_or_compute("k", [&] {
      started.set_value();
      go.wait();
      return base::Computed<int>{7, 100};
    });
  });
  started.get_future().wait();
  EXPECT_EQ(cache.entries(), 1u) << "the entry is in place while it is computed";
  EXPECT_EQ(cache.purge(), 0u);
  release.set_value();
  EXPECT_EQ(*request.get(), 7);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_EQ(cache.find("k"), nullptr);
}

TEST(BudgetCache, InsertReplacesAndEraseIfDropsMatches) {
  Cache cache({});
  EXPECT_EQ(cache.find("a"), nullptr);
  cache.insert("a", std::make_shared<const int>(1), 10);
  cache.insert("a", std::make_shared<const int>(2), 20);
  cache.insert("b", std::make_shared<const int>(3), 5);
  EXPECT_EQ(*cache.find("a"), 2);
  EXPECT_EQ(cache.bytes(), 25u);
  cache.erase_if([](const std::string &, int v) { return v == 2; });
  EXPECT_EQ(cache.find("a"), nullptr);
  EXPECT_EQ(cache.bytes(), 5u);
  EXPECT_EQ(cache.purge(), 5u);
  EXPECT_EQ(cache.purge(), 0u);
}

} // namespace
