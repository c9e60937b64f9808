// Names on their way to the host: code page 437 into the host's encoding, UTF-8 kept as it is.

#include "platform/host/files/host_names.h"

#include <gtest/gtest.h>

#include <string>

namespace varlisk::host {
namespace {

struct NameCase {
  const char* name;
  std::string dos;
  std::string utf8Host;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class HostNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostNames, ReachTheHostInItsEncoding) {
  const NameCase& c = GetParam();
  const std::string converted = HostName(c.dos, true);
  EXPECT_EQ(converted, c.utf8Host);
  // Twice is once: the interpreter converts what the launcher already converted.
  EXPECT_EQ(HostName(converted, true), converted);
  // Any other locale: the bytes as they came.
  EXPECT_EQ(HostName(c.dos, false), c.dos);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostNames,
    ::testing::Values(
        NameCase{"Ascii", "UP\\FILE.ZIP", "UP\\FILE.ZIP"},
        // é typed on a UTF-8 terminal is CP437 0x82.
        NameCase{"TypedCp437", "UP\\caf\x82.txt", "UP\\caf\xc3\xa9.txt"},
        // A settings path written by a UTF-8 editor beside a typed CP437 name.
        NameCase{"Utf8SettingAndCp437Name", "CAF\xc3\x89\\CAF\x90.ZIP",
                 "CAF\xc3\x89\\CAF\xc3\x89.ZIP"},
        NameCase{"ShadeAndBox", "\xb0\xcd", "\xe2\x96\x91\xe2\x95\x90"},
        // The price of keeping UTF-8 settings: CP437 pairs that form UTF-8 are read as UTF-8.
        NameCase{"Cp437PairThatFormsUtf8", "\xcd\xb0", "\xcd\xb0"},
        NameCase{"ThreeByteUtf8Kept", "\xe2\x82\xac", "\xe2\x82\xac"},
        NameCase{"FourByteUtf8Kept", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        // Not UTF-8: overlong, surrogate, cut short, a lone continuation.
        NameCase{"OverlongIsCp437", "\xc0\xaf", "\xe2\x94\x94\xc2\xbb"},
        NameCase{"SurrogateIsCp437", "\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},
        NameCase{"CutShortIsCp437",
                 "\xc3"
                 "A",
                 "\xe2\x94\x9c"
                 "A"},
        NameCase{"LoneContinuationIsCp437", "\x82", "\xc3\xa9"},
        NameCase{"LastByteIsNoBreakSpace", "\xff", "\xc2\xa0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varlisk::host

namespace varlisk::host {
namespace {

// The encoding comes from the locale's name as the environment gives it, chosen as the C library
// chooses it, so that names and the terminal speak what the user's locale says.
TEST(HostLocale, UsesUtf8WhereTheChosenLocaleNamesIt) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.UTF8@euro", true},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "ja_JP.eucJP", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "UTF-8", false},  // no locale of that name: the C locale
      {nullptr, nullptr, nullptr, false},
      {"C", "en_US.UTF-8", "en_US.UTF-8", false},  // LC_ALL first
      {"", "en_US.UTF-8", "C", true},              // an empty one does not count
      {nullptr, "C", "en_US.UTF-8", false},        // then LC_CTYPE
      {nullptr, "", "en_US.UTF-8", true},          // then LANG
      {"en_US.UTF-8", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    const std::string_view chosen = ChosenLocaleName(c.lcAll, c.lcCtype, c.lang);
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " / " + (c.lcCtype ? c.lcCtype : "-") +
                 " / " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(LocaleNameIsUtf8(chosen), c.utf8);
  }
}

}  // namespace
}  // namespace varlisk::host
