/*
 * Serves DOS's file calls with host files. A call finds its entry in table_, settles what needs no
 * device, and passes the rest as a lambda to RunRequest. There Outcome's sorting of host faults
 * decides: plain errors go back to the caller, device faults go to the machine's critical-error
 * handler, which may ask for a retry. Handles that are not inheritable also keep their file
 * pointer and size here, so Seek can move without the host; a transfer must therefore call
 * SettlePointer first and AfterTransfer afterwards.
 */
#include "platform/dos_files.h"

#include <algorithm>

#include "platform/program_exit.h"

namespace varlisk {

namespace {

// A handler that keeps answering retry to a device that keeps failing would hang the program;
// after this many tries the call fails.
constexpr int kMaxRetries = 100;

// Open has already refused sharing codes above kDenyNone when it calls this, so the cast meets a
// code in range.
DosSharing SharingOf(uint8_t mode) {
  return static_cast<DosSharing>((mode & kOpenSharingMask) >> 4);
}

// Gives 0 for Sunday to 6 for Saturday. January and February count with the year before, so that a
// leap day falls at the end of the counted year. 1 January 2000 is reckoned in 1999: 1999 + 499 -
// 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6, a Saturday.
int Weekday(int year, int month, int day) {
  static constexpr int kMonthOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffsets[(month - 1) % 12] + day) % 7;
}

}  // namespace

DosFiles::DosFiles(Machine& machine, const DosFileSettings& settings)
    : machine_(machine), settings_(settings) {
  // Stands in for the command interpreter's "Abort, Retry, Ignore, Fail?" prompt: nobody is
  // asked, the call fails.
  defaultCriticalHandler_ = machine_.handlers.Register(
      [](Registers& registers) { registers.set_al(static_cast<uint8_t>(CriticalAction::kFail)); });
  // A handler that someone has already installed stays in place; the default fills just a dummy or
  // null vector.
  const FarPtr current = machine_.DosGetVector(kCriticalErrorVector);
  if (current == HandlerRegistry::kDummyHandler || current == FarPtr{}) {
    machine_.DosSetVector(kCriticalErrorVector, defaultCriticalHandler_);
  }
}

DosFiles::~DosFiles() {
  for (uint16_t handle : table_.OwningHandles()) host::CloseHostFile(table_.Find(handle)->fd);
  // A handler installed later by someone else is left alone. The vector has to be changed before
  // the handler is unregistered, or it would point at a handler that is gone.
  if (machine_.DosGetVector(kCriticalErrorVector) == defaultCriticalHandler_) {
    machine_.DosSetVector(kCriticalErrorVector, HandlerRegistry::kDummyHandler);
  }
  machine_.handlers.Unregister(defaultCriticalHandler_);
}

void DosFiles::Log(uint8_t function, uint8_t al, uint16_t handle, uint16_t count) {
  log_.push_back(DosFileCall{function, al, handle, count});
}

// Sorts a host fault into one of two channels: result.error goes straight back to the caller,
// while critical makes RunRequest raise a critical error. The value travels along even with a
// fault, so that a partial byte count survives when the handler chooses to ignore the error.
template <class T>
DosFiles::Attempt<T> DosFiles::Outcome(host::FileFault fault, T value) {
  using host::FileFault;
  Attempt<T> attempt;
  attempt.result.value = value;
  switch (fault) {
    case FileFault::kNone:
      break;
    case FileFault::kNotFound:
      attempt.result.error = dos_error::kFileNotFound;
      break;
    case FileFault::kNotADirectory:
      attempt.result.error = dos_error::kPathNotFound;
      break;
    case FileFault::kTooManyOpen:
      attempt.result.error = dos_error::kTooManyOpenFiles;
      break;
    case FileFault::kBadDescriptor:
      attempt.result.error = dos_error::kInvalidHandle;
      break;
    case FileFault::kReadOnlyDisk:
      attempt.critical = critical_error::kWriteProtected;
      break;
    case FileFault::kDeviceError:
      attempt.critical = critical_error::kGeneralFailure;
      break;
    case FileFault::kNoMedium:
      attempt.critical = critical_error::kDriveNotReady;
      break;
    case FileFault::kAccessDenied:
    case FileFault::kNoSpace:  // a full directory refuses a new entry
    case FileFault::kInvalid:
    case FileFault::kOther:
      attempt.result.error = dos_error::kAccessDenied;
      break;
  }
  return attempt;
}

