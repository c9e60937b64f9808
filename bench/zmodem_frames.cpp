// The frame reader on a receive whose file data holds 20,000 fake offers with folders (sound hex
// ZFILE headers and names, as raw bytes inside sound subpackets): time and memory stay linear in
// the bytes, and none of them counts as an offer.

#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/serial/zmodem_far_end.h"
#include "tools/jmodem/zmodem_file_names.h"

namespace {

using namespace varlisk;

struct Session {
  std::string offer;
  std::string data;
  uint32_t length = 0;
};

Session WithFakes(int fakes) {
  std::string fake = testing::ZmodemHeaderBytes(jmodem::kZfile, 0);
  fake = "**\x02" + fake.substr(4, fake.size() - 5);
  std::string bytes;
  for (int i = 0; i < fakes; ++i) bytes += fake + "/x/F" + std::to_string(i) + '\0';
  Session session;
  session.length = static_cast<uint32_t>(bytes.size());
  session.offer = testing::ZmodemHeaderBytes(jmodem::kZfile, testing::kBinaryFileFlags,
                                             {.form = jmodem::HeaderForm::kBinary32}) +
                  testing::ZmodemSubpacketBytes(
                      testing::OfferContents("GOOD.ZIP", std::to_string(bytes.size())), 'k', true);
  session.data =
      testing::ZmodemHeaderBytes(jmodem::kZdata, 0, {.form = jmodem::HeaderForm::kBinary32});
  for (size_t at = 0; at < bytes.size(); at += 8192) {
    std::string piece = testing::ZmodemSubpacketBytes(bytes.substr(at, 8192),
                                                      at + 8192 < bytes.size() ? 'i' : 'h', true);
    // The fakes' ZDLE as ZDLE "B" on the line: an escaped 0x02 to rz.
    for (size_t found = 0; (found = piece.find("**\x02", found)) != std::string::npos; found += 4) {
      piece.replace(found, 3, "**\x18\x42");
    }
    session.data += piece;
  }
  session.data += testing::ZmodemHeaderBytes(jmodem::kZeof, session.length);
  return session;
}

void ReadAReceive(benchmark::State& state) {
  const Session session = WithFakes(static_cast<int>(state.range(0)));
  const std::string ready = testing::ZmodemHeaderBytes(jmodem::kZrinit, 0);
  const std::string takes = testing::ZmodemHeaderBytes(jmodem::kZrpos, 0);
  for (auto _ : state) {
    jmodem::ZmodemFileNames record;
    record.FeedReceiver(ready);
    record.FeedFarEnd(session.offer);
    record.FeedReceiver(takes);
    for (size_t at = 0; at < session.data.size(); at += 4096) {
      record.FeedFarEnd(std::string_view(session.data).substr(at, 4096));
    }
    record.FeedReceiver(ready);
    if (record.offers().size() != 1 || !record.offers()[0].whole()) state.SkipWithError("misread");
    benchmark::DoNotOptimize(record.offers());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * session.data.size()));
  state.counters["fakes"] = static_cast<double>(state.range(0));
}
BENCHMARK(ReadAReceive)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
