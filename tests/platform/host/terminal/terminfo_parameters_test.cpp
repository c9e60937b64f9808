// The evaluator of terminfo's parameterised strings: each operator of the language against tput
// (the host's own evaluator, reading an entry of the test's own), the places of the capabilities
// the program takes against tic's compiled entries, and formats no sane entry holds, each with
// the result the evaluator promises.

#include "platform/host/terminal/terminfo_parameters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/terminal/terminfo_entry.h"
#include "platform/host/terminal/terminfo_names.h"
#include "tests/support/process/variable_scope.h"
#include "tests/support/terminal/own_terminfo.h"

namespace varlisk::host {
namespace {

using varlisk::testing::OwnDatabase;
using varlisk::testing::Tput;
using varlisk::testing::VariableScope;

// A parameter as tput takes it (one argument) and as the evaluator takes it. tput passes a
// parameter as a text where the format uses it with %s or %l, else as a number.
struct Argument {
  std::string word;
  bool isText = false;
};

Argument N(int64_t number) {
  return {std::to_string(number), false};
}
Argument T(const char* text) {
  return {text, true};
}

std::string Expand(const std::string& format, const std::vector<Argument>& arguments) {
  std::vector<TerminfoParameter> parameters;
  for (const Argument& argument : arguments) {
    if (argument.isText) {
      parameters.emplace_back(std::string_view(argument.word));
    } else {
      parameters.emplace_back(static_cast<int32_t>(std::stoll(argument.word)));
    }
  }
  return ExpandTerminfoParameters(format, parameters);
}

std::vector<std::string> Words(const std::vector<Argument>& arguments) {
  std::vector<std::string> words;
  for (const Argument& argument : arguments) words.push_back(argument.word);
  return words;
}

// Formats as the entry's source gives them and as the evaluator sees them alike: no '\\', '^'
// or ',' (which the source would escape), no padding. tput evaluates a capability only where it
// is given a parameter, so every set has one at least.
struct LanguageCase {
  const char* capability;
  const char* format;
  std::vector<std::vector<Argument>> parameterSets;
};

const std::vector<LanguageCase>& LanguageCases() {
  static const std::vector<LanguageCase> cases = {
      {"Xpct", "[%%|%p1%d%%]", {{N(5)}}},
      // %c of 0 goes as 0x80; of 128 and above as the byte; above 255 as its low byte.
      {"Xchr", "[%p1%c]", {{N(65)}, {N(0)}, {N(128)}, {N(200)}, {N(255)}, {N(321)}}},
      {"Xoff", "[%p1%' '%+%c%p2%' '%+%c]", {{N(0), N(0)}, {N(9), N(94)}}},
      {"Xstr", "[%p1%s|%p1%5s|%p1%.2s|%p1%l%d]", {{T("abc")}, {T("abcdefgh")}, {T("x")}}},
      // %-5d is a subtraction and the text "5d"; the ':' makes the '-' a flag.
      {"Xfld",
       "[%p1%02d|%p1%3x|%p1%:-5d|%p1%:-3d|%p1%#o|%p1%#x|%p1%#X|%p1%.3d|%p1%5.3d|%p1% d|%p1%o|%p1%"
       "X|%p1%-5d|%p1%:-#6x|%p1%.0d|%p1%08.3d|%p1%06d]",
       {{N(7)}, {N(-7)}, {N(0)}, {N(255)}, {N(123456)}, {N(INT32_MIN)}}},
      {"Xarith",
       "[%p1%p2%+%d|%p1%p2%-%d|%p1%p2%*%d|%p1%p2%/%d|%p1%p2%m%d]",
       {{N(7), N(2)}, {N(7), N(0)}, {N(-7), N(2)}, {N(0), N(0)}, {N(INT32_MAX), N(1)}}},
      {"Xbits",
       "[%p1%p2%&%d|%p1%p2%|%d|%p1%p2%^%d|%p1%!%d|%p2%!%d|%p1%~%d]",
       {{N(12), N(10)}, {N(0), N(5)}, {N(-1), N(0)}}},
      {"Xcmp",
       "[%p1%p2%=%d%p1%p2%>%d%p1%p2%<%d|%p1%p2%A%d%p1%p2%O%d]",
       {{N(3), N(3)}, {N(2), N(5)}, {N(5), N(2)}, {N(0), N(1)}, {N(0), N(0)}, {N(-1), N(1)}}},
      {"Xinc", "[%i%p1%d;%p2%d|%p3%d]", {{N(0), N(0), N(0)}, {N(9), N(99), N(5)}}},
      {"Xvars",
       "[%p1%Pa%p2%PZ%ga%gZ%+%d|%gb%d|%gY%d|%ga%ga%*%d|%p2%Pa%ga%d]",
       {{N(3), N(4)}, {N(-2), N(7)}}},
      {"Xconst", "[%'x'%d|%'%'%c|%{42}%d|%{0}%d|%{1}%{2}%-%d|%p1%{3}%*%d]", {{N(5)}}},
      {"Xelif",
       "[%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%e%p1%{3}%=%tthree%eother%;]",
       {{N(1)}, {N(2)}, {N(3)}, {N(4)}, {N(0)}}},
      {"Xnest",
       "[%?%p1%t%?%p2%tA%eB%;%eC%?%p2%tD%;%;]",
       {{N(1), N(1)}, {N(1), N(0)}, {N(0), N(1)}, {N(0), N(0)}}},
      {"Xthen", "[%?%p1%tyes%;|%?%p1%p2%A%tboth%;]", {{N(0), N(1)}, {N(1), N(1)}}},
      {"Xall",
       "[%p1%d%p2%d%p3%d%p4%d%p5%d%p6%d%p7%d%p8%d%p9%d|%p9%p1%-%d]",
       {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9)}, {N(1)}}},
      // The colour and cursor forms of the entries people use.
      {"Xsetaf",
       "[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m]",
       {{N(0)}, {N(7)}, {N(8)}, {N(15)}, {N(16)}, {N(255)}}},
      {"Xcup", "[%i%p1%d;%p2%dH]", {{N(0), N(0)}, {N(23), N(79)}, {N(199), N(9)}}},
      // A stack taken past its ends: 23 pushes keep the first 20, the rest pop 0.
      {"Xstack",
       "[%p1%p2%p3%p4%p5%p6%p7%p8%p9%p1%p2%p3%p4%p5%p6%p7%p8%p9%p1%p2%p3%d%d%d%d%d%d%d%d%d%d%d%d%"
       "d%d%d%d%d%d%d%d%d%d%d|%d%+%d]",
       {{N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9)}}},
      {"Xunknown", "[%z%p1%d%Q]", {{N(7)}}},
  };
  return cases;
}

