// The build-information record: fixed-offset texts that the build fills in and
// that tools find in the program image by its first and last field. Its build
// number names the default database and is shown by -ver.
#ifndef KELDO_PLATFORM_COMMON_BUILD_INFO_H
#define KELDO_PLATFORM_COMMON_BUILD_INFO_H

#include <cstddef>
#include <cstdint>

// Each field is "key=" and its value, NUL-terminated, the rest NUL-padded.
struct build_info_s {
  char id[16];             // "BLDINFO SECTION"
  char date[17];           // "date=" build date, 11 characters ("Jan  5 2024")
  char time[14];           // "time=" hh:mm:ss
  char num[17];            // "bldnum=" build number, dddd.ddd
  char branch[27];         // "branch=" three-letter release-branch prefix and a release text
  char repo_view[105];     // "repo=" repository view
  char ws[131];            // "ws=" build host
  char src_version[44];    // "sw=" 40-hex-digit source revision
  char tools_version[47];  // "tools=" 40-hex-digit tool-chain revision
  char sw_version[21];     // "sw_version=" software version text
  char end[12];            // "BLDINFO END"
};

constexpr std::size_t BLDINFO_SIZE = 451;
constexpr std::size_t BLDINFO_NUM_VALUE = 54;  // offset of the build number's value

extern const build_info_s build_info;

// Size build_version needs at least; below it the result is BLDVER_SIZE_MISMATCH.
constexpr std::size_t BLDVER_MIN_SIZE = 40;
constexpr int BLDVER_SIZE_MISMATCH = 1;

// crc32b over the whole record.
std::uint32_t bldinfo_hash();

// Turns a release text ("6002.460", "6002ab") into a software version ("R6.0.02",
// "R6.0.02ab") written WITHOUT terminator into dest. 0, BLDVER_SIZE_MISMATCH
// (dest untouched, or a suffix that does not fit), or the failing parse step
// (153, 159, 172, 183, 196, 199) with what was built left in dest.
int build_version(const char* source, char* dest, std::size_t size);

// null: the record's branch value; "default": its build number. A leading
// release-branch prefix (the branch value's first three letters) is skipped.
const char* filter_source(const char* source);

// build_version (filter_source (from), to, size).
int get_swversion_debug(const char* from, char* to, std::size_t size);

// Registers the debug hook "bld" ("info", "swversion [value]"). Not called at start-up.
void initBuildInfo();

#endif
