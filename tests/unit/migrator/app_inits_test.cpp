// The keldo program's application list: the six registration classes and the
// steps they register, the MgchEqsl ones only where this configuration has
// their path.
#include "migr_test_support.h"
#include "migrator/MigrConfig.h"
#include "migrator/MigrControl.h"
#include "migrator/Migrator.h"
#include "platform/log/LogStream.h"

namespace {

class AppInits : public mt::ScratchTest {};

TEST_F(AppInits, EveryApplicationRegistersThroughTheMigrator) {
  // The sample configuration's releases and paths.
  mt::writeText("t.cfg",
                "START_PATH_CFG\n"
                "releasetodbversion = [\n"
                " {2.2,A2.200}, {2.3,A2.300},\n"
                " {3.3,A3.300}, {3.4,A3.400}, {3.5,A3.500}, {3.6,A3.600}, {3.7,A3.700}, {4.0,A4.000}, {4.0.10,A4.200}, {4.1,A4.100},\n"
                " {4.2,A4.200}, {4.3,A4.300}, {4.3.01,A4.301}, {4.4,A4.400}, {4.4.07,A4.407}, {4.5,A4.500}, {4.6,A4.600}, {5.0,A5.000},\n"
                " {5.1,A5.100}, {5.2,A5.200}, {5.3,A5.300}, {5.3.01,A5.301}, {5.4,A5.400}, {5.5,A5.500},\n"
                " {5.5.01,A5.501}, {5.5.02,A5.502}, {5.6,A5.600}, {5.6.01,A5.601}, {5.6.02,A5.602}, {5.7,A5.700},\n"
                " {5.7.01,A5.701}, {5.8,A5.800}, {6.0,A6.000}\n"
                "]\n"
                "cloningpaths = [ {A5.300,A5.301} ]\n"
                "migrpaths = [\n"
                " {A2.200,A2.300},\n"
                " {A3.300,A3.400}, {A3.400,A3.500}, {A3.500,A3.600}, {A3.600,A3.700}, {A3.700,A4.000}, {A4.000,A4.100},\n"
                " {A4.100,A4.200}, {A4.200,A4.300}, {A4.300,A4.400}, {A4.300,A4.301}, {A4.400,A4.500}, {A4.500,A4.600},\n"
                " {A4.600,A5.000}, {A5.000,A5.100}, {A4.407,A5.200}, {A5.100,A5.200}, {A5.200,A5.300}, {A5.300,A5.301},\n"
                " {A5.301,A5.400}, {A5.400,A5.500}, {A5.500,A5.501}, {A5.501,A5.502}, {A5.502,A5.600}, {A5.600,A5.601},\n"
                " {A5.601,A5.700}, {A5.602,A5.701}, {A5.700,A5.701}, {A5.701,A5.800}, {A5.800,A6.000}\n"
                "]\n"
                "END_PATH_CFG\n");
  // The configuration file is named before migApplicationInits runs.
  MigrConfig::setConfigFielName("t.cfg");
  ASSERT_EQ(0, LogStream::init("logfile.log", true));
  migApplicationInits();
  LogStream::close();
  // MgchMgsl 17, MgchEqsl 8, MgchUpsl 22, trap 4, UdroSysV 1, Alarm 7.
  EXPECT_EQ(17 + 8 + 22 + 4 + 1 + 7, Migrator::getInstance()->registrationCount());
  EXPECT_NE(std::string::npos,
            mt::readText("trc.log").find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  // In trc.log, the eqsl registration line comes before the mgi one.
  EXPECT_LT(mt::readText("trc.log").find("register mgsl_eqsl when we are compiled in to zavo keldo\n"),
            mt::readText("trc.log").find("register mgsl_mgi when we are compiled in to zavo keldo\n"));
  // The MgchEqsl steps beyond 4.2 are refused here.
  for (const mt::Report& r : mt::reports())
    if (r.info.rfind("!!WARNING!!Invalid Reg by MgchEqsl from", 0) != 0) ADD_FAILURE() << r.info;
  // Every captured report must be a MgchEqsl refusal; any other report was already added as a
  // failure. The singletons are then deleted.
  Migrator::deleteInstance();
  MigrConfig::deleteFileInstance();
}

}  // namespace
