/*
 * Manages message buffers: each buffer is a T_buffer_header directly followed by its usable area,
 * and callers hold the address just behind the header. xb_initbuf must run first; it builds the
 * pool table with the two general slots APPL and CHIP, and xb_createbufpool appends user pools of
 * equal-sized chunks behind them. Every allocation goes through takeBuffer, which stamps pool,
 * owner control, owner and usable length into the header; xb_retbuf checks those stamps before
 * handing the block back to the pool's allocator. A buffer with a nonzero flow id is counted in
 * that flow from get to return, and moving-owner buffers change owner on send and receive.
 */
#include <algorithm>
#include <cstring>

#include "memory/memmngt/memmngt_flat.h"
#include "platform/board/board_intr.h"
#include "platform/common/heap_marks.h"
#include "platform/kernel/kernel_api.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_codes.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_setup.h"

namespace {

const char kSrc[] = "src/XAPI/xbuf.c";
// Size of the header in front of every buffer: pool chunks and malloc requests grow by it, and
// usable sizes shrink by it.
constexpr std::uint32_t bufferHead = sizeof(T_buffer_header);
// Pool id answered by xb_ident on a miss and by xb_getmemtype for an unknown id.
constexpr std::uint32_t noPool = 255;
// Largest value the 16-bit length field holds; longer usable areas are recorded as this.
constexpr std::uint32_t maxBodyLength = 0xFFFF;

bool initialised_g = false;
// Set once the allocator array has been handed to the name server, so only the first created pool
// registers it.
bool poolsRegistered_g = false;

// The running task's id cut to its low 16 bits, the form in which owners are stored and compared.
std::uint16_t runningOwner() {
  std::uint32_t tid = 0;
  t_ident_fast(&tid);
  return static_cast<std::uint16_t>(tid);
}

// The buffer layer's own word: read unchecked, since a stale pointer to a
// released buffer must read as not allocated (heap_marks.h).
HEAP_UNCHECKED std::uint8_t ownerCtrl(const T_buffer_header* h) { return h->owner_ctrl & XB_OWNER_CTRL_BITS; }

// Replaces only the XB_OWNER_CTRL_BITS of the byte and keeps its other bits.
void setOwnerCtrl(T_buffer_header* h, std::uint32_t ctrl) {
  h->owner_ctrl = static_cast<std::uint8_t>((h->owner_ctrl & ~XB_OWNER_CTRL_BITS) | (ctrl & XB_OWNER_CTRL_BITS));
}

std::uint16_t bodyLength(std::size_t length) {
  // For example, a usable area of 70000 bytes is recorded as 65535.
  return static_cast<std::uint16_t>(std::min<std::size_t>(length, maxBodyLength));
}

// The bytes of a buffer behind its header, as its pool's allocator reports them.
std::size_t usableSize(void* buf) {
  T_buffer_header* h = xb_header(buf);
  std::size_t size = 0;
  // An out-of-range pool id or an allocator that cannot size the block answers 0, so such a buffer
  // counts as having no room.
  if (h->pool_id >= pool_count || pool[h->pool_id].alloc_ifc->getSize(h, size, MemMngt_Option_No_Reset) != 0) {
    return 0;
  }
  // For example, a chunk the allocator sizes as the header plus 64 bytes answers 64.
  return size - bufferHead;
}

// Data starts at the buffer address plus the header's offset; the copy functions read and write
// from here.
unsigned char* body(void* buf) { return static_cast<unsigned char*>(buf) + xb_header(buf)->offset; }

// Only ids from 2 to pool_count - 1 count as user pools; the lower ids are the slots xb_initbuf
// sets up.
bool isUserPool(std::uint32_t pool_id) { return pool_id >= 2 && pool_id < pool_count; }

// An unknown pool or one without an allocator fails with MemMngt::Status_Error; other failures
// pass the allocator's code through, and *buf_ptr is written only on success.
std::uint32_t takeBuffer(std::uint32_t pool_id, std::uint32_t size, std::uint32_t flags, void** buf_ptr) {
  if (pool_id >= pool_count || pool[pool_id].alloc_ifc == nullptr) return MemMngt::Status_Error;
  void* block = nullptr;
  std::uint32_t rc = pool[pool_id].alloc_ifc->malloc(size + bufferHead, block, MemMngt_Option_No_Reset, 0, nullptr);
  if (rc != 0) return rc;
  auto h = static_cast<T_buffer_header*>(block);
  void* buf = h + 1;
  h->offset = 0;
  h->pool_id = static_cast<std::uint8_t>(pool_id);
  h->flow_id = 0;
  h->user_flags = 0;
  // A new buffer takes its pool's owner control; the owner is recorded only while owner checking
  // is on.
  setOwnerCtrl(h, pool[pool_id].owner_ctrl);
  if (xapi_owner_check) h->owner = runningOwner();
  std::size_t usable = usableSize(buf);
  // length starts as the whole usable area, which may be larger than size if the allocator hands
  // out a bigger block; xb_setlength can shorten it.
  h->length = bodyLength(usable);
  // Bit 0 of flags zeroes the whole usable area, not just the requested size.
  if (flags & 1) clear_mem(buf, usable);
  *buf_ptr = buf;
  return XAPI_OK;
}

// Fills one table slot and mirrors its allocator into allocator_ifc, the array registered with the
// name server, so pools added later show up there too.
void fillPool(std::uint32_t id, const char* name, MemMngt::Allocator_ifc* alloc, std::uint32_t mem_type,
              std::uint32_t size, std::uint32_t nrbufs, std::uint32_t owner_ctrl) {
  T_buffer_pool& p = pool[id];
  p.alloc_ifc = alloc;
  namecopy(p.name, name);
  p.size = static_cast<std::uint16_t>(size);
  p.nrbufs = static_cast<std::uint16_t>(nrbufs);
  p.owner_ctrl = static_cast<std::uint8_t>(owner_ctrl);
  p.mem_type = static_cast<std::uint8_t>(mem_type);
  allocator_ifc[id] = alloc;
}

// Checks run in order: zero count, zero size, size not a multiple of 4, then memory type 2. For
// example, 10 buffers of 6 bytes fail with XAPI_ERR_SIZE.
std::uint32_t checkPool(std::uint32_t buf_size, std::uint32_t nr_of_bufs, std::uint32_t mem_type) {
  if (nr_of_bufs == 0) return XAPI_ERR_ZERO_BUFFERS;
  if (buf_size == 0) return XAPI_ERR_ZERO_SIZE;
  if (buf_size % 4 != 0) return XAPI_ERR_SIZE;
  if (mem_type == 2) return XAPI_ERR_NOT_ALLOWED;
  return XAPI_OK;
}

std::uint32_t createPool(const char* name, std::uint32_t mem_type, std::uint32_t nr_of_bufs, std::uint32_t buf_size,
                         std::uint32_t owner_ctrl, std::uint32_t* pool_id) {
  std::uint32_t rc = checkPool(buf_size, nr_of_bufs, mem_type);
  if (rc != 0) return rc;
  board_disable_intrs();
  // The slot is taken with interrupts off, so two creators never get the same id; a full table
  // yields pool_max as a marker.
  std::uint32_t id = pool_count < pool_max ? pool_count++ : pool_max;
  board_enable_intrs();
  if (id == pool_max) return XAPI_ERR_POOL_TABLE_FULL;
  // mem_type 0 selects chip memory and any other allowed value normal memory; each chunk holds a
  // header plus buf_size bytes.
  MemMngt_Allocator_ifc alloc =
      MemMngt_createPool(mem_type != 0 ? MemMngt_MemoryType_Normal : MemMngt_MemoryType_Chip, MemMngt_LockType_Intr,
                         MemMngt_ChunkType_Raw, buf_size + bufferHead, nr_of_bufs, 0, 0);
  if (alloc == nullptr) return MemMngt::Status_Empty;
  alloc->setDefaultOptions(MemMngt_Option_Resize);
  fillPool(id, name, alloc, mem_type, buf_size, nr_of_bufs, owner_ctrl);
  if (!poolsRegistered_g) {
    poolsRegistered_g = true;
    // The whole array, pool_max entries long, is registered once, when the first user pool is
    // created.
    MemMngt_addToNameServer("xapiBufferPools", allocator_ifc, static_cast<int>(pool_max));
  }
  *pool_id = id;
  return XAPI_OK;
}

// A null side stands for plain memory and skips its checks. src needs at least size bytes of
// length (XAPI_ERR_SIZE); dest needs that much length (XAPI_ERR_TOO_SMALL) and room for size bytes
// past its offset (XAPI_ERR_BEYOND_LENGTH).
std::uint32_t checkCopy(std::uint32_t size, void* src, void* dest) {
  if (src != nullptr && xb_header(src)->length < size) return XAPI_ERR_SIZE;
  if (dest == nullptr) return XAPI_OK;
  if (xb_header(dest)->length < size) return XAPI_ERR_TOO_SMALL;
  if (xb_header(dest)->offset + static_cast<std::size_t>(size) > usableSize(dest)) return XAPI_ERR_BEYOND_LENGTH;
  return XAPI_OK;
}

std::uint32_t copy(void* dest, const void* src, std::uint32_t size, std::uint32_t rc) {
  // rc is the verdict of checkCopy or of a null check; a nonzero one is reported and nothing is
  // copied.
  if (rc != 0) return xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "copy", nullptr);
  copy_mem(dest, src, size);
  return XAPI_OK;
}

}  // namespace

