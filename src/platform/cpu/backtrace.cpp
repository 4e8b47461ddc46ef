#include "platform/cpu/backtrace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "exec/exec_show.h"

namespace {

// A frame record: the caller's frame pointer, then the return address.
constexpr kword frameWords = 2;
constexpr kword wordSize = sizeof(kword);

ssize_t probe_write(int fd, const void* address, std::size_t length) {
#if KELDO_SANITIZE
  // The address checker's wrapper of write() checks the buffer itself and would
  // report the very word the probe asks about; only the kernel may judge it.
  return syscall(SYS_write, fd, address, length);
#else
  return write(fd, address, length);
#endif
}

bool frame_is_walkable(kword frame, kword start_fp, kword stack_low, kword stack_high) {
  if (frame < start_fp || frame < stack_low) return false;
  if (frame % wordSize != 0) return false;
  if (frame > stack_high || stack_high - frame < frameWords * wordSize) return false;
  const kword* record = reinterpret_cast<const kword*>(frame);
  return is_valid_address(record) && is_valid_address(record + 1);
}

}  // namespace

bool is_valid_address(const void* address) {
  int fds[2];
  // Without a pipe the probe cannot judge; the walk's bounds still hold.
  if (pipe(fds) != 0) return true;
  bool valid = !(probe_write(fds[1], address, wordSize) < 0 && errno == EFAULT);
  close(fds[0]);
  close(fds[1]);
  return valid;
}

// Stale frames of a running task may lie where the address checker keeps its
// own marks; the walk only reads words the probe has accepted.
__attribute__((no_sanitize("address")))
int backtrace_from(kword ip, kword fp, kword stack_low, kword stack_high, kword* ips, int capacity) {
  if (ips == nullptr || capacity <= 0) return 0;
  int count = 0;
  ips[count++] = ip;
  kword frame = fp;
  while (count < capacity && frame_is_walkable(frame, fp, stack_low, stack_high)) {
    const kword* record = reinterpret_cast<const kword*>(frame);
    kword return_address = record[1];
    if (return_address == 0) break;
    ips[count++] = return_address;
    frame = record[0];
  }
  return count;
}

void _CPU_Context_get_backtrace(const Context_Control* context, const void* stack_area,
                                std::size_t stack_size, kword* ips, int* size) {
  if (ips == nullptr || size == nullptr) return;
  kword sp = 0, ip = 0, fp = 0;
  _CPU_Port_get()->context_registers(context, &sp, &ip, &fp);
  kword low = reinterpret_cast<kword>(stack_area);
  *size = backtrace_from(ip, fp, low, low + stack_size, ips, *size);
}

rtems_status_code rtems_task_get_backtrace(rtems_id id, kword* ips, int* size) {
  Exec_task_info info;
  rtems_status_code status = exec_task_info(id, &info);
  if (status == RTEMS_INVALID_ID || status == RTEMS_INVALID_NODE) return RTEMS_INVALID_ID;
  if (status != RTEMS_SUCCESSFUL) return RTEMS_INTERNAL_ERROR;
  _CPU_Context_get_backtrace(exec_task_context(info.tcb), info.stack_area, info.stack_size, ips, size);
  return RTEMS_SUCCESSFUL;
}
