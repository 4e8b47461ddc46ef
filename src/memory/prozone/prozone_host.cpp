/*
 * Backs the zone on the host with a mapped file of _Prozone_Size bytes and keeps its base and
 * length in file-level variables. init_prozone_pointers hands the caller the table address (the
 * base) and the address of the last 32-bit word, and any mapping failure ends the process.
 * prozone_contains checks an address against the recorded mapping.
 */
#include "memory/prozone/prozone_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/common/config_words.h"
#include "platform/common/proc_end.h"
#include "platform/common/std_out.h"
#include "platform/zonefile/zone_file.h"

namespace {

unsigned char* base_g = nullptr;
std::size_t length_g = 0;

constexpr int cannotCreateStatus = -1;

// error is the host's error number.
[[noreturn]] void cannotCreate(const char* file_name, int error) {
  std_err_printf("Cannot create a prozone\n%s: %s\n", zone_file_directory(file_name).c_str(), std::strerror(error));
  proc_exit(cannotCreateStatus);
}

}  // namespace

void init_prozone_pointers(kword* table, kword* topCommon, std::uint32_t, std::uint32_t, const char* file_name) {
  // The recorded mapping is cleared first, so it stays empty until mapping succeeds; a failure
  // exits before it is set.
  base_g = nullptr;
  length_g = 0;
  const std::size_t mapped = _Prozone_Size;
  unsigned char* base = nullptr;
  if (int error = zone_file_map(file_name, mapped, &base)) cannotCreate(file_name, error);
  base_g = base;
  length_g = mapped;
  *table = reinterpret_cast<kword>(base_g);
  *topCommon = reinterpret_cast<kword>(base_g + mapped - sizeof(std::uint32_t));
}

unsigned char* prozone_base() { return base_g; }

std::size_t prozone_length() { return length_g; }

bool prozone_contains(const void* p) {
  auto a = static_cast<const unsigned char*>(p);
  // Before any mapping, base_g is null and every address is outside; the range is half-open, so
  // base_g + length_g is outside too.
  return base_g != nullptr && a >= base_g && a < base_g + length_g;
}

int prozone_remove_file() { return zone_file_remove(); }