T_buffer_pool* pool = nullptr;
MemMngt::Allocator_ifc** allocator_ifc = nullptr;
std::uint32_t pool_max = 0;
std::uint32_t pool_count = 0;

std::uint32_t xb_initbuf(MemMngt::Allocator_ifc* alloc_normal, MemMngt::Allocator_ifc* alloc_chip,
                         MemMngt::Allocator_ifc* alloc, std::uint32_t nr_of_user_def_pools) {
  // A second call is refused and reported as non-recoverable.
  if (initialised_g) return xapi_report(kSrc, __LINE__, XAPI_ERR_NOT_ALLOWED, XAPI_NON_RECOV, "ibuf", nullptr);
  initialised_g = true;
  // Two slots are added ahead of the user pools for the general APPL and CHIP pools.
  std::uint32_t max = nr_of_user_def_pools + 2;
  void* table = nullptr;
  void* array = nullptr;
  std::uint32_t rc = alloc->malloc(max * sizeof(T_buffer_pool), table, 0, 0, nullptr);
  if (rc == 0) rc = alloc->malloc(max * sizeof(MemMngt::Allocator_ifc*), array, 0, 0, nullptr);
  if (rc != 0) return xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "ibuf", nullptr);
  // Zeroed, so unused slots have no allocator, which takeBuffer rejects.
  std::memset(table, 0, max * sizeof(T_buffer_pool));
  std::memset(array, 0, max * sizeof(MemMngt::Allocator_ifc*));
  pool = static_cast<T_buffer_pool*>(table);
  allocator_ifc = static_cast<MemMngt::Allocator_ifc**>(array);
  pool_max = max;
  // The general slots use the caller's allocators, with size and count 0 and no owner check.
  fillPool(normal_pool_id, "APPL", alloc_normal, XM_TYPE_APPL, 0, 0, XB_NO_OWNER_CHECK);
  fillPool(chip_pool_id, "CHIP", alloc_chip, XM_TYPE_CHIP, 0, 0, XB_NO_OWNER_CHECK);
  pool_count = 2;
  return XAPI_OK;
}

