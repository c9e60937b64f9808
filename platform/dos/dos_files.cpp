/*
 * Carries out DOS file calls on a host disk and answers in DOS's terms. A service on an open file
 * looks its handle up in the table, turns away what needs no host, and hands the rest to
 * RunRequest as a lambda that can run again. Outcome sorts a host fault into a DOS error or a
 * critical error; the latter goes to the interrupt 24h handler, whose answer repeats, ignores or
 * fails the request or ends the program. A handle that child programs do not inherit keeps its own
 * file pointer: seeks move it, and the host's offset catches up at the next transfer.
 */
#include "platform/dos/dos_files.h"

#include <algorithm>
#include <optional>

#include "platform/dos/program_exit.h"

namespace varlisk {

namespace {

// A handler that keeps answering retry to a device that keeps failing would hang the program;
// after this many tries the call fails.
constexpr int kMaxRetries = 100;

// The sharing code sits in bits 4 to 6: mode 0x42 gives 0x40, shifted down to 4. The cast checks
// nothing, so Open refuses codes past deny-none before it calls this.
DosSharing SharingOf(uint8_t mode) {
  return static_cast<DosSharing>((mode & kOpenSharingMask) >> 4);
}

// DOS keeps the pointer in 32 bits: a move before the start wraps to a far place where reads
// find nothing.
uint32_t MovedPointer(int64_t base, int32_t offset) {
  // The sum is made in 64 bits and then cut to 32: base 10 with offset -20 gives -10, which
  // becomes 4294967286.
  return static_cast<uint32_t>(base + offset);
}

// Day of the week with 0 for Sunday, by the Gregorian leap year rule and a fixed offset for the
// month. For 1 January 1980 the year becomes 1979, and 1979 + 494 - 19 + 4 + 0 + 1 = 2459, which
// leaves 2 when divided by 7: a Tuesday.
int Weekday(int year, int month, int day) {
  static constexpr int kMonthOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day touches only the dates
  // after it.
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffsets[(month - 1) % 12] + day) % 7;
}

}  // namespace

// The settings are copied, but the disk and the observer inside them are held by address and must
// outlive this object; the destructor still closes files through the disk.
DosFiles::DosFiles(Machine& machine, const DosFileSettings& settings)
    : machine_(machine),
      settings_(settings),
      disk_(settings.disk != nullptr ? *settings.disk : host::TheHostDisk()),
      observer_(settings.observer) {
  // Stands in for the command interpreter's "Abort, Retry, Ignore, Fail?" prompt: nobody is
  // asked, the call fails.
  defaultCriticalHandler_ = machine_.handlers.Register(
      [](Registers& registers) { registers.set_al(static_cast<uint8_t>(CriticalAction::kFail)); });
  // Only an empty or dummy vector is replaced; a handler that was installed earlier stays in
  // charge.
  const FarPtr current = machine_.DosGetVector(kCriticalErrorVector);
  if (current == HandlerRegistry::kDummyHandler || current == FarPtr{}) {
    machine_.DosSetVector(kCriticalErrorVector, defaultCriticalHandler_);
  }
}

DosFiles::~DosFiles() {
  // The disk is called directly, not through RunRequest, so a fault at this point raises no
  // critical error and is dropped.
  for (uint16_t handle : table_.OwningHandles()) disk_.Close(table_.Find(handle)->fd);
  // The vector is put back before the handler is unregistered, so it does not point at a handler
  // that is gone. A vector that the program has set to its own handler is left as it is.
  if (machine_.DosGetVector(kCriticalErrorVector) == defaultCriticalHandler_) {
    machine_.DosSetVector(kCriticalErrorVector, HandlerRegistry::kDummyHandler);
  }
  machine_.handlers.Unregister(defaultCriticalHandler_);
}

