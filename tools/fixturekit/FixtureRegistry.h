// The record classes of the rules that the fixture knows by class name: one
// list of the rule sets' class lists. A rule set that adds classes adds one
// line to it.
#ifndef KELDO_TOOLS_FIXTUREKIT_FIXTUREREGISTRY_H
#define KELDO_TOOLS_FIXTUREKIT_FIXTUREREGISTRY_H

#include <string>
#include <vector>

#include "rules/common/RecordKit.h"

// Every class of every list, in list order.
std::vector<const KitClass*> fixtureRecordClasses();
// The class of that name, or null.
const KitClass* fixtureFindClass(const std::string& className);

#endif
