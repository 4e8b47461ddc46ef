/*
 * Publishes MigrSampleTbl10V as a one-entry KitClassList built from a static array of class
 * pointers.
 */
#include "SampleRecords.h"

namespace {

const KitClass* const sampleRecordClasses[] = {&MigrSampleTbl10V::kitClass()};

}  // namespace

KitClassList sampleClassList() { return {sampleRecordClasses, sizeof sampleRecordClasses / sizeof sampleRecordClasses[0]}; }
