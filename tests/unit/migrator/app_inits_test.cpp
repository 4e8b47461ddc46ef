// The keldo program's application list: the six registration classes; so far
// only the MgchMgsl steps from 3.3 to 3.5 are there to register.
#include "migr_test_support.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrControl.h"
#include "migrator/Migrator.h"
#include "platform/log/LogStream.h"

namespace {

class AppInits : public mt::ScratchTest {};

TEST_F(AppInits, EveryApplicationRegistersThroughTheMigrator) {
  mt::writeText("t.cfg",
                "START_PATH_CFG\nreleasetodbversion = [ {3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {3.5.01,A3.501} ]\n"
                "cloningpaths = [ {A3.500,A3.501} ]\nmigrpaths = [ {A3.300,A3.400}, {A3.400,A3.500} ]\nEND_PATH_CFG\n");
  MigrConfig::setConfigFielName("t.cfg");
  ASSERT_EQ(0, LogStream::init("logfile.log", true));
  migApplicationInits();
  LogStream::close();
  EXPECT_EQ(2, Migrator::getInstance()->registrationCount());
  EXPECT_NE(std::string::npos,
            mt::readText("trc.log").find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  for (const mt::Report& r : mt::reports()) ADD_FAILURE() << r.info;
  Migrator::deleteInstance();
  MigrConfig::deleteFileInstance();
}

}  // namespace
