// Region manager: a first-fit heap in the caller's area. Every block starts
// with two flags, back (size and state of the block before) and front (its
// own size and state), so a block's front flag must equal the next block's
// back flag; free blocks keep their chain links in their data.
#include "exec/exec_internal.h"

namespace {

// Block sizes are kept multiples of this, which leaves bit 0 of every flag free for HEAP_USED.
constexpr std::size_t HEAP_ALIGNMENT = 16;    // segments start on this boundary
constexpr std::size_t HEAP_OVERHEAD = 16;     // back and front flag
constexpr std::size_t HEAP_MIN_BLOCK = 32;    // flags plus the free-chain links
constexpr std::size_t PAGE_SIZE_ALIGNMENT = 8;
// Low bit of a flag; block_size masks it off.
constexpr kword HEAP_USED = 1;

// A segment handed out starts HEAP_OVERHEAD bytes into its block, where free_node lies while the
// block is free.
struct Heap_Block {
  kword back_flag;
  kword front_flag;
  Chain_Node free_node;   // only while free; the final block has no such field
};

struct Heap_Control {
  char* first;
  char* final_block;      // a bare pair of flags closing the heap
  std::size_t unit;       // allocation granule: the page size rounded to HEAP_ALIGNMENT
  Chain_Control free;
  // Delete is refused while this is non-zero.
  std::uint32_t used_blocks;
};

struct Region_Control {
  Objects_Control Object;
  rtems_attribute attributes;
  void* start;
  std::size_t length;
  std::size_t page_size;
  Thread_queue_Control Wait_queue;
  Heap_Control heap;
};

Objects_Information information;
Region_Control* table = nullptr;

Objects_Control* slot(std::uint32_t index) { return &table[index].Object; }

Region_Control* get(rtems_id id) { return reinterpret_cast<Region_Control*>(_Objects_Get(&information, id)); }

// Example: round_up(20, 16) is 32, and round_up(32, 16) stays 32.
std::uintptr_t round_up(std::uintptr_t v, std::uintptr_t to) { return (v + to - 1) / to * to; }

Heap_Block* block_at(char* p) { return reinterpret_cast<Heap_Block*>(p); }
std::size_t block_size(kword flag) { return flag & ~HEAP_USED; }
bool is_used(kword flag) { return (flag & HEAP_USED) != 0; }
// Blocks lie back to back, so the next block begins size bytes on.
Heap_Block* next_block(Heap_Block* b) { return block_at(reinterpret_cast<char*>(b) + block_size(b->front_flag)); }
Heap_Block* block_of_free_node(Chain_Node* n) {
  return _Chain_Owner<Heap_Block>(n, offsetof(Heap_Block, free_node));
}

// The block's own flag and the next block's back flag always change together.
void set_front(Heap_Block* b, kword flag) {
  b->front_flag = flag;
  next_block(b)->back_flag = flag;
}

// Example: start 8 and length 200 give begin 16 and end 208, so one free block of 176 bytes at 16
// and the closing flags at 192 to 207; false when the range holds less than the flags plus one
// minimal block.
bool heap_initialize(Heap_Control* h, void* start, std::size_t length, std::size_t page_size) {
  const std::uintptr_t begin = round_up(reinterpret_cast<std::uintptr_t>(start), HEAP_ALIGNMENT);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(start) + length) / HEAP_ALIGNMENT * HEAP_ALIGNMENT;
  if (end <= begin || end - begin < HEAP_OVERHEAD + HEAP_MIN_BLOCK) return false;
  const std::size_t size = end - begin - HEAP_OVERHEAD;
  h->first = reinterpret_cast<char*>(begin);
  h->final_block = h->first + size;
  h->unit = round_up(page_size, HEAP_ALIGNMENT);
  h->used_blocks = 0;
  Heap_Block* first = block_at(h->first);
  first->back_flag = HEAP_USED;   // nothing before it to merge with
  // set_front also writes the closing pair's back flag, so the first block and the final block
  // agree from the start.
  set_front(first, size);
  block_at(h->final_block)->front_flag = HEAP_USED;
  _Chain_Initialize_empty(&h->free);
  _Chain_Append(&h->free, &first->free_node);
  return true;
}

