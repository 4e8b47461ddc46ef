/*
 * Provides three services: plain memory from one general allocator set by xm_initmem, named
 * segments from the application, chip and semi-static allocators set by xm_init, and helpers for
 * four-character names and for filling and copying memory. A named segment is a T_segment_header
 * holding its allocator and name, followed by the caller's area. xm_dealloc frees it through that
 * stored allocator. Until the init calls have set an allocator, requests to it fail with
 * MemMngt::Status_Error, and each init call is refused once its allocators are set.
 */
#include <cstdio>
#include <cstring>

#include "memory/memmngt/memmngt_flat.h"
#include "platform/common/owned_mem.h"
#include "platform/cpu/host_pages.h"
#include "platform/xapi/xapi_codes.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_report.h"

namespace {

const char kSrc[] = "src/XAPI/xmem.c";

MemMngt::Allocator_ifc* alloc_ifc = nullptr;  // general memory

T_segment_header* headerOf(void* mem_ptr) { return static_cast<T_segment_header*>(mem_ptr) - 1; }

MemMngt::Status tryAlloc(MemMngt::Allocator_ifc* alloc, std::size_t size, MemMngt::Options options, void** mem) {
  *mem = nullptr;
  if (alloc == nullptr) return MemMngt::Status_Error;
  return alloc->malloc(size, *mem, options, 0, nullptr);
}

}  // namespace

MemMngt::Allocator_ifc* appl_mem_ifc = nullptr;
MemMngt::Allocator_ifc* chip_mem_ifc = nullptr;
MemMngt::Allocator_ifc* semi_mem_ifc = nullptr;

std::uint32_t xm_initmem(MemMngt::Allocator_ifc* pool) {
  if (alloc_ifc != nullptr) return xapi_report(kSrc, __LINE__, XAPI_ERR_NOT_ALLOWED, XAPI_NON_RECOV, "inim", nullptr);
  alloc_ifc = pool;
  return XAPI_OK;
}

bool xm_initialised() { return alloc_ifc != nullptr; }

MemMngt::Allocator_ifc* xm_general_allocator() { return alloc_ifc; }

bool xm_addmemrange(const void* start, std::size_t length) {
  // Records the range as owned by the allocator; xm_ismem tests a single byte against these
  // ranges.
  return owned_mem_add(start, length, OWNED_ALLOCATOR);
}

bool xm_ismem(const void* p) { return owned_mem_contains(p, 1, OWNED_ALLOCATOR); }

std::uint32_t xm_getmem(std::size_t size, void** bufaddr) {
  std::uint32_t rc = tryAlloc(alloc_ifc, size, MemMngt_Option_Reset, bufaddr);
  if (rc != 0) {
    *bufaddr = nullptr;
    // The size as readable text, not its four raw bytes, which the log
    // would show as garbage.
    xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "getm", "SIZE=%lu", static_cast<unsigned long>(size));
  }
  return rc;
}

std::uint32_t xm_retmem(void* buffer) {
  std::uint32_t rc = alloc_ifc != nullptr ? alloc_ifc->free(buffer, MemMngt_Option_Reset, nullptr)
                                          : MemMngt::Status_Error;
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "retm", nullptr);
  return rc;
}

std::size_t xm_getmemsize(void* buffer) {
  std::size_t size = 0;
  // No allocator or a failed sizing answers 0 with a report.
  std::uint32_t rc = alloc_ifc != nullptr ? alloc_ifc->getSize(buffer, size, MemMngt_Option_No_Reset)
                                          : MemMngt::Status_Error;
  if (rc != 0) {
    xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "gtms", nullptr);
    return 0;
  }
  return size;
}

std::uint32_t xm_init(MemMngt::Allocator_ifc* appl_mem, MemMngt::Allocator_ifc* chip_mem,
                      MemMngt::Allocator_ifc* semi_mem) {
  // Refused once any of the three allocators is set.
  if (appl_mem_ifc != nullptr || chip_mem_ifc != nullptr || semi_mem_ifc != nullptr) {
    return xapi_report(kSrc, __LINE__, XAPI_ERR_NOT_ALLOWED, XAPI_NON_RECOV, "init", nullptr);
  }
  appl_mem_ifc = appl_mem;
  chip_mem_ifc = chip_mem;
  semi_mem_ifc = semi_mem;
  return XAPI_OK;
}