// Repeats the request until it ends without a critical error or the handler decides otherwise. The
// request may run more than once, so state that an earlier attempt can change, such as Close's
// table entry, must be looked up inside it. kind describes the request to the handler.
template <class T, class Request>
DosResult<T> DosFiles::RunRequest(const CriticalErrorRequest& kind, Request request) {
  const bool allowedBitsKnown = VersionAtLeast(3, 10);
  // Settled once per request, before the countdown moves, so the request that brings it to 0 is
  // still spared. With injectedCriticalAfter_ at 2, two requests pass and the third meets the
  // injected error.
  const bool injectable = injectedCriticalAfter_ == 0;
  if (!injectable && injectedCriticalCalls_ > 0) --injectedCriticalAfter_;
  for (int retries = 0;; ++retries) {
    if (injectable && injectedCriticalCalls_ > 0) {
      // A retry comes through here again and uses up a further injected error: with three of them,
      // a handler that answers retry is called three times before the host sees the request.
      --injectedCriticalCalls_;
      CriticalErrorRequest injected = kind;
      // The device came back after the error: ignoring it lets the request go through.
      injected.ignoreAllowed = true;
      const CriticalAction action =
          RaiseCriticalError(machine_.cpu, injectedCritical_, injected, allowedBitsKnown);
      // EndProcess throws, so an abort unwinds through the caller instead of returning an error.
      if (action == CriticalAction::kAbort) EndProcess(kCriticalAbortExitCode);
      if (action == CriticalAction::kRetry && retries < kMaxRetries) continue;
      if (action != CriticalAction::kIgnore) return {dos_error::kFailOnCriticalError, T{}};
    }
    Attempt<T> attempt = request();
    // A negative code means that no device fault occurred; plain DOS errors leave here too,
    // without the handler being called.
    if (attempt.critical < 0) return attempt.result;
    const CriticalAction action = RaiseCriticalError(
        machine_.cpu, static_cast<uint8_t>(attempt.critical), kind, allowedBitsKnown);
    switch (action) {
      case CriticalAction::kIgnore:
        // Ignoring reports success with what was reached: a read that failed after 200 of 512
        // bytes returns 200.
        return {0, attempt.result.value};
      case CriticalAction::kAbort:
        EndProcess(kCriticalAbortExitCode);
      case CriticalAction::kRetry:
        // The continue belongs to the for loop, not the switch. The first attempt may be followed
        // by 100 retries; after that a retry answer falls through and counts as fail.
        if (retries < kMaxRetries) continue;
        [[fallthrough]];
      case CriticalAction::kFail:
        return {dos_error::kFailOnCriticalError, T{}};
    }
  }
}

DosVersion DosFiles::Version() {
  Count(dos_function::kGetVersion, 0, 0, 0);
  return DosVersion{settings_.versionMajor, settings_.versionMinor};
}

DosResult<uint16_t> DosFiles::Create(const Text& name, uint16_t attribute) {
  Count(dos_function::kCreate, 0, 0, attribute);
  // Refused before the name is resolved, so an existing file of that name is not touched.
  if (attribute & (kAttributeVolumeLabel | kAttributeDirectory)) {
    return {dos_error::kAccessDenied, 0};
  }
  // This call has no mode byte, so the handle gets read and write access, compatibility sharing
  // and is inheritable.
  return OpenResolved(name, host::FileAccess::kReadWrite, DosSharing::kCompatibility, true, true,
                      attribute);
}

DosResult<uint16_t> DosFiles::Open(const Text& name, uint8_t mode) {
  Count(dos_function::kOpen, mode, 0, 0);
  const uint8_t accessCode = mode & kOpenAccessMask;
  const uint8_t sharingCode = (mode & kOpenSharingMask) >> 4;
  // Comes before the name is looked at, so a bad mode gives this error even for a file that does
  // not exist.
  if (accessCode == 3 || sharingCode > static_cast<uint8_t>(DosSharing::kDenyNone)) {
    return {dos_error::kInvalidAccessCode, 0};
  }
  const host::FileAccess access = accessCode == 0   ? host::FileAccess::kRead
                                  : accessCode == 1 ? host::FileAccess::kWrite
                                                    : host::FileAccess::kReadWrite;
  return OpenResolved(name, access, SharingOf(mode), (mode & kOpenNoInherit) == 0, false, 0);
}

