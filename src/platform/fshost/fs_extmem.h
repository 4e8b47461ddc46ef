// The file system's own small memory: a stack of blocks in a fixed pool,
// the allocation procedure until the glue registers XAPI memory. Only the
// block allocated last may be freed.
#ifndef KELDO_PLATFORM_FSHOST_FS_EXTMEM_H
#define KELDO_PLATFORM_FSHOST_FS_EXTMEM_H

constexpr int EXTRA_MEMORY_TOTAL = 52953;  // the figure the node reports as total
constexpr int EXTRA_MEMORY_FREE = 52941;   // free bytes at start

extern int extra_memory_size;      // free bytes
extern int extra_memory_size_min;  // lowest free count seen

// A block aligned for any object, or null after "Too less extra memory (%d)\r\n".
[[nodiscard]] void* fs_alloc(unsigned size);
// Accepts only the block allocated last; any other is refused with a message.
void fs_free(void* block);
// Writes the total, free and lowest free figures through fsPrint.
void fsExtraMemPrint();

#endif
