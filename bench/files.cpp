// FileReadLine over a 50 MB text file with 512- and 4,096-byte buffers, beside fgets on the same
// file in the same run. Counters: seconds for each reader, their ratio, and the DOS reads made
// per buffer fill.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "platform/dos_files.h"
#include "tests/support/files_fixture.h"

namespace {

using varlisk::FileNumber;
using varlisk::StatusCode;
using varlisk::Text;

constexpr size_t kFileBytes = 50u * 1000u * 1000u;
size_t fileSize = 0;  // the file as written: whole lines, a little over kFileBytes

// One fixture for the whole run: the file is written once.
varlisk::testing::FilesFixture& Fixture() {
  static varlisk::testing::FilesFixture* fixture = [] {
    auto* made = new varlisk::testing::FilesFixture();
    made->Initialise();
    std::mt19937 random(50);
    std::uniform_int_distribution<int> length(1, 120);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string content;
    content.reserve(kFileBytes + 200);
    while (content.size() < kFileBytes) {
      const int n = length(random);
      for (int i = 0; i < n; ++i) content += static_cast<char>(letter(random));
      content += "\r\n";
    }
    made->dir.Write("BIG.TXT", content);
    fileSize = content.size();
    return made;
  }();
  return *fixture;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One pass with fgets; returns the bytes of line text seen.
size_t ReadWithFgets(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  char line[256];
  size_t bytes = 0;
  while (std::fgets(line, sizeof line, file) != nullptr)
    bytes += std::char_traits<char>::length(line);
  std::fclose(file);
  return bytes;
}

struct LayerPass {
  size_t bytes = 0;
  uint64_t dosReads = 0;
};

LayerPass ReadWithLayer(int16_t bufferSize) {
  auto& f = Fixture();
  LayerPass pass;
  FileNumber number = -1;
  StatusCode status = 0;
  f.fileq->OpenFile("BIG.TXT", "RT", bufferSize, number, status);
  if (status != 0) return pass;
  const uint64_t readsBefore = f.dos->calls(varlisk::dos_function::kRead);
  for (;;) {
    const Text line = f.layer->FileReadLine(number);
    if (line.empty() && f.fileq->AtEndOfFile(number)) break;
    pass.bytes += line.size();
  }
  pass.dosReads = f.dos->calls(varlisk::dos_function::kRead) - readsBefore;
  f.fileq->CloseFile(number);
  return pass;
}

void BM_FileReadLineBesideFgets(benchmark::State& state) {
  const auto bufferSize = static_cast<int16_t>(state.range(0));
  const std::string path = Fixture().dir.PathOf("BIG.TXT");
  double fgetsSeconds = 0, layerSeconds = 0;
  LayerPass pass;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadWithFgets(path));
    const auto middle = std::chrono::steady_clock::now();
    pass = ReadWithLayer(bufferSize);
    benchmark::DoNotOptimize(pass.bytes);
    const auto end = std::chrono::steady_clock::now();
    fgetsSeconds += Seconds(middle - start);
    layerSeconds += Seconds(end - middle);
  }
  const double iterations = static_cast<double>(state.iterations());
  // Every fill brings in a whole buffer but the last, and the end of the file is one more read.
  const double fills = static_cast<double>((fileSize + bufferSize - 1) / bufferSize + 1);
  state.counters["fgets_s"] = fgetsSeconds / iterations;
  state.counters["layer_s"] = layerSeconds / iterations;
  state.counters["layer_per_fgets"] = layerSeconds / fgetsSeconds;
  state.counters["dos_reads"] = static_cast<double>(pass.dosReads);
  state.counters["dos_reads_per_fill"] = static_cast<double>(pass.dosReads) / fills;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fileSize));
}
BENCHMARK(BM_FileReadLineBesideFgets)
    ->Arg(512)
    ->Arg(4096)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
