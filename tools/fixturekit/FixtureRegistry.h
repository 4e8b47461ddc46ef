// The record classes of the rules that the fixture knows by class name: the
// lists every rules library publishes (keldo_publish_record_classes), in the
// order the build configures them. A rule set that adds classes publishes
// them from its own folder; nothing here changes.
//
// A test that writes tables of its own record classes adds them for its
// process; they come after the rules' classes.
#ifndef KELDO_TOOLS_FIXTUREKIT_FIXTUREREGISTRY_H
#define KELDO_TOOLS_FIXTUREKIT_FIXTUREREGISTRY_H

#include <cstddef>
#include <string>
#include <vector>

#include "rules/common/RecordKit.h"

// Every class of every list, in list order, then the added ones in the order
// they were added.
std::vector<const KitClass*> fixtureRecordClasses();
// The class of that name, or null.
const KitClass* fixtureFindClass(const std::string& className);

// Adds n classes for the rest of the process; a class already known is kept
// once. False, and nothing added, when a class name is already known for
// another class (or given twice for two classes): a description names one
// class.
bool fixtureAddRecordClasses(const KitClass* const* classes, std::size_t n);

#endif
