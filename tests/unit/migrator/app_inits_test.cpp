// The keldo program's application list: the six registration classes; so far
// the MgchMgsl steps from 3.3 to 5.5 and the MgchEqsl steps are there to
// register, the MgchEqsl ones only where this configuration has their path.
#include "migr_test_support.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrControl.h"
#include "migrator/Migrator.h"
#include "platform/log/LogStream.h"

namespace {

class AppInits : public mt::ScratchTest {};

TEST_F(AppInits, EveryApplicationRegistersThroughTheMigrator) {
  mt::writeText("t.cfg",
                "START_PATH_CFG\nreleasetodbversion = [ {3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {3.5.01,A3.501},"
                " {3.6,A3.600}, {3.7,A3.700}, {4.0,A4.000}, {4.1,A4.100}, {4.2,A4.200}, {4.3,A4.300},"
                " {4.4,A4.400}, {4.4.07,A4.407}, {4.6,A4.600}, {5.0,A5.000}, {5.1,A5.100}, {5.2,A5.200}, {5.3,A5.300},"
                " {5.3.01,A5.301}, {5.4,A5.400}, {5.5,A5.500} ]\ncloningpaths = [ {A3.500,A3.501}, {A5.300,A5.301} ]\n"
                "migrpaths = [ {A3.300,A3.400}, {A3.400,A3.500}, {A3.500,A3.600}, {A3.600,A3.700}, {A3.700,A4.000},"
                " {A4.000,A4.100}, {A4.100,A4.200}, {A4.200,A4.300}, {A4.300,A4.400}, {A4.600,A5.000},"
                " {A5.000,A5.100}, {A4.407,A5.200}, {A5.100,A5.200}, {A5.200,A5.300}, {A5.300,A5.301},"
                " {A5.301,A5.400}, {A5.400,A5.500} ]\nEND_PATH_CFG\n");
  MigrConfig::setConfigFielName("t.cfg");
  ASSERT_EQ(0, LogStream::init("logfile.log", true));
  migApplicationInits();
  LogStream::close();
  EXPECT_EQ(17 + 8, Migrator::getInstance()->registrationCount());
  EXPECT_NE(std::string::npos,
            mt::readText("trc.log").find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  EXPECT_LT(mt::readText("trc.log").find("register mgsl_eqsl when we are compiled in to zavo keldo\n"),
            mt::readText("trc.log").find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  // The MgchEqsl steps beyond 4.2 are refused here.
  for (const mt::Report& r : mt::reports())
    if (r.info.rfind("!!WARNING!!Invalid Reg by MgchEqsl from", 0) != 0) ADD_FAILURE() << r.info;
  Migrator::deleteInstance();
  MigrConfig::deleteFileInstance();
}

}  // namespace
