// The node configuration table and the pSOS+ configuration table: filled by
// the board's configuration calls, read once by psos_init when the system
// starts. Field order is the node's; words that hold a routine or an address
// are one machine word wide on the host, the others stay 32-bit.
#ifndef KELDO_PLATFORM_PSOS_PSOS_CONFIG_H
#define KELDO_PLATFORM_PSOS_PSOS_CONFIG_H

#include <cstdint>

#include "exec/kword.h"

struct pSOSConfigTable {
  kword kc_psoscode;             // executive code entry (psos)
  kword kc_rn0sadr;              // region 0 start
  std::uint32_t kc_rn0len;       // region 0 length
  std::uint32_t kc_rn0usize;     // region 0 unit size
  std::uint32_t kc_ntask;        // maximum tasks
  std::uint32_t kc_nqueue;       // maximum message queues
  std::uint32_t kc_nsema4;       // maximum semaphores
  std::uint32_t kc_nmsgbuf;      // message buffers
  std::uint32_t kc_ntimer;       // maximum timers (and event-timer records)
  std::uint32_t kc_nlocobj;      // local objects
  std::uint32_t kc_ticks2sec;    // clock ticks per second
  std::uint32_t kc_ticks2slice;  // ticks per time slice
  std::uint32_t kc_nio;          // I/O devices
  kword kc_iojtable;             // I/O jump table
  std::uint32_t kc_sysstk;       // system stack size
  kword kc_rootsadr;             // root task entry, called with no arguments
  std::uint32_t kc_rootsstk;     // root supervisor stack
  std::uint32_t kc_rootustk;     // root user stack
  std::uint32_t kc_rootmode;     // root mode
  kword kc_startco;              // task start call-out
  kword kc_deleteco;             // task delete call-out
  kword kc_switchco;             // task switch call-out
  kword kc_fatal;                // fatal-error routine
  // Not used on the host; nine words, kept for the table's shape.
  kword kc_idleco;
  kword kc_rtcinit;
  std::uint32_t kc_reserved1[2];
  std::uint32_t kc_rootpri;
  std::uint32_t kc_reserved2[4];
};
typedef pSOSConfigTable pSOS_CT;

struct NodeConfigTable {
  std::uint32_t cputype;
  kword mp_ct;
  kword psosct;                  // the pSOSConfigTable
  kword probect;
  kword philect;
  kword prepct;
  std::uint32_t rsvd1;
  kword pnact;
  kword psect;
  kword pmct;
  std::uint32_t rsvd2[2];
};

// Starts the executive from the table anchor->psosct names; never returns.
[[noreturn]] void psos_init();
// The executive code entry stored as kc_psoscode; does nothing.
void psos();
// Announces one clock tick to the executive.
std::uint32_t tm_tick();

#endif