std::uint32_t xb_createbufpool(const char* name, std::uint32_t mem_type, void* /*address*/,
                               std::uint32_t nr_of_bufs, std::uint32_t buf_size, std::uint32_t owner_ctrl,
                               std::uint32_t* pool_id) {
  std::uint32_t rc = createPool(name, mem_type, nr_of_bufs, buf_size, owner_ctrl, pool_id);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "crpl", nullptr);
  return rc;
}

// Size 0 fails with XAPI_ERR_ZERO_SIZE and an unknown type with XAPI_ERR_RANGE; *buf_ptr stays
// null on any failure.
std::uint32_t xb_getbuf(std::uint32_t mem_type, std::uint32_t size, std::uint32_t flags, void** buf_ptr) {
  *buf_ptr = nullptr;
  // Names the pool tried last, used only in the failure report.
  const char* tried = "APPL";
  std::uint32_t rc = XAPI_ERR_ZERO_SIZE;
  auto from = [&](std::uint32_t id) {
    tried = id == chip_pool_id ? "CHIP" : "APPL";
    rc = takeBuffer(id, size, flags, buf_ptr);
    return rc == 0;
  };
  if (size != 0) {
    switch (mem_type) {
      case XM_TYPE_APPL: from(normal_pool_id); break;
      case XM_TYPE_CHIP: from(chip_pool_id); break;
      // Chip memory is tried only after the normal slot fails, through the short-circuit of ||.
      case XM_TYPE_APPL_OR_CHIP: from(normal_pool_id) || from(chip_pool_id); break;
      default: rc = XAPI_ERR_RANGE; break;
    }
  }
  if (rc != 0) xapi_reportf(kSrc, __LINE__, rc, XAPI_NON_RECOV, "gbuv", "MTYPE=%s SIZE=%d", tried, static_cast<int>(size));
  return rc;
}

