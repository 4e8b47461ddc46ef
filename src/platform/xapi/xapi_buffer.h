// XAPI message buffers: buffers from pools, each with a 12-byte header in
// front of the address the caller holds, so that a buffer can travel in a
// queue message with its ownership enforced.
#ifndef KELDO_PLATFORM_XAPI_XAPI_BUFFER_H
#define KELDO_PLATFORM_XAPI_XAPI_BUFFER_H

#include <cstddef>
#include <cstdint>

#include "memory/memmngt/memmngt.h"

// Offsets -12 to -1 from the buffer address.
struct T_buffer_header {
  std::uint16_t length;      // body length; the whole usable size when taken
  std::uint16_t offset;      // where the body starts, from the buffer address
  std::uint8_t owner_ctrl;   // bits 0 and 1; the others as the memory held them
  std::uint8_t reserved;
  std::uint8_t pool_id;
  std::uint8_t flow_id;      // 0 for none
  std::uint16_t owner;       // low 16 bits of the owning task's id
  std::uint16_t user_flags;
};
static_assert(sizeof(T_buffer_header) == 12, "the buffer header keeps its 12-byte layout");

inline T_buffer_header* xb_header(void* buf) { return static_cast<T_buffer_header*>(buf) - 1; }

// Owner control of a buffer.
enum : std::uint8_t {
  XB_NOT_ALLOCATED = 0,
  XB_NO_OWNER_CHECK = 1,
  XB_MOVING_OWNER = 2,  // the owner changes when the buffer travels in a message
  XB_FIXED_OWNER = 3
};
constexpr std::uint8_t XB_OWNER_CTRL_BITS = 3;

struct T_buffer_pool {
  MemMngt::Allocator_ifc* alloc_ifc;
  char name[4];
  std::uint16_t size;     // buffer size of a user pool, 0 for the two system pools
  std::uint16_t nrbufs;
  std::uint8_t owner_ctrl;
  std::uint8_t mem_type;
};

constexpr std::uint8_t normal_pool_id = 0;  // "APPL"
constexpr std::uint8_t chip_pool_id = 1;    // "CHIP"

extern T_buffer_pool* pool;
extern MemMngt::Allocator_ifc** allocator_ifc;
extern std::uint32_t pool_max;
extern std::uint32_t pool_count;

std::uint32_t xb_initbuf(MemMngt::Allocator_ifc* alloc_normal, MemMngt::Allocator_ifc* alloc_chip,
                         MemMngt::Allocator_ifc* alloc, std::uint32_t nr_of_user_def_pools);
std::uint32_t xb_createbufpool(const char* name, std::uint32_t mem_type, void* address, std::uint32_t nr_of_bufs,
                               std::uint32_t buf_size, std::uint32_t owner_ctrl, std::uint32_t* pool_id);
std::uint32_t xb_getbuf(std::uint32_t mem_type, std::uint32_t size, std::uint32_t flags, void** buf_ptr);
std::uint32_t xb_getbuf_pool(std::uint32_t pool_id, std::uint32_t flags, void** buf_ptr);
std::uint32_t xb_getbuf_flow(std::uint32_t mem_type, std::uint32_t size, std::uint32_t flags, std::uint32_t flow_id,
                             void** buf_ptr);
std::uint32_t xb_getbuf_pool_flow(std::uint32_t pool_id, std::uint32_t flags, std::uint32_t flow_id, void** buf_ptr);
std::uint32_t xb_retbuf(void* buf_ptr);
std::uint32_t xb_getowner(void* ptr, std::uint32_t* owner_ctrl, std::uint32_t* owner);
std::uint32_t xb_changeownerctrl(void* ptr, std::uint32_t owner_ctrl);
std::uint32_t xb_getlength(void* ptr);
std::uint32_t xb_setlength(void* buf_ptr, std::uint32_t length);
std::uint32_t xb_gettotallength(void* buf_ptr);
std::uint32_t xb_copybuf2buf(void* dest_ptr, void* src_ptr, std::uint32_t size);
std::uint32_t xb_copybuf2mem(void* mem_ptr, void* src_ptr, std::uint32_t size);
std::uint32_t xb_copymem2buf(void* dest_ptr, const void* mem_ptr, std::uint32_t size);
// Writes the pool's four name characters (no terminator).
std::uint32_t xb_getname(std::uint32_t pool_id, char* name);
std::uint32_t xb_ident(const char* name, std::uint32_t* pool_id);
std::uint32_t xb_gettotalbufs(std::uint32_t pool_id);
std::uint32_t xb_getfreebufs(std::uint32_t pool_id);
std::uint32_t xb_getbufsize(std::uint32_t pool_id);
std::uint32_t xb_getmemtype(std::uint32_t pool_id);
// The debug text of an owner control.
const char* xb_ownerctrl_text(std::uint32_t owner_ctrl);

// Ownership of a buffer in a message: a moving-owner buffer has no owner
// while it travels and belongs to the task that receives it.
void xb_owner_on_send(void* buf);
void xb_owner_on_receive(void* buf);

#endif
