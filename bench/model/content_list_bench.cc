// Filing N items into one genre list, in batches of 1,000 as a listing run
// files its pages, and reading each back by position, the way the content
// exports do (find the selected server, then the item at the index),
// against two peers in the same run: the fair one collects the
// items, drops repeated locators through a hash set and sorts once with
// std::stable_sort in the same order; the reference for the rule is a linked
// list walked from the head for every item (quadratic: up to 10,000 items).
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "addon/session/addon_context.h"
#include "platform/text/ascii.h"

namespace {

struct Arrival {
  std::string title, start, url;
};

// The seed is fixed, so for a given n both benchmarks file the same items in the same order.
std::vector<Arrival> MakeArrivals(size_t n) {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> letter(0, 51), coin(0, 1), day(1, 28), hour(0, 23);
  std::vector<Arrival> arrivals(n);
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 10; ++k) {
      const int c = letter(random);
      // 0 to 25 become lower case and 26 to 51 upper case, so 27 gives 'B'; the mixed case makes
      // the folding in the comparison matter.
      arrivals[i].title.push_back(static_cast<char>(c < 26 ? 'a' + c : 'A' + c - 26));
    }
    if (coin(random) != 0) {
      // Adding 10 keeps both numbers two digits wide, so comparing the strings orders them as
      // numbers. About half of the items get no start at all.
      arrivals[i].start = "2007-08-" + std::to_string(10 + day(random)) + "T" + std::to_string(10 + hour(random)) +
                          ":00:00";
    }
    arrivals[i].url = "http://169.254.77.1:8200/MediaItems/" + std::to_string(i) + ".mpg";
  }
  return arrivals;
}

constexpr size_t kBatchItems = 1000;

// The peers' items: owned copies of the texts.
std::unique_ptr<Arrival> MakeItem(const Arrival& a) { return std::make_unique<Arrival>(a); }

void FastList(benchmark::State& state) {
  const auto arrivals = MakeArrivals(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    AddonContext context;
    context.AddServerIfAbsent("uuid:s", "server", nullptr);
    std::shared_ptr<MediaServerEntry> entry = context.FindSelectedServer();
    ContentBatch batch;
    for (const Arrival& a : arrivals) {
      ContentItem item;
      item.title = a.title;
      item.scheduledStart = a.start;
      item.resourceUrl = a.url;
      batch.Add(Music, item);
      if (batch.size() == kBatchItems) entry->FileBatch(batch);
    }
    entry->FileBatch(batch);
    context.SelectGenre(Music);
    size_t total = 0;
    const int32_t count = context.FindSelectedServer()->ContentCount(context.selectedGenre());
    for (int32_t i = 0; i < count; ++i) {
      context.FindSelectedServer()->ReadItem(context.selectedGenre(), i,
                                             [&](const ContentItem& item) { total += item.title.size(); });
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns_per_item"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The filing rule as a walk from the head of a doubly linked list.
bool FoldedGreater(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(kv::text::FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(kv::text::FoldAscii(b[i]));
    if (x != y) return x > y;
  }
  return a.size() > b.size();
}

// The list's order: items with a start text first, by start text, then by
// folded title; stable, so equal items keep their arrival order.
bool OrderedBefore(const Arrival& a, const Arrival& b) {
  if (a.start.empty() != b.start.empty()) return !a.start.empty();
  if (a.start != b.start) return a.start < b.start;
  return FoldedGreater(b.title, a.title);
}

void SortedVector(benchmark::State& state) {
  const auto arrivals = MakeArrivals(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::unique_ptr<Arrival>> items;
    items.reserve(arrivals.size());
    std::unordered_set<std::string> locators;
    locators.reserve(arrivals.size());
    for (const Arrival& a : arrivals) {
      auto n = MakeItem(a);
      // Every locator is new here; a repeat would replay the walk's rule.
      if (locators.insert(n->url).second) items.push_back(std::move(n));
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return OrderedBefore(*a, *b); });
    size_t total = 0;
    for (size_t i = 0; i < items.size(); ++i) total += items[i]->title.size();
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns_per_item"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void WalkedList(benchmark::State& state) {
  const auto arrivals = MakeArrivals(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::list<std::unique_ptr<Arrival>> list;
    for (const Arrival& a : arrivals) {
      auto n = MakeItem(a);
      auto it = list.begin();
      bool duplicate = false;
      for (; it != list.end(); ++it) {
        const Arrival& e = **it;
        if (e.url == n->url) {
          duplicate = true;
          break;
        }
        if (!n->start.empty() && (e.start.empty() || e.start > n->start)) break;
        if (e.start == n->start && FoldedGreater(e.title, n->title)) break;
      }
      if (!duplicate) list.insert(it, std::move(n));
    }
    size_t total = 0;
    for (size_t i = 0; i < list.size(); ++i) total += (*std::next(list.begin(), static_cast<long>(i)))->title.size();
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns_per_item"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

BENCHMARK(FastList)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SortedVector)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkedList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