std::uint32_t xb_getbuf_pool(std::uint32_t pool_id, std::uint32_t flags, void** buf_ptr) {
  // Each buffer is requested at the pool's fixed size.
  std::uint32_t rc = isUserPool(pool_id) ? takeBuffer(pool_id, pool[pool_id].size, flags, buf_ptr) : XAPI_ERR_POOL_ID;
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "gbup", nullptr);
  return rc;
}

std::uint32_t xb_getbuf_flow(std::uint32_t mem_type, std::uint32_t size, std::uint32_t flags, std::uint32_t flow_id,
                             void** buf_ptr) {
  // The flow is counted only once a buffer was obtained, and xfc_inc's answer is not checked. The
  // header keeps the flow id in 8 bits.
  std::uint32_t rc = xb_getbuf(mem_type, size, flags, buf_ptr);
  if (rc != 0) return xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "gbuf", nullptr);
  xfc_inc(flow_id);
  xb_header(*buf_ptr)->flow_id = static_cast<std::uint8_t>(flow_id);
  return XAPI_OK;
}

std::uint32_t xb_getbuf_pool_flow(std::uint32_t pool_id, std::uint32_t flags, std::uint32_t flow_id, void** buf_ptr) {
  // Here the flow is counted before the get and uncounted again if the get fails.
  xfc_inc(flow_id);
  std::uint32_t rc = xb_getbuf_pool(pool_id, flags, buf_ptr);
  if (rc != 0) {
    xfc_dec(flow_id);
    return xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "bufp", nullptr);
  }
  xb_header(*buf_ptr)->flow_id = static_cast<std::uint8_t>(flow_id);
  return XAPI_OK;
}

// Refuses a null pointer and an already returned buffer. With owner checking on, it also refuses a
// buffer whose owner control demands an owner other than the running task.
std::uint32_t xb_retbuf(void* buf_ptr) {
  std::uint32_t rc = XAPI_OK;
  T_buffer_header* h = buf_ptr != nullptr ? xb_header(buf_ptr) : nullptr;
  if (h == nullptr) {
    rc = XAPI_ERR_NULL_BUFFER;
  } else if (ownerCtrl(h) == XB_NOT_ALLOCATED) {
    rc = XAPI_ERR_NOT_ALLOCATED;
  } else if (ownerCtrl(h) != XB_NO_OWNER_CHECK && xapi_owner_check && h->owner != runningOwner()) {
    rc = XAPI_ERR_NOT_OWNER;
  } else {
    // Flow 0 is never counted, so only a nonzero flow is decremented.
    if (h->flow_id != 0) {
      xfc_dec(h->flow_id);
      h->flow_id = 0;
    }
    // A stale pointer to the released buffer reads as not allocated.
    setOwnerCtrl(h, XB_NOT_ALLOCATED);
    rc = pool[h->pool_id].alloc_ifc->free(h, MemMngt_Option_Reset, nullptr);
  }
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "rbuf", nullptr);
  return rc;
}

