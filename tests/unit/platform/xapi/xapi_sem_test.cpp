// Semaphores, mutexes and the scoped lock.
#include <gtest/gtest.h>

#include <string>

#include "exec/exec_show.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_sem.h"
#include "xapi_test_support.h"

namespace {

// Each test starts with no reports and OS calls allowed; TearDown turns them off again.
class XapiSem : public testing::Test {
 protected:
  void SetUp() override {
    xt::clearReports();
    xt::allowOsCalls(true);
  }
  void TearDown() override { xt::allowOsCalls(false); }
};

// The ticks a task waiting in the take is given.
std::int32_t ticksOfTake(std::uint32_t timeout) {
  std::uint32_t smid = 0;
  // The initial count is 0, so the waiter blocks in the take.
  EXPECT_EQ(0u, xsm_create("WAIT", 0, 0, &smid));
  xt::Task waiter("WTSK", [&] { xsm_p(smid, 0, timeout); });
  xt::yield();
  Exec_task_info info{};
  EXPECT_EQ(RTEMS_SUCCESSFUL, exec_task_info(waiter.id(), &info));
  EXPECT_NE(0u, info.state & EXEC_STATE_WAITING_FOR_SEMAPHORE);
  // Deleting the semaphore ends the wait. The second yield lets the waiter finish its body before
  // its destructor deletes it.
  xsm_delete(smid);
  xt::yield();
  return info.remaining_ticks;
}

TEST_F(XapiSem, TimeOutBecomesAtLeastTheTimeAskedInTicks) {
  struct Case {
    std::uint32_t ms;
    std::int32_t ticks;
  };
  // At 10 ms a tick, 11 ms rounds up to 2 ticks, plus one gives 3. Both 1 ms and 10 ms round to 1
  // tick, which gives 2. A timeout of 0 means no time limit, shown as -1.
  for (const Case& c : {Case{1, 2}, Case{10, 2}, Case{11, 3}, Case{0, -1}}) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(c.ticks, ticksOfTake(c.ms));
  }
}

TEST_F(XapiSem, BusyWithoutWaitingAnswers13Silently) {
  std::uint32_t smid = 0;
  ASSERT_EQ(0u, xsm_create("BUSY", 0, 0, &smid));
  // 13 is returned without any report when the semaphore is busy and no waiting is asked.
  EXPECT_EQ(13u, xsm_p(smid, RTEMS_NO_WAIT, 0));
  EXPECT_TRUE(xt::reports().empty());
  xsm_delete(smid);
}

TEST_F(XapiSem, TakeOfADeletedSemaphoreIsReported) {
  std::uint32_t smid = 0;
  ASSERT_EQ(0u, xsm_create("DELD", 1, 0, &smid));
  ASSERT_EQ(0u, xsm_delete(smid));
  EXPECT_NE(0u, xsm_p(smid, 0, 0));
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(2u, r.cls);
  EXPECT_EQ("XAPI", r.user);
  // The report text carries the smid in decimal together with the flags and timeout passed.
  EXPECT_EQ("xsm_p: Failed, smid " + std::to_string(static_cast<int>(smid)) + ", flags 0, timeout 0", r.info);
}

TEST_F(XapiSem, TakesAndGivesWaitForOsCalls) {
  xt::allowOsCalls(false);
  // With OS calls off, take and give answer 0 without touching the id, even one that does not
  // exist. Mutex calls behave the same.
  EXPECT_EQ(0u, xsm_p(0x7FFF1234, 0, 0));
  EXPECT_EQ(0u, xsm_v(0x7FFF1234));
  EXPECT_EQ(0u, xsm_p_mutex(0x7FFF1234, 0, 0));
  EXPECT_EQ(0u, xsm_v_mutex(0x7FFF1234));
  EXPECT_TRUE(xt::reports().empty());
  EXPECT_NE(0u, xsm_delete(0x7FFF1234));  // deletion always acts
}

