/*
 * Expands the %-codes of a capability with a small stack machine. Each call builds one Evaluation,
 * whose Run copies plain text to the result, has ReadCode split off the code at each '%', and
 * hands it to Execute, or to Skipped while a branch is being left out. Operands travel over a
 * fixed stack of Values, which refer to the caller's text without copying it. Malformed codes and
 * an empty or full stack have defined outcomes instead of errors, and the result stops growing at
 * kLongestParameterResult bytes.
 */
#include "platform/host/terminal/terminfo_parameters.h"

#include <algorithm>

namespace varlisk::host {
namespace {

constexpr int kStackDepth = 20;
constexpr int kParameterCount = 9;
constexpr int kVariableCount = 26;

// Trivial, so that the stack and the variables cost nothing until used.
struct Value {
  int32_t number;
  bool isText;
  // Not owned: it points at the caller's bytes, which must stay alive for the whole evaluation.
  const char* text;
  size_t length;

  // A number taken as text is empty, just as PopNumber takes text as 0; neither converts.
  std::string_view Text() const { return isText ? std::string_view(text, length) : ""; }
};

// What an empty stack, a parameter not given and an unset variable yield.
constexpr Value kZero = {0, false, nullptr, 0};

// A printf-like field: %[[:]flags][width[.precision]]conversion.
struct Field {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zeros = false;
  int width = -1;  // -1: none
  int precision = -1;
  char conversion = 0;
};

// One %-code as read from the format: `op` is the character after the '%' (0 for a code the
// language does not have, 'f' for a printf-like field), `length` how much of the format it takes.
struct Code {
  char op = 0;
  char name = 0;  // the parameter's digit, the variable's letter
  int32_t constant = 0;
  // False for "%{}", which then pushes nothing rather than 0.
  bool hasConstant = false;
  Field field;
  // At least 1 whatever was read, so Run always moves on, even past a code it drops.
  size_t length = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 32-bit arithmetic that wraps instead of overflowing.
int32_t Wrapped(int64_t value) {
  // The unsigned steps keep the low 32 bits: 2147483647 + 1 becomes -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Reads digits from `at`, saturating far above any field or constant worth having.
int64_t ReadCount(std::string_view format, size_t& at) {
  int64_t count = 0;
  for (; at < format.size() && IsDigit(format[at]); ++at) {
    // Capped at each digit, so the next multiplication by ten stays far inside 64 bits however
    // many digits follow; the surplus digits are still consumed.
    count = std::min<int64_t>(count * 10 + (format[at] - '0'), int64_t{1} << 40);
  }
  return count;
}

int FieldSize(int64_t count) {
  // A size over the limit counts as none, so the value is written without it instead of being
  // clipped to the limit.
  return count > kWidestParameterField ? -1 : static_cast<int>(count);
}

// The field starting after the '%' at `start` (flags after a ':' may include '-' and '+', which
// are operators right after the '%').
Code ReadField(std::string_view format, size_t start) {
  Code code;
  size_t at = start;
  const bool colon = format[at] == ':';
  if (colon) ++at;
  // A leading '0' is taken here as a flag, so the width begins at the first other digit: "%02d"
  // gives zeros and width 2.
  for (; at < format.size(); ++at) {
    const char c = format[at];
    if (c == '#') {
      code.field.alternate = true;
    } else if (c == ' ') {
      code.field.space = true;
    } else if (c == '0') {
      code.field.zeros = true;
    } else if (colon && c == '-') {
      code.field.left = true;
    } else if (colon && c == '+') {
      code.field.plus = true;
    } else {
      break;
    }
  }
  if (at < format.size() && IsDigit(format[at]))
    code.field.width = FieldSize(ReadCount(format, at));
  if (at < format.size() && format[at] == '.') {
    ++at;
    // A '.' without digits means precision 0, not none, since ReadCount returns 0 there.
    code.field.precision = FieldSize(ReadCount(format, at));
  }
  if (at >= format.size()) {
    code.length = at - start + 1;
    return code;  // cut short: left out
  }
  const char conversion = format[at];
  if (conversion == 'd' || conversion == 'o' || conversion == 'x' || conversion == 'X' ||
      conversion == 's' || conversion == 'c') {
    code.op = 'f';
    code.field.conversion = conversion;
  }
  // Counts the '%' before start and the conversion too: for "%02d" at the head of a format, start
  // is 1 and at is 3, giving 4. An unknown conversion is consumed the same way but leaves op at 0,
  // so it writes nothing and pops nothing.
  code.length = at - start + 2;
  return code;
}

// The code at format[at] == '%'.
Code ReadCode(std::string_view format, size_t at) {
  Code code;
  const size_t rest = format.size() - at;
  if (rest < 2) {
    code.length = 1;  // a lone '%' at the end
    return code;
  }
  const char op = format[at + 1];
  code.length = 2;
  switch (op) {
    case '%':
    case 'c':
    case 's':
    case 'l':
    case '+':
    case '-':
    case '*':
    case '/':
    case 'm':
    case '&':
    case '|':
    case '^':
    case '=':
    case '>':
    case '<':
    case 'A':
    case 'O':
    case '!':
    case '~':
    case 'i':
    case '?':
    case 't':
    case 'e':
    case ';':
      code.op = op;
      return code;
    case 'p':
    case 'P':
    case 'g':
      if (rest < 3) return code;
      code.length = 3;
      code.name = format[at + 2];
      // A wrong name still uses up its three characters but leaves op at 0. Execute relies on this
      // check: it indexes parameters_ and variables_ by the name without testing it again.
      if (op == 'p' ? code.name >= '1' && code.name <= '9' : IsLetter(code.name)) code.op = op;
      return code;
    case '\'':
      if (rest < 3) return code;
      code.op = op;
      // Through uint8_t, so that a byte above 127 is pushed as a positive number where char is
      // signed.
      code.constant = static_cast<uint8_t>(format[at + 2]);
      code.hasConstant = true;
      // The closing quote may be missing; what follows is then read as text or as a code of its
      // own.
      code.length = rest >= 4 && format[at + 3] == '\'' ? 4 : 3;
      return code;
    case '{': {
      size_t end = at + 2;
      const size_t digits = end;
      const int64_t value = ReadCount(format, end);
      code.op = op;
      code.hasConstant = end > digits;
      // Above 2^40 the count saturates; below it, it wraps as the language's numbers do.
      code.constant = Wrapped(value);
      if (end < format.size() && format[end] == '}') ++end;
      code.length = end - at;
      return code;
    }
    default:
      return ReadField(format, at + 1);
  }
}

class Evaluation {
 public:
  Evaluation(std::string_view format, std::span<const TerminfoParameter> parameters)
      : format_(format) {
    // Parameters past the ninth are ignored and missing ones become 0, so %p1 to %p9 can each be
    // pushed without a check.
    const size_t given = std::min<size_t>(parameters.size(), kParameterCount);
    for (size_t i = 0; i < kParameterCount; ++i) {
      parameters_[i] = i < given ? Value{parameters[i].number, parameters[i].isText,
                                         parameters[i].text.data(), parameters[i].text.size()}
                                 : kZero;
    }
  }

  std::string Run() {
    size_t at = 0;
    // Once the result is full no later code could add to it, so the rest of the format is not
    // evaluated.
    while (at < format_.size() && result_.size() < kLongestParameterResult) {
      const size_t percent = format_.find('%', at);
      const size_t textEnd = percent == std::string_view::npos ? format_.size() : percent;
      if (skip_ == Skip::kNone) Append(format_.substr(at, textEnd - at));
      if (textEnd == format_.size()) break;
      const Code code = ReadCode(format_, textEnd);
      at = textEnd + code.length;
      if (skip_ == Skip::kNone) {
        Execute(code);
      } else {
        Skipped(code);
      }
    }
    // A member is not moved by a plain return; this avoids a copy and leaves the object used up.
    return std::move(result_);
  }

 private:
  enum class Skip {
    kNone,
    kToElse,  // a false condition: to its %e or its %;
    kToEnd,   // a part done: to its %;
  };

  void Append(std::string_view text) {
    // Both append methods clip to the space left, so the size never passes the limit and this
    // subtraction cannot wrap.
    result_.append(text.substr(0, kLongestParameterResult - result_.size()));
  }
  void AppendRepeated(size_t count, char c) {
    result_.append(std::min(count, kLongestParameterResult - result_.size()), c);
  }

  void Push(Value value) {
    // On a full stack the new value is dropped and the older ones stay.
    if (depth_ < kStackDepth) stack_[depth_++] = value;
  }
  void PushNumber(int32_t number) { Push(Value{number, false, nullptr, 0}); }
  Value Pop() { return depth_ > 0 ? stack_[--depth_] : kZero; }
  int32_t PopNumber() {
    const Value value = Pop();
    return value.isText ? 0 : value.number;
  }
  std::string_view PopText() { return Pop().Text(); }

  // a-z, then A-Z.
  static int VariableIndex(char name) {
    // Gives 0 to 25 for a-z and 26 to 51 for A-Z; anything but a letter would fall outside
    // variables_.
    return name >= 'a' && name <= 'z' ? name - 'a' : kVariableCount + (name - 'A');
  }
  void SetVariable(char name, Value value) {
    const int index = VariableIndex(name);
    variables_[index] = value;
    setVariables_ |= uint64_t{1} << index;
  }
  Value GetVariable(char name) const {
    const int index = VariableIndex(name);
    // variables_ starts uninitialised, so an element may be read only once its bit is set.
    return (setVariables_ >> index) & 1 ? variables_[index] : kZero;
  }

  // Only the codes that shape conditions count here; operators and pushes in a skipped part do not
  // touch the stack. While nesting_ is above 0, %e and %; belong to an inner condition and must
  // not end the skip.
  void Skipped(const Code& code) {
    if (code.op == '?') {
      ++nesting_;
    } else if (code.op == ';') {
      if (nesting_ == 0) {
        skip_ = Skip::kNone;
      } else {
        --nesting_;
      }
    } else if (code.op == 'e' && nesting_ == 0 && skip_ == Skip::kToElse) {
      // With kToEnd an %e is passed over: one part has already run, so the remaining parts of an
      // else-if chain, their conditions included, are left out up to the %;.
      skip_ = Skip::kNone;
    }
  }

  void Execute(const Code& code) {
    switch (code.op) {
      case '%':
        Append("%");
        return;
      case 'c': {
        const uint8_t byte = static_cast<uint8_t>(PopNumber());
        // A NUL would end the string for code that takes it as a C string, so 0 goes out as 0x80.
        // Only the low byte counts, so 256 does as well.
        const char c = static_cast<char>(byte == 0 ? 0x80 : byte);
        Append(std::string_view(&c, 1));
        return;
      }
      case 's':
        Append(PopText());
        return;
      case 'f':
        AppendField(code.field);
        return;
      case 'p':
        Push(parameters_[code.name - '1']);
        return;
      case 'P':
        SetVariable(code.name, Pop());
        return;
      case 'g':
        Push(GetVariable(code.name));
        return;
      case '\'':
      case '{':
        if (code.hasConstant) PushNumber(code.constant);
        return;
      case 'l':
        PushNumber(static_cast<int32_t>(std::min<size_t>(PopText().size(), INT32_MAX)));
        return;
      case '!':
        PushNumber(PopNumber() == 0);
        return;
      case '~':
        PushNumber(~PopNumber());
        return;
      case 'i':
        // Turns positions counted from 0 into positions counted from 1, once however often %i
        // occurs: with 4 and 9, "%i%p1%d;%p2%d" writes "5;10". Values pushed before the %i are
        // copies and keep their old number.
        if (!incremented_) {
          incremented_ = true;
          for (Value& parameter : std::span(parameters_, 2)) {
            if (!parameter.isText) parameter.number = Wrapped(int64_t{parameter.number} + 1);
          }
        }
        return;
      case 't':
        // In "%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;" a 3 makes the condition 1 and writes "33"; a 10
        // makes it 0, skips to the %e and writes "92".
        if (PopNumber() == 0) {
          skip_ = Skip::kToElse;
          nesting_ = 0;
        }
        return;
      case 'e':
        // Reached only while running, so the part before this %e was the chosen one and the rest
        // is skipped.
        skip_ = Skip::kToEnd;
        nesting_ = 0;
        return;
      case '?':
      case ';':
      case 0:
        return;
      default:
        // Every op that ReadCode sets and that has no case above is a two-operand operator.
        Binary(code.op);
        return;
    }
  }

  // Postfix: the value pushed first is the left operand.
  void Binary(char op) {
    // The right operand is on top, so it is popped first: 10 and then 8 with %- give 2. In 64 bits
    // no operation overflows, not even -2147483648 / -1, which Wrapped then brings back to
    // -2147483648.
    const int64_t right = PopNumber();
    const int64_t left = PopNumber();
    int64_t result = 0;
    switch (op) {
      case '+':
        result = left + right;
        break;
      case '-':
        result = left - right;
        break;
      case '*':
        result = left * right;
        break;
      case '/':
        // Division by zero would stop the program; here it yields 0, and so does the remainder.
        result = right == 0 ? 0 : left / right;
        break;
      case 'm':
        result = right == 0 ? 0 : left % right;
        break;
      case '&':
        result = left & right;
        break;
      case '|':
        result = left | right;
        break;
      case '^':
        result = left ^ right;
        break;
      case '=':
        result = left == right;
        break;
      case '>':
        result = left > right;
        break;
      case '<':
        result = left < right;
        break;
      case 'A':
        result = left != 0 && right != 0;
        break;
      case 'O':
        result = left != 0 || right != 0;
        break;
      default:
        break;
    }
    PushNumber(Wrapped(result));
  }

  void AppendPadded(std::string_view body, const Field& field) {
    // A width only ever adds blanks, never cuts, and the zeros flag has no effect on text.
    const size_t width = field.width > 0 ? static_cast<size_t>(field.width) : 0;
    const size_t pad = width > body.size() ? width - body.size() : 0;
    if (!field.left) AppendRepeated(pad, ' ');
    Append(body);
    if (field.left) AppendRepeated(pad, ' ');
  }

  void AppendField(const Field& field) {
    if (field.conversion == 's') {
      std::string_view text = PopText();
      if (field.precision >= 0) text = text.substr(0, static_cast<size_t>(field.precision));
      AppendPadded(text, field);
      return;
    }
    if (field.conversion == 'c') {
      const uint8_t byte = static_cast<uint8_t>(PopNumber());
      const char c = static_cast<char>(byte == 0 ? 0x80 : byte);
      AppendPadded(std::string_view(&c, 1), field);
      return;
    }
    AppendNumber(PopNumber(), field);
  }

  void AppendNumber(int32_t value, const Field& field) {
    const char conversion = field.conversion;
    const uint32_t base = conversion == 'd' ? 10 : conversion == 'o' ? 8 : 16;
    const char* numerals = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Octal and hexadecimal show the bit pattern, so -1 with %x writes "ffffffff"; only %d has a
    // sign.
    uint32_t magnitude = static_cast<uint32_t>(value);
    char sign = 0;
    if (conversion == 'd') {
      if (value < 0) {
        // Negating as unsigned also works for -2147483648, whose magnitude does not fit int32_t.
        magnitude = 0u - magnitude;
        sign = '-';
      } else if (field.plus) {
        sign = '+';
      } else if (field.space) {
        sign = ' ';
      }
    }
    char digits[12];  // 32 bits in octal at most, least significant first
    size_t count = 0;
    // The value 0 with precision 0 has no digits at all; in other cases the loop runs at least
    // once, so 0 gives "0".
    if (magnitude != 0 || field.precision != 0) {
      do {
        digits[count++] = numerals[magnitude % base];
        magnitude /= base;
      } while (magnitude != 0);
    }
    size_t leadingZeros = field.precision > static_cast<int>(count)
                              ? static_cast<size_t>(field.precision) - count
                              : 0;
    std::string_view prefix;
    if (field.alternate) {
      // The digits are still reversed, so the last one is the leading one. "%#o" turns 8 into
      // "010" but leaves 0 as "0", which already starts with a zero.
      if (conversion == 'o' && leadingZeros == 0 && (count == 0 || digits[count - 1] != '0')) {
        leadingZeros = 1;
      } else if ((conversion == 'x' || conversion == 'X') && static_cast<uint32_t>(value) != 0) {
        prefix = conversion == 'x' ? "0x" : "0X";
      }
    }
    const size_t body = (sign ? 1 : 0) + prefix.size() + leadingZeros + count;
    const size_t width = field.width > 0 ? static_cast<size_t>(field.width) : 0;
    size_t pad = width > body ? width - body : 0;
    // Zeros fill the width after the sign or prefix: "%05d" with -42 has a body of 3, so two zeros
    // make "-0042". A precision or left alignment turns this off and blanks are used.
    if (!field.left && field.zeros && field.precision < 0) {
      leadingZeros += pad;
      pad = 0;
    }
    if (!field.left) AppendRepeated(pad, ' ');
    // A sign comes only with 'd' and a prefix only with 'x' or 'X', so at most two characters are
    // used.
    char lead[3];  // the sign or the prefix
    size_t leadLength = 0;
    if (sign) lead[leadLength++] = sign;
    for (const char c : prefix) lead[leadLength++] = c;
    Append(std::string_view(lead, leadLength));
    AppendRepeated(leadingZeros, '0');
    std::reverse(digits, digits + count);
    Append(std::string_view(digits, count));
    if (field.left) AppendRepeated(pad, ' ');
  }

  std::string_view format_;
  std::string result_;
  Value parameters_[kParameterCount];
  Value stack_[kStackDepth];
  // Values on the stack; the slots from here up are uninitialised or stale and are not read.
  int depth_ = 0;
  // The two sets of the language (dynamic a-z, static A-Z), both started at 0 in each evaluation.
  Value variables_[2 * kVariableCount];
  uint64_t setVariables_ = 0;  // a bit per variable given a value
  Skip skip_ = Skip::kNone;
  int nesting_ = 0;  // conditions opened inside the part being skipped
  bool incremented_ = false;
};

}  // namespace

std::string ExpandTerminfoParameters(std::string_view format,
                                     std::span<const TerminfoParameter> parameters) {
  return Evaluation(format, parameters).Run();
}

}  // namespace varlisk::host
