// The installed JMODEM adapter against a far end of the tests' own that picks the encodings rz
// accepts and a simpler reader would not (flow-control bytes inside a header, parity bits, hex
// digits with the high bit, a name without file information, a very long path, a DOS path), and
// that hides fake offers inside a file's data: a name with folders is never kept, whatever its
// encoding, and what is inside a file's data is data.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process/host_programs.h"
#include "tests/support/process/installed_program_test.h"
#include "tests/support/process/recording_program.h"
#include "tests/support/serial/recorded_null_modem.h"
#include "tests/support/serial/zmodem_far_end.h"
#include "tests/support/terminal/tmux_pane.h"

namespace varlisk {
namespace {

namespace fs = std::filesystem;
using jmodem::HeaderForm;
using testing::HeaderStyle;
using testing::ReadWholeFile;

constexpr double kRunSeconds = 60;
constexpr char kData[] = "GOODDATA";
constexpr char kInfo[] = "8 0 100644 0";

class AdapterAgainstAHostileFarEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = testing::InstallBesideHostPrograms({"socat", "rz", "cmake"}, dir());
    ASSERT_FALSE(bin_.empty());
    fs::create_directories(dir() / "work" / "IN");
    line_ = std::make_unique<testing::RecordedNullModem>(dir());
    ASSERT_TRUE(line_->ok());
  }
  const fs::path& dir() const { return folder_.path(); }
  fs::path work() const { return dir() / "work"; }
  testing::ChildLaunch Adapter(const std::string& path) const {
    const char* search = std::getenv("PATH");
    return {.arguments = {(bin_ / "JMODEM").string(), "R1", path},
            .folder = work(),
            .errors = dir() / "jmodem.err",
            .environment = {{"PATH", bin_.string() + ":" + (search ? search : "/usr/bin:/bin")},
                            {"VARLISK_COM1", line_->local().string()},
                            {"VARLISK_JMODEM_QUIET_MS", "700"}}};
  }
  int RunAdapter(const std::string& path) { return testing::RunToEnd(Adapter(path), kRunSeconds); }
  // The batch the launcher wrote: a line per name, in work/.
  void Batch(const std::vector<std::string>& names) const {
    std::string batch;
    for (const std::string& name : names) batch += "JMODEM R1 IN\\" + name + "\r\n";
    testing::WriteFile(work() / "VARGET.BAT", batch);
  }
  std::string Messages() const { return ReadWholeFile(dir() / "jmodem.err"); }
  // The far end offers one file, sends its data and ends the session, beside the adapter.
  bool ReceiveOne(const std::string& offer, const std::string& data, const std::string& path) {
    bool taken = false;
    std::thread farEnd([&] {
      testing::ZmodemFarEnd far(line_->far());
      taken = far.SendFile(offer, data, kRunSeconds);
      far.Finish(kRunSeconds);
    });
    RunAdapter(path);
    farEnd.join();
    return taken;
  }

  testing::TempFolder folder_;
  fs::path bin_;
  std::unique_ptr<testing::RecordedNullModem> line_;
};

std::string Offer(const HeaderStyle& style, const std::string& name, const std::string& info) {
  const bool wide = style.form == HeaderForm::kBinary32;
  return testing::ZmodemHeaderBytes(jmodem::kZfile, testing::kBinaryFileFlags, style) +
         testing::ZmodemSubpacketBytes(testing::OfferContents(name, info), 'k', wide);
}

struct EncodingCase {
  const char* label;
  HeaderStyle style;
  std::string name;
  std::string info;
  bool kept;
  std::string message;
};
void PrintTo(const EncodingCase& c, std::ostream* out) {
  *out << c.label;
}

