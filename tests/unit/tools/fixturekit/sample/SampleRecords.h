// A test-only application's record classes, published the way every rules
// library publishes its own: the fixture knows them without an edit in
// tools/.
#ifndef KELDO_TESTS_TOOLS_FIXTUREKIT_SAMPLE_SAMPLERECORDS_H
#define KELDO_TESTS_TOOLS_FIXTUREKIT_SAMPLE_SAMPLERECORDS_H

#include "rules/common/RecordKit.h"

#define SAMPLE_FIELDS(X)                  \
  X(UL, sampleId, "smplId", 4, false, 0)  \
  X(S, label, "label", 12, false, "")

KELDO_RECORD_CLASS(MigrSampleTbl10V, "SAMPLETBL", 2, SAMPLE_FIELDS);

KitClassList sampleClassList();

#endif