// Turns a host fault into one Attempt. An ordinary fault fills result.error and is final; a device
// fault sets critical and leaves the error at 0, so that RunRequest asks the handler.
template <class T>
DosFiles::Attempt<T> DosFiles::Outcome(host::FileFault fault, T value) {
  using host::FileFault;
  Attempt<T> attempt;
  // The value is stored whatever the fault: a read that got 512 bytes before a device error
  // carries 512, which becomes the result if the handler answers ignore.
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

// Close has its own mapping because faults that are plain errors elsewhere mean lost data here:
// kNoSpace is access denied in Outcome but a write fault in this method.
DosFiles::Attempt<uint16_t> DosFiles::CloseOutcome(host::FileFault fault) {
  using host::FileFault;
  switch (fault) {
    case FileFault::kNone:
    case FileFault::kBadDescriptor:
    case FileFault::kReadOnlyDisk:
    case FileFault::kNoMedium:
      return Outcome<uint16_t>(fault);
    default: {
      // DOS's close writes what it held back for the file; what the host held back did not
      // reach the disk.
      Attempt<uint16_t> attempt;
      attempt.critical = critical_error::kWriteFault;
      return attempt;
    }
  }
}

// Runs the request until it gives a final outcome or the handler's answer ends it. The request
// starts from its beginning at a retry, so a try that fails must release what it took.
template <class T, class Request>
DosResult<T> DosFiles::RunRequest(const CriticalErrorRequest& kind, Request request) {
  const bool allowedBitsKnown = VersionAtLeast(3, 10);
  for (int retries = 0;; ++retries) {
    Attempt<T> attempt = request();
    // Critical error numbers start at 0 (write protected), so only a negative number means that
    // there is none.
    if (attempt.critical < 0) return attempt.result;
    const CriticalAction action = RaiseCriticalError(
        machine_.cpu, static_cast<uint8_t>(attempt.critical), kind, allowedBitsKnown);
    switch (action) {
      case CriticalAction::kIgnore:
        // Ignore keeps what the try achieved, such as a partial byte count, and drops the error.
        return {0, attempt.result.value};
      case CriticalAction::kAbort:
        // There is no break here: the case counts on EndProcess not coming back, as control would
        // otherwise run on into the retry case.
        EndProcess(kCriticalAbortExitCode);
      case CriticalAction::kRetry:
        // The count starts at 0, so a request runs at most 101 times: the first try and 100 more.
        // The continue belongs to the for loop, not to the switch.
        if (retries < kMaxRetries) continue;
        [[fallthrough]];
      case CriticalAction::kFail:
        // Unlike ignore, fail throws the partial value away and returns an empty one.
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
  // Of the other attribute bits only read-only has an effect, in OpenResolved; the rest are
  // accepted and dropped.
  if (attribute & (kAttributeVolumeLabel | kAttributeDirectory)) {
    return {dos_error::kAccessDenied, 0};
  }
  return OpenResolved(name, host::FileAccess::kReadWrite, DosSharing::kCompatibility, true, true,
                      attribute);
}

DosResult<uint16_t> DosFiles::Open(const Text& name, uint8_t mode) {
  Count(dos_function::kOpen, mode, 0, 0);
  const uint8_t accessCode = mode & kOpenAccessMask;
  const uint8_t sharingCode = (mode & kOpenSharingMask) >> 4;
  // Access code 3 has no meaning, nor have sharing codes 5 to 7 (0x50 to 0x70 in the byte). They
  // are refused before the name is looked at.
  if (accessCode == 3 || sharingCode > static_cast<uint8_t>(DosSharing::kDenyNone)) {
    return {dos_error::kInvalidAccessCode, 0};
  }
  const host::FileAccess access = accessCode == 0   ? host::FileAccess::kRead
                                  : accessCode == 1 ? host::FileAccess::kWrite
                                                    : host::FileAccess::kReadWrite;
  // The bit in the mode says "do not inherit", so the flag passed on is its opposite.
  return OpenResolved(name, access, SharingOf(mode), (mode & kOpenNoInherit) == 0, false, 0);
}

// The common path of Create and Open: name checks, a free handle, then the host request. The table
// changes only in the last step, so a failed or repeated try leaves it as it was.
DosResult<uint16_t> DosFiles::OpenResolved(const Text& name, host::FileAccess access,
                                           DosSharing sharing, bool inheritable, bool create,
                                           uint16_t attribute) {
  const ResolvedName resolved =
      ResolveDosName(name, DosNameRoots{settings_.currentDirectory, settings_.rootDirectory});
  if (resolved.error != 0) return {resolved.error, 0};
  if (resolved.directory) return {dos_error::kAccessDenied, 0};
  if (!resolved.exists && !create) return {dos_error::kFileNotFound, 0};
  // The handle is looked for before the disk is touched, so with a full table a create neither
  // makes a new file nor cuts an old one.
  const std::optional<uint16_t> handle = table_.FreeHandle();
  if (!handle) return {dos_error::kTooManyOpenFiles, 0};

  const CriticalErrorRequest kind{access != host::FileAccess::kRead, false, false};
  return RunRequest<uint16_t>(kind, [&]() -> Attempt<uint16_t> {
    host::FileOpenOptions options;
    options.access = access;
    options.create = create;
    options.inheritable = inheritable;
    options.readOnly = (attribute & kAttributeReadOnly) != 0;
    const auto opened = disk_.Open(resolved.hostPath, options);
    if (!opened.ok()) return Outcome<uint16_t>(opened.fault);
    // The identity tells whether two handles mean the same file, whatever names they were opened
    // by; the sharing check and the kept date stamps both rest on it.
    const auto identity = disk_.Identify(opened.value);
    if (!identity.ok()) {
      // From here on, each way out that fails closes the descriptor first; otherwise every retry
      // would leave another one open.
      disk_.Close(opened.value);
      return Outcome<uint16_t>(identity.fault);
    }
    // The clash is found before a create cuts the file, so a refused create loses nothing.
    if (table_.SharingConflict(identity.value, access, sharing)) {
      disk_.Close(opened.value);
      return Attempt<uint16_t>{{dos_error::kSharingViolation, 0}};
    }
    // The open asks the host only to create the file, so an existing one still has its contents
    // here and is emptied now. What is not a regular file is not cut.
    if (create && identity.value.regular) {
      const auto cut = disk_.Truncate(opened.value, 0);
      if (!cut.ok()) {
        disk_.Close(opened.value);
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
    // A new descriptor stands at offset 0, so the kept pointer starts as known, with both sides 0.
    // An inheritable handle gets none: a child program shares the host's offset and could move it
    // unseen.
    if (!inheritable) file.pointer = std::make_shared<DosFilePointer>(DosFilePointer{true, 0, 0});
    table_.Put(*handle, file);
    return Attempt<uint16_t>{{0, *handle}};
  });
}

// Closes the host's descriptor, then drops the table entry. A handle whose earlier close was
// answered fail has no descriptor left, so closing it again succeeds and only removes the entry.
DosResult<uint16_t> DosFiles::Close(uint16_t handle) {
  Count(dos_function::kClose, 0, handle, 0);
  const OpenDosFile* file = table_.Find(handle);
  if (file == nullptr) return {dos_error::kInvalidHandle, 0};
  const int fd = file->fd;
  // A descriptor that the table does not own is left open; only the DOS handle goes.
  const bool owns = file->ownsDescriptor && fd >= 0;
  // The host lets go of the descriptor at the first try, whatever it reports; a retry meets
  // the same loss, as nothing is left that could still reach the disk.
  std::optional<host::FileFault> fault;
  const DosResult<uint16_t> closed =
      RunRequest<uint16_t>({true, false, true}, [&]() -> Attempt<uint16_t> {
        if (!owns) return {};
        if (!fault) fault = disk_.Close(fd).fault;
        return CloseOutcome(*fault);
      });
  // The entry is looked up again because an interrupt 24h handler may have run in between and
  // changed the table, which would make the earlier pointer unfit for use.
  OpenDosFile* closing = table_.Find(handle);
  if (closing == nullptr) return closed;
  if (closed.error == dos_error::kFailOnCriticalError) {
    // Told to fail, DOS keeps the handle for a later close; the file behind it is gone.
    closing->fd = -1;
    closing->ownsDescriptor = false;
    closing->lost = true;
    // Only this handle's share of the pointer is dropped; duplicates hold their own reference and
    // keep working.
    closing->pointer.reset();
    return closed;
  }
  // Any other outcome frees the handle, even error 6 for a descriptor the host did not know, or a
  // critical error answered with ignore.
  table_.Remove(handle);
  return closed;
}

// Returns the kept pointer without a host call when it is known. Otherwise a seek by 0 from the
// current place asks the host, and a handle with a kept pointer takes the answer for both its DOS
// and its host side.
host::FileResult<int64_t> DosFiles::PointerOf(OpenDosFile& file) {
  if (file.pointer && file.pointer->known) return {host::FileFault::kNone, file.pointer->dos};
  const auto at = disk_.Seek(file.fd, 0, host::SeekOrigin::kCurrent);
  if (at.ok() && file.pointer) {
    file.pointer->known = true;
    file.pointer->dos = file.pointer->host = at.value;
  }
  return at;
}

// Changes only the DOS side of the pointer; SettlePointer moves the host later. The size counts
// only for an origin other than start and current: size 100 and offset -30 from the end give 70.
uint32_t DosFiles::MoveKeptPointer(DosFilePointer& pointer, int32_t offset, uint8_t origin,
                                   int64_t size) {
  const int64_t base = origin == kSeekFromStart     ? 0
                       : origin == kSeekFromCurrent ? pointer.dos
                                                    : size;
  const uint32_t target = MovedPointer(base, offset);
  pointer.dos = target;
  return target;
}

// Must run before a transfer. With dos at 70 and host at 100 it seeks to 70; with no kept pointer,
// an unknown one or equal sides there is nothing to do. If the seek fails, the sides stay unequal
// and the next transfer tries again.
host::FileFault DosFiles::SettlePointer(OpenDosFile& file) {
  if (!file.pointer || !file.pointer->known || file.pointer->host == file.pointer->dos) {
    return host::FileFault::kNone;
  }
  const auto moved = disk_.Seek(file.fd, file.pointer->dos, host::SeekOrigin::kStart);
  if (!moved.ok()) return moved.fault;
  file.pointer->host = moved.value;
  return host::FileFault::kNone;
}

void DosFiles::AfterTransfer(OpenDosFile& file, size_t done, bool clean) {
  if (!file.pointer) return;
  DosFilePointer& pointer = *file.pointer;
  // After a failed transfer the host alone knows where its offset stands.
  if (!clean || !pointer.known) {
    // Marked unknown, the pointer is read from the host by the next PointerOf, and SettlePointer
    // leaves the host's offset alone.
    pointer.known = false;
    return;
  }
  pointer.dos += static_cast<int64_t>(done);
  // Both sides may be set alike because SettlePointer made them equal before the transfer: 70 and
  // 30 bytes done give 100 for both.
  pointer.host = pointer.dos;
}

DosResult<uint16_t> DosFiles::Read(uint16_t handle, FarPtr buffer, uint16_t count) {
  // Straight into the machine's memory when the buffer lies in one piece of it.
  const std::span<uint8_t> direct = machine_.memory.Span(buffer.Linear(), count);
  if (direct.size() == count) return ReadInto(handle, direct.data(), count);
  // The buffer grows to the largest count asked for and is kept for later calls; a 16-bit count
  // limits it to 65535 bytes.
  if (transfer_.size() < count) transfer_.resize(count);
  const DosResult<uint16_t> read = ReadInto(handle, transfer_.data(), count);
  // Only the bytes that were read are copied, so the rest of the program's buffer keeps its
  // contents; after an error nothing is copied.
  if (read.ok() && read.value > 0) {
    machine_.memory.WriteBytes(buffer.Linear(),
                               std::span<const uint8_t>(transfer_.data(), read.value));
  }
  return read;
}

DosResult<uint16_t> DosFiles::Read(uint16_t handle, std::span<uint8_t> buffer) {
  // A longer span is cut to 65535 bytes, so a caller with more room must call again. A bare cast
  // would turn 70000 into 4464.
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(buffer.size(), 0xFFFF));
  return ReadInto(handle, buffer.data(), count);
}

DosResult<uint16_t> DosFiles::ReadInto(uint16_t handle, uint8_t* data, uint16_t count) {
  Count(dos_function::kRead, 0, handle, count);
  OpenDosFile* file = table_.Find(handle);
  if (const uint16_t error = Unusable(file)) return {error, 0};
  if (file->access == host::FileAccess::kWrite) return {dos_error::kAccessDenied, 0};
  // A handle with no host descriptor behind it reads as if at the end of the file.
  if (count == 0 || file->fd < 0) return {0, 0};
  return RunRequest<uint16_t>({false, true, true}, [&]() -> Attempt<uint16_t> {
    if (const host::FileFault fault = SettlePointer(*file); fault != host::FileFault::kNone) {
      return Outcome<uint16_t>(fault);
    }
    size_t done = 0;
    // A disk file gives all that is asked up to its end; a device gives what it has.
    do {
      // The host may give less than asked, so a disk file is read on until count is reached or a
      // read gives 0: with 1000 asked and 700 left the result is 700. A device is read once, as a
      // second read could wait for input.
      const auto got = disk_.Read(file->fd, data + done, count - done);
      if (!got.ok()) {
        AfterTransfer(*file, done, false);
        // The bytes read so far go along, so that the answer ignore can report them.
        return Outcome<uint16_t>(got.fault, static_cast<uint16_t>(done));
      }
      if (got.value == 0) break;
      done += got.value;
    } while (!file->device && done < count);
    // For a device the transfer is passed as not clean, so that no offset is counted for it.
    AfterTransfer(*file, done, !file->device);
    return Attempt<uint16_t>{{0, static_cast<uint16_t>(done)}};
  });
}

DosResult<uint16_t> DosFiles::Write(uint16_t handle, FarPtr buffer, uint16_t count) {
  if (transfer_.size() < count) transfer_.resize(count);
  machine_.memory.ReadBytes(buffer.Linear(), std::span<uint8_t>(transfer_.data(), count));
  return WriteFrom(handle, transfer_.data(), count);
}

DosResult<uint16_t> DosFiles::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  // An empty span becomes a write of 0 bytes, which changes the file's size to the file pointer; a
  // caller with nothing to write must not call this for a disk file.
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(bytes.size(), 0xFFFF));
  return WriteFrom(handle, bytes.data(), count);
}

DosResult<uint16_t> DosFiles::WriteFrom(uint16_t handle, const uint8_t* data, uint16_t count) {
  Count(dos_function::kWrite, 0, handle, count);
  OpenDosFile* file = table_.Find(handle);
  if (const uint16_t error = Unusable(file)) return {error, 0};
  if (file->access == host::FileAccess::kRead) return {dos_error::kAccessDenied, 0};
  // With no host descriptor the bytes are dropped and reported as written.
  if (file->fd < 0) return {0, count};
  return RunRequest<uint16_t>({true, true, true}, [&]() -> Attempt<uint16_t> {
    if (file->device) {
      if (count == 0) return {};
    } else {
      const auto at = PointerOf(*file);
      if (!at.ok()) return Outcome<uint16_t>(at.fault);
      // The size is set straight from the pointer, with no need to move the host's offset: pointer
      // 300 in a file of 1000 bytes leaves 300, and pointer 1500 makes it 1500.
      if (count == 0) return Outcome<uint16_t>(disk_.Truncate(file->fd, at.value).fault);
      // Nothing of a write that would take the file past its largest size is written; the
      // short count says so, as for a full disk.
      if (at.value + count > kLargestDosFileSize) return Attempt<uint16_t>{{0, 0}};
      if (const host::FileFault fault = SettlePointer(*file); fault != host::FileFault::kNone) {
        return Outcome<uint16_t>(fault);
      }
    }
    const auto put = disk_.Write(file->fd, data, count);
    const auto written = static_cast<uint16_t>(put.value);
    // A fault, a full disk included, makes the pointer unknown, so the next use takes the place
    // the host really reached.
    AfterTransfer(*file, put.value, put.ok());
    // A full disk takes what fits and reports no error.
    if (put.fault == host::FileFault::kNoSpace) return Attempt<uint16_t>{{0, written}};
    return Outcome<uint16_t>(put.fault, written);
  });
}

DosResult<uint32_t> DosFiles::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  Count(dos_function::kSeek, origin, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (const uint16_t error = Unusable(file)) return {error, 0};
  if (origin > kSeekFromEnd) return {dos_error::kInvalidFunction, 0};
  // A device has no file pointer, so a seek on it succeeds and reports 0.
  if (file->device || file->fd < 0) return {0, 0};
  // A kept pointer moves without the host; the end is the host's to tell, as another program
  // may have moved it.
  if (DosFilePointer* kept = file->pointer.get();
      kept != nullptr && kept->known && origin != kSeekFromEnd) {
    // The size is passed as 0 because it is not used: seeks from the end do not come this way.
    return {0, MoveKeptPointer(*kept, offset, origin, 0)};
  }
  return RunRequest<uint32_t>({false, true, true}, [&]() -> Attempt<uint32_t> {
    if (file->pointer) {
      // The pointer moves here; the host's offset follows at the next transfer.
      const auto current = PointerOf(*file);
      // Asked for even when counting from the start or the end, because it marks the pointer as
      // known; SettlePointer would pass over a move made to an unknown one.
      if (!current.ok()) return Outcome<uint32_t>(current.fault);
      int64_t size = 0;
      if (origin == kSeekFromEnd) {
        const auto end = disk_.Size(file->fd);
        if (!end.ok()) return Outcome<uint32_t>(end.fault);
        size = end.value;
      }
      return Attempt<uint32_t>{{0, MoveKeptPointer(*file->pointer, offset, origin, size)}};
    }
    // Without a kept pointer the host's offset is the pointer. The base is fetched first and the
    // target computed here, so that a move before the start wraps as in DOS instead of being
    // refused by the host as a negative offset.
    int64_t base = 0;
    if (origin != kSeekFromStart) {
      const auto from = disk_.Seek(
          file->fd, 0,
          origin == kSeekFromCurrent ? host::SeekOrigin::kCurrent : host::SeekOrigin::kEnd);
      if (!from.ok()) return Outcome<uint32_t>(from.fault);
      base = from.value;
    }
    const uint32_t target = MovedPointer(base, offset);
    const auto moved = disk_.Seek(file->fd, target, host::SeekOrigin::kStart);
    if (!moved.ok()) return Outcome<uint32_t>(moved.fault);
    return Attempt<uint32_t>{{0, target}};
  });
}

DosResult<uint16_t> DosFiles::Duplicate(uint16_t handle) {
  Count(dos_function::kDuplicate, 0, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (const uint16_t error = Unusable(file)) return {error, 0};
  const std::optional<uint16_t> copyHandle = table_.FreeHandle();
  if (!copyHandle) return {dos_error::kTooManyOpenFiles, 0};
  return RunRequest<uint16_t>({false, false, false}, [&]() -> Attempt<uint16_t> {
    // The copy takes the access, sharing mode and identity along, and the reference to the same
    // kept pointer, so a seek through one handle moves the other.
    OpenDosFile copy = *file;
    if (file->fd >= 0) {
      // Both handles share one file pointer, as two handles of one DOS file entry do.
      const auto duplicated = disk_.Duplicate(file->fd, file->inheritable);
      if (!duplicated.ok()) return Outcome<uint16_t>(duplicated.fault);
      copy.fd = duplicated.value;
      // The new descriptor belongs to the copy even when the original's was not owned, so closing
      // the copy closes it.
      copy.ownsDescriptor = true;
    }
    table_.Put(*copyHandle, copy);
    return Attempt<uint16_t>{{0, *copyHandle}};
  });
}

DosResult<DosFileStamp> DosFiles::GetDateTime(uint16_t handle) {
  Count(dos_function::kFileDateTime, kGetFileDateTime, handle, 0);
  OpenDosFile* file = table_.Find(handle);
  if (const uint16_t error = Unusable(file)) return {error, {}};
  // With no file to ask, the answer is the present moment.
  if (file->device || file->fd < 0) return {0, DosStampFromCalendar(Now())};
  return RunRequest<DosFileStamp>({false, false, true}, [&]() -> Attempt<DosFileStamp> {
    const auto modified = disk_.ModifiedTime(file->fd);
    if (!modified.ok()) return Outcome<DosFileStamp>(modified.fault);
    for (const KeptStamp& kept : keptStamps_) {
      // The kept words count only while the host still reports the time recorded with them; once a
      // write has changed that time, the stamp is worked out from the host's.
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
  if (const uint16_t error = Unusable(file)) return {error, 0};
  if (file->device || file->fd < 0) return {0, 0};
  return RunRequest<uint16_t>({true, false, true}, [&]() -> Attempt<uint16_t> {
    const auto set = disk_.SetModifiedTime(file->fd, HostSecondsFromDosStamp(stamp));
    if (!set.ok()) return Outcome<uint16_t>(set.fault);
    // The time is read back because the host may store it more coarsely than it was given;
    // GetDateTime compares with what the host reports. If the reading fails, the call still
    // succeeds but the words are not kept.
    const auto modified = disk_.ModifiedTime(file->fd);
    if (modified.ok()) KeepStamp(file->identity, modified.value, stamp);
    return {};
  });
}

// Holds one entry for a file, found by identity, so setting a stamp again replaces the old one.
// Entries stay for the life of this object, closed files included.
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

DosResult<uint16_t> DosFiles::SetHandleCount(uint16_t count) {
  Count(dos_function::kSetHandleCount, 0, count, 0);
  if (!VersionAtLeast(3, 30)) return {dos_error::kInvalidFunction, 0};
  // A count below 20 is raised to 20, a size that needs no DOS block.
  const uint16_t entries = std::max(count, DosFileTable::kDefaultSize);
  uint16_t newSegment = 0;
  if (entries > DosFileTable::kDefaultSize) {
    // One byte per handle, rounded up to paragraphs of 16 bytes: 50 handles take (50 + 15) / 16 =
    // 4 paragraphs, and 65535 take 4096.
    const DosResult<uint16_t> block =
        machine_.dosMemory.Allocate(static_cast<uint16_t>((uint32_t{entries} + 15) / 16));
    if (!block.ok()) return {block.error, 0};
    newSegment = block.value;
  }
  // The new block is in hand before the table changes, so when memory is short the old table
  // stays. If the resize is refused, the new block is given back.
  if (!table_.Resize(entries)) {
    if (newSegment != 0) machine_.dosMemory.Free(newSegment);
    return {dos_error::kTooManyOpenFiles, 0};
  }
  // The old block goes last, so for a moment both must fit in DOS memory. At 20 handles newSegment
  // is 0, which records that no block is held.
  if (handleTableSegment_ != 0) machine_.dosMemory.Free(handleTableSegment_);
  handleTableSegment_ = newSegment;
  return {0, 0};
}

DosResult<uint16_t> DosFiles::Commit(uint16_t handle) {
  Count(dos_function::kCommit, 0, handle, 0);
  if (!VersionAtLeast(3, 30)) return {dos_error::kInvalidFunction, 0};
  OpenDosFile* file = table_.Find(handle);
  if (const uint16_t error = Unusable(file)) return {error, 0};
  // Nothing is held back for a device or a handle without a descriptor, so the call succeeds at
  // once.
  if (file->device || file->fd < 0) return {0, 0};
  return RunRequest<uint16_t>({true, true, true}, [&]() -> Attempt<uint16_t> {
    return Outcome<uint16_t>(disk_.Sync(file->fd).fault);
  });
}

// The one clock behind GetDate, GetTime and the stamp of a device. It is read anew at each call,
// so a date and a time fetched around midnight can belong to different days.
host::CalendarTime DosFiles::Now() const {
  if (settings_.localNow) return settings_.localNow();
  return host::LocalCalendarTime(host::HostWallClockSeconds());
}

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
  // The hundredths are reported as 0, so two calls within one second give the same time.
  return DosTime{static_cast<uint8_t>(now.hour), static_cast<uint8_t>(now.minute),
                 static_cast<uint8_t>(now.second), 0};
}

// Like HostDescriptor, this is a question from the host side and not a DOS call, so the observer
// is not told.
bool DosFiles::IsInheritable(uint16_t handle) {
  const OpenDosFile* file = table_.Find(handle);
  return file != nullptr && file->inheritable;
}

// The descriptor stays the table's to close. The result -1 covers both an unknown handle and one
// whose file was lost at a failed close.
int DosFiles::HostDescriptor(uint16_t handle) {
  const OpenDosFile* file = table_.Find(handle);
  return file != nullptr ? file->fd : -1;
}

}  // namespace varlisk
