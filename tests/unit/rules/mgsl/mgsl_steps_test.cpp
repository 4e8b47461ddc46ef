// The MgchMgsl steps 3.3 to 3.4 and 3.4 to 3.5 on containers made here: the
// current one opened read-only, its copy read-write, the trace read back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "datamngt/api/Database.h"
#include "datamngt/api/Extent.h"
#include "db_test_database.h"
#include "db_test_support.h"
#include "platform/fsapi/File.h"
#include "platform/log/LogStream.h"
#include "rules/mgsl/MgchMgslMigr_R33V_To_R34V.h"
#include "rules/mgsl/MgchMgslMigr_R34V_To_R35V.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

template <class T>
void add(d_Database& db, const std::function<void(T&)>& set) {
  d_Extent<T> extent(&db);
  d_Ref<T> rec = extent.newObject();
  ASSERT_TRUE(rec.isValid());
  set(*rec.get());
  extent.saveObject(rec);
}

// A sound MGI record (3.3 layout and the later ones share these fields).
template <class T>
void soundMgi(T& r) {
  r.set_MGIId(1);
  r.set_peerMg(2);
  r.set_MGCVLAN(3);
  r.set_SGId(4);
  r.set_MGIIP(0x0A000001);
  r.set_priIP(6);
  r.set_secIP(7);
  r.set_nextHop(8);
  r.set_subnet(9);
  r.set_MGIPort(2944);
  r.set_priPort(11);
  r.set_secPort(12);
  kitSetTextFull(r.userLab_m, 36, std::string(36, 'u').c_str());
  r.set_mgcType(12);
  r.set_admst(1);
  r.set_IPConf(1);
  r.set_PRTConf(5);
  r.set_SRTConf(6);
}

void soundExt(MigrMegacoExtTbl34V& r) {
  r.set_MGIId(1);
  r.set_TmFmtTp(1);
  r.set_PtFmtS("pt");
  r.set_MAXRtr(7);
  r.set_ActHbMd(1);
  r.set_PsvHbMd(3);
  r.set_RTRMD(2);
  r.set_RTRTM(100);
}

template <class T>
int tableState(d_Database& db) {
  d_Extent<T> extent(&db);
  bool diff = false;
  if (!extent.isClassSchemaPresent(diff)) return -1;
  return static_cast<int>(extent.cardinality());
}

class MgslSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    FsDirectory::chdir("/");
    ASSERT_EQ(0, LogStream::init("run.log", true));
  }
  void TearDown() override { LogStream::close(); }
  void build(const std::function<void(d_Database&)>& fill) {
    for (const char* name : {"f", "t"}) {
      d_Database db;
      dbt::openDb(db, name, d_Database::readWrite);
      fill(db);
      db.close();
    }
    dbt::openDb(from, "f", d_Database::readOnly);
    dbt::openDb(to, "t", d_Database::readWrite);
  }
  void close() {
    from.close();
    to.close();
  }
  bool traced(const std::string& line) { return dbt::readFile("trc.log").find(line + "\n") != std::string::npos; }

  dbt::TempDir dir;
  d_Database from;
  d_Database to;
};

TEST_F(MgslSteps, R33CopiesTheMgiRecordWithItsFullLabel) {
  build([](d_Database& db) { add<MigrMGIMGSL33V>(db, soundMgi<MigrMGIMGSL33V>); });
  MgchMgslMigr_R33V_To_R34V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(-1, tableState<MigrMGIMGSL33V>(to));
  ASSERT_EQ(1, tableState<MigrMGIMGSLTbl34V>(to));
  {
    d_Extent<MigrMGIMGSLTbl34V> extent(&to);
    d_Ref<MigrMGIMGSLTbl34V> r = extent.getFirst();
    MigrMGIMGSLTbl34V expected;
    soundMgi(expected);
    d_ClassDescription cd = r->getClassDescription(r.get());
    for (std::uint16_t i = 0; i < cd.getNbrAttributes(); ++i) {
      const T_AttributeDes& a = cd.getAttributeDescription(i);
      EXPECT_EQ(0, std::memcmp(reinterpret_cast<const char*>(r.get()) + a.offset,
                               reinterpret_cast<const char*>(&expected) + a.offset, a.attrLength))
          << a.attrName;
    }
    EXPECT_EQ(36u, std::strlen(r->get_userLab()));
  }
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced(" migarte the MGIMGSLTbl table from VOZUR release3.3 to 3.4"));
  EXPECT_TRUE(traced("1 records migarted in the MGIMGSLTbl table from VOZUR release3.3 to 3.4"));
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in MGSL_MGIInfo table"));
}

