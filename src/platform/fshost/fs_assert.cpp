#include "platform/fshost/fs_assert.h"

#include <cstdio>
#include <cstdlib>

#include "platform/common/dbg_output.h"
#include "platform/common/std_out.h"
#include "platform/fshost/fs_pid.h"

namespace {

t_fsAssertEnd assertEnd_g = nullptr;

}  // namespace

void fsSetAssertEnd(t_fsAssertEnd end) { assertEnd_g = end; }

// Written like the C library's own assertion message; the build defines
// NDEBUG, so the library's assert is not there to call.
void fsPlatformAssertFail(const char* expression, const char* file, int line) {
  std_err_printf("%s:%d: Assertion `%s' failed.\n", file, line, expression);
  if (assertEnd_g) assertEnd_g();
  std::abort();
}

void UdroFsAssert(const char* expression, const char* file, int line) {
  dbg_printf("assert error: %s in file: %s, line: %d \r\n", expression, file, line);
  unlink_pid();
  fsPlatformAssertFail("1==2", "src/FSHOST/FSKRNL/fs_assert", 11);
}
