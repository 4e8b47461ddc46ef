// Shared values of the CPU port test main and tests.
#ifndef KELDO_TESTS_UNIT_PLATFORM_CPU_CPU_PORT_TEST_SUPPORT_H
#define KELDO_TESTS_UNIT_PLATFORM_CPU_CPU_PORT_TEST_SUPPORT_H

#include "exec/exec.h"

namespace cputest {

constexpr rtems_task_priority test_priority = 100;
// Argument that makes the test program start an executive whose init task returns.
constexpr const char* child_init_returns = "--child=init-returns";

}  // namespace cputest

#endif