std::uint32_t xb_getowner(void* ptr, std::uint32_t* owner_ctrl, std::uint32_t* owner) {
  if (ptr == nullptr) return xapi_report(kSrc, __LINE__, XAPI_ERR_NULL_BUFFER, XAPI_RECOV, "gown", nullptr);
  *owner_ctrl = ownerCtrl(xb_header(ptr));
  *owner = xb_header(ptr)->owner;
  return XAPI_OK;
}

std::uint32_t xb_changeownerctrl(void* ptr, std::uint32_t owner_ctrl) {
  std::uint32_t rc = XAPI_OK;
  T_buffer_header* h = ptr != nullptr ? xb_header(ptr) : nullptr;
  if (h == nullptr) {
    rc = XAPI_ERR_NULL_BUFFER;
  } else if (ownerCtrl(h) != XB_NO_OWNER_CHECK && ownerCtrl(h) != XB_MOVING_OWNER && ownerCtrl(h) != XB_FIXED_OWNER) {
    rc = XAPI_ERR_NOT_ALLOCATED;
  } else if (ownerCtrl(h) != XB_NO_OWNER_CHECK && h->owner != runningOwner()) {
    rc = XAPI_ERR_NOT_ALLOWED;
  } else {
    setOwnerCtrl(h, owner_ctrl);
    // Moving and fixed owner make the running task the owner, and no owner check keeps the stored
    // owner. Any other value is answered with XAPI_ERR_OWNER_CTRL.
    if (owner_ctrl == XB_MOVING_OWNER || owner_ctrl == XB_FIXED_OWNER) {
      h->owner = runningOwner();
    } else if (owner_ctrl != XB_NO_OWNER_CHECK) {
      rc = XAPI_ERR_OWNER_CTRL;
    }
  }
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "cown", nullptr);
  return rc;
}

std::uint32_t xb_getlength(void* ptr) {
  if (ptr == nullptr) {
    xapi_report(kSrc, __LINE__, XAPI_ERR_NULL_BUFFER, XAPI_RECOV, "glen", nullptr);
    return 0;
  }
  return xb_header(ptr)->length;
}

std::uint32_t xb_setlength(void* buf_ptr, std::uint32_t length) {
  std::uint32_t rc = XAPI_OK;
  if (buf_ptr == nullptr) {
    rc = XAPI_ERR_NULL_BUFFER;
  } else if (xb_header(buf_ptr)->offset + static_cast<std::size_t>(length) > usableSize(buf_ptr)) {
    rc = XAPI_ERR_BEYOND_LENGTH;
  } else {
    xb_header(buf_ptr)->length = bodyLength(length);
  }
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_RECOV, "slen", nullptr);
  return rc;
}

std::uint32_t xb_gettotallength(void* buf_ptr) {
  if (buf_ptr == nullptr) {
    xapi_report(kSrc, __LINE__, XAPI_ERR_NULL_BUFFER, XAPI_RECOV, "tlen", nullptr);
    return 0;
  }
  // The whole usable area behind the header, regardless of offset and length.
  return static_cast<std::uint32_t>(usableSize(buf_ptr));
}

std::uint32_t xb_copybuf2buf(void* dest_ptr, void* src_ptr, std::uint32_t size) {
  if (dest_ptr == nullptr || src_ptr == nullptr) return copy(nullptr, nullptr, 0, XAPI_ERR_NULL_BUFFER);
  // Both sides are addressed from their bodies, so both offsets apply.
  return copy(body(dest_ptr), body(src_ptr), size, checkCopy(size, src_ptr, dest_ptr));
}

