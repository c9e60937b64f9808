// FarStrPut (creation) and FarStrFetch per operation with 100, 5,000 and 50,000 texts, on DOS
// memory and on expanded memory. Every text is 7 bytes (a 10-byte record), so that 50,000 of
// them (31 blocks) fit in the default machine's conventional memory, which gives the store 32.
//
// Fetch scans the records in front of the wanted one, so its cost grows with the texts stored
// before it: "fetch" cycles through all handles (the average), "fetch last" asks for the newest.
// Their "per_record" is the time per record walked (handle h is the h-th record), the figure to
// watch: it holds the scan's own cost apart from how many texts lie in front.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "tests/support/farstr/farstr_fixture.h"

namespace {

using varlisk::FarStringHandle;
using varlisk::Text;
using varlisk::testing::FarStrBed;

constexpr size_t kTextLength = 7;

Text TextFor(uint32_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "T%06u", i % 1000000);
  return Text(text, kTextLength);
}

std::unique_ptr<FarStrBed> FreshStore(bool expanded) {
  auto bed = std::make_unique<FarStrBed>();
  bed->store.FarStrInit(expanded ? 1 : 0);
  if (bed->store.state().usesExpanded != (expanded ? 1 : 0)) std::abort();
  return bed;
}

// The texts of handles 1 to count, made before any timing.
std::vector<Text> Texts(int64_t count) {
  std::vector<Text> texts;
  for (int64_t i = 1; i <= count; ++i) texts.push_back(TextFor(static_cast<uint32_t>(i)));
  return texts;
}

void Fill(FarStrBed& bed, const std::vector<Text>& texts) {
  for (const Text& text : texts) {
    FarStringHandle handle = 0;
    bed.farstrq.FarStrPut(handle, text);
  }
}

void SetPerOperation(benchmark::State& state, int64_t operations) {
  state.SetItemsProcessed(operations);
  state.counters["per_op"] = benchmark::Counter(
      static_cast<double>(operations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FarStrPut(benchmark::State& state) {
  const bool expanded = state.range(0) != 0;
  const int64_t count = state.range(1);
  const std::vector<Text> texts = Texts(count);
  int64_t operations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<FarStrBed> bed = FreshStore(expanded);
    state.ResumeTiming();
    Fill(*bed, texts);
    operations += count;
    state.PauseTiming();
    state.counters["blocks"] = bed->store.state().blockCount;
    bed.reset();
    state.ResumeTiming();
  }
  SetPerOperation(state, operations);
}

void SetPerRecord(benchmark::State& state, int64_t records) {
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FarStrFetch(benchmark::State& state) {
  const bool expanded = state.range(0) != 0;
  const int64_t count = state.range(1);
  std::unique_ptr<FarStrBed> bed = FreshStore(expanded);
  Fill(*bed, Texts(count));
  // A stride prime to every count visits all handles evenly, however many iterations run.
  constexpr int64_t kStride = 7919;
  int64_t next = 0;
  int64_t walked = 0;
  for (auto _ : state) {
    const FarStringHandle handle = static_cast<FarStringHandle>(next + 1);
    benchmark::DoNotOptimize(bed->store.FarStrFetch(handle));
    walked += handle;
    next = (next + kStride) % count;
  }
  if (bed->store.FarStrFetch(static_cast<FarStringHandle>(count)) != TextFor(count)) std::abort();
  state.counters["blocks"] = bed->store.state().blockCount;
  SetPerOperation(state, state.iterations());
  SetPerRecord(state, walked);
}

void BM_FarStrFetchLast(benchmark::State& state) {
  const bool expanded = state.range(0) != 0;
  const int64_t count = state.range(1);
  std::unique_ptr<FarStrBed> bed = FreshStore(expanded);
  Fill(*bed, Texts(count));
  const FarStringHandle last = static_cast<FarStringHandle>(count);
  for (auto _ : state) benchmark::DoNotOptimize(bed->store.FarStrFetch(last));
  SetPerOperation(state, state.iterations());
  SetPerRecord(state, state.iterations() * count);
}

// Replacing the first text by one a byte longer, then shorter again: every record behind it in
// its block moves, to the block's end.
void BM_FarStrReplaceInPlace(benchmark::State& state) {
  const bool expanded = state.range(0) != 0;
  const int64_t count = state.range(1);
  std::unique_ptr<FarStrBed> bed = FreshStore(expanded);
  Fill(*bed, Texts(count));
  const Text longer = TextFor(1) + "+";
  const Text original = TextFor(1);
  bool grow = true;
  for (auto _ : state) {
    FarStringHandle handle = 1;
    bed->farstrq.FarStrPut(handle, grow ? longer : original);
    grow = !grow;
  }
  if (bed->store.FarStrFetch(static_cast<FarStringHandle>(count)) != TextFor(count)) std::abort();
  SetPerOperation(state, state.iterations());
}

// The peer: the same records walked in one plain host buffer, the same scan with nothing of the
// machine around it, the floor the store's walk is measured against.
void BM_PlainRecordWalk(benchmark::State& state) {
  const int64_t count = state.range(1);
  std::vector<uint8_t> records;
  for (int64_t i = 1; i <= count; ++i) {
    const Text text = TextFor(static_cast<uint32_t>(i));
    records.push_back(static_cast<uint8_t>(i));
    records.push_back(static_cast<uint8_t>(i >> 8));
    records.push_back(static_cast<uint8_t>(text.size()));
    records.insert(records.end(), text.begin(), text.end());
  }
  const uint16_t last = static_cast<uint16_t>(count);
  for (auto _ : state) {
    size_t at = 0;
    while (at + 3 <= records.size() &&
           static_cast<uint16_t>(records[at] | (records[at + 1] << 8)) != last) {
      at += 3u + records[at + 2];
    }
    benchmark::DoNotOptimize(at);
  }
  SetPerOperation(state, state.iterations());
  SetPerRecord(state, state.iterations() * count);
}

// Arguments: backing (0 DOS memory, 1 expanded memory), texts stored.
void Cases(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"expanded", "texts"});
  for (int64_t expanded : {0, 1}) {
    for (int64_t texts : {100, 5000, 50000}) benchmark->Args({expanded, texts});
  }
}

BENCHMARK(BM_FarStrPut)->Apply(Cases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FarStrFetch)->Apply(Cases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FarStrFetchLast)->Apply(Cases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FarStrReplaceInPlace)
    ->ArgNames({"expanded", "texts"})
    ->Args({0, 5000})
    ->Args({1, 5000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRecordWalk)
    ->ArgNames({"expanded", "texts"})
    ->Args({0, 100})
    ->Args({0, 5000})
    ->Args({0, 50000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
