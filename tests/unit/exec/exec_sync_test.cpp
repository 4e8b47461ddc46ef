// Semaphores, message queues, events and signals.
#include <string>

#include "exec_test_support.h"

namespace exectest {
namespace {

using SyncTest = ExecTest;

rtems_id shared_id = 0;   // the object the helper tasks of a test work on

// Waits on shared_id (a semaphore) for ever and notes its tag and the status.
void obtain_and_note(rtems_task_argument tag) {
  const rtems_status_code status = rtems_semaphore_obtain(shared_id, RTEMS_DEFAULT_OPTIONS, RTEMS_NO_TIMEOUT);
  note(std::to_string(tag) + ":" + std::to_string(status));
  park();
}

TEST_F(SyncTest, CountingSemaphoreServesWaitersByDiscipline) {
  struct Case {
    rtems_attribute attributes;
    std::vector<std::string> order;
  };
  // Waiters are spawned at 60, 50, 40; the default queue releases them in that arrival order,
  // RTEMS_PRIORITY releases the lowest number first.
  const Case cases[] = {
      {RTEMS_DEFAULT_ATTRIBUTES, {"60:0", "50:0", "40:0"}},   // arrival
      {RTEMS_PRIORITY, {"40:0", "50:0", "60:0"}},             // urgency
  };
  for (const Case& c : cases) {
    events.clear();
    ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(name_of("CNT "), 0, c.attributes, &shared_id));
    std::vector<rtems_id> waiters;
    // The count starts at 0, so each waiter blocks in obtain as soon as it runs.
    for (rtems_task_priority p : {60u, 50u, 40u}) waiters.push_back(spawn("WAIT", p, obtain_and_note, p));
    EXPECT_TRUE(events.empty());
    rtems_id ids[4] = {};
    EXPECT_EQ(3u, exec_object_waiters(shared_id, ids, 4));
    // Each release wakes one waiter, which notes its tag and status 0, in the order the queue
    // holds them.
    for (int i = 0; i < 3; ++i) rtems_semaphore_release(shared_id);
    EXPECT_EQ(c.order, events);
    // Deleting the waiters and the semaphore ends each case so the next can reuse shared_id and
    // the name.
    for (rtems_id w : waiters) rtems_task_delete(w);
    rtems_semaphore_delete(shared_id);
  }
}

TEST_F(SyncTest, PriorityChangeReordersAPriorityQueue) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(name_of("PRIO"), 0, RTEMS_PRIORITY, &shared_id));
  spawn("WAIT", 40, obtain_and_note, 40);
  const rtems_id late = spawn("WAIT", 50, obtain_and_note, 50);
  rtems_task_priority old = 0;
  // Raising the later waiter from 50 to 30 moves it ahead of the 40 waiter in the priority queue,
  // so the single release goes to tag 50.
  rtems_task_set_priority(late, 30, &old);
  rtems_id order[2] = {};
  ASSERT_EQ(2u, exec_object_waiters(shared_id, order, 2));
  EXPECT_EQ(late, order[0]);
  rtems_semaphore_release(shared_id);
  EXPECT_EQ(std::vector<std::string>{"50:0"}, events);
}

void release_and_note(rtems_task_argument) {
  note(std::to_string(rtems_semaphore_release(shared_id)));
  park();
}

TEST_F(SyncTest, BinarySemaphoreNestsForItsHolder) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(name_of("MUTX"), 1, RTEMS_BINARY_SEMAPHORE, &shared_id));
  // With count 1, the holder's second obtain nests instead of blocking, so two releases are needed
  // to free it.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_obtain(shared_id, RTEMS_DEFAULT_OPTIONS, 0));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_obtain(shared_id, RTEMS_DEFAULT_OPTIONS, 0));
  // Another task's release is refused with NOT_OWNER_OF_RESOURCE, and a held binary semaphore
  // cannot be deleted.
  spawn("OTHR", 10, release_and_note);
  EXPECT_EQ(std::vector<std::string>{std::to_string(RTEMS_NOT_OWNER_OF_RESOURCE)}, events);
  EXPECT_EQ(RTEMS_RESOURCE_IN_USE, rtems_semaphore_delete(shared_id));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_release(shared_id));
  Exec_semaphore_info info{};
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_semaphore_info(shared_id, &info));
  // info_of(0).id is the calling task, the same id the signal test uses as self.
  EXPECT_EQ(info_of(0).id, info.holder);   // still held after the first release
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_release(shared_id));
  ASSERT_EQ(RTEMS_SUCCESSFUL, exec_semaphore_info(shared_id, &info));
  EXPECT_EQ(0u, info.holder);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_delete(shared_id));
}

