/*
 * Keeps one process-wide list of record classes: the fixed lists of the rules libraries, then the
 * classes added at run time. Each lookup rebuilds that list and searches it by name, so the first
 * class of a name wins.
 */
#include "tools/fixturekit/FixtureRegistry.h"

#include <cstring>

#include "rules/common/MigrShelf.h"
#include "rules/mgsl/MgslRecords.h"

namespace {

struct ClassList {
  const KitClass* const* classes;
  // Read through the pointer each time the list is built.
  const std::size_t* count;
};

const ClassList classLists[] = {
    {migrShelfRecordClasses, &migrShelfNbrRecordClasses},
    {mgslRecordClasses, &mgslNbrRecordClasses},
};

// A function-local static, made on first use.
std::vector<const KitClass*>& addedClasses() {
  static std::vector<const KitClass*> added;
  return added;
}

// The known class of that name among all, or null.
const KitClass* findIn(const std::vector<const KitClass*>& all, const char* className) {
  for (const KitClass* c : all)
    if (std::strcmp(className, c->className) == 0) return c;
  return nullptr;
}

}  // namespace

std::vector<const KitClass*> fixtureRecordClasses() {
  std::vector<const KitClass*> all;
  for (const ClassList& list : classLists) all.insert(all.end(), list.classes, list.classes + *list.count);
  all.insert(all.end(), addedClasses().begin(), addedClasses().end());
  return all;
}

const KitClass* fixtureFindClass(const std::string& className) {
  return findIn(fixtureRecordClasses(), className.c_str());
}

bool fixtureAddRecordClasses(const KitClass* const* classes, std::size_t n) {
  std::vector<const KitClass*> all = fixtureRecordClasses();
  std::vector<const KitClass*> fresh;
  for (std::size_t i = 0; i < n; ++i) {
    const KitClass* known = findIn(all, classes[i]->className);
    // A clash returns before anything is stored, so none of the batch is added.
    if (known != nullptr && known != classes[i]) return false;
    if (known == nullptr) {
      // Later classes of the same batch see this one: {A, A} stores A once, while two classes of
      // one name fail.
      all.push_back(classes[i]);
      fresh.push_back(classes[i]);
    }
  }
  addedClasses().insert(addedClasses().end(), fresh.begin(), fresh.end());
  return true;
}
