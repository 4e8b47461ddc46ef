// The zone's host backing: a file of this run mapped shared, so that every
// change of the zone is a change of the file (platform/zonefile/zone_file.h:
// the run locks it for its life; a leftover of a dead run of the same name is
// laid out afresh, a link, a directory or a live run's file is refused). Its
// size is reserved and it is mapped where the kernel chooses. It is removed
// when the process that made it ends through exit.
#ifndef KELDO_MEMORY_PROZONE_PROZONE_HOST_H
#define KELDO_MEMORY_PROZONE_PROZONE_HOST_H

#include <cstddef>
#include <cstdint>

#include "exec/kword.h"

// Makes file_name _Prozone_Size + 1 bytes long and maps its first
// _Prozone_Size bytes: *table receives the base, *topCommon base + mapped
// size - 4. The other two numbers have no meaning on the host. A
// backing that this process held before is released first. Failure:
// "Cannot create a prozone" on standard error, then a line with the
// directory and the host's reason, and exit status 255; a file a live run
// holds is such a failure.
void init_prozone_pointers(kword* table, kword* topCommon, std::uint32_t commonSize, std::uint32_t tableSize,
                           const char* file_name);

// The mapping; null and 0 before init_prozone_pointers.
unsigned char* prozone_base();
std::size_t prozone_length();
bool prozone_contains(const void* p);

// Removes the file when this process made it and it is still the same file;
// the mapping stays. Runs by itself when the process ends through exit. 0, or
// the host's error number of a removal that failed.
[[nodiscard]] int prozone_remove_file();

#endif
