// The keldo program's application list: the six registration classes, whose
// steps come with the rules, so far register nothing.
#include "migr_test_support.h"
#include "migrator/MigrControl.h"
#include "migrator/Migrator.h"
#include "platform/log/LogStream.h"

namespace {

class AppInits : public mt::ScratchTest {};

TEST_F(AppInits, EveryApplicationRegistersThroughTheMigrator) {
  ASSERT_EQ(0, LogStream::init("logfile.log", true));
  migApplicationInits();
  LogStream::close();
  EXPECT_EQ(0, Migrator::getInstance()->registrationCount());
  EXPECT_NE(std::string::npos,
            mt::readText("trc.log").find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  EXPECT_TRUE(mt::reports().empty());
  Migrator::deleteInstance();
}

}  // namespace
