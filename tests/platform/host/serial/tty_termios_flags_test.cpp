// The framing to termios mapping, checked on its own over a table: a pty forces eight data bits
// and no parity, so the integration test cannot show these.

#include "platform/host/serial/tty_termios_flags.h"

#include <gtest/gtest.h>
#include <termios.h>

namespace varlisk::host {
namespace {

TEST(TtyTermiosFlags, FramingMapsToControlFlags) {
  struct Case {
    LineSettings settings;
    tcflag_t flags;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
  };
  const Case cases[] = {
      {{2400, 8, Parity::kNone, 1, false}, CS8},
      {{2400, 7, Parity::kEven, 1, false}, CS7 | PARENB},
      {{2400, 7, Parity::kOdd, 2, false}, CS7 | PARENB | PARODD | CSTOPB},
      {{2400, 8, Parity::kMark, 1, false}, CS8 | PARENB | CMSPAR | PARODD},
      {{2400, 8, Parity::kSpace, 1, false}, CS8 | PARENB | CMSPAR},
      {{2400, 5, Parity::kNone, 2, false}, CS5 | CSTOPB},
      {{2400, 6, Parity::kEven, 1, false}, CS6 | PARENB},
  };
  const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.settings.dataBits} << " bits, parity "
                                      << static_cast<int>(c.settings.parity) << ", "
                                      << int{c.settings.stopBits} << " stop");
    // Start from the opposite framing with flow control and HUPCL on and a speed set.
    const tcflag_t before = (framing & ~c.flags) | CRTSCTS | HUPCL | B9600;
    const tcflag_t after = TermiosControlFlags(before, c.settings);
    EXPECT_EQ(after & framing, c.flags);
    EXPECT_EQ(after & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(after & CRTSCTS, 0u);
    EXPECT_EQ(after & HUPCL, tcflag_t{HUPCL});  // HUPCL follows DTR elsewhere
    EXPECT_EQ(after & CBAUD, tcflag_t{B9600});

    LineSettings back = FramingFromTermios(after);
    back.bitsPerSecond = c.settings.bitsPerSecond;
    EXPECT_EQ(back, c.settings);
  }
}

TEST(TtyTermiosFlags, GivenBackFlagsKeepWhatTheProgramSetAndRestoreTheRest) {
  struct Case {
    const char* what;
    tcflag_t found;
    tcflag_t now;
    tcflag_t expected;
  };
  const Case cases[] = {
      {"flow control and modem-line blocking come back", CS8 | CREAD | CRTSCTS | HUPCL | B9600,
       CS8 | CREAD | CLOCAL | B2400, CS8 | CREAD | CRTSCTS | B2400},
      {"framing set by the program stays", CS8 | CREAD | CLOCAL | B38400,
       CS7 | PARENB | PARODD | CSTOPB | CREAD | CLOCAL | B1200,
       CS7 | PARENB | PARODD | CSTOPB | CREAD | CLOCAL | B1200},
      {"mark parity and a high rate stay", CS8 | CREAD | B9600,
       CS8 | PARENB | CMSPAR | PARODD | CREAD | CLOCAL | B460800,
       CS8 | PARENB | CMSPAR | PARODD | CREAD | B460800},
      {"HUPCL follows DTR, not the found value", CS8 | CREAD | B9600,
       CS8 | CREAD | CLOCAL | HUPCL | B9600, CS8 | CREAD | HUPCL | B9600},
      {"a receiver found off is off again", CS8 | B9600, CS8 | CREAD | CLOCAL | B9600, CS8 | B9600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GivenBackControlFlags(c.found, c.now), c.expected);
  }
}

TEST(TtyTermiosFlags, StandardSpeedCodes) {
  EXPECT_EQ(StandardSpeedCode(2400), std::optional<uint32_t>(B2400));
  EXPECT_EQ(StandardSpeedCode(115200), std::optional<uint32_t>(B115200));
  EXPECT_FALSE(StandardSpeedCode(16457).has_value());
  EXPECT_EQ(RateOfSpeedCode(B57600), 57600u);
  EXPECT_EQ(RateOfSpeedCode(B0), 0u);
  EXPECT_EQ(NearestStandardRate(16457), 19200u);
  EXPECT_EQ(NearestStandardRate(28800), 19200u);
  EXPECT_EQ(NearestStandardRate(110), 110u);
}

// A rate within 2 % of the one asked for is the same line to a UART at the far end; beyond it
// the driver is asked for the nearest standard rate and, failing that, the user is told.
TEST(TtyTermiosFlags, RateToleranceIsTwoPercentEitherWay) {
  struct Case {
    uint32_t asked;
    uint32_t running;
    bool serves;
  };
  const Case cases[] = {
      {9600, 9600, true},    {9600, 9792, true},     {9600, 9793, false},     {9600, 9408, true},
      {9600, 9407, false},   {115200, 117504, true}, {115200, 117505, false}, {16457, 16384, true},
      {16457, 19200, false}, {9600, 0, false},  // the device does not say
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.asked << " asked, " << c.running << " running");
    EXPECT_EQ(RateWithinTolerance(c.asked, c.running), c.serves);
  }
}

}  // namespace
}  // namespace varlisk::host
