// A registration interface that records every call instead of the migrator,
// for the tests of an application's registration.
#ifndef KELDO_TESTS_UNIT_RULES_RECORDING_ITF_H
#define KELDO_TESTS_UNIT_RULES_RECORDING_ITF_H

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
  void registerApplication(const char* domainName, MigrCode* step, const char* from, const char* to) override {
    calls.push_back(Registration{domainName, step, from, to});
  }
  void registerForKeldoNotification(MigrDbNotification*) override {}
  void getTargetDatabaseVersion(char* out) override { out[0] = '\0'; }
  void getInitialDatabaseVersion(char* out) override { out[0] = '\0'; }

  std::vector<Registration> calls;
};

// The calls init makes, with the recording interface installed meanwhile.
inline std::vector<Registration> registrations(void (*init)()) {
  RecordingItf itf;
  MigrFactory::setItfInstance(&itf);
  init();
  MigrFactory::setItfInstance(nullptr);
  return itf.calls;
}

}  // namespace rt

#endif
