#include "tools/fixturekit/FixtureRegistry.h"

#include <cstddef>

#include "rules/common/MigrShelf.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

struct ClassList {
  const KitClass* const* classes;
  const std::size_t* count;
};

const ClassList classLists[] = {
    {migrShelfRecordClasses, &migrShelfNbrRecordClasses},
    {mgslRecordClasses, &mgslNbrRecordClasses},
};

}  // namespace

std::vector<const KitClass*> fixtureRecordClasses() {
  std::vector<const KitClass*> all;
  for (const ClassList& list : classLists) all.insert(all.end(), list.classes, list.classes + *list.count);
  return all;
}

const KitClass* fixtureFindClass(const std::string& className) {
  for (const KitClass* c : fixtureRecordClasses())
    if (className == c->className) return c;
  return nullptr;
}
