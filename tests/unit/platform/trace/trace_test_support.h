// Helpers for trace and log tests that run inside the node: GoogleTest as the
// body of "ROOT" after the root task's start-up (file API, XAPI), a console
// sink that keeps what it is given, captured error reports and a scratch
// working directory.
#ifndef KELDO_TESTS_TRACE_TEST_SUPPORT_H
#define KELDO_TESTS_TRACE_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "test_files.h"

namespace tt {

[[noreturn]] void runTests();

// A console sink: each call's text, in order.
int captureSink(char* text, int length);
const std::vector<std::string>& chunks();
std::string captured();
void clearCaptured();

// Reports, scratch directories and files: the shared test support.
using Report = testsupport::Report;
using testsupport::captureReports;
using testsupport::clearReports;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::reports;
using TempDir = testsupport::ScratchDir;

}  // namespace tt

#endif