TEST_F(MgslSteps, R33FailsWithoutItsTable) {
  build([](d_Database&) {});
  MgchMgslMigr_R33V_To_R34V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  EXPECT_EQ(-1, tableState<MigrMGIMGSLTbl34V>(to));
  close();
  EXPECT_TRUE(traced("isClassSchemaPresent returned false: MGIMGSLTable_33v Table not found."));
}

// Each out-of-range value fails the check, which still writes its OK text;
// the bound values pass.
TEST_F(MgslSteps, MgiRangeChecks) {
  struct Case {
    const char* what;
    std::function<void(MigrMGIMGSLTbl35V&)> change;
    MigrCode::MigrationStatus status;
    const char* count;
  } const cases[] = {
      {"mgcType 13", [](MigrMGIMGSLTbl35V& r) { r.set_mgcType(13); }, MigrCode::migrStatFail, "  0 out of 1"},
      {"mgcType 0", [](MigrMGIMGSLTbl35V& r) { r.set_mgcType(0); }, MigrCode::migrStatFail, "  0 out of 1"},
      {"MGIPort 1024", [](MigrMGIMGSLTbl35V& r) { r.set_MGIPort(1024); }, MigrCode::migrStatFail, "  0 out of 1"},
      {"MGIPort 65535", [](MigrMGIMGSLTbl35V& r) { r.set_MGIPort(65535); }, MigrCode::migrStatFail, "  0 out of 1"},
      {"admst 2", [](MigrMGIMGSLTbl35V& r) { r.set_admst(2); }, MigrCode::migrStatFail, "  0 out of 1"},
      {"IPConf 2", [](MigrMGIMGSLTbl35V& r) { r.set_IPConf(2); }, MigrCode::migrStatFail, "  0 out of 1"},
      {"bounds", [](MigrMGIMGSLTbl35V& r) { r.set_mgcType(1); r.set_MGIPort(1025); r.set_admst(0); },
       MigrCode::migrStatOK, "  1 out of 1"},
      {"MGIPort 65534", [](MigrMGIMGSLTbl35V& r) { r.set_MGIPort(65534); }, MigrCode::migrStatOK, "  1 out of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogStream::close();
    dbt::TempDir caseDir;
    FsDirectory::chdir("/");
    ASSERT_EQ(0, LogStream::init("run.log", true));
    build([&](d_Database& db) {
      add<MigrMGIMGSLTbl35V>(db, [&](MigrMGIMGSLTbl35V& r) {
        soundMgi(r);
        c.change(r);
      });
    });
    MgchMgslMigr_R34V_To_R35V step;
    EXPECT_EQ(c.status, step.consistencyCheckFunction(&to));
    close();
    EXPECT_TRUE(traced(std::string(c.count) + " records consistency checked OK in MGSL_MGIInfo table"));
    EXPECT_TRUE(traced("  0 out of 0 records consistency checked OK in MGSL_MGIExt table"));
    LogStream::close();
  }
  ASSERT_EQ(0, LogStream::init("run.log", true));
}

TEST_F(MgslSteps, R34BringsRetransmissionIntoRange) {
  struct Case {
    d_ULong mode, timer, newMode, newTimer;
  } const cases[] = {{0, 99, 1, 4000}, {3, 100, 1, 100}, {2, 4000, 2, 4000}, {1, 4001, 1, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.timer));
    LogStream::close();
    dbt::TempDir caseDir;
    FsDirectory::chdir("/");
    ASSERT_EQ(0, LogStream::init("run.log", true));
    build([&](d_Database& db) {
      add<MigrMegacoExtTbl34V>(db, [&](MigrMegacoExtTbl34V& r) {
        soundExt(r);
        r.set_RTRMD(c.mode);
        r.set_RTRTM(c.timer);
      });
    });
    MgchMgslMigr_R34V_To_R35V step;
    EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
    {
      d_Extent<MigrMGSLMGIExtTbl35V> extent(&to);
      d_Ref<MigrMGSLMGIExtTbl35V> r = extent.getFirst();
      ASSERT_TRUE(r.isValid());
      EXPECT_EQ(c.newMode, r->get_RTRMD());
      EXPECT_EQ(c.newTimer, r->get_RTRTM());
      EXPECT_STREQ("pt", r->get_PtFmtS());
    }
    EXPECT_EQ(-1, tableState<MigrMegacoExtTbl34V>(to));
    close();
    EXPECT_TRUE(traced(" the number of record0"));
    LogStream::close();
  }
  ASSERT_EQ(0, LogStream::init("run.log", true));
}

