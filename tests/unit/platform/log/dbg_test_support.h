// Shared by the debug tests: the console text the dispatcher printed, and a
// fork for the broken preconditions that abort the process.
#ifndef KELDO_TESTS_PLATFORM_LOG_DBG_TEST_SUPPORT_H
#define KELDO_TESTS_PLATFORM_LOG_DBG_TEST_SUPPORT_H

#include <functional>
#include <string>

namespace dt {

// Starts catching the console (a fresh, empty capture).
void catchConsole();
// Everything printed since.
const std::string& console();

// Whether body, run in a child process, ended by an abort.
bool aborts(const std::function<void()>& body);

}  // namespace dt

#endif