TEST_F(SyncTest, BinaryCreatedWithCountZeroIsHeldByItsCreator) {
  rtems_id id = 0;
  // A binary semaphore's count is only 0 or 1, so 2 is refused; count 0 makes the creator the
  // holder, so its release succeeds.
  EXPECT_EQ(RTEMS_INVALID_NUMBER, rtems_semaphore_create(name_of("BIN2"), 2, RTEMS_BINARY_SEMAPHORE, &id));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(name_of("BIN0"), 0, RTEMS_BINARY_SEMAPHORE, &id));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_release(id));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_delete(id));
}

TEST_F(SyncTest, DeleteWakesEveryWaiterWithWasDeleted) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_create(name_of("GONE"), 0, 0, &shared_id));
  // Each waiter blocks with no timeout before the no-wait obtain below confirms the count is still
  // 0.
  for (rtems_task_priority p : {30u, 31u, 32u}) spawn("WAIT", p, obtain_and_note, p);
  EXPECT_EQ(RTEMS_UNSATISFIED, rtems_semaphore_obtain(shared_id, RTEMS_NO_WAIT, 0));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_semaphore_delete(shared_id));
  // Deleting wakes all three, and each notes the same status in spawn order.
  EXPECT_EQ((std::vector<std::string>{"30:7", "31:7", "32:7"}), events);
  // The deleted id no longer resolves.
  EXPECT_EQ(RTEMS_INVALID_ID, rtems_semaphore_obtain(shared_id, RTEMS_NO_WAIT, 0));
}

TEST_F(SyncTest, MaximumPlusOneSemaphoreOrQueueIsTooMany) {
  struct Case {
    const char* what;
    rtems_status_code (*create)(rtems_id*);
    rtems_status_code (*remove)(rtems_id);
  };
  // Each case creates until create fails, checks the next failure is TOO_MANY and that at least
  // one object was made, then deletes them all so later tests find free tables.
  const Case cases[] = {
      {"semaphore", [](rtems_id* id) { return rtems_semaphore_create(name_of("FILL"), 1, 0, id); },
       rtems_semaphore_delete},
      {"queue", [](rtems_id* id) { return rtems_message_queue_create(name_of("FILL"), 1, 0, id); },
       rtems_message_queue_delete},
  };
  for (const Case& c : cases) {
    std::vector<rtems_id> ids;
    rtems_id id = 0;
    while (c.create(&id) == RTEMS_SUCCESSFUL) ids.push_back(id);
    EXPECT_EQ(RTEMS_TOO_MANY, c.create(&id)) << c.what;
    EXPECT_FALSE(ids.empty()) << c.what;
    for (rtems_id each : ids) EXPECT_EQ(RTEMS_SUCCESSFUL, c.remove(each)) << c.what;
  }
}

// ---- Message queues -----------------------------------------------------------

rtems_message message(kword first) { return rtems_message{{first, 0, 0, ~kword(0)}}; }

// Receives with default options and timeout 0, then notes tag, status and first word; m starts
// zeroed, so a failed receive notes word 0, as in "40:7:0".
void receive_and_note(rtems_task_argument tag) {
  rtems_message m{};
  const rtems_status_code status = rtems_message_queue_receive(shared_id, &m, RTEMS_DEFAULT_OPTIONS, 0);
  note(std::to_string(tag) + ":" + std::to_string(status) + ":" + std::to_string(m.words[0]));
  park();
}

// Receives without waiting until the queue is empty and returns the first word of each message in
// receive order.
std::vector<kword> drain(rtems_id queue) {
  std::vector<kword> got;
  rtems_message m{};
  while (rtems_message_queue_receive(queue, &m, RTEMS_NO_WAIT, 0) == RTEMS_SUCCESSFUL) got.push_back(m.words[0]);
  return got;
}

