// The node file system behind the file layer: linking it installs its shell
// entries, console and error record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nodefs/FsCfError.h"
#include "nodefs/NodeShell.h"
#include "platform/fsapi/fsapi.h"
#include "platform/fshost/fs_host.h"
#include "platform/fshost/fs_nodefs.h"

namespace {

// Collects what the console callback receives. keepSent reports every byte as sent.
std::string sent_g;
int keepSent(const char* buffer, int nbytes, std::uint32_t) {
  sent_g.append(buffer, static_cast<std::size_t>(nbytes));
  return nbytes;
}

class NodeFsInstall : public testing::Test {
 protected:
  void SetUp() override {
    FSinit();
    FProcContainer::initFProc();
    // keepSent is the second callback. The registration must return 1, and output sent before the
    // clear is discarded.
    t_fsProcessCbks cbks{nullptr, keepSent, 0, 0, nullptr};
    EXPECT_EQ(1, FSprocessCbks(&cbks));
    sent_g.clear();
  }
};

TEST_F(NodeFsInstall, TheFileLayerCallsTheNodeFileSystem) {
  EXPECT_EQ(&shellInit, fsNodeFs().shellInit);
  EXPECT_EQ(&command_interpreter, local_fsAccess_table.shell_call);
  EXPECT_EQ(&PRINT_FIX, fsNodeFs().printFix);
  char name[] = "prog";
  // An unknown program name prints the not-found line on the console.
  local_fsAccess_table.runexec_call(name, name);
  EXPECT_EQ("Command not found. Type 'help' to see supported commands.\r\n", sent_g);
}

TEST_F(NodeFsInstall, PrintKeepsAtMost511Characters) {
  const std::string text(600, 'p');
  // PRINT returns the full formatted length of 600, but only 511 characters reach the console.
  EXPECT_EQ(600, PRINT("%s", text.c_str()));
  EXPECT_EQ(std::string(511, 'p'), sent_g);
  sent_g.clear();
  EXPECT_EQ(7, PRINT("%d %s\r\n", 12, "ab"));
  EXPECT_EQ("12 ab\r\n", sent_g);
}

TEST_F(NodeFsInstall, TheKeeperHasNoDiskAndTellsTheFileLayer) {
  static s_cf_error got;
  static int calls = 0;
  // A capture-free lambda converts to a plain function pointer, which is why its results go into
  // static locals. Registration calls the handler once at once with a state that is not fatal.
  fsRegisterErrorHandler([](s_cf_error* state) {
    got = *state;
    ++calls;
    return 0;
  });
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0u, got.fatalError);

  s_cf_error fatal{};
  fatal.fatalError = 1;
  fatal.status = 4;
  // A fatal error is handed straight to the registered handler with its status.
  cfErrorStorage_g.notifyFatalError(fatal);
  EXPECT_EQ(2, calls);
  EXPECT_EQ(1u, got.fatalError);
  EXPECT_EQ(4, got.status);
  s_cf_error stored;
  cfErrorStorage_g.getState(stored);
  EXPECT_EQ(0u, stored.fatalError);  // nowhere to keep it
}

}  // namespace
