// The engine's error numbers and its report of a fault that ends the run.
#ifndef KELDO_MIGRATOR_MIGRERRORS_H
#define KELDO_MIGRATOR_MIGRERRORS_H

#include <cstdint>
#include <string>

// Configuration file reading and the command-tag rewrite.
constexpr std::uint32_t MIGR_ERR_CONFIG_FILE = 0x10004;
// Failures of the engine's file operations.
constexpr std::uint32_t MIGR_ERR_FILE_PROXY = 0x10007;
// Path tables, work directories, archives, and the engine's own faults.
constexpr std::uint32_t MIGR_ERR_ENGINE = 0x1000B;
// Versions of the container, the command line and the path tables.
constexpr std::uint32_t MIGR_ERR_VERSION = 0x1000C;

// User names of the engine's reports.
extern const char* const MIGR_USER;       // "migr"
extern const char* const MIGR_FILE_USER;  // "MIGR", the file proxy

// A non-recoverable report of the engine: the error service ends the tool
// with status 3. Returns only where a test has taken over the service.
void migrFatal(std::uint32_t errortype, const char* file, int line, const char* text);
// The same with a line that says more after the text (an entry, a file, the
// host's reason); none when more is empty.
void migrFatal(std::uint32_t errortype, const char* file, int line, const char* text, const std::string& more);

#endif
