/*
 * Runs GoogleTest once the root task's start-up has finished, and records console output:
 * captureSink appends each call's text as one chunk to a file-local list, which chunks, captured
 * and clearCaptured read or empty.
 */
#include "trace_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "exec/exec_port.h"
#include "migrator/MigrStart.h"

namespace tt {

namespace {

std::vector<std::string> chunks_g;

}  // namespace

void runTests() {
  exec_set_idle_advance(false);
  testing::InitGoogleTest(&argcount, argarray);
  // A failed start-up exits with rc's low six bits plus 64, so rc 0x45 gives 69, which cannot be
  // confused with the 0 or 1 that RUN_ALL_TESTS returns.
  if (std::uint32_t rc = MigrRootStart()) std::exit(static_cast<int>(rc & 0x3F) | 64);
  std::exit(RUN_ALL_TESTS());
}

int captureSink(char* text, int length) {
  chunks_g.emplace_back(text, static_cast<std::size_t>(length));
  return length;
}

const std::vector<std::string>& chunks() { return chunks_g; }

std::string captured() {
  std::string all;
  for (const std::string& c : chunks_g) all += c;
  return all;
}

void clearCaptured() { chunks_g.clear(); }

}  // namespace tt