// Shared by Create and Open. The order of the checks decides which error wins: a bad name, a
// directory, a missing file, then a full table. The handle number is chosen before the host opens
// anything but is filled last, so a failure on the way leaves the table as it was.
DosResult<uint16_t> DosFiles::OpenResolved(const Text& name, host::FileAccess access,
                                           DosSharing sharing, bool inheritable, bool create,
                                           uint16_t attribute) {
  const ResolvedName resolved =
      ResolveDosName(name, DosNameRoots{settings_.currentDirectory, settings_.rootDirectory});
  if (resolved.error != 0) return {resolved.error, 0};
  if (resolved.directory) return {dos_error::kAccessDenied, 0};
  if (!resolved.exists && !create) return {dos_error::kFileNotFound, 0};
  const std::optional<uint16_t> handle = table_.FreeHandle();
  if (!handle) return {dos_error::kTooManyOpenFiles, 0};

  const CriticalErrorRequest kind{access != host::FileAccess::kRead, false, false};
  return RunRequest<uint16_t>(kind, [&]() -> Attempt<uint16_t> {
    host::FileOpenOptions options;
    options.access = access;
    options.create = create;
    options.inheritable = inheritable;
    options.readOnly = (attribute & kAttributeReadOnly) != 0;
    const auto opened = host::OpenHostFile(resolved.hostPath, options);
    if (!opened.ok()) return Outcome<uint16_t>(opened.fault);
    // The file can be identified once it is open. From here until Put stores the entry, a failing
    // exit has to close the descriptor itself, or it would leak.
    const auto identity = host::IdentifyHostFile(opened.value);
    if (!identity.ok()) {
      host::CloseHostFile(opened.value);
      return Outcome<uint16_t>(identity.fault);
    }
    // The clash is found before a create cuts the file, so a refused create loses nothing.
    if (table_.SharingConflict(identity.value, access, sharing)) {
      host::CloseHostFile(opened.value);
      return Attempt<uint16_t>{{dos_error::kSharingViolation, 0}};
    }
    // Create empties an existing file here, as a step of its own after the sharing check. Devices
    // have no length to cut.
    if (create && identity.value.regular) {
      const auto cut = host::TruncateHostFile(opened.value, 0);
      if (!cut.ok()) {
        host::CloseHostFile(opened.value);
        return Outcome<uint16_t>(cut.fault);
      }
    }
    OpenDosFile file;
    file.fd = opened.value;
    file.access = access;
    file.sharing = sharing;
    file.inheritable = inheritable;
    file.device = !identity.value.regular;
    file.identity = identity.value;
    // A process that inherits the descriptor shares its offset and could move it unseen, so just a
    // handle that is not inheritable keeps its pointer here. It starts as known, since a newly
    // opened file stands at 0.
    if (!inheritable) file.pointer = std::make_shared<DosFilePointer>(DosFilePointer{true, 0, 0});
    // A create (or another program) may have changed the file under the program's other
    // handles of it.
    table_.ForgetSizes(identity.value, nullptr);
    table_.Put(*handle, file);
    return Attempt<uint16_t>{{0, *handle}};
  });
}