class OfferEncodings : public AdapterAgainstAHostileFarEnd,
                       public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(OfferEncodings, ANameWithFoldersIsNeverKept) {
  const EncodingCase& c = GetParam();
  // rz takes every one of these offers and writes the file: the adapter must read it as rz did.
  EXPECT_TRUE(ReceiveOne(Offer(c.style, c.name, c.info), kData, "IN\\GOOD.ZIP")) << Messages();
  const std::string messages = Messages();
  EXPECT_EQ(fs::exists(work() / "IN" / "GOOD.ZIP"), c.kept) << messages;
  if (c.kept) {
    EXPECT_EQ(ReadWholeFile(work() / "IN" / "GOOD.ZIP"), kData);
  }
  EXPECT_NE(messages.find(c.message), std::string::npos) << c.message << "\n" << messages;
  for (const auto& entry : fs::directory_iterator(work() / "IN")) {
    if (c.kept) {
      EXPECT_EQ(entry.path().filename(), "GOOD.ZIP");
    } else {
      ADD_FAILURE() << "left: " << entry.path();
    }
  }
}

const std::string kRefused = "a name with folders in it is never kept";

INSTANTIATE_TEST_SUITE_P(
    FarEnds, OfferEncodings,
    ::testing::Values(EncodingCase{"XonInsideTheHeader",
                                   {.form = HeaderForm::kBinary16, .xonInside = true},
                                   "/home/you/GOOD.ZIP",
                                   kInfo,
                                   false,
                                   "refused \"/home/you/GOOD.ZIP\": " + kRefused},
                      EncodingCase{"XonBeforeZdle",
                                   {.form = HeaderForm::kHex, .xonBeforeZdle = true},
                                   "../GOOD.ZIP",
                                   kInfo,
                                   false,
                                   "refused \"../GOOD.ZIP\": " + kRefused},
                      EncodingCase{"ParityBits",
                                   {.form = HeaderForm::kBinary32, .parity = false},
                                   "/home/you/GOOD.ZIP",
                                   kInfo,
                                   false,
                                   "refused \"/home/you/GOOD.ZIP\": " + kRefused},
                      EncodingCase{"HexHeaderWithTheHighBit",
                                   {.form = HeaderForm::kHex, .parity = false},
                                   "../GOOD.ZIP",
                                   kInfo,
                                   false,
                                   "refused \"../GOOD.ZIP\": " + kRefused},
                      // Without file information rz drops a last "." from the name it writes.
                      EncodingCase{"ANameWithoutFileInformation",
                                   {.form = HeaderForm::kBinary16},
                                   "/home/you/GOOD.ZIP.",
                                   "",
                                   false,
                                   "refused \"/home/you/GOOD.ZIP.\": " + kRefused},
                      EncodingCase{"APathOverFourKilobytes",
                                   {.form = HeaderForm::kBinary32},
                                   "/" + std::string(4100, 'a') + "/GOOD.ZIP",
                                   kInfo,
                                   false,
                                   "/GOOD.ZIP\": " + kRefused},
                      EncodingCase{"ADosPath",
                                   {.form = HeaderForm::kHex},
                                   "C:\\X\\VARLISK.DAT",
                                   kInfo,
                                   false,
                                   "refused \"C:\\X\\VARLISK.DAT\": " + kRefused},
                      // The same tricks on a plain name: read as rz reads them, it is kept.
                      EncodingCase{"EveryTrickOnAPlainName",
                                   {.form = HeaderForm::kBinary32,
                                    .xonInside = true,
                                    .xonBeforeZdle = true,
                                    .parity = false},
                                   "GOOD.ZIP",
                                   kInfo,
                                   true,
                                   "received IN\\GOOD.ZIP"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.label; });

// A file's data holding what looks like offers with folders (a hex ZFILE header and its name,
// as raw bytes inside a subpacket): it is data, and the file is kept as it came.
TEST_F(AdapterAgainstAHostileFarEnd, FakeOffersInsideTheDataChangeNothing) {
  // A sound hex ZFILE header, its ZDLE sent as ZDLE "B" (an escaped 0x02 to rz), then a name.
  std::string fake = testing::ZmodemHeaderBytes(jmodem::kZfile, 0);
  fake = "**\x02" + fake.substr(4, fake.size() - 5) + "/x/GOOD.ZIP";
  std::string data;
  for (int i = 0; i < 20; ++i) data += "data " + std::to_string(i) + fake;
  std::string subpacket = testing::ZmodemSubpacketBytes(data, 'h');
  for (size_t at = 0; (at = subpacket.find("**\x02", at)) != std::string::npos; at += 4) {
    subpacket.replace(at, 3, "**\x18\x42");
  }
  const std::string offer = Offer({.form = HeaderForm::kBinary16}, "GOOD.ZIP",
                                  std::to_string(data.size()) + " 0 100644 0");
  bool taken = false;
  std::thread farEnd([&] {
    testing::ZmodemFarEnd far(line_->far());
    if (!far.Await(jmodem::kZrinit, kRunSeconds)) return;
    far.Send(offer);
    if (!far.Await(jmodem::kZrpos, kRunSeconds)) return;
    taken = true;
    far.Send(testing::ZmodemHeaderBytes(jmodem::kZdata, 0, {.form = HeaderForm::kBinary16}));
    far.Send(subpacket);
    far.Send(testing::ZmodemHeaderBytes(jmodem::kZeof, static_cast<uint32_t>(data.size())));
    far.Finish(kRunSeconds);
  });
  RunAdapter("IN\\GOOD.ZIP");
  farEnd.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "GOOD.ZIP"), data) << Messages();
  EXPECT_EQ(Messages().find("refused"), std::string::npos) << Messages();
}

