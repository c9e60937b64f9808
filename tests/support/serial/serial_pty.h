#pragma once
// A pty pair for tests and measurements that run the serial port on a real pty: the program's
// side opens the slave by name, the test plays the peer on the master.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

namespace varlisk::testing {

class PtyPair {
 public:
  PtyPair();  // opens the pair; ok() tells whether it worked
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slaveName() const { return slaveName_; }
  int master() const { return master_; }
  // The test's own descriptor on the slave: its termios are the kernel's for every opener.
  int slave() const { return slave_; }
  // The peer goes away: the program's side then reads end of file and EIO.
  void CloseMaster();

  // The peer's side.
  void Write(std::string_view bytes);
  // Writes and waits (up to 10 s of real time) until the slave side has taken the bytes in, or
  // its line discipline is full, so that a read there on a fake clock finds them: the kernel
  // moves them over on its own time.
  void WriteAndSettle(std::string_view bytes);
  // Bytes waiting to be read on the slave side.
  size_t SlaveHolds() const;
  // Reads until count bytes have come or timeoutMillis of quiet have passed.
  std::string Read(size_t count, int timeoutMillis);

  // The slave's termios as the kernel holds it, taken apart with <termios.h> itself.
  struct LineReport {
    uint32_t bitsPerSecond = 0;  // from the standard speed code; 0 for other codes
    int dataBits = 0;
    bool parity = false;
    bool twoStopBits = false;
    bool clocal = false;
    bool hupcl = false;
    bool canonical = false;
    bool echo = false;
    bool outputProcessing = false;
  };
  LineReport Report() const;

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open so the pair lives while the program opens and closes its side
  std::string slaveName_;
};

// Writes the numbered byte pattern (NumberedBytes) to a descriptor at a paced rate from a
// thread of its own, in bursts every millisecond, as a serial driver hands bytes on.
class PacedWriter {
 public:
  PacedWriter(int fd, uint32_t bytesPerSecond, uint64_t totalBytes);
  ~PacedWriter();
  void Stop();
  void Join();
  uint64_t written() const { return written_.load(); }

 private:
  void Run(int fd, uint32_t bytesPerSecond, uint64_t totalBytes);
  std::atomic<uint64_t> written_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// CPU time the calling thread has used, in seconds.
double ThreadCpuSeconds();
// Wall-clock seconds from a monotonic clock.
double WallSeconds();

}  // namespace varlisk::testing