DosResult<uint16_t> DosFiles::Close(uint16_t handle) {
  Count(dos_function::kClose, 0, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  // An injected failure returns before the entry is removed, so the handle stays open and can be
  // closed again.
  if (failingCloses_ > 0) {
    --failingCloses_;
    return {closeError_, 0};
  }
  return RunRequest<uint16_t>({true, false, true}, [&]() -> Attempt<uint16_t> {
    const OpenDosFile* closing = table_.Find(handle);
    if (closing == nullptr) return {};  // a retry after the host had freed it
    // Descriptor and ownership are copied out first because Remove takes the entry away. If the
    // host's close then raises a critical error and the handler retries, the second attempt finds
    // no entry and counts as done.
    const int fd = closing->fd;
    const bool owns = closing->ownsDescriptor && fd >= 0;
    // The host frees the descriptor even when its close reports an error.
    table_.Remove(handle);
    if (!owns) return {};
    return Outcome<uint16_t>(host::CloseHostFile(fd).fault);
  });
}

// Answers from the kept pointer when it is known. Otherwise the host's offset is taken over as
// both the DOS and the host position, so a following SettlePointer has nothing to move. A file
// without a kept pointer asks the host on each call.
host::FileResult<int64_t> DosFiles::PointerOf(OpenDosFile& file) {
  if (file.pointer && file.pointer->known) return {host::FileFault::kNone, file.pointer->dos};
  const auto at = host::SeekHostFile(file.fd, 0, host::SeekOrigin::kCurrent);
  if (at.ok() && file.pointer) {
    file.pointer->known = true;
    file.pointer->dos = file.pointer->host = at.value;
  }
  return at;
}

// Changes the DOS position and leaves the host's behind until SettlePointer. For a move from the
// end the caller must have made sure that size is known, since -1 would be used as the base. From
// position 10, a move by -20 gives -10, which becomes 0xFFFFFFF6.
uint32_t DosFiles::MoveKeptPointer(DosFilePointer& pointer, int32_t offset, uint8_t origin) {
  const int64_t base = origin == kSeekFromStart     ? 0
                       : origin == kSeekFromCurrent ? pointer.dos
                                                    : pointer.size;
  // DOS keeps the pointer in 32 bits: a move before the start wraps to a far place where reads
  // find nothing.
  const auto target = static_cast<uint32_t>(base + offset);
  pointer.dos = target;
  return target;
}

// A negative kept size means unknown; the host's answer is then kept for the next call.
host::FileResult<int64_t> DosFiles::SizeOf(OpenDosFile& file) {
  if (file.pointer && file.pointer->size >= 0) return {host::FileFault::kNone, file.pointer->size};
  const auto size = host::HostFileSize(file.fd);
  if (size.ok() && file.pointer) file.pointer->size = size.value;
  return size;
}

// Carries out the seek that MoveKeptPointer put off, so several moves in a row cost one host seek.
// An unknown pointer needs none, because then the host's own offset is the true one. If the seek
// fails, the two positions stay different and the next transfer tries again.
host::FileFault DosFiles::SettlePointer(OpenDosFile& file) {
  if (!file.pointer || !file.pointer->known || file.pointer->host == file.pointer->dos) {
    return host::FileFault::kNone;
  }
  const auto moved = host::SeekHostFile(file.fd, file.pointer->dos, host::SeekOrigin::kStart);
  if (!moved.ok()) return moved.fault;
  file.pointer->host = moved.value;
  return host::FileFault::kNone;
}

// Brings the kept pointer and size up to date after a read or write. clean is false when the host
// reported a fault, and also for reads from a device, whose position means nothing; both make the
// pointer unknown, so PointerOf asks the host again.
void DosFiles::AfterTransfer(OpenDosFile& file, size_t asked, size_t done, bool clean, bool wrote) {
  // Other handles of the same file may hold a size that this write has outdated. This handle's own
  // record is passed along because its size is worked out below.
  if (wrote) table_.ForgetSizes(file.identity, file.pointer.get());
  if (!file.pointer) return;
  DosFilePointer& pointer = *file.pointer;
  // After a failed transfer the host alone knows where its offset stands, and the size.
  if (!clean || !pointer.known) {
    pointer.known = false;
    pointer.size = -1;
    return;
  }
  const int64_t start = pointer.dos;
  pointer.dos += static_cast<int64_t>(done);
  pointer.host = pointer.dos;
  if (wrote) {
    // A write can lengthen the file but not shorten it: with size 100 and pointer 90, writing 20
    // bytes makes the size 110, while writing 5 leaves it at 100.
    if (pointer.size >= 0) pointer.size = std::max(pointer.size, pointer.dos);
  } else if (done < asked) {
    // A disk file gives all that is asked up to its end: the read met the end, or started
    // behind it, where a size above the start is out of date.
    if (done > 0) {
      pointer.size = pointer.dos;
    } else if (pointer.size > start) {
      pointer.size = -1;
    }
  } else if (pointer.size >= 0) {
    // The read got all it asked for, so the file reaches at least this far and may have grown
    // since the size was kept.
    pointer.size = std::max(pointer.size, pointer.dos);
  }
}

DosResult<uint16_t> DosFiles::Read(uint16_t handle, FarPtr buffer, uint16_t count) {
  // Straight into the machine's memory when the buffer lies in one piece of it.
  const std::span<uint8_t> direct = machine_.memory.Span(buffer.Linear(), count);
  // A span shorter than count means that the buffer is not one continuous piece. The read then
  // goes through transfer_, which grows as needed and is reused by later calls.
  if (direct.size() == count) return ReadInto(handle, direct.data(), count);
  if (transfer_.size() < count) transfer_.resize(count);
  const DosResult<uint16_t> read = ReadInto(handle, transfer_.data(), count);
  // Just the bytes that arrived are copied, so the rest of the program's buffer keeps its
  // contents.
  if (read.ok() && read.value > 0) {
    machine_.memory.WriteBytes(buffer.Linear(),
                               std::span<const uint8_t>(transfer_.data(), read.value));
  }
  return read;
}

DosResult<uint16_t> DosFiles::Read(uint16_t handle, std::span<uint8_t> buffer) {
  // DOS counts bytes in 16 bits, so a larger buffer is filled up to 65535 bytes at most and the
  // caller must go by the returned value.
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(buffer.size(), 0xFFFF));
  return ReadInto(handle, buffer.data(), count);
}

