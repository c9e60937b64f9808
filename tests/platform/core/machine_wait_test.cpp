// What the machine tells each device around its sleeps: a device learns whether its own
// descriptor had news, whatever devices without a descriptor stand before it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <vector>

#include "platform/core/device.h"
#include "platform/dos/machine.h"

namespace varlisk {
namespace {

class WaitingDevice final : public Device {
 public:
  explicit WaitingDevice(int fd = -1) : fd_(fd) {}
  int WaitDescriptor() const override { return fd_; }
  void BeforeWait(bool newsEndsWait) override { newsEndsWait_ = newsEndsWait; }
  void AfterWait(bool descriptorQuiet) override { descriptorQuiet_ = descriptorQuiet; }

  std::optional<bool> newsEndsWait_;
  std::optional<bool> descriptorQuiet_;

 private:
  int fd_;
};

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_.data()), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int reader() const { return fds_[0]; }
  void Write() { ASSERT_EQ(write(fds_[1], "k", 1), 1); }

 private:
  std::array<int, 2> fds_{-1, -1};
};

TEST(MachineWait, EachDeviceHearsWhetherItsOwnDescriptorHadNews) {
  Pipe quiet;
  Pipe withNews;
  withNews.Write();
  // Devices without a descriptor before, between and after the ones with one.
  WaitingDevice none1, quietOne(quiet.reader()), none2, newsOne(withNews.reader()), none3;
  const std::vector<WaitingDevice*> devices{&none1, &quietOne, &none2, &newsOne, &none3};
  Machine machine;  // the host's clock and poll(2)
  for (WaitingDevice* device : devices) machine.cpu.AttachDevice(device);

  machine.Idle(1'000'000);  // the news ends it at once
  for (WaitingDevice* device : devices) EXPECT_EQ(device->newsEndsWait_, true);
  EXPECT_EQ(none1.descriptorQuiet_, false) << "a device without a descriptor may have news";
  EXPECT_EQ(quietOne.descriptorQuiet_, true);
  EXPECT_EQ(none2.descriptorQuiet_, false);
  EXPECT_EQ(newsOne.descriptorQuiet_, false);
  EXPECT_EQ(none3.descriptorQuiet_, false);

  // A step without a sleep begins with BeforeWait too, and no wait ends.
  for (WaitingDevice* device : devices) device->descriptorQuiet_.reset();
  machine.Idle(0, Machine::IdleDelivery::kAllThatIsThere);
  for (WaitingDevice* device : devices) {
    EXPECT_EQ(device->newsEndsWait_, false);
    EXPECT_FALSE(device->descriptorQuiet_.has_value());
  }
  for (WaitingDevice* device : devices) machine.cpu.DetachDevice(device);
}

}  // namespace
}  // namespace varlisk