std::string EntrySource(const std::vector<LanguageCase>& cases) {
  std::string source = "varlisk-language|the parameter language,\n";
  for (const LanguageCase& c : cases) {
    source += std::string("\t") + c.capability + "=" + c.format + ",\n";
  }
  return source;
}

std::string Shown(const std::string& bytes) {
  std::string shown;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    }
  }
  return shown;
}

TEST(TerminfoParameters, EachOperatorGivesWhatTputGives) {
  if (!Tput("xterm", "longname")) GTEST_SKIP() << "tput or the xterm entry is not installed";
  OwnDatabase own;
  ASSERT_TRUE(own.Compile(EntrySource(LanguageCases())));
  VariableScope terminfo("TERMINFO", own.folder().c_str());
  for (const LanguageCase& c : LanguageCases()) {
    for (const std::vector<Argument>& parameters : c.parameterSets) {
      std::string shownParameters;
      for (const Argument& a : parameters) shownParameters += " " + a.word;
      SCOPED_TRACE(std::string(c.capability) + " " + c.format + shownParameters);
      const std::optional<std::string> sent =
          Tput("varlisk-language", c.capability, Words(parameters));
      ASSERT_TRUE(sent.has_value());
      EXPECT_EQ(Shown(Expand(c.format, parameters)), Shown(*sent));
    }
  }
}

