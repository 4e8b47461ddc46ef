/*
 * Drops root in a forked child, so permission tests behave as they would for an ordinary user. The
 * working tree is chowned to id 65534, and then groups, group id and user id are set to it, in
 * that order.
 */
#include "unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace testsupport {

namespace {

constexpr unsigned unprivilegedId = 65534;

bool handOver(const std::filesystem::path& path) {
  // lchown changes a link itself, never its target.
  return ::lchown(path.c_str(), unprivilegedId, unprivilegedId) == 0;
}

}  // namespace

bool becomeUnprivileged() {
  if (::geteuid() != 0) return true;
  bool handed = handOver(".");
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec))
    handed = handOver(it->path()) && handed;
  // Groups and gid are set before the uid, since after setresuid the process can no longer change
  // them.
  return handed && !ec && ::setgroups(0, nullptr) == 0 &&
         ::setresgid(unprivilegedId, unprivilegedId, unprivilegedId) == 0 &&
         ::setresuid(unprivilegedId, unprivilegedId, unprivilegedId) == 0;
}

bool runUnprivileged(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (!becomeUnprivileged()) {
      std::fputs("could not become an unprivileged user\n", stderr);
      _exit(2);
    }
    body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent; status 1
    // carries a failed assertion back.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
