// The tar module's debug commands and its table of virtual descriptors.
// Nothing in the tool registers or creates them; they serve a node console.
//
//   utar tar FILE DIR [ENTRY...]   archive DIR (or only the listed entries)
//   utar untar FILE DIR            unpack FILE into DIR
#ifndef KELDO_MIGRATOR_TARCMD_H
#define KELDO_MIGRATOR_TARCMD_H

#include <cstddef>
#include <cstdint>

#include "migrator/tarAlloc.h"

// Up to ten tar or untar contexts, each reached by its slot number.
class TarUntarCtxtHdlr {
 public:
  static constexpr int MAX_CTXT = 10;
  enum CtxtType { tarType = 0, untarType = 1 };

  TarUntarCtxtHdlr();
  TarUntarCtxtHdlr(const TarUntarCtxtHdlr&) = delete;
  TarUntarCtxtHdlr& operator=(const TarUntarCtxtHdlr&) = delete;
  // Reported as a non-recoverable error: the table is meant to live for the
  // whole run.
  ~TarUntarCtxtHdlr();

  // Creates a context of the type (0 tar, 1 untar) in a free slot: the slot
  // number, or -1 when none is free or no context could be made.
  int getFreeCtxt(int type, void*& ctxt);
  // The type of the slot's context (0 tar, 1 untar) with the context, or -1
  // for an empty or invalid slot.
  int virtFdToCtxt(int fd, void*& ctxt);
  // Finishes and deletes the slot's context: 0, or -1 for an empty or
  // invalid slot.
  int releaseCtxt(int fd);

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
  static void setAllocator(MemMngt::Allocator* allocator);

 private:
  struct T_slot {
    int type;
    void* ctxt;  // null when free
  };

  static MemMngt::AllocatorCtrl& memManager();
  T_slot slots_m[MAX_CTXT];
};

// Registers the "utar" commands and creates the descriptor table; a table
// that cannot be created is a non-recoverable error.
void tarUntarInit();
// The table tarUntarInit created, or null.
TarUntarCtxtHdlr* tarUntarCtxtHdlr();

// The "utar" command procedure, as the debug dispatcher calls it.
std::uint32_t tarUntarCmd(char* line, int* index, char* cmdWord);

#endif
