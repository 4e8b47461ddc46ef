// keldo_testdom's applications: the test domain alone, so that the engine's
// own behaviour shows on containers that hold nothing but the test table.
#include "migrator/MigrControl.h"
#include "tests/e2e/testdom/TestDomSubsystem.h"

void migApplicationInits() { TestDomSubsystem::init(); }
