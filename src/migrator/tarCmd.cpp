/*
 * Hooks the "utar" command into the debug dispatcher and keeps one shared table of tar and untar
 * contexts, each reached by its slot number. tarUntarCmd sends "tar" or "untar" to a parser that
 * scans the archive and directory words, runs the whole operation on a local context and prints
 * its result; any other word gives 0. tarUntarInit must run before tarUntarCtxtHdlr returns a
 * table. The table creates a context in a free slot, maps a slot back to its type and pointer, and
 * finishes and deletes a context on release, taking its own storage from a TarAlloc controller.
 */
#include "migrator/tarCmd.h"

#include <cstring>

#include "migrator/tarCtxt.h"
#include "migrator/tarUntarCtxt.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/err_service.h"
#include "platform/nodecls/string_list.h"
#include "platform/trace/dbg_scan.h"

namespace {

constexpr std::uint32_t TAR_ERROR = 0x10007;
const char TAR_USER[] = "tar";

// Set only by tarUntarInit; the destructor clears it, so tarUntarCtxtHdlr does not go on returning
// a deleted table.
TarUntarCtxtHdlr* ctxtHdlr = nullptr;

void reportNonRecoverable(const char* text) {
  err_report(TAR_ERROR, ERR_CLASS_NON_RECOV, TAR_USER, __FILE__, __LINE__, text,
             static_cast<unsigned short>(std::strlen(text)));
}

void tarUntarHelp() {
  dbg_printf("utar tar [file] [dir] [dir/files]\n");
  dbg_printf("utar untar [file] [dir]\n");
}

// The archive and the directory come first; a third word starts the list of
// entries to archive.
std::uint32_t tarCommand(char* line, int* index) {
  char file[DBG_SCANSTR_SIZE], dir[DBG_SCANSTR_SIZE], entry[DBG_SCANSTR_SIZE];
  // Both words are required; without them the usage is printed and 1 is still returned.
  if (dbg_scanstr(line, index, file) != 0 || dbg_scanstr(line, index, dir) != 0) {
    tarUntarHelp();
    return 1;
  }
  int result;
  if (get_substrings(line, entry, *index, sizeof entry) == 1) {
    // Declared before ctxt so that it outlives it: ctxt keeps a pointer to the list and rewinds it
    // when destroyed.
    C_StringList list;
    while (dbg_scanstr(line, index, entry) == 0) list.add(entry);
    C_tarCtxt ctxt(dir, list);
    result = ctxt.tarDirect(file);
  } else {
    C_tarCtxt ctxt(dir);
    result = ctxt.tarDirect(file);
  }
  dbg_printf("Result of tar operation = %d\n", result);
  return 1;
}

std::uint32_t untarCommand(char* line, int* index) {
  char file[DBG_SCANSTR_SIZE], dir[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(line, index, file) != 0 || dbg_scanstr(line, index, dir) != 0) {
    tarUntarHelp();
    return 1;
  }
  C_untarCtxt ctxt(dir);
  int result = ctxt.untarDirect(file);
  dbg_printf("Result of untar operation = %d\n", result);
  return 1;
}

}  // namespace

std::uint32_t tarUntarCmd(char* line, int* index, char* cmdWord) {
  if (std::strcmp(cmdWord, "tar") == 0) return tarCommand(line, index);
  if (std::strcmp(cmdWord, "untar") == 0) return untarCommand(line, index);
  return 0;
}

void tarUntarInit() {
  dbg_link("utar", tarUntarHelp, tarUntarCmd);
  if (ctxtHdlr == nullptr) ctxtHdlr = new TarUntarCtxtHdlr;
  // operator new is noexcept, so a failed allocation yields null here instead of throwing.
  if (ctxtHdlr == nullptr) reportNonRecoverable("Cannot create an instance of TarUntarCtxtHdlr!!");
}

TarUntarCtxtHdlr* tarUntarCtxtHdlr() { return ctxtHdlr; }

MemMngt::AllocatorCtrl& TarUntarCtxtHdlr::memManager() {
  // Created on the first call and then shared by every later new, delete and setAllocator of the
  // table.
  static MemMngt::AllocatorCtrl& ctrl = TarAlloc::newController();
  return ctrl;
}

void* TarUntarCtxtHdlr::operator new(std::size_t size) noexcept { return TarAlloc::allocate(memManager(), size); }
void TarUntarCtxtHdlr::operator delete(void* block) noexcept { TarAlloc::release(memManager(), block); }
void TarUntarCtxtHdlr::setAllocator(MemMngt::Allocator* allocator) { TarAlloc::install(memManager(), allocator); }

TarUntarCtxtHdlr::TarUntarCtxtHdlr() {
  for (T_slot& slot : slots_m) slot = {tarType, nullptr};
}

TarUntarCtxtHdlr::~TarUntarCtxtHdlr() {
  // Empty slots return -1 from releaseCtxt and are passed over.
  for (int fd = 0; fd < MAX_CTXT; ++fd) releaseCtxt(fd);
  if (ctxtHdlr == this) ctxtHdlr = nullptr;
  reportNonRecoverable("Deleted an instance of TarUntarCtxtHdlr!!!");
}

int TarUntarCtxtHdlr::getFreeCtxt(int type, void*& ctxt) {
  ctxt = nullptr;
  if (type != tarType && type != untarType) return -1;
  for (int fd = 0; fd < MAX_CTXT; ++fd) {
    // The lowest free slot wins: with slots 0 and 1 busy and 0 then released, the next context
    // gets 0.
    if (slots_m[fd].ctxt != nullptr) continue;
    void* made = type == tarType ? static_cast<void*>(new C_tarCtxt) : static_cast<void*>(new C_untarCtxt);
    if (made == nullptr) return -1;
    slots_m[fd] = {type, made};
    ctxt = made;
    return fd;
  }
  return -1;
}

int TarUntarCtxtHdlr::virtFdToCtxt(int fd, void*& ctxt) {
  ctxt = nullptr;
  if (fd < 0 || fd >= MAX_CTXT || slots_m[fd].ctxt == nullptr) return -1;
  ctxt = slots_m[fd].ctxt;
  return slots_m[fd].type;
}

int TarUntarCtxtHdlr::releaseCtxt(int fd) {
  void* ctxt;
  int type = virtFdToCtxt(fd, ctxt);
  if (type < 0) return -1;
  // The type stored beside the pointer must match it, since the type picks the cast and so the
  // destructor.
  if (type == tarType) {
    C_tarCtxt* tarCtxt = static_cast<C_tarCtxt*>(ctxt);
    tarCtxt->finishTar();
    delete tarCtxt;
  } else {
    C_untarCtxt* untarCtxt = static_cast<C_untarCtxt*>(ctxt);
    untarCtxt->finishUntar();
    delete untarCtxt;
  }
  slots_m[fd].ctxt = nullptr;
  return 0;
}