TEST_F(SyncTest, QueueKeepsOrderAndUrgentGoesFirst) {
  rtems_id q = 0;
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("ORDR"), 0, 0, &q));
  for (kword w : {1, 2, 3}) {
    const rtems_message m = message(w);
    rtems_message_queue_send(q, &m);
  }
  const rtems_message first = message(9);
  // urgent puts 9 ahead of 1, 2, 3, so four are pending and the head is 9.
  rtems_message_queue_urgent(q, &first);
  std::uint32_t pending = 0;
  rtems_message_queue_get_number_pending(q, &pending);
  EXPECT_EQ(4u, pending);
  rtems_message seen[4] = {};
  EXPECT_EQ(4u, exec_queue_messages(q, seen, 4));
  EXPECT_EQ(9u, seen[0].words[0]);
  EXPECT_EQ((std::vector<kword>{9, 1, 2, 3}), drain(q));
  EXPECT_EQ(RTEMS_UNSATISFIED, rtems_message_queue_receive(q, &seen[0], RTEMS_NO_WAIT, 0));
}

TEST_F(SyncTest, MessageWordsCarryWholeAddresses) {
  rtems_id q = 0;
  rtems_message_queue_create(name_of("WIDE"), 0, 0, &q);
  // The words carry a pointer and a 64-bit pattern cast to kword; each must come back bit for bit.
  const rtems_message sent = {{reinterpret_cast<kword>(&q), static_cast<kword>(0x8877665544332211ull), 3, 4}};
  rtems_message_queue_send(q, &sent);
  rtems_message got{};
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_receive(q, &got, RTEMS_NO_WAIT, 0));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sent.words[i], got.words[i]);
}

TEST_F(SyncTest, BroadcastReachesEveryWaiterAndCountsThem) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("BCST"), 0, 0, &shared_id));
  // Three receivers block at 40, 41 and 42 before the broadcast.
  for (rtems_task_priority p : {40u, 41u, 42u}) spawn("RECV", p, receive_and_note, p);
  const rtems_message m = message(77);
  std::uint32_t woken = 0;
  // One broadcast hands each blocked receiver a copy and reports 3 woken; the second, with nobody
  // waiting, reports 0.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_broadcast(shared_id, &m, &woken));
  EXPECT_EQ(3u, woken);
  EXPECT_EQ((std::vector<std::string>{"40:0:77", "41:0:77", "42:0:77"}), events);
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_broadcast(shared_id, &m, &woken));
  EXPECT_EQ(0u, woken);
}

TEST_F(SyncTest, LimitedQueueIsFullAndThePoolRunsDry) {
  rtems_id limited = 0, open = 0;
  // RTEMS_LIMIT caps LIMT at 2 messages, so the third send is TOO_MANY; POOL's count of 1 carries
  // no such cap.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("LIMT"), 2, RTEMS_LIMIT, &limited));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("POOL"), 1, 0, &open));
  const rtems_message m = message(1);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_send(limited, &m));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_send(limited, &m));
  EXPECT_EQ(RTEMS_TOO_MANY, rtems_message_queue_send(limited, &m));
  // The count of an unlimited queue is no limit; the shared pool is.
  for (std::uint32_t i = 0; i < pool_messages; ++i) EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_send(open, &m));
  // Once pool_messages are queued, the next send is UNSATISFIED rather than TOO_MANY.
  EXPECT_EQ(RTEMS_UNSATISFIED, rtems_message_queue_send(open, &m));
  // Deleting gives the messages back to the pool.
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_delete(open));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("POOL"), 1, 0, &open));
  for (std::uint32_t i = 0; i < pool_messages; ++i) EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_send(open, &m));
  std::uint32_t flushed = 0;
  // Flush empties the refilled queue and reports how many it dropped, here the whole pool.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_flush(open, &flushed));
  EXPECT_EQ(pool_messages, flushed);
}

TEST_F(SyncTest, QueueDeleteWakesReceiversWithWasDeleted) {
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_create(name_of("QDEL"), 0, 0, &shared_id));
  spawn("RECV", 40, receive_and_note, 40);
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_message_queue_delete(shared_id));
  // The blocked receiver wakes with the same status as a deleted semaphore's waiters, and m stays
  // zeroed, so word 0.
  EXPECT_EQ(std::vector<std::string>{"40:7:0"}, events);
}

// ---- Events --------------------------------------------------------------------