DosResult<uint16_t> DosFiles::ReadInto(uint16_t handle, uint8_t* data, uint16_t count) {
  Count(dos_function::kRead, 0, handle, count);
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  if (file->access == host::FileAccess::kWrite) return {dos_error::kAccessDenied, 0};
  // An entry without a host descriptor reads as if at the end of the file: no bytes and no error.
  if (count == 0 || file->fd < 0) return {0, 0};
  return RunRequest<uint16_t>({false, true, true}, [&]() -> Attempt<uint16_t> {
    // Seeks that were put off take effect here, inside the request, so that a fault in the seek is
    // handled like one in the read.
    if (const host::FileFault fault = SettlePointer(*file); fault != host::FileFault::kNone) {
      return Outcome<uint16_t>(fault);
    }
    size_t done = 0;
    // A disk file gives all that is asked up to its end; a device gives what it has.
    do {
      const auto got = host::ReadHostFile(file->fd, data + done, count - done);
      if (!got.ok()) {
        AfterTransfer(*file, count, done, false, false);
        return Outcome<uint16_t>(got.fault, static_cast<uint16_t>(done));
      }
      // No bytes and no fault mean the end of the file, which DOS reports as a short count and not
      // as an error.
      if (got.value == 0) break;
      done += got.value;
    } while (!file->device && done < count);
    AfterTransfer(*file, count, done, !file->device, false);
    return Attempt<uint16_t>{{0, static_cast<uint16_t>(done)}};
  });
}

DosResult<uint16_t> DosFiles::Write(uint16_t handle, FarPtr buffer, uint16_t count) {
  if (transfer_.size() < count) transfer_.resize(count);
  // The bytes are copied out of the machine's memory first, so the write does not depend on the
  // buffer lying in one piece.
  machine_.memory.ReadBytes(buffer.Linear(), std::span<uint8_t>(transfer_.data(), count));
  return WriteFrom(handle, transfer_.data(), count);
}

DosResult<uint16_t> DosFiles::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(bytes.size(), 0xFFFF));
  return WriteFrom(handle, bytes.data(), count);
}

