#include "migrator/MigrCleanUp.h"

#include <string>

#include "platform/common/run_key.h"
#include "platform/fsapi/fsapi.h"

void cleanUp() {
  const std::string zone = prozone_file_name();
  t_stat st;
  if (FSstat(zone.c_str(), &st) == 1) FSunlink(zone.c_str());
}