static std::uint32_t allocNamed(const char* name, std::uint32_t mem_type, std::size_t size, void** mem_ptr, MemMngt::Options extra) {
  // The header is allocated in front of the caller's size bytes, and the caller gets the address
  // behind it.
  std::size_t whole = size + sizeof(T_segment_header);
  void* block = nullptr;
  MemMngt::Allocator_ifc* owner = nullptr;
  std::uint32_t rc = MemMngt::Status_OK;
  auto attempt = [&](MemMngt::Allocator_ifc* alloc, MemMngt::Options options) {
    rc = tryAlloc(alloc, whole, options | extra, &block);
    owner = alloc;
    return rc == 0;
  };
  auto applOrChip = [&]() {
    // The application attempt suppresses error printing; chip memory is tried only after it fails.
    return attempt(appl_mem_ifc, MemMngt_Option_No_ErrorPrint | MemMngt_Option_No_Reset) ||
           attempt(chip_mem_ifc, MemMngt_Option_Reset);
  };
  switch (mem_type) {
    case XM_TYPE_APPL: attempt(appl_mem_ifc, MemMngt_Option_Reset); break;
    case XM_TYPE_CHIP: attempt(chip_mem_ifc, MemMngt_Option_Reset); break;
    case XM_TYPE_APPL_OR_CHIP: applOrChip(); break;
    case XM_TYPE_SEMI:
      // Semi-static memory is tried first without error print, then the application-or-chip
      // sequence.
      if (!attempt(semi_mem_ifc, MemMngt_Option_No_ErrorPrint | MemMngt_Option_No_Reset)) applOrChip();
      // Whatever supplied it, a semi-static block can never be given back.
      owner = semi_mem_ifc;
      break;
    // Unknown memory types fail with XAPI_ERR_INVALID_ARGUMENT before any allocation.
    default: rc = XAPI_ERR_INVALID_ARGUMENT; break;
  }
  if (rc != 0) {
    *mem_ptr = nullptr;
    return xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "aloc", nullptr);
  }
  auto header = static_cast<T_segment_header*>(block);
  header->alloc_ifc = owner;
  namecopy(header->name, name);
  *mem_ptr = header + 1;
  return XAPI_OK;
}

std::uint32_t xm_dealloc(void* mem_ptr) {
  T_segment_header* header = headerOf(mem_ptr);
  std::uint32_t rc;
  // Semi-static segments are refused, including those another allocator supplied.
  if (header->alloc_ifc == semi_mem_ifc) {
    rc = XAPI_ERR_NOT_ALLOWED;
  } else {
    rc = header->alloc_ifc->free(header, MemMngt_Option_Reset, nullptr);
  }
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "free", nullptr);
  return rc;
}

// A shorter name ends at its terminator and is padded with zeros.
void namecopy(char* dest, const char* src) {
  std::size_t i = 0;
  // Writes exactly four bytes and no terminator; for example, "AB" gives A, B, 0, 0 and "TIMERS"
  // gives TIME.
  for (; i < 4 && src[i] != '\0'; ++i) dest[i] = src[i];
  for (; i < 4; ++i) dest[i] = '\0';
}

// Compares up to four characters and stops at a terminator, so "AB" matches a stored A, B, 0, 0.
bool namecompare(const char* a, const char* b) { return std::strncmp(a, b, 4) == 0; }

void clear_mem(void* body, std::size_t size) {
  auto p = static_cast<unsigned char*>(body);
  // Zeroes in 16-byte, then 4-byte, then single-byte steps; for example, 23 bytes take one 16, one
  // 4 and three single steps.
  for (; size >= 16; size -= 16, p += 16) std::memset(p, 0, 16);
  for (; size >= 4; size -= 4, p += 4) std::memset(p, 0, 4);
  for (; size > 0; --size) *p++ = 0;
}

// Uses memmove, so source and destination may overlap.
void copy_mem(void* dest, const void* src, std::size_t size) { std::memmove(dest, src, size); }

// Named memory: extra joins the options of every attempt (above, where the
// lines of its reports stay put).
std::uint32_t xm_alloc(const char* name, std::uint32_t mem_type, std::size_t size, void** mem_ptr) {
  return allocNamed(name, mem_type, size, mem_ptr, 0);
}

// The pattern of memory handed out would be overwritten with zeros at once;
// the zeros go out on pages mapped ahead of them.
std::uint32_t xm_alloc_cleared(const char* name, std::uint32_t mem_type, std::size_t size, void** mem_ptr) {
  std::uint32_t rc = allocNamed(name, mem_type, size, mem_ptr, MemMngt_Option_NoFill | MemMngt::takerLaysOut);
  if (rc != XAPI_OK) return rc;
  // Only the caller's size bytes behind the header are populated and zeroed; allocNamed has
  // already filled the header.
  host_pages_populate(*mem_ptr, size);
  std::memset(*mem_ptr, 0, size);
  return rc;
}
