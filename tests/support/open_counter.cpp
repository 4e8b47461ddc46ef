/*
 * Wraps open and open64 for the whole process, adding one to hostOpens on each call and then
 * passing the call to the next definition the dynamic linker finds.
 */
#include "open_counter.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>

long hostOpens = 0;

namespace {

typedef int (*open_fn)(const char*, int, ...);

int realOpen(const char* name, const char* path, int flags, va_list args) {
  static open_fn next = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, name));
  ++hostOpens;
  // The variadic mode argument is read only when O_CREAT is set; otherwise 0 is passed.
  mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  return next(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = realOpen("open", path, flags, args);
  va_end(args);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = realOpen("open64", path, flags, args);
  va_end(args);
  return fd;
}