// Plays a disk with diskFree_ bytes left; a negative value means no limit. Just growth is charged,
// so overwriting existing bytes costs nothing. With size 100, pointer 90, count 30 and 5 bytes
// free, growth is 20, 15 bytes too many, so 15 of the 30 fit and the file ends at 105.
size_t DosFiles::RoomFor(OpenDosFile& file, size_t count) {
  if (diskFree_ < 0) return count;
  const auto at = PointerOf(file);
  const auto end = SizeOf(file);
  // Without a position or a size the growth cannot be worked out, so the whole write goes to the
  // host and nothing is charged.
  if (!at.ok() || !end.ok()) return count;
  const int64_t growth = std::max<int64_t>(0, at.value + static_cast<int64_t>(count) - end.value);
  if (growth <= diskFree_) {
    diskFree_ -= growth;
    return count;
  }
  // A write that starts past the end needs room for the gap too; what is left may be nothing.
  const int64_t fits = std::max<int64_t>(0, static_cast<int64_t>(count) - (growth - diskFree_));
  // Reached when the growth exceeds what is left, so the disk counts as full from now on, even if
  // the gap left no room for a single byte.
  diskFree_ = 0;
  return static_cast<size_t>(fits);
}

DosResult<uint16_t> DosFiles::WriteFrom(uint16_t handle, const uint8_t* data, uint16_t count) {
  Count(dos_function::kWrite, 0, handle, count);
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  if (file->access == host::FileAccess::kRead) return {dos_error::kAccessDenied, 0};
  // An entry without a host descriptor swallows the data and reports it as written in full.
  if (file->fd < 0) return {0, count};
  return RunRequest<uint16_t>({true, true, true}, [&]() -> Attempt<uint16_t> {
    // Writing no bytes sets the file's length to the pointer, as DOS does. The position is passed
    // to the host explicitly, so the put-off seek need not be settled here.
    if (count == 0) {
      if (file->device) return {};
      const auto at = PointerOf(*file);
      if (!at.ok()) return Outcome<uint16_t>(at.fault);
      const auto cut = host::TruncateHostFile(file->fd, at.value);
      // The length may have changed, so kept sizes are dropped whether or not the cut succeeded.
      table_.ForgetSizes(file->identity, nullptr);
      return Outcome<uint16_t>(cut.fault);
    }
    if (!file->device) {
      if (const host::FileFault fault = SettlePointer(*file); fault != host::FileFault::kNone) {
        return Outcome<uint16_t>(fault);
      }
    }
    // The limit applies to disk files; a device gets the full count.
    const size_t fits = file->device ? count : RoomFor(*file, count);
    const auto put = host::WriteHostFile(file->fd, data, fits);
    const auto written = static_cast<uint16_t>(put.value);
    // Runs even when the host failed: the pointer is then marked unknown, and the host is asked
    // how far the write got.
    AfterTransfer(*file, fits, put.value, put.ok(), true);
    // A full disk takes what fits and reports no error.
    if (put.fault == host::FileFault::kNoSpace) return Attempt<uint16_t>{{0, written}};
    return Outcome<uint16_t>(put.fault, written);
  });
}

DosResult<uint32_t> DosFiles::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  Count(dos_function::kSeek, origin, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  if (origin > kSeekFromEnd) return {dos_error::kInvalidFunction, 0};
  // Devices have no position, so a seek on one succeeds and answers 0.
  if (file->device || file->fd < 0) return {0, 0};
  // With the pointer and the size kept there is nothing to ask the host, so no device request
  // that could fail.
  if (DosFilePointer* kept = file->pointer.get(); kept != nullptr && kept->known &&
                                                  (origin != kSeekFromEnd || kept->size >= 0) &&
                                                  injectedCriticalCalls_ == 0) {
    return {0, MoveKeptPointer(*kept, offset, origin)};
  }
  // Comes here when the pointer or a needed size is unknown, when the handle keeps no pointer, or
  // when injected critical errors are waiting, since those are raised in RunRequest alone.
  return RunRequest<uint32_t>({false, true, true}, [&]() -> Attempt<uint32_t> {
    if (file->pointer) {
      // The pointer moves here; the host's offset follows at the next transfer.
      const auto current = PointerOf(*file);
      if (!current.ok()) return Outcome<uint32_t>(current.fault);
      if (origin == kSeekFromEnd) {
        // Called for its side effect: it fills in the kept size that MoveKeptPointer uses as its
        // base.
        const auto size = SizeOf(*file);
        if (!size.ok()) return Outcome<uint32_t>(size.fault);
      }
      return Attempt<uint32_t>{{0, MoveKeptPointer(*file->pointer, offset, origin)}};
    }
    int64_t base = 0;
    if (origin != kSeekFromStart) {
      // Moving by 0 makes the host report its current position or the end. For the end this
      // already shifts the host's offset, which the absolute seek below then sets to its final
      // place.
      const auto from = host::SeekHostFile(
          file->fd, 0,
          origin == kSeekFromCurrent ? host::SeekOrigin::kCurrent : host::SeekOrigin::kEnd);
      if (!from.ok()) return Outcome<uint32_t>(from.fault);
      base = from.value;
    }
    // DOS keeps the pointer in 32 bits: a move before the start wraps to a far place where
    // reads find nothing.
    const auto target = static_cast<uint32_t>(base + offset);
    // The target is worked out here and sought from the start, so that the host sees the wrapped
    // 32-bit value; it would refuse a relative move to before the start.
    const auto moved = host::SeekHostFile(file->fd, target, host::SeekOrigin::kStart);
    if (!moved.ok()) return Outcome<uint32_t>(moved.fault);
    return Attempt<uint32_t>{{0, target}};
  });
}

