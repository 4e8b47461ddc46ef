// Loaded into a program under test (LD_PRELOAD): right after a rename onto a
// name whose last component is $KELDO_STOP_AFTER_RENAME succeeds, the process
// stops itself (SIGSTOP), so that a test acts at the moment a file has taken
// that name and then lets it go on (SIGCONT). Every rename call of the C
// library is covered; the renames themselves are the library's.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>

namespace {

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

int stopAfter(int rc, const char* to) {
  const char* name = std::getenv("KELDO_STOP_AFTER_RENAME");
  if (rc != 0 || name == nullptr || to == nullptr) return rc;
  const char* slash = std::strrchr(to, '/');
  if (std::strcmp(slash != nullptr ? slash + 1 : to, name) == 0) ::raise(SIGSTOP);
  return rc;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  return stopAfter(real(from, to), to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  return stopAfter(real(fromDir, from, toDir, to), to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return stopAfter(real(fromDir, from, toDir, to, flags), to);
}
