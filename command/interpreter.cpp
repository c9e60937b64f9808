#include "command/interpreter.h"

#include "command/batch_file.h"
#include "command/command_line.h"
#include "platform/host/files/host_names.h"
#include "platform/host/process/process.h"
#include "platform/host/terminal/answer_key.h"
#include "platform/host/text/terminal_text.h"
#include "platform/host/text/utf8.h"

namespace varlisk::command {

namespace {

bool IsRemark(const Text& word) {
  return word.size() == 3 && (word[0] == 'R' || word[0] == 'r') &&
         (word[1] == 'E' || word[1] == 'e') && (word[2] == 'M' || word[2] == 'm');
}

// The echo of a batch line: typed names and the folder are outside text; none of it may act as a
// terminal command, while the line itself runs with its bytes as they are.
Text VisibleEcho(const Text& text) {
  return host::TerminalText(text, {host::Replacement::kVisible, host::HostUsesUtf8()});
}

}  // namespace

void Interpreter::Show(const Text& text) {
  out_ << text << '\n';
  // The next program writes to the same terminal: what we said must be out before it starts.
  out_.flush();
}

Interpreter::Outcome Interpreter::RunProgram(const std::string& path,
                                             const std::vector<Text>& arguments) {
  const host::RunOutcome run = host::RunAndWait(path, arguments);
  switch (run.failure) {
    case host::StartFailure::kNone:
      break;
    case host::StartFailure::kNoMemory:
    case host::StartFailure::kTooBig:
      Show(kTooBig);
      return {kStatusNotRun, false};
    default:
      Show(kBadCommand);
      return {kStatusNotRun, false};
  }
  if (run.end.bySignal) {
    return {kStatusSignalBase + run.end.status, run.end.byBreak, run.end.breakTyped};
  }
  return {run.end.status, false, run.end.breakTyped};
}

bool Interpreter::TerminateBatch() {
  for (;;) {
    out_ << '\n' << kTerminateBatch;
    out_.flush();
    const std::optional<uint8_t> key = host::ReadAnswerKey();
    if (!key) {
      out_ << '\n';
      out_.flush();
      return true;
    }
    const char answer = static_cast<char>(*key);
    if (answer == 'Y' || answer == 'y' || answer == 'N' || answer == 'n') {
      out_ << answer << '\n';
      out_.flush();
      return answer == 'Y' || answer == 'y';
    }
  }
}

int Interpreter::RunLine(const Text& line) {
  const CommandWords words = SplitCommandLine(host::HostName(line));
  if (words.program.empty()) return 0;
  const std::optional<FoundProgram> found = FindProgram(words.program, places_);
  if (!found) {
    Show(kBadCommand);
    return kStatusNotRun;
  }
  if (found->batch) return RunBatch(found->path);
  return RunProgram(found->path, words.arguments).status;
}

int Interpreter::RunBatch(std::string path) {
  int status = 0;
  while (!path.empty()) {
    const std::optional<std::vector<Text>> lines = ReadBatchFile(path);
    if (!lines) {
      Show(kBatchMissing);
      return kStatusNotRun;
    }
    std::string next;
    for (const Text& stored : *lines) {
      // The launcher writes its lines in code page 437; programs and the terminal get host names.
      const Text written = host::HostName(stored);
      size_t start = 0;
      while (start < written.size() && IsBlank(written[start])) ++start;
      // "@" keeps a line from being shown; a ":" line is a label.
      const bool quiet = start < written.size() && written[start] == '@';
      const Text line = written.substr(quiet ? start + 1 : start);
      if (line.empty() || line[0] == ':') continue;
      // DOS shows each line behind its prompt, after a blank line; the current folder stands in
      // for the drive letter of the prompt.
      if (!quiet) Show("\n" + VisibleEcho(places_.currentFolder + ">" + line));
      const CommandWords words = SplitCommandLine(line);
      if (words.program.empty() || IsRemark(words.program)) continue;
      const std::optional<FoundProgram> found = FindProgram(words.program, places_);
      if (!found) {
        Show(kBadCommand);
        status = kStatusNotRun;
        continue;
      }
      if (found->batch) {
        next = found->path;
        break;
      }
      const Outcome outcome = RunProgram(found->path, words.arguments);
      status = outcome.status;
      // As DOS: a Control-C typed during the line asks, whether or not the program ended by it.
      if (outcome.breakTyped) {
        if (TerminateBatch()) return kStatusBatchTerminated;
        continue;
      }
      if (outcome.broken) return status;
    }
    path = next;
  }
  return status;
}

int RunInterpreter(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
  if (arguments.empty() || (arguments[0] != "/C" && arguments[0] != "/c")) {
    err << "usage: varlisk-command /C command-line\n";
    return kStatusNotRun;
  }
  Text line;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) line += ' ';
    line += arguments[i];
  }
  Interpreter interpreter(out, PlacesOfThisProcess());
  return interpreter.RunLine(line);
}

}  // namespace varlisk::command