TEST_F(MgslSteps, R34WithoutMgiListMigratesTheOthers) {
  build([](d_Database& db) {
    add<MigrMGIMGSLTbl34V>(db, soundMgi<MigrMGIMGSLTbl34V>);
    add<MigrMGSLSGITbl34V>(db, [](MigrMGSLSGITbl34V& r) {
      r.set_SGIId(5);
      r.set_priConf(1);
    });
    add<MigrMegacoExtTbl34V>(db, soundExt);
  });
  MgchMgslMigr_R34V_To_R35V step;
  EXPECT_EQ(MigrCode::migrStatOK, step.migrationFunction(&from, &to));
  EXPECT_EQ(1, tableState<MigrMGIMGSLTbl35V>(to));
  EXPECT_EQ(-1, tableState<MigrMGSLMGITbl35V>(to));
  EXPECT_EQ(1, tableState<MigrMGSLSGITbl35V>(to));
  EXPECT_EQ(1, tableState<MigrMGSLMGIExtTbl35V>(to));
  for (int state : {tableState<MigrMGIMGSLTbl34V>(to), tableState<MigrMGSLSGITbl34V>(to),
                    tableState<MigrMegacoExtTbl34V>(to)})
    EXPECT_EQ(-1, state);
  EXPECT_EQ(MigrCode::migrStatOK, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced("isClassSchemaPresent returned false: MGSL_Table  not found."));
  EXPECT_TRUE(traced("1 records migarted in the SGIMGSLTable  from VOZUR release3.4 to 3.5"));
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in MGSL_MGIExt table"));
}

TEST_F(MgslSteps, R34SecondExtensionRecordFailsTheStep) {
  build([](d_Database& db) {
    add<MigrMegacoExtTbl34V>(db, soundExt);
    add<MigrMegacoExtTbl34V>(db, soundExt);
    add<MigrMGSLMGITbl34V>(db, [](MigrMGSLMGITbl34V& r) { r.set_idMGI(9); });
  });
  MgchMgslMigr_R34V_To_R35V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.migrationFunction(&from, &to));
  EXPECT_EQ(1, tableState<MigrMGSLMGIExtTbl35V>(to));
  EXPECT_EQ(1, tableState<MigrMGSLMGITbl35V>(to));
  close();
  EXPECT_TRUE(traced(" the number of record1"));
  EXPECT_TRUE(traced("   ERROR: MGSLMGIExtTbl35VEntry.isValid() failed: max nbr of object/records reached"));
  EXPECT_TRUE(traced("   ERROR: 2 records found in old table"));
  EXPECT_TRUE(traced("   ERROR: 1 records  migrated to new table"));
  EXPECT_FALSE(traced("1 records migarted in the MGSL_MGIExt  from VOZUR release3.4 to 3.5"));
}

TEST_F(MgslSteps, R34ExtensionCheckFailsOnTimeFormat) {
  build([](d_Database& db) {
    add<MigrMGIMGSLTbl35V>(db, soundMgi<MigrMGIMGSLTbl35V>);
    add<MigrMGSLMGIExtTbl35V>(db, [](MigrMGSLMGIExtTbl35V& r) {
      r.set_TmFmtTp(0);
      r.set_MAXRtr(7);
      r.set_ActHbMd(1);
      r.set_PsvHbMd(1);
      r.set_RTRMD(1);
    });
  });
  MgchMgslMigr_R34V_To_R35V step;
  EXPECT_EQ(MigrCode::migrStatFail, step.consistencyCheckFunction(&to));
  close();
  EXPECT_TRUE(traced("  1 out of 1 records consistency checked OK in MGSL_MGIInfo table"));
  EXPECT_TRUE(traced("  0 out of 1 records consistency checked OK in MGSL_MGIExt table"));
}

}  // namespace
