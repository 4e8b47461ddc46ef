#include "migrator/MigrErrors.h"

#include <cstring>

#include "platform/common/err_service.h"

const char* const MIGR_USER = "migr";
const char* const MIGR_FILE_USER = "MIGR";

void migrFatal(std::uint32_t errortype, const char* file, int line, const char* text) {
  err_report(errortype, ERR_CLASS_NON_RECOV, MIGR_USER, file, line, text,
             static_cast<unsigned short>(std::strlen(text)));
}

void migrFatal(std::uint32_t errortype, const char* file, int line, const char* text, const std::string& more) {
  const std::string full = more.empty() ? std::string(text) : std::string(text) + "\n" + more;
  migrFatal(errortype, file, line, full.c_str());
}
