// FileReadLine over 50 MB text files of 80- and 255-byte lines with 4,096- and 512-byte buffers,
// beside fgets on the same file in the same run. Counters: seconds for each reader, their ratio
// (wall and CPU time), and the DOS reads made per buffer fill.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/file_layer.h"
#include "files/fileq.h"
#include "platform/dos/dos_files.h"
#include "tests/support/files/files_fixture.h"

namespace {

using varlisk::FileNumber;
using varlisk::StatusCode;
using varlisk::Text;

constexpr size_t kFileBytes = 50u * 1000u * 1000u;

// One fixture for the whole run, and one file per line length, each written once. The folder
// goes with the fixture when the run ends.
varlisk::testing::FilesFixture& Fixture() {
  static const std::unique_ptr<varlisk::testing::FilesFixture> fixture = [] {
    auto made = std::make_unique<varlisk::testing::FilesFixture>();
    made->Initialise();
    return made;
  }();
  return *fixture;
}

std::string FileFor(size_t lineLength) {
  return "L" + std::to_string(lineLength) + ".TXT";
}

// Whole lines of lineLength letters and CR LF, a little over kFileBytes; the file's size.
size_t WriteFile(size_t lineLength) {
  static std::vector<std::pair<size_t, size_t>> written;
  for (const auto& [length, size] : written) {
    if (length == lineLength) return size;
  }
  std::mt19937 random(50);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string content;
  content.reserve(kFileBytes + lineLength + 2);
  while (content.size() < kFileBytes) {
    for (size_t i = 0; i < lineLength; ++i) content += static_cast<char>(letter(random));
    content += "\r\n";
  }
  Fixture().dir.Write(FileFor(lineLength), content);
  written.emplace_back(lineLength, content.size());
  return content.size();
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

LayerPass ReadWithLayer(const Text& name, int16_t bufferSize) {
  auto& f = Fixture();
  LayerPass pass;
  FileNumber number = -1;
  StatusCode status = 0;
  f.fileq->OpenFile(name, "RT", bufferSize, number, status);
  if (status != 0) return pass;
  const uint64_t readsBefore = f.dosCalls.calls(varlisk::dos_function::kRead);
  for (;;) {
    const Text& line = f.layer->FileReadLine(number);
    if (line.empty() && f.fileq->AtEndOfFile(number)) break;
    pass.bytes += line.size();
  }
  pass.dosReads = f.dosCalls.calls(varlisk::dos_function::kRead) - readsBefore;
  f.fileq->CloseFile(number);
  return pass;
}

double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void BM_FileReadLineBesideFgets(benchmark::State& state) {
  const auto bufferSize = static_cast<int16_t>(state.range(0));
  const auto lineLength = static_cast<size_t>(state.range(1));
  const size_t fileSize = WriteFile(lineLength);
  const std::string name = FileFor(lineLength);
  const std::string path = Fixture().dir.PathOf(name);
  double fgetsSeconds = 0, layerSeconds = 0, fgetsCpu = 0, layerCpu = 0;
  double fgetsBest = 1e9, layerBest = 1e9;
  LayerPass pass;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    benchmark::DoNotOptimize(ReadWithFgets(path));
    const auto middle = std::chrono::steady_clock::now();
    const double cpuMiddle = CpuSeconds();
    pass = ReadWithLayer(name, bufferSize);
    benchmark::DoNotOptimize(pass.bytes);
    const auto end = std::chrono::steady_clock::now();
    const double cpuEnd = CpuSeconds();
    fgetsSeconds += Seconds(middle - start);
    layerSeconds += Seconds(end - middle);
    fgetsCpu += cpuMiddle - cpuStart;
    layerCpu += cpuEnd - cpuMiddle;
    fgetsBest = std::min(fgetsBest, Seconds(middle - start));
    layerBest = std::min(layerBest, Seconds(end - middle));
  }
  const double iterations = static_cast<double>(state.iterations());
  // Every fill brings in a whole buffer but the last, and the end of the file is one more read.
  const double fills = static_cast<double>((fileSize + bufferSize - 1) / bufferSize + 1);
  state.counters["fgets_s"] = fgetsSeconds / iterations;
  state.counters["layer_s"] = layerSeconds / iterations;
  state.counters["layer_per_fgets"] = layerSeconds / fgetsSeconds;
  state.counters["layer_per_fgets_cpu"] = layerCpu / fgetsCpu;
  // The quickest pass of each, which a busy machine disturbs least.
  state.counters["best_layer_per_best_fgets"] = layerBest / fgetsBest;
  state.counters["dos_reads"] = static_cast<double>(pass.dosReads);
  state.counters["dos_reads_per_fill"] = static_cast<double>(pass.dosReads) / fills;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fileSize));
}
// Buffer size, line length: a line that fills the result text exactly is followed by an empty
// piece, which makes the reader ask for the end of the file.
BENCHMARK(BM_FileReadLineBesideFgets)
    ->Args({4096, 80})
    ->Args({4096, 255})
    ->Args({512, 80})
    ->Args({512, 255})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

}  // namespace