TEST_F(XapiSem, FailedCreationIsReportedWithItsStrayL) {
  std::uint32_t smid = 5;
  EXPECT_NE(0u, xsm_create(nullptr, 1, 0, &smid));
  // A failed creation writes 0 to the id.
  EXPECT_EQ(0u, smid);
  xt::Report r = xt::onlyReport();
  EXPECT_EQ(0, r.info.find("xsm_create: Failed, name , error 3l")) << r.info;
}

// Holder 0 means no task holds the mutex.
bool mutexFree(std::uint32_t id) {
  Exec_semaphore_info info{};
  EXPECT_EQ(RTEMS_SUCCESSFUL, exec_semaphore_info(id, &info));
  return info.holder == 0;
}

TEST_F(XapiSem, MutexTakenTwiceIsFreeAfterTheSecondGive) {
  std::uint32_t id = 0;
  ASSERT_EQ(0u, xsm_create_mutex("MTX2", &id));
  ASSERT_EQ(0u, xsm_p_mutex(id, 0, 0));
  ASSERT_EQ(0u, xsm_p_mutex(id, 0, 0));
  // The mutex was taken twice, so one give still leaves it held.
  EXPECT_EQ(0u, xsm_v_mutex(id));
  EXPECT_FALSE(mutexFree(id));
  EXPECT_EQ(0u, xsm_v_mutex(id));
  EXPECT_TRUE(mutexFree(id));
  std::uint32_t found = 0;
  EXPECT_EQ(0u, xsm_ident_mutex("MTX2", 0, &found));
  EXPECT_EQ(id, found);
  EXPECT_EQ(0u, xsm_delete_mutex(id));
  EXPECT_TRUE(xt::reports().empty());
}

TEST_F(XapiSem, ContextLockGivesBackOnlyWhatItTook) {
  T_Semaphore sem;
  ASSERT_EQ(0u, sem.create("CTXL", 0, 0));
  {
    // No wait on a count of 0 gives status 13. The lock took nothing, so its destructor gives
    // nothing back and the count stays 0.
    T_ContextLock lock(sem, RTEMS_NO_WAIT, 0);
    EXPECT_EQ(13u, lock.getStatus());
  }
  Exec_semaphore_info info{};
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_semaphore_info(sem.get_id(), &info));
  EXPECT_EQ(0u, info.count);

  ASSERT_EQ(0u, sem.v());
  {
    // This lock takes the single count, so it reads 0 inside the scope and 1 again after the
    // destructor gives it back.
    T_ContextLock lock(sem);
    EXPECT_EQ(0u, lock.getStatus());
    ASSERT_EQ(RTEMS_SUCCESSFUL, exec_semaphore_info(sem.get_id(), &info));
    EXPECT_EQ(0u, info.count);
  }
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_semaphore_info(sem.get_id(), &info));
  EXPECT_EQ(1u, info.count);
  EXPECT_EQ(0u, sem.remove());
}

TEST_F(XapiSem, RemoveClearsTheIdEvenWhenTheDeletionFails) {
  T_Semaphore sem(0x7FFF1234);
  // The id does not exist, so the deletion fails with a class-2 report, yet the object no longer
  // counts as valid.
  EXPECT_NE(0u, sem.remove());
  EXPECT_FALSE(sem.isValid());
  EXPECT_EQ(2u, xt::onlyReport().cls);

  T_Mutex mutex("MTXC");
  ASSERT_TRUE(mutex.isValid());
  {
    // The lock also works on T_Mutex: the mutex is held inside the scope and free after it.
    T_ContextLock lock(mutex);
    EXPECT_FALSE(mutexFree(mutex.get_id()));
  }
  EXPECT_TRUE(mutexFree(mutex.get_id()));
  EXPECT_EQ(0u, mutex.remove());
  EXPECT_FALSE(mutex.isValid());
}

}  // namespace
