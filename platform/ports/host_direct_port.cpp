// Real backend: the machine's I/O ports, for machines that still have a game port.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ports/port_io.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PORTMON_HAVE_IOPERM 1
#endif

namespace platform {
namespace {

#ifdef PORTMON_HAVE_IOPERM
// Port instructions straight from the process, after ioperm granted the port.
class IopermPort : public PortDevice {
 public:
  Byte Read(Word port) override { return inb(port); }
  void Write(Word port, Byte value) override { outb(value, port); }
};
#endif

// The kernel's /dev/port: offset N is I/O port N.
class DevPortFile : public PortDevice {
 public:
  explicit DevPortFile(int fd) : fd_(fd) {}
  ~DevPortFile() override { close(fd_); }
  DevPortFile(const DevPortFile&) = delete;
  DevPortFile& operator=(const DevPortFile&) = delete;

  Byte Read(Word port) override {
    unsigned char value = 0xFF;
    if (pread(fd_, &value, 1, port) != 1) return 0xFF;
    return value;
  }
  void Write(Word port, Byte value) override {
    if (pwrite(fd_, &value, 1, port) != 1) return;  // a lost write only leaves the timers be
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<PortDevice> OpenDirectPort(std::string& error) {
  std::string ioperm_reason = "port instructions are not available on this processor";
#ifdef PORTMON_HAVE_IOPERM
  if (ioperm(kGamePort, 1, 1) == 0) return std::make_unique<IopermPort>();
  ioperm_reason = std::string("ioperm: ") + std::strerror(errno);
#endif
  const int fd = open("/dev/port", O_RDWR | O_CLOEXEC);
  if (fd >= 0) return std::make_unique<DevPortFile>(fd);
  error = ioperm_reason + "; /dev/port: " + std::strerror(errno);
  return nullptr;
}

}  // namespace platform