TEST_F(SyncTest, EventConditions) {
  struct Case {
    rtems_event_set sent;
    rtems_event_set wanted;
    rtems_option option;
    rtems_status_code expected;
    rtems_event_set out;
  };
  // Without EVENT_ANY every wanted bit must be pending, so 0x1 of 0x3 fails; with EVENT_ANY one
  // bit suffices; out is what each receive reports.
  const Case cases[] = {
      {0x3, 0x3, RTEMS_NO_WAIT, RTEMS_SUCCESSFUL, 0x3},
      {0x1, 0x3, RTEMS_NO_WAIT, RTEMS_UNSATISFIED, 0x1},
      {0x1, 0x3, RTEMS_NO_WAIT | RTEMS_EVENT_ANY, RTEMS_SUCCESSFUL, 0x1},
      {0x0, 0x3, RTEMS_NO_WAIT | RTEMS_EVENT_ANY, RTEMS_UNSATISFIED, 0x0},
  };
  for (const Case& c : cases) {
    rtems_event_set out = 0;
    // Receiving all 32 bits with ANY and no wait clears whatever an earlier case left pending,
    // such as the 0x1 that case two could not take.
    rtems_event_receive(0xFFFFFFFFu, RTEMS_NO_WAIT | RTEMS_EVENT_ANY, 0, &out);
    rtems_event_send(RTEMS_SELF, c.sent);
    EXPECT_EQ(c.expected, rtems_event_receive(c.wanted, c.option, 0, &out)) << c.sent << "/" << c.wanted;
    EXPECT_EQ(c.out, out) << c.sent << "/" << c.wanted;
  }
  rtems_event_send(RTEMS_SELF, 0x30);
  rtems_event_set pending = 0;
  // A wanted set of 0 only reads the pending events; the mask limits the check to the two bits
  // just sent.
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_event_receive(0, RTEMS_DEFAULT_OPTIONS, 0, &pending));
  EXPECT_EQ(0x30u, pending & 0x30);
}

void wait_all_events(rtems_task_argument) {
  rtems_event_set out = 0;
  // Default options wait for every bit of 0x5, that is both 0x1 and 0x4.
  const rtems_status_code status = rtems_event_receive(0x5, RTEMS_DEFAULT_OPTIONS, 0, &out);
  note(std::to_string(status) + ":" + std::to_string(out));
  park();
}

TEST_F(SyncTest, WaiterForAllEventsWakesOnlyWhenAllArrived) {
  const rtems_id id = spawn("EVNT", 10, wait_all_events);
  rtems_event_send(id, 0x1);
  EXPECT_TRUE(events.empty());
  // After 0x1 alone the task still blocks and still awaits 0x5.
  EXPECT_EQ(0x5u, info_of(id).events_awaited);
  rtems_event_send(id, 0x4);
  // 0x4 completes the set, so the task wakes with status 0 and out 5 (0x1 | 0x4).
  EXPECT_EQ(std::vector<std::string>{"0:5"}, events);
}

// ---- Signals ----------------------------------------------------------------------

rtems_signal_set caught = 0;
// Collects every signal set delivered, so the test can tell whether a send was handled yet.
void asr(rtems_signal_set signals) {
  caught |= signals;
  note("asr");
}

TEST_F(SyncTest, SignalsRunAtADispatchPointUnlessDisabled) {
  rtems_id self = info_of(0).id;
  caught = 0;
  // Before any catch, a send is NOT_DEFINED.
  EXPECT_EQ(RTEMS_NOT_DEFINED, rtems_signal_send(self, 1));
  ASSERT_EQ(RTEMS_SUCCESSFUL, rtems_signal_catch(asr, RTEMS_NO_ASR));
  EXPECT_EQ(RTEMS_INVALID_NUMBER, rtems_signal_send(self, 0));
  EXPECT_EQ(RTEMS_SUCCESSFUL, rtems_signal_send(self, 0x11));
  EXPECT_EQ(0x11u, caught);   // before the send returned
  rtems_mode previous = 0;
  // With NO_ASR set, 0x2 stays pending and caught keeps 0x11; clearing the mode delivers it,
  // giving 0x13.
  rtems_task_mode(RTEMS_NO_ASR, RTEMS_NO_ASR, &previous);
  rtems_signal_send(self, 0x2);
  EXPECT_EQ(0x11u, caught);
  rtems_task_mode(0, RTEMS_NO_ASR, &previous);
  EXPECT_EQ(0x13u, caught);
  // Clears the handler so later tests start without one.
  rtems_signal_catch(nullptr, 0);
}

}  // namespace
}  // namespace exectest
