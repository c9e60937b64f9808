#pragma once
// What a transfer did, kept for the user until the terminal is back. The launcher makes an
// anonymous record (in memory, at no path another user could open or swap) and lends its
// descriptor to the command interpreter it runs, and through it to JMODEM, naming the number in
// the environment; JMODEM adds one line per thing it tells the user (a file sent, received,
// stored as, refused, not kept, and why), and the launcher reads what was added once the child
// has ended. Bounded: a far end that offers file after file cannot make the record or the notes
// grow without end.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace varlisk::host {

// Names the lent record's descriptor to the children.
inline constexpr char kOutcomeRecordVariable[] = "VARLISK_OUTCOME_FD";
// A longer line is cut to this many bytes.
inline constexpr size_t kOutcomeLineBytes = 240;
// The lines one run gives back at most.
inline constexpr size_t kOutcomeLinesKept = 40;
// A writer adds no line that would take the record past this size; room for the lines kept, each
// at its longest.
inline constexpr size_t kOutcomeRecordBytes = kOutcomeLinesKept * (kOutcomeLineBytes + 1);

// The launcher's side.
class OutcomeRecord {
 public:
  // The record itself is made when it is first lent; none when the host cannot make one: then
  // nothing is kept and children are told of none.
  OutcomeRecord();
  ~OutcomeRecord();
  OutcomeRecord(const OutcomeRecord&) = delete;
  OutcomeRecord& operator=(const OutcomeRecord&) = delete;

  bool made() const { return fd_ >= 0; }

  // While one lives, a child started inherits the record and finds its number in the
  // environment; otherwise the record stays ours alone.
  class Lent {
   public:
    explicit Lent(OutcomeRecord& record);
    ~Lent();
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;

   private:
    OutcomeRecord& record_;
    bool hadVariable_ = false;
    std::string variable_;  // as it was before
  };

  struct Lines {
    std::vector<std::string> lines;  // at most kOutcomeLinesKept, each without its line end
    bool leftOut = false;            // more came than these
  };
  // What was added since the last call.
  Lines TakeNew();

 private:
  int fd_ = -1;
  size_t taken_ = 0;
};

// The writer's side. Makes the lent record, if a valid one was lent to us, close on exec, so that
// the programs we run (sz, rz) never get it. Call it first.
void KeepOutcomeRecordFromChildren();
// Adds one line to the lent record, a line end in it shown as '?'; nothing when none was lent.
// A line past the record's size is not added; the first one left out adds an empty line, which
// the reader takes as "more came".
void AddOutcome(std::string_view line);
// Whether the lent record holds this line already, as AddOutcome would have written it: an
// earlier program of the same run said it (an earlier line of a batch). False when none was lent.
bool OutcomeRecorded(std::string_view line);

}  // namespace varlisk::host