// First fit over the free chain. Example: with unit 16, size 20 needs 36 rounded to 48 bytes; a
// request below the minimum still takes 32.
void* heap_allocate(Heap_Control* h, std::size_t size) {
  std::size_t need = round_up(size + HEAP_OVERHEAD, h->unit);
  if (need < HEAP_MIN_BLOCK) need = HEAP_MIN_BLOCK;
  for (Chain_Node* n = _Chain_First(&h->free); n != _Chain_Tail(&h->free); n = n->next) {
    Heap_Block* b = block_of_free_node(n);
    const std::size_t have = block_size(b->front_flag);
    if (have < need) continue;
    Heap_Block* taken = b;
    // Splits only when the rest can be a block of its own, otherwise the whole block is given, up
    // to 31 bytes more than needed. Example: 176 free and 48 needed leave 128 below and take the
    // 48 above.
    if (have - need >= HEAP_MIN_BLOCK) {
      // Take the upper part; the lower part stays where it is in the chain.
      set_front(b, have - need);
      taken = next_block(b);
      set_front(taken, need | HEAP_USED);
    } else {
      _Chain_Extract(n);
      set_front(b, have | HEAP_USED);
    }
    ++h->used_blocks;
    // The caller gets the address just past the two flags.
    return reinterpret_cast<char*>(taken) + HEAP_OVERHEAD;
  }
  return nullptr;
}

// The used block whose data starts at segment, or null.
Heap_Block* heap_used_block(Heap_Control* h, void* segment) {
  // Accepts only an address inside the heap, on a 16-byte step, flagged used, with a sane size and
  // matching the next block's back flag.
  char* p = static_cast<char*>(segment) - HEAP_OVERHEAD;
  if (p < h->first || p >= h->final_block || static_cast<std::size_t>(p - h->first) % HEAP_ALIGNMENT != 0)
    return nullptr;
  Heap_Block* b = block_at(p);
  const std::size_t size = block_size(b->front_flag);
  if (!is_used(b->front_flag) || size < HEAP_MIN_BLOCK ||
      size > static_cast<std::size_t>(h->final_block - p))
    return nullptr;
  return next_block(b)->back_flag == b->front_flag ? b : nullptr;
}

// Merges with a free next block, which it unlinks, and with a free block before it, which keeps
// its own place in the chain; otherwise the block is prepended.
bool heap_free(Heap_Control* h, void* segment) {
  Heap_Block* b = heap_used_block(h, segment);
  if (b == nullptr) return false;
  --h->used_blocks;
  std::size_t size = block_size(b->front_flag);
  Heap_Block* after = next_block(b);
  // The closing pair is no block and is never merged.
  if (reinterpret_cast<char*>(after) != h->final_block && !is_used(after->front_flag)) {
    _Chain_Extract(&after->free_node);
    size += block_size(after->front_flag);
  }
  if (!is_used(b->back_flag)) {
    // The back flag's size leads back to the start of the block before.
    Heap_Block* before = block_at(reinterpret_cast<char*>(b) - block_size(b->back_flag));
    set_front(before, block_size(before->front_flag) + size);
  } else {
    _Chain_Prepend(&h->free, &b->free_node);
    set_front(b, size);
  }
  return true;
}

}  // namespace

void _Region_Manager_initialization(std::uint32_t maximum) {
  // Index 0 is never handed out, hence maximum + 1 control blocks.
  table = new Region_Control[maximum + 1]();
  _Objects_Initialize_information(&information, EXEC_CLASS_REGION, maximum, slot);
}

Thread_queue_Control* _Region_wait_queue(Objects_Control* object) {
  return &reinterpret_cast<Region_Control*>(object)->Wait_queue;
}

