// A registration interface that records every call instead of the migrator,
// for the tests of an application's registration.
#ifndef KELDO_TESTS_UNIT_RULES_RECORDING_ITF_H
#define KELDO_TESTS_UNIT_RULES_RECORDING_ITF_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "migrator/MigrFactory.h"
#include "migrator/MigrItf.h"

namespace rt {

struct Registration {
  std::string domain;
  MigrCode* step;
  std::string from, to;
};

class RecordingItf : public MigrItf {
 public:
  // The step objects handed over, each once, as the migrator frees its own.
  ~RecordingItf() override {
    std::set<MigrCode*> steps;
    for (const Registration& r : calls) steps.insert(r.step);
    for (MigrCode* step : steps) delete step;
  }
  void registerApplication(const char* domainName, MigrCode* step, const char* from, const char* to) override {
    calls.push_back(Registration{domainName, step, from, to});
  }
  void registerForKeldoNotification(MigrDbNotification*) override {}
  void getTargetDatabaseVersion(char* out) override { out[0] = '\0'; }
  void getInitialDatabaseVersion(char* out) override { out[0] = '\0'; }

  std::vector<Registration> calls;
};

// The interface that recorded the calls init makes, installed meanwhile; its
// calls stay valid as long as it lives.
inline std::unique_ptr<RecordingItf> registrations(void (*init)()) {
  auto itf = std::make_unique<RecordingItf>();
  MigrFactory::setItfInstance(itf.get());
  init();
  MigrFactory::setItfInstance(nullptr);
  return itf;
}

}  // namespace rt

#endif