std::uint32_t xb_copybuf2mem(void* mem_ptr, void* src_ptr, std::uint32_t size) {
  if (src_ptr == nullptr) return copy(nullptr, nullptr, 0, XAPI_ERR_NULL_BUFFER);
  return copy(mem_ptr, body(src_ptr), size, checkCopy(size, src_ptr, nullptr));
}

std::uint32_t xb_copymem2buf(void* dest_ptr, const void* mem_ptr, std::uint32_t size) {
  if (dest_ptr == nullptr) return copy(nullptr, nullptr, 0, XAPI_ERR_NULL_BUFFER);
  return copy(body(dest_ptr), mem_ptr, size, checkCopy(size, nullptr, dest_ptr));
}

std::uint32_t xb_getname(std::uint32_t pool_id, char* name) {
  if (pool_id >= pool_count) {
    // An unknown id still leaves four characters in name; namecopy writes no terminator.
    namecopy(name, "????");
    return xapi_report(kSrc, __LINE__, XAPI_ERR_POOL_ID, XAPI_RECOV, "gtnm", nullptr);
  }
  namecopy(name, pool[pool_id].name);
  return XAPI_OK;
}

std::uint32_t xb_ident(const char* name, std::uint32_t* pool_id) {
  // Searches every slot in table order, general ones included, and answers the first
  // four-character match; a miss is not reported.
  for (std::uint32_t i = 0; i < pool_count; ++i) {
    if (namecompare(pool[i].name, name)) {
      *pool_id = i;
      return XAPI_OK;
    }
  }
  *pool_id = noPool;
  return XAPI_ERR_NOT_FOUND;
}

namespace {

// A user pool's figure, or fallback with a report naming the call.
std::uint32_t userPoolFigure(std::uint32_t pool_id, const char* name, std::uint32_t (*figure)(std::uint32_t)) {
  // figure runs only for user pools. The lambdas below capture nothing, so they convert to plain
  // function pointers.
  if (!isUserPool(pool_id)) {
    xapi_report(kSrc, __LINE__, XAPI_ERR_POOL_ID, XAPI_RECOV, name, nullptr);
    return 0;
  }
  return figure(pool_id);
}

}  // namespace

std::uint32_t xb_gettotalbufs(std::uint32_t pool_id) {
  return userPoolFigure(pool_id, "gtbf", [](std::uint32_t id) { return MemMngt_PoolGetTotalChunks(pool[id].alloc_ifc); });
}

std::uint32_t xb_getfreebufs(std::uint32_t pool_id) {
  return userPoolFigure(pool_id, "gtfb", [](std::uint32_t id) { return MemMngt_PoolGetFreeChunks(pool[id].alloc_ifc); });
}

std::uint32_t xb_getbufsize(std::uint32_t pool_id) {
  return userPoolFigure(pool_id, "gtbs", [](std::uint32_t id) { return static_cast<std::uint32_t>(pool[id].size); });
}

std::uint32_t xb_getmemtype(std::uint32_t pool_id) {
  // Unlike the figures above, this also accepts the two general slots.
  if (pool_id >= pool_count) {
    xapi_report(kSrc, __LINE__, XAPI_ERR_POOL_ID, XAPI_RECOV, "gtmt", nullptr);
    return noPool;
  }
  return pool[pool_id].mem_type;
}

const char* xb_ownerctrl_text(std::uint32_t owner_ctrl) {
  static const char* const texts[] = {"invalid", "no owner check", "moving owner", "fixed owner"};
  // The value indexes the table directly; 0 and anything from 4 up read as "invalid".
  return owner_ctrl < 4 ? texts[owner_ctrl] : "invalid";
}

void xb_owner_on_send(void* buf) {
  // With owner checking on, a moving-owner buffer has no owner (0) while it travels and takes the
  // receiving task as owner; fixed-owner buffers keep theirs.
  if (xapi_owner_check && ownerCtrl(xb_header(buf)) == XB_MOVING_OWNER) xb_header(buf)->owner = 0;
}

void xb_owner_on_receive(void* buf) {
  if (xapi_owner_check && ownerCtrl(xb_header(buf)) == XB_MOVING_OWNER) xb_header(buf)->owner = runningOwner();
}