rtems_status_code rtems_region_create(rtems_name name, void* starting_address, std::size_t length,
                                      std::size_t page_size, rtems_attribute attribute_set, rtems_id* id) {
  if (id == nullptr) return RTEMS_INVALID_ADDRESS;
  if (name == 0) return RTEMS_INVALID_NAME;
  // The start must be 8-aligned; heap_initialize then rounds it up to 16 itself.
  if (starting_address == nullptr || reinterpret_cast<std::uintptr_t>(starting_address) % PAGE_SIZE_ALIGNMENT)
    return RTEMS_INVALID_ADDRESS;
  if (page_size == 0 || page_size % PAGE_SIZE_ALIGNMENT != 0) return RTEMS_INVALID_SIZE;
  if (attribute_set & RTEMS_GLOBAL) return RTEMS_MP_NOT_CONFIGURED;
  Exec_critical cs;
  Region_Control* r = reinterpret_cast<Region_Control*>(_Objects_Allocate(&information, name));
  if (r == nullptr) return RTEMS_TOO_MANY;
  // When the area is too small, the slot just allocated is freed again.
  if (!heap_initialize(&r->heap, starting_address, length, page_size)) {
    _Objects_Free(&information, &r->Object);
    return RTEMS_INVALID_SIZE;
  }
  r->attributes = attribute_set;
  r->start = starting_address;
  r->length = length;
  r->page_size = page_size;
  _Thread_queue_Initialize(&r->Wait_queue, attribute_set, EXEC_STATE_WAITING_FOR_SEGMENT);
  *id = r->Object.id;
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_region_ident(rtems_name name, rtems_id* id) {
  // Always searches all nodes.
  return _Objects_Name_to_id(&information, name, RTEMS_SEARCH_ALL_NODES, id);
}

rtems_status_code rtems_region_delete(rtems_id id) {
  Exec_critical cs;
  Region_Control* r = get(id);
  if (r == nullptr) return RTEMS_INVALID_ID;
  if (r->heap.used_blocks != 0) return RTEMS_RESOURCE_IN_USE;
  // Only reached with no segment out; any waiters are woken with RTEMS_OBJECT_WAS_DELETED.
  _Thread_queue_Flush(&r->Wait_queue, RTEMS_OBJECT_WAS_DELETED);
  _Objects_Free(&information, &r->Object);
  return RTEMS_SUCCESSFUL;
}

rtems_status_code rtems_region_get_segment(rtems_id id, std::size_t size, rtems_option option_set,
                                           rtems_interval timeout, void** segment) {
  if (segment == nullptr) return RTEMS_INVALID_ADDRESS;
  const bool cannot_block = _Thread_Cannot_block();
  Thread_Control* executing = _Thread_Executing;
  {
    Exec_critical cs;
    Region_Control* r = get(id);
    if (r == nullptr) return RTEMS_INVALID_ID;
    // Sizes of 0 or above the region's length are refused before any search.
    if (size == 0 || size > r->length) return RTEMS_INVALID_SIZE;
    *segment = heap_allocate(&r->heap, size);
    if (*segment != nullptr) return RTEMS_SUCCESSFUL;
    if (option_set & RTEMS_NO_WAIT) return RTEMS_UNSATISFIED;
    if (cannot_block) return RTEMS_CALLED_FROM_ISR;
    // return_segment reads the request size from Wait.count and stores the granted segment through
    // return_argument.
    executing->Wait.count = size;
    executing->Wait.return_argument = segment;
    _Thread_queue_Enqueue(&r->Wait_queue, id, timeout);
  }
  // Read after the critical section closes; return_segment sets RTEMS_SUCCESSFUL, delete sets
  // RTEMS_OBJECT_WAS_DELETED.
  return executing->Wait.return_code;
}

// Waiters are served in their order while the first one fits, so a large
// request is not overtaken for ever by small ones.
rtems_status_code rtems_region_return_segment(rtems_id id, void* segment) {
  Exec_critical cs;
  Region_Control* r = get(id);
  if (r == nullptr) return RTEMS_INVALID_ID;
  // Each successful free may satisfy waiters, so the retry loop follows it.
  if (!heap_free(&r->heap, segment)) return RTEMS_INVALID_ADDRESS;
  while (Thread_Control* waiter = _Thread_queue_First(&r->Wait_queue)) {
    void* granted = heap_allocate(&r->heap, waiter->Wait.count);
    if (granted == nullptr) break;
    *static_cast<void**>(waiter->Wait.return_argument) = granted;
    _Thread_Unblock(waiter, RTEMS_SUCCESSFUL, false);
  }
  return RTEMS_SUCCESSFUL;
}

bool exec_region_slot(std::uint32_t index, Exec_region_info* info) {
  if (index == 0 || index > information.maximum || information.local_table[index] == nullptr) return false;
  Region_Control* r = reinterpret_cast<Region_Control*>(information.local_table[index]);
  *info = {r->Object.id, r->Object.name, r->start, r->length, r->page_size,
           _Thread_queue_Count(&r->Wait_queue)};
  return true;
}

// Follows blocks by size from first, up to capacity, recording address, size, used bit and whether
// the flags match.
std::uint32_t exec_region_walk(rtems_id id, Exec_heap_block* out, std::uint32_t capacity) {
  Region_Control* r = get(id);
  if (r == nullptr || out == nullptr) return 0;
  std::uint32_t count = 0;
  char* p = r->heap.first;
  while (p < r->heap.final_block && count < capacity) {
    Heap_Block* b = block_at(p);
    const std::size_t size = block_size(b->front_flag);
    const bool inside = size != 0 && size <= static_cast<std::size_t>(r->heap.final_block - p);
    out[count++] = {p, size, is_used(b->front_flag), inside && next_block(b)->back_flag == b->front_flag};
    // Stops after a block whose size is 0 or reaches past the closing pair, since the next block
    // cannot be found from it.
    if (!inside) break;
    p += size;
  }
  return count;
}
