// Permission cases that hold for the superuser too: CI runs the tests as
// root, whom no file mode stops.
#ifndef KELDO_TESTS_SUPPORT_UNPRIVILEGED_H
#define KELDO_TESTS_SUPPORT_UNPRIVILEGED_H

#include <functional>

namespace testsupport {

// Makes a superuser process the unprivileged user 65534 ("nobody"); any
// other process stays as it is. The working directory and everything below
// it (never through a link) pass to that user first, so that the modes a
// test gave them decide what the process may do, as they do for whoever
// runs the tests. False when the ids could not be changed.
bool becomeUnprivileged();

// Runs body in a child process that became unprivileged first. The body's
// GoogleTest assertions report from the child; true when it ended without a
// failure.
bool runUnprivileged(const std::function<void()>& body);

}  // namespace testsupport

#endif