DosResult<uint16_t> DosFiles::Duplicate(uint16_t handle) {
  Count(dos_function::kDuplicate, 0, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  const std::optional<uint16_t> copyHandle = table_.FreeHandle();
  if (!copyHandle) return {dos_error::kTooManyOpenFiles, 0};
  return RunRequest<uint16_t>({false, false, false}, [&]() -> Attempt<uint16_t> {
    // The copy shares the kept pointer through its shared_ptr, so a seek or read through one
    // handle moves the other as well. An entry without a host descriptor is copied as it stands.
    OpenDosFile copy = *file;
    if (file->fd >= 0) {
      // Both handles share one file pointer, as two handles of one DOS file entry do.
      const auto duplicated = host::DuplicateHostFile(file->fd, file->inheritable);
      if (!duplicated.ok()) return Outcome<uint16_t>(duplicated.fault);
      copy.fd = duplicated.value;
      // The new descriptor is the copy's own and is closed with it, even if the original entry did
      // not own its descriptor.
      copy.ownsDescriptor = true;
    }
    table_.Put(*copyHandle, copy);
    return Attempt<uint16_t>{{0, *copyHandle}};
  });
}

DosResult<DosFileStamp> DosFiles::GetDateTime(uint16_t handle) {
  Count(dos_function::kFileDateTime, kGetFileDateTime, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, {}};
  // What has no file behind it carries the present time.
  if (file->device || file->fd < 0) return {0, DosStampFromCalendar(Now())};
  return RunRequest<DosFileStamp>({false, false, true}, [&]() -> Attempt<DosFileStamp> {
    const auto modified = host::HostFileModifiedTime(file->fd);
    if (!modified.ok()) return Outcome<DosFileStamp>(modified.fault);
    for (const KeptStamp& kept : keptStamps_) {
      // A stamp set through SetDateTime comes back exactly as given, as long as the host's
      // modification time is still the one noted then. Once something else has changed that time,
      // the stamp is worked out from the host's value.
      if (kept.identity == file->identity && kept.hostSeconds == modified.value) {
        return Attempt<DosFileStamp>{{0, kept.stamp}};
      }
    }
    return Attempt<DosFileStamp>{{0, DosStampFromHost(modified.value)}};
  });
}

DosResult<uint16_t> DosFiles::SetDateTime(uint16_t handle, const DosFileStamp& stamp) {
  Count(dos_function::kFileDateTime, kSetFileDateTime, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  if (file->device || file->fd < 0) return {0, 0};
  return RunRequest<uint16_t>({true, false, true}, [&]() -> Attempt<uint16_t> {
    const auto set = host::SetHostFileModifiedTime(file->fd, HostSecondsFromDosStamp(stamp));
    if (!set.ok()) return Outcome<uint16_t>(set.fault);
    // Read back instead of reusing the value just set, because the host's file system may store it
    // less precisely and GetDateTime compares with what the host reports. If reading back fails,
    // the call still succeeds and no new stamp is kept.
    const auto modified = host::HostFileModifiedTime(file->fd);
    if (modified.ok()) KeepStamp(file->identity, modified.value, stamp);
    return {};
  });
}

// Holds one record per file and not per handle, so setting the date again overwrites the earlier
// record and the list does not grow.
void DosFiles::KeepStamp(const host::FileIdentity& identity, int64_t hostSeconds,
                         const DosFileStamp& stamp) {
  for (KeptStamp& kept : keptStamps_) {
    if (kept.identity == identity) {
      kept.hostSeconds = hostSeconds;
      kept.stamp = stamp;
      return;
    }
  }
  keptStamps_.push_back(KeptStamp{identity, hostSeconds, stamp});
}

// Grows or shrinks the handle table and keeps a DOS block of matching size, so that the program
// sees its free memory fall. The new block is obtained before the old one is given up, so a
// failure leaves the old table and its block in use.
DosResult<uint16_t> DosFiles::SetHandleCount(uint16_t count) {
  Count(dos_function::kSetHandleCount, 0, count, 0);
  if (!VersionAtLeast(3, 30)) return {dos_error::kInvalidFunction, 0};
  // Smaller requests are raised to the default size, which needs no DOS block; newSegment then
  // stays 0.
  const uint16_t entries = std::max(count, DosFileTable::kDefaultSize);
  uint16_t newSegment = 0;
  if (entries > DosFileTable::kDefaultSize) {
    const DosResult<uint16_t> block =
        machine_.dosMemory.Allocate(static_cast<uint16_t>((uint32_t{entries} + 15) / 16));
    if (!block.ok()) return {block.error, 0};
    newSegment = block.value;
  }
  if (!table_.Resize(entries)) {
    // The table refused the new size, so the block just taken goes back and the old one stays.
    if (newSegment != 0) machine_.dosMemory.Free(newSegment);
    return {dos_error::kTooManyOpenFiles, 0};
  }
  if (handleTableSegment_ != 0) machine_.dosMemory.Free(handleTableSegment_);
  handleTableSegment_ = newSegment;
  return {0, 0};
}

DosResult<uint16_t> DosFiles::Commit(uint16_t handle) {
  Count(dos_function::kCommit, 0, handle, 0);
  if (!VersionAtLeast(3, 30)) return {dos_error::kInvalidFunction, 0};
  OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  // There is nothing on a disk to bring up to date, so the call succeeds.
  if (file->device || file->fd < 0) return {0, 0};
  return RunRequest<uint16_t>({true, true, true}, [&]() -> Attempt<uint16_t> {
    return Outcome<uint16_t>(host::SyncHostFile(file->fd).fault);
  });
}

// A clock given in the settings replaces the host's, for GetDate and GetTime as well as for the
// stamps GetDateTime gives to devices.
host::CalendarTime DosFiles::Now() const {
  if (settings_.localNow) return settings_.localNow();
  return host::LocalCalendarTime(host::HostWallClockSeconds());
}

// GetDate and GetTime read the clock separately, so a pair of calls around midnight can combine
// the old date with the new time.
DosDate DosFiles::GetDate() {
  Count(dos_function::kGetDate, 0, 0, 0);
  const host::CalendarTime now = Now();
  return DosDate{static_cast<uint16_t>(now.year), static_cast<uint8_t>(now.month),
                 static_cast<uint8_t>(now.day),
                 static_cast<uint8_t>(Weekday(now.year, now.month, now.day))};
}

DosTime DosFiles::GetTime() {
  Count(dos_function::kGetTime, 0, 0, 0);
  const host::CalendarTime now = Now();
  return DosTime{static_cast<uint8_t>(now.hour), static_cast<uint8_t>(now.minute),
                 static_cast<uint8_t>(now.second), 0};
}

// An unknown handle counts as not inheritable; no error is reported and the call is not counted.
bool DosFiles::IsInheritable(uint16_t handle) {
  const OpenDosFile* file = table_.Find(handle);
  return file != nullptr && file->inheritable;
}

// A negative answer covers both an unknown handle and an entry without a host descriptor. The
// table entry goes on using the descriptor, so the caller must not close it.
int DosFiles::HostDescriptor(uint16_t handle) {
  const OpenDosFile* file = table_.Find(handle);
  return file != nullptr ? file->fd : -1;
}

}  // namespace varlisk