// Where tput's evaluator strays from the language as terminfo documents it, or gives nothing to
// compare: the documented result.
TEST(TerminfoParameters, WhereTputStraysTheDocumentedResult) {
  struct Case {
    const char* format;
    std::vector<Argument> parameters;
    std::string result;
  };
  const Case cases[] = {
      // tput takes "%:+" for something else and sends "d"; the ':' allows a '+' flag as a '-'.
      {"[%p1%:+d|%p1%:+5d|%p1%:-+4d]", {N(7)}, "[+7|   +7|+7  ]"},
      // A low byte of 0 (here 256) would end tput's C string; it goes as 0x80 as 0 does.
      {"[%p1%c]", {N(256)}, "[\x80]"},
      // A field on %c is printf's field (tput leaves the width out).
      {"[%p1%3c|%p1%:-3c]", {N(65)}, "[  A|A  ]"},
      // tput's own division of the least number by -1 traps; ours wraps.
      {"[%p1%p2%/%d|%p1%p2%m%d]", {N(INT32_MIN), N(-1)}, "[-2147483648|0]"},
      {"[%p1%p2%*%d|%p1%{1}%+%d]", {N(65536), N(65536)}, "[0|65537]"},
      {"[%p1%{1}%+%d|%p1%~%d]", {N(INT32_MAX)}, "[-2147483648|-2147483648]"},
      // %i once however often it stands (as tput too), and never on a text.
      {"[%i%i%p1%d;%p2%d]", {N(1), N(2)}, "[2;3]"},
      {"[%i%p1%s%p2%d]", {T("ab"), N(2)}, "[ab3]"},
      // A text as a number is 0, a number as a text is empty.
      {"[%p1%d|%p2%s|%p2%l%d]", {T("12"), N(34)}, "[0||0]"},
      // The variables start at 0 in each evaluation, whatever came before.
      {"[%gA%d%ga%d]", {N(1)}, "[00]"},
      // A parameter not given is 0.
      {"[%p3%d%p9%d]", {N(1)}, "[00]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(Expand(c.format, c.parameters)), Shown(c.result)) << c.format;
  }
}

// Formats no sane entry holds: each ends, stays within its bound and gives its result.
TEST(TerminfoParameters, ADamagedOrHostileFormatGivesABoundedResult) {
  const std::string hundredPushes = [] {
    std::string format;
    for (int i = 0; i < 100; ++i) format += "%{1}";
    for (int i = 0; i < 21; ++i) format += "%d";
    return format;
  }();
  const std::string tenWideFields = [] {
    std::string format;
    for (int i = 0; i < 10; ++i) format += "%p1%1000d";
    return format;
  }();
  std::string manyOpenConditions;
  for (int i = 0; i < 1500; ++i) manyOpenConditions += "%?";
  manyOpenConditions += "x%p1%t";
  const std::string longText(10000, 't');
  struct Case {
    const char* what;
    std::string format;
    std::vector<Argument> parameters;
    std::string result;
  };
  const Case cases[] = {
      {"stack underflow", "[%d%d%+%d|%s|%l%d|%c]", {}, "[000||0|\x80]"},
      {"100 pushes", hundredPushes, {}, std::string(20, '1') + "0"},
      {"a condition never closed, false", "[%?%p1%tyes", {N(0)}, "["},
      {"a condition never closed, true", "[%?%p1%tyes%eno", {N(1)}, "[yes"},
      {"a then never reached", "[%?%p1", {N(1)}, "["},
      {"an else and an end without a condition", "[%e%p1%d%;%p1%d|%;]", {N(3)}, "[3|]"},
      {"an end without a condition", "[%;%p1%d]", {N(3)}, "[3]"},
      {"a then without a condition", "[%p1%tyes%eno%;]", {N(0)}, "[no]"},
      {"a condition nested in a skipped part", "[%?%{0}%t%?%{1}%tA%;B%eC%;]", {}, "[C]"},
      {"1500 conditions open", manyOpenConditions, {N(1)}, "x"},
      {"a character constant never closed", "[%'x", {}, "["},
      {"a character constant without its quote", "[%'x%c]", {}, "[x]"},
      {"a quote at the end", "[%'", {}, "["},
      {"a number never closed", "[%{12", {}, "["},
      {"a number without its brace", "[%{12%d]", {}, "[12]"},
      {"a number without digits", "[%{}%d]", {}, "[0]"},
      {"a sign in a number", "[%{-5}%d]", {}, "[-5}0]"},
      {"a number past 32 bits",
       "[%{99999999999}%d|%{99999999999999999999}%d]",
       {},
       "[1215752191|0]"},
      {"%p0 and %p10", "[%p0%d|%p10%d]", {N(5)}, "[0|05]"},
      // The code the language does not have is left out with the character that ends it.
      {"a variable without a letter", "[%p1%P1%d%g%d]", {N(5)}, "[5d]"},
      {"a lone '%' at the end", "[%", {}, "["},
      {"a field cut short", "[%p1%5", {N(5)}, "["},
      {"a field of no conversion", "[%p1%5q%d]", {N(5)}, "[5]"},
      {"unknown codes", "[%z%p1%d%Q%#q%:q]", {N(7)}, "[7]"},
      {"a width past the widest", "[%p1%999999d|%p1%1001d|%p1%.999999d]", {N(5)}, "[5|5|5]"},
      {"the widest width", "%p1%1000d", {N(5)}, std::string(999, ' ') + "5"},
      {"a width past 64 bits", "[%p1%99999999999999999999999d]", {N(5)}, "[5]"},
      {"ten of the widest fields",
       tenWideFields,
       {N(5)},
       std::string(999, ' ') + "5" + std::string(999, ' ') + "5" + std::string(999, ' ') + "5" +
           std::string(999, ' ') + "5" + std::string(kLongestParameterResult - 4000, ' ')},
      {"a long text, twice",
       "%p1%s%p1%s",
       {T(longText.c_str())},
       std::string(kLongestParameterResult, 't')},
  };
  for (const Case& c : cases) {
    const std::string result = Expand(c.format, c.parameters);
    EXPECT_LE(result.size(), kLongestParameterResult) << c.what;
    EXPECT_EQ(Shown(result), Shown(c.result)) << c.what;
  }
}

// Each capability the program takes sits where the compiled entries tic writes keep it: an entry
// holding that capability alone has it there, and nothing anywhere else.
TEST(TerminfoNames, EachCapabilityTakenSitsWhereTicPutsIt) {
  OwnDatabase own;
  std::string source;
  int i = 0;
  for (const TerminfoName& flag : kTerminfoFlags) {
    source += "vf" + std::to_string(i++) + "|one flag, " + std::string(flag.Name()) + ",\n";
  }
  i = 0;
  for (const TerminfoName& number : kTerminfoNumbers) {
    source += "vn" + std::to_string(i++) + "|one number, " + std::string(number.Name()) + "#77,\n";
  }
  i = 0;
  for (const TerminfoName& string : kTerminfoStrings) {
    source += "vs" + std::to_string(i++) + "|one string, " + std::string(string.Name()) + "=Q" +
              std::string(string.Name()) + ",\n";
  }
  ASSERT_TRUE(own.Compile(source));
  VariableScope terminfo("TERMINFO", own.folder().c_str());
  VariableScope dirs("TERMINFO_DIRS", nullptr);
  // The highest place any capability the program takes can have, and some beyond.
  constexpr int kPlaces = 500;
  const auto read = [](TerminfoEntry& entry, const std::string& type) {
    return entry.Read(type.c_str());
  };
  // An entry is 32 KiB: on the heap, not the test's stack.
  auto entry = std::make_unique<TerminfoEntry>();
  i = 0;
  for (const TerminfoName& flag : kTerminfoFlags) {
    SCOPED_TRACE(std::string(flag.Name()));
    ASSERT_TRUE(read(*entry, "vf" + std::to_string(i++)));
    for (int place = 0; place < kPlaces; ++place) {
      EXPECT_EQ(entry->Flag(place), place == flag.index) << place;
    }
  }
  i = 0;
  for (const TerminfoName& number : kTerminfoNumbers) {
    SCOPED_TRACE(std::string(number.Name()));
    ASSERT_TRUE(read(*entry, "vn" + std::to_string(i++)));
    for (int place = 0; place < kPlaces; ++place) {
      EXPECT_EQ(entry->Number(place), place == number.index ? 77 : -1) << place;
    }
  }
  i = 0;
  for (const TerminfoName& string : kTerminfoStrings) {
    SCOPED_TRACE(std::string(string.Name()));
    ASSERT_TRUE(read(*entry, "vs" + std::to_string(i++)));
    for (int place = 0; place < kPlaces; ++place) {
      const char* value = entry->String(place);
      if (place == string.index) {
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), "Q" + std::string(string.Name()));
      } else {
        EXPECT_EQ(value, nullptr) << place;
      }
    }
  }
  // And by name: each short name is found, a name not taken is not.
  for (const TerminfoName& string : kTerminfoStrings) {
    EXPECT_EQ(TerminfoStringIndex(string.Name()), string.index);
  }
  EXPECT_EQ(TerminfoStringIndex("sgr"), -1);
  EXPECT_EQ(TerminfoStringIndex(""), -1);
  EXPECT_EQ(TerminfoFlagIndex("am"), -1);
  EXPECT_EQ(TerminfoNumberIndex("pairs"), -1);
}

}  // namespace
}  // namespace varlisk::host
