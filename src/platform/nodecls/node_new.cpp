#include "platform/nodecls/node_new.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/common/err_service.h"
#include "platform/xapi/xapi_memory.h"

namespace {

// Null when there is no memory; XAPI general memory has reported it then.
void* allocate(std::size_t size) {
  if (void* block = is_cateModelBusy_malloc(size)) return block;
  if (!xm_initialised()) return std::malloc(size != 0 ? size : 1);
  void* block = nullptr;
  xm_getmem(size, &block);
  return block;
}

// The throwing forms never hand back null: no memory ends the tool.
void* allocateOrEnd(std::size_t size) {
  void* block = allocate(size);
  if (block != nullptr) return block;
  if (!xm_initialised()) {
    // Reported as XAPI reports its own failures: the size as readable text.
    err_printf(MemMngt::Status_Empty, ERR_CLASS_NON_RECOV, "getm", __FILE__, __LINE__, "SIZE=%lu", static_cast<unsigned long>(size));
  }
  std::exit(ERR_EXIT_STATUS);
}

void release(void* ptr) {
  if (ptr == nullptr || is_cateModelBusy_free(ptr)) return;
  if (xm_ismem(ptr)) {
    xm_retmem(ptr);
  } else {
    std::free(ptr);
  }
}

}  // namespace

void node_new_linked() {}

void* is_cateModelBusy_malloc(std::size_t) { return nullptr; }
bool is_cateModelBusy_free(void*) { return false; }

void* operator new(std::size_t size) { return allocateOrEnd(size); }
void* operator new[](std::size_t size) { return allocateOrEnd(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* ptr) noexcept { release(ptr); }
void operator delete[](void* ptr) noexcept { release(ptr); }
void operator delete(void* ptr, std::size_t) noexcept { release(ptr); }
void operator delete[](void* ptr, std::size_t) noexcept { release(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { release(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { release(ptr); }
