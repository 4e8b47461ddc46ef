#include "platform/common/build_info.h"

#include <cctype>
#include <cstring>

#include "keldo_bldinfo.h"
#include "keldo_bldstamp.h"
#include "keldo_build.h"
#include "platform/common/crc.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"

// Kept even where nothing in the program reads it: tools look for it in the image.
__attribute__((used)) const build_info_s build_info = {
    "BLDINFO SECTION",
    "date=" KELDO_BLD_DATE,
    "time=" KELDO_BLD_TIME,
    "bldnum=" KELDO_BUILD_NUMBER,
    "branch=" KELDO_BLD_BRANCH,
    "repo=" KELDO_BLD_REPO_VIEW,
    "ws=" KELDO_BLD_HOST,
    "sw=" KELDO_BLD_SOURCE_REVISION,
    "tools=" KELDO_BLD_TOOLS_REVISION,
    "sw_version=" KELDO_BLD_SW_VERSION,
    "BLDINFO END",
};

// The offsets are what readers of the image rely on.
static_assert(sizeof(build_info_s) == BLDINFO_SIZE, "build-information record size");
static_assert(offsetof(build_info_s, date) == 16 && offsetof(build_info_s, time) == 33 &&
                  offsetof(build_info_s, num) == 47 && offsetof(build_info_s, branch) == 64 &&
                  offsetof(build_info_s, repo_view) == 91 && offsetof(build_info_s, ws) == 196 &&
                  offsetof(build_info_s, src_version) == 327 && offsetof(build_info_s, tools_version) == 371 &&
                  offsetof(build_info_s, sw_version) == 418 && offsetof(build_info_s, end) == 439,
              "build-information field offsets");
static_assert(offsetof(build_info_s, num) + sizeof "bldnum=" - 1 == BLDINFO_NUM_VALUE, "build number offset");

namespace {

// Parse steps of build_version; the numbers are what callers print.
constexpr int stepFirstDigit = 153;
constexpr int stepSecondDigit = 159;
constexpr int stepFourthDigit = 172;
constexpr int stepShortTail = 183;
constexpr int stepTail = 196;
constexpr int stepTooShort = 199;

constexpr std::size_t shortTailPos = 4;  // after "R6.0"
constexpr std::size_t tailPos = 7;       // after "R6.0.02"

const char* fieldValue(const char* field) { return std::strchr(field, '=') + 1; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A tail is an emergency-fix suffix (one or two letters, nothing after), copied
// to dest + pos, or a build number (a point and exactly three digits), accepted
// and not copied. Anything else fails with failStep.
int versionTail(const char* tail, char* dest, std::size_t pos, std::size_t size, int failStep) {
  if (tail[0] == '.' && isDigit(tail[1]) && isDigit(tail[2]) && isDigit(tail[3]) && tail[4] == '\0') return 0;
  std::size_t n = 0;
  while (n < 2 && std::isalpha(static_cast<unsigned char>(tail[n]))) ++n;
  if (n == 0 || tail[n] != '\0') return failStep;
  if (pos + n > size) return BLDVER_SIZE_MISMATCH;
  std::memcpy(dest + pos, tail, n);
  return 0;
}

void bldHelp() {
  dbg_printf("info : shows the build info\r\n");
  dbg_printf("swversion [value] : shows how sw version from CLI\r\n");
  dbg_printf("                    if value is given, value will be processed\r\n");
}

std::uint32_t bldInfo(const char* line, const char* cmdWord) {
  const char* const fields[] = {build_info.date, build_info.time,        build_info.num,          build_info.repo_view,
                                build_info.ws,   build_info.src_version, build_info.tools_version};
  for (const char* field : fields) dbg_printf("%s\r\n", field);
  dbg_printf("%s:%s\r\n", line, cmdWord);
  return 1;
}

std::uint32_t bldSwversion(const char* line) {
  const char* blank = std::strchr(line, ' ');
  const char* arg = blank != nullptr ? blank + 1 : nullptr;
  // build_version writes no terminator: a cleared buffer ends the text.
  char version[BLDVER_MIN_SIZE] = {};
  int rc = get_swversion_debug(arg, version, sizeof version);
  if (rc == 0) {
    dbg_printf("swversion=%.*s\r\n", static_cast<int>(sizeof version), version);
  } else if (rc == BLDVER_SIZE_MISMATCH) {
    dbg_printf("swversion:error - size mismatch\r\n");
  } else {
    const char* shown = arg != nullptr ? arg : fieldValue(build_info.branch);
    dbg_printf("swversion:error - parsing '%s' failed at line: %i\r\n", shown, rc);
  }
  return 1;
}

std::uint32_t bldCommand(char* line, int* /*index*/, char* cmdWord) {
  if (std::strcmp(cmdWord, "info") == 0) return bldInfo(line, cmdWord);
  if (std::strcmp(cmdWord, "swversion") == 0) return bldSwversion(line);
  return 0;
}

}  // namespace

std::uint32_t bldinfo_hash() { return crc32b(&build_info, sizeof build_info); }

int build_version(const char* source, char* dest, std::size_t size) {
  if (size < BLDVER_MIN_SIZE) return BLDVER_SIZE_MISMATCH;
  if (!isDigit(source[0])) return stepFirstDigit;
  dest[0] = 'R';
  dest[1] = source[0];
  if (!isDigit(source[1])) return stepSecondDigit;
  dest[2] = '.';
  dest[3] = source[1];
  if (source[2] != '0' || source[3] != '0') {
    // A third character that is no digit starts the tail early, and then ends the text.
    if (!isDigit(source[2])) return versionTail(source + 2, dest, shortTailPos, size, stepShortTail);
    dest[4] = '.';
    dest[5] = source[2];
    if (!isDigit(source[3])) return stepFourthDigit;
    dest[6] = source[3];
  }
  if (std::strlen(source) <= 4) return stepTooShort;
  // Placed after the two minor digits even when "00" left them out.
  return versionTail(source + 4, dest, tailPos, size, stepTail);
}

const char* filter_source(const char* source) {
  const char* branch = fieldValue(build_info.branch);
  if (source == nullptr) {
    source = branch;
  } else if (std::strcmp(source, "default") == 0) {
    source = fieldValue(build_info.num);
  }
  // The build checks that the branch value begins with three letters.
  if (std::strncmp(source, branch, 3) == 0) source += 3;
  return source;
}

int get_swversion_debug(const char* from, char* to, std::size_t size) {
  return build_version(filter_source(from), to, size);
}

void initBuildInfo() { dbg_link("bld", bldHelp, bldCommand); }