std::string WholeOffer(const std::string& name, const std::string& data) {
  return Offer({.form = HeaderForm::kBinary32}, name, std::to_string(data.size()) + " 0 100644 0");
}

// How the session fails during the second file of a batch of two.
enum class Failure { kFarEndSilent, kHangUp, kSignal };
struct FailureCase {
  const char* label;
  Failure failure;
  std::string said;  // besides what is said of each file
};
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.label;
}

class ALaterFileFails : public AdapterAgainstAHostileFarEnd,
                        public ::testing::WithParamInterface<FailureCase> {};

// The first file arrived whole and rz took its end: it is kept, whatever happens to the second.
TEST_P(ALaterFileFails, WhatArrivedWholeIsKept) {
  const FailureCase& c = GetParam();
  Batch({"FA", "FB"});
  const std::string first(3000, 'a');
  testing::Child adapter(Adapter("IN\\FA"));
  {
    testing::ZmodemFarEnd far(line_->far());
    ASSERT_TRUE(far.SendFile(WholeOffer("FA", first), first, kRunSeconds));
    ASSERT_TRUE(far.Await(jmodem::kZrinit, kRunSeconds));
    // The second: offered, half its data, then the failure.
    far.Send(WholeOffer("FB", std::string(2000, 'b')));
    ASSERT_TRUE(far.Await(jmodem::kZrpos, kRunSeconds));
    far.Send(testing::ZmodemHeaderBytes(jmodem::kZdata, 0, {.form = HeaderForm::kBinary32}));
    far.Send(testing::ZmodemSubpacketBytes(std::string(1000, 'b'), 'i', true));
    usleep(200 * 1000);
    switch (c.failure) {
      case Failure::kFarEndSilent:
        break;
      case Failure::kHangUp:
        line_.reset();
        break;
      case Failure::kSignal:
        kill(adapter.pid(), SIGTERM);
        break;
    }
    adapter.Wait(kRunSeconds);
  }
  const std::string messages = Messages();
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "FA"), first) << messages;
  EXPECT_FALSE(fs::exists(work() / "IN" / "FB")) << messages;
  EXPECT_NE(messages.find("received IN\\FA"), std::string::npos) << messages;
  EXPECT_NE(messages.find("not kept \"FB\": it did not arrive whole"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find(c.said), std::string::npos) << c.said << "\n" << messages;
  for (const auto& entry : fs::directory_iterator(work() / "IN")) {
    EXPECT_EQ(entry.path().filename(), "FA");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ALaterFileFails,
    ::testing::Values(FailureCase{"TheFarEndGoesSilent", Failure::kFarEndSilent,
                                  "the session then failed: the far end went silent"},
                      FailureCase{"TheLineHangsUp", Failure::kHangUp,
                                  "the session then failed: the line went away"},
                      FailureCase{
                          "ASignal", Failure::kSignal,
                          "stopped by Control-C or a signal; what had arrived whole is kept"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

// The download folder cannot take the files when the batch is done (here: it was made
// read-only, and immutable for the superuser): nothing whole is deleted, the user is told where
// each one is.
TEST_F(AdapterAgainstAHostileFarEnd, WhatCannotBeMovedInStaysAndTheUserIsToldWhere) {
  Batch({"FA", "FB"});
  const fs::path in = work() / "IN";
  bool locked = false;
  // Writable again however the test ends, so that its folder can go.
  struct Unlock {
    fs::path folder;
    ~Unlock() {
      if (geteuid() == 0) std::system(("chattr -i '" + folder.string() + "' 2>/dev/null").c_str());
      fs::permissions(folder, fs::perms::owner_all);
    }
  } unlock{in};
  testing::Child adapter(Adapter("IN\\FA"));
  {
    testing::ZmodemFarEnd far(line_->far());
    ASSERT_TRUE(far.SendFile(WholeOffer("FA", "first"), "first", kRunSeconds));
    ASSERT_TRUE(far.SendFile(WholeOffer("FB", "second"), "second", kRunSeconds));
    fs::permissions(in, fs::perms::owner_read | fs::perms::owner_exec);
    locked =
        geteuid() != 0 || std::system(("chattr +i '" + in.string() + "' 2>/dev/null").c_str()) == 0;
    far.Finish(kRunSeconds);
    adapter.Wait(kRunSeconds);
  }
  if (!locked) GTEST_SKIP() << "no chattr +i here for the superuser";
  const std::string messages = Messages();
  std::vector<fs::path> kept;
  for (const auto& entry : fs::recursive_directory_iterator(in)) {
    if (entry.is_regular_file() && entry.path().parent_path().filename() == "files") {
      kept.push_back(entry.path());
    }
  }
  ASSERT_EQ(kept.size(), 2u) << messages;
  for (const fs::path& file : kept) {
    EXPECT_NE(messages.find("it stays in \"" + file.string() + "\""), std::string::npos)
        << file << "\n"
        << messages;
  }
  EXPECT_NE(messages.find("could not store \"FA\" as IN\\FA: "), std::string::npos) << messages;
}

// An adapter killed after the first file of a batch (SIGKILL: nothing of ours runs): the next
// start keeps that file, says so, and removes the rest.
TEST_F(AdapterAgainstAHostileFarEnd, TheNextStartKeepsWhatAKilledReceiveHadWhole) {
  Batch({"FA", "FB"});
  {
    testing::Child adapter(Adapter("IN\\FA"));
    testing::ZmodemFarEnd far(line_->far());
    ASSERT_TRUE(far.SendFile(WholeOffer("FA", "first"), "first", kRunSeconds));
    ASSERT_TRUE(far.Await(jmodem::kZrinit, kRunSeconds));
    far.Send(WholeOffer("FB", std::string(2000, 'b')));
    ASSERT_TRUE(far.Await(jmodem::kZrpos, kRunSeconds));
    far.Send(testing::ZmodemHeaderBytes(jmodem::kZdata, 0, {.form = HeaderForm::kBinary32}));
    far.Send(testing::ZmodemSubpacketBytes(std::string(1000, 'b'), 'i', true));
    usleep(300 * 1000);
    kill(adapter.pid(), SIGKILL);
    adapter.Wait(kRunSeconds);
  }
  EXPECT_FALSE(fs::exists(work() / "IN" / "FA"));
  // The next line of the batch: the far end has gone quiet.
  fs::remove(dir() / "jmodem.err");
  RunAdapter("IN\\FB");
  const std::string messages = Messages();
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "FA"), "first") << messages;
  EXPECT_NE(messages.find("found what an earlier receive into IN\\ left behind"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("received IN\\FA\n"), std::string::npos) << messages;
  EXPECT_NE(messages.find("not kept \"FB\": it did not arrive whole"), std::string::npos)
      << messages;
  for (const auto& entry : fs::directory_iterator(work() / "IN")) {
    EXPECT_EQ(entry.path().filename(), "FA");
  }
}

// Another local user who may write the download folder swaps the receiving folder for a link
// to a victim's folder while rz works: nothing of the victim's is changed or moved in, and what
// arrived is refused, since the folder in its place is not ours.
TEST_F(AdapterAgainstAHostileFarEnd, ASwappedReceivingFolderIsNotFollowed) {
  const fs::path victim = dir() / "victim";
  for (const fs::path& file : {victim / "GOOD.ZIP", victim / "files" / "GOOD.ZIP"}) {
    fs::create_directories(file.parent_path());
    testing::WriteFile(file, "theirs");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  }
  testing::Child adapter(Adapter("IN\\GOOD.ZIP"));
  {
    testing::ZmodemFarEnd far(line_->far());
    ASSERT_TRUE(far.SendFile(WholeOffer("GOOD.ZIP", kData), kData, kRunSeconds));
    ASSERT_TRUE(far.Await(jmodem::kZrinit, kRunSeconds));
    fs::path receiving;
    for (const auto& entry : fs::directory_iterator(work() / "IN")) receiving = entry.path();
    ASSERT_FALSE(receiving.empty());
    fs::rename(receiving, dir() / "moved-aside");
    fs::create_directory_symlink(victim, receiving);
    // rz's ZRINIT has come already: the session ends from here.
    far.Send(testing::ZmodemHeaderBytes(jmodem::kZfin, 0));
    if (far.Await(jmodem::kZfin, kRunSeconds)) far.Send("OO");
    adapter.Wait(kRunSeconds);
    fs::remove(receiving);
  }
  const std::string messages = Messages();
  EXPECT_FALSE(fs::exists(work() / "IN" / "GOOD.ZIP")) << messages;
  EXPECT_NE(messages.find("refused all that arrived: the receiving folder in IN\\ was moved or "
                          "replaced meanwhile"),
            std::string::npos)
      << messages;
  for (const fs::path& file : {victim / "GOOD.ZIP", victim / "files" / "GOOD.ZIP"}) {
    EXPECT_EQ(ReadWholeFile(file), "theirs") << file;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << file;
  }
  fs::remove_all(dir() / "moved-aside");
}

// A download folder that other users may write is named; the file still lands as asked.
TEST_F(AdapterAgainstAHostileFarEnd, ADownloadFolderOthersMayWriteIsNamed) {
  fs::permissions(work() / "IN", fs::perms::all);
  EXPECT_TRUE(ReceiveOne(WholeOffer("GOOD.ZIP", kData), kData, "IN\\GOOD.ZIP"));
  const std::string messages = Messages();
  EXPECT_NE(messages.find("IN\\ may be written by other users of this machine: check what you "
                          "receive there"),
            std::string::npos)
      << messages;
  EXPECT_EQ(ReadWholeFile(work() / "IN" / "GOOD.ZIP"), kData) << messages;
}

// A far end that sends a byte now and then, never a whole frame: the quiet limit counts ZMODEM
// progress, not bytes, so the receive ends (the limit is 0.7 s here, 10 s in use).
TEST_F(AdapterAgainstAHostileFarEnd, BytesWithoutFramesAreNoProgress) {
  std::atomic<bool> done = false;
  std::thread farEnd([&] {
    testing::ZmodemFarEnd far(line_->far());
    while (!done) {
      far.Send("*");
      usleep(200 * 1000);
    }
  });
  EXPECT_EQ(RunAdapter("IN\\GOOD.ZIP"), 1);
  done = true;
  farEnd.join();
  EXPECT_NE(Messages().find("nothing received for IN\\GOOD.ZIP: the far end went silent"),
            std::string::npos)
      << Messages();
}

}  // namespace
}  // namespace varlisk
