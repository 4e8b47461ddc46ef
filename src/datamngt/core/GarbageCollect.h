// The task that watches the node's flash file system and runs its garbage
// collection when space runs short. This tool never creates it.
#ifndef KELDO_DATAMNGT_CORE_GARBAGECOLLECT_H
#define KELDO_DATAMNGT_CORE_GARBAGECOLLECT_H

#include <cstdint>

#include "platform/nodecls/udro_thread.h"

class CController;
class Ostream;

extern bool doGc_g;

class CGarbageCollect : public CUdroThread {
 public:
  explicit CGarbageCollect(CController* controller) : controllerP_m(controller) {}
  // Creates the collection semaphore, starts "garb" and waits for its first cycle.
  void init();
  void run() override;
  static void printMemUsage(Ostream& stream);

 private:
  // One pass: the wait in milliseconds before the next.
  [[nodiscard]] std::uint32_t cycle();
  void collect();

  std::uint32_t root_task_id = 0;
  std::uint32_t initialWaitEventId_m = 0;
  CController* controllerP_m;
};

#endif
