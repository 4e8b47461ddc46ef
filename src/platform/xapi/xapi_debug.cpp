/*
 * Implements the "xapi" debug console commands. dbg_xapi_init registers dbg_xapi_help and
 * dbg_xapi_cmd with dbg_link. dbg_xapi_cmd matches the command word against the xapiCommands table
 * and runs the first handler that matches. Each handler reads its arguments from str at *idx with
 * dbg_scanstr or dbg_scanint and prints its result with dbg_printf. Addresses typed at the console
 * are checked with owned_mem_contains or xb_is_live_buffer before any header behind them is read.
 * dbg_print_buffer is the per-chunk formatter whose address the help text shows for memmngt dumps.
 */
#include "platform/xapi/xapi_debug.h"

#include <cstring>

#include "memory/memmngt/memmngt_layout.h"
#include "platform/common/dbg_link.h"
#include "platform/common/dbg_output.h"
#include "platform/common/dbg_scan.h"
#include "platform/common/heap_marks.h"
#include "platform/common/owned_mem.h"
#include "platform/kernel/kernel_api.h"
#include "platform/psos/psos.h"
#include "platform/xapi/xapi_buffer.h"
#include "platform/xapi/xapi_codes.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_notepad.h"
#include "platform/xapi/xapi_queue.h"
#include "platform/xapi/xapi_setup.h"
#include "platform/xapi/xapi_task.h"
#include "platform/xapi/xapi_time.h"
#include "platform/xapi/xapi_timer.h"

namespace {

// Returned by every handler that recognised its command, even when its arguments failed;
// dbg_xapi_cmd returns 0 only when no table word matches.
constexpr std::uint32_t handled = 1;
constexpr std::uint32_t badArgument = XAPI_ERR_INVALID_ARGUMENT;  // 0x10003
// What search_flow returns when no flow name matches; *flow_id is then left unchanged.
constexpr std::uint32_t flowNotFound = 100;
// 46800 s is 780 minutes, the "+780:00:00" limit the help text gives for settimezone.
constexpr std::uint32_t maxTimezoneSecs = 46800;  // 13 hours
constexpr std::uint32_t usecPerSec = 1000000;
// A task-group name of 33 or more characters is refused before xt_string_to_taskgroup sees it.
constexpr int taskGroupWordSize = 33;             // 32 characters

const char invalidArgument[] = "invalid argument.\r\n";
const char noFirstParam[] = "Not able to scan first param......\r\n";

// Narrows 64-bit values to the unsigned long that the console's "%lx" and "%lu" expect.
unsigned long ul(std::uint64_t v) { return static_cast<unsigned long>(v); }
// Turns a pointer into an unsigned long so it can be printed with "%lx".
unsigned long addr(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

// ---- arguments

// A hexadecimal word as an address or id ("%lx"); false when there is none.
bool scanHexWord(char* str, int* idx, unsigned long* value) {
  // Holds the next space-separated word taken from str; dbg_scanstr returns non-zero when no word
  // is left.
  char word[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(str, idx, word) != 0) return false;
  // An optional "0x" or "0X" prefix is skipped, so "0x1f" and "1f" both give 0x1f.
  const char* digits = (word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) ? word + 2 : word;
  // A bare "0x" leaves no digits and is refused rather than read as 0.
  if (*digits == '\0') return false;
  unsigned long v = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    int d = (*p >= '0' && *p <= '9') ? *p - '0' : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                                                : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : -1;
    // A non-hex character such as the 'g' in "12g" fails the whole word. Once v exceeds ~0UL >> 4,
    // v * 16 would overflow, so a word with more digits than an unsigned long holds is refused.
    if (d < 0 || v > (~0UL >> 4)) return false;
    v = v * 16 + static_cast<unsigned long>(d);
  }
  *value = v;
  return true;
}

// A whole-number word: decimal, "0x" hexadecimal or leading-0 octal.
bool wholeNumber(const char* word, long* value) {
  const char* end = nullptr;
  // dbg_ctoi reports through end where parsing stopped; the checks below use it to demand that the
  // whole word was a number.
  long v = dbg_ctoi(word, &end);
  // The word is refused when no character was consumed, when anything follows the number (as in
  // "12x"), or when it is only a minus sign.
  if (end == word || *end != '\0' || (word[0] == '-' && end == word + 1)) return false;
  *value = v;
  return true;
}

// The task argument: a number, or a name looked up with xapi_t_ident.
bool scanTask(char* str, int* idx, std::uint32_t* tid) {
  char word[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(str, idx, word) != 0) {
    dbg_printf("task missing.\r\n");
    return false;
  }
  long number = 0;
  // A word that parses as a number is taken as the task id itself and is never looked up as a
  // name.
  if (wholeNumber(word, &number)) {
    *tid = static_cast<std::uint32_t>(number);
    return true;
  }
  // Only names of up to four characters are passed to xapi_t_ident; longer words are reported as
  // not found without a lookup.
  if (std::strlen(word) <= 4 && xapi_t_ident(word, 0, tid) == 0) return true;
  dbg_printf("task not found.\r\n");
  return false;
}

// ---- buffers and messages

void printBuffer(void* buf) {
  T_buffer_header* h = xb_header(buf);
  dbg_printf("pool id       : %d\r\n", h->pool_id);
  dbg_printf("flow id       : %d\r\n", h->flow_id);
  // The 16 owner bits kept in the header are printed followed by four literal zeros.
  dbg_printf("owner         : %04x0000\r\n", h->owner);
  // Only the two owner-control bits are decoded; a value of 0 (not allocated) prints no
  // owner-control line.
  switch (h->owner_ctrl & XB_OWNER_CTRL_BITS) {
    case XB_NO_OWNER_CHECK: dbg_printf("owner control : no owner check\r\n"); break;
    case XB_MOVING_OWNER: dbg_printf("owner control : moving owner\r\n"); break;
    case XB_FIXED_OWNER: dbg_printf("owner control : fixed owner\r\n"); break;
    default: break;
  }
  dbg_printf("user flags    : %d\r\n", h->user_flags);
  dbg_printf("total length  : %d\r\n", static_cast<int>(xb_gettotallength(buf)));
  dbg_printf("body offset   : %d\r\n", h->offset);
  dbg_printf("body length   : %d\r\n", h->length);
  dbg_printf("================== buffer data =================");
  // The body starts offset bytes past the buffer address; the dump covers length bytes from there,
  // 16 to a row.
  const unsigned char* body = static_cast<unsigned char*>(buf) + h->offset;
  for (unsigned i = 0; i < h->length; ++i) {
    if (i % 16 == 0) dbg_printf("\r\n");
    dbg_printf(" %02x", body[i]);
  }
  dbg_printf("\r\n");
}

void printMessage(const T_xapi_msg* msg, bool withBuffer) {
  dbg_printf("message id    : %d\r\n", msg->msg_id);
  // A timer-expiry message also carries the timer id in data1 and the timer data in data2; these
  // lines come before the type-specific ones.
  if (msg->msg_id == XQ_MSG_TIMER_EXPIRY) {
    dbg_printf("timer id      : %d\r\n", static_cast<int>(msg->data1));
    dbg_printf("timer data    : %d\r\n", static_cast<int>(msg->data2));
  }
  if (msg->msg_type == XQ_TYPE_PLAIN) {
    dbg_printf("message type  : message without buffer\r\n");
    dbg_printf("flow id       : %d\r\n", msg->flow_id);
    dbg_printf("user data 1   : %ld\r\n", static_cast<long>(msg->data1));
    dbg_printf("user data 2   : %ld\r\n", static_cast<long>(msg->data2));
  } else if (msg->msg_type == XQ_TYPE_BUFFER) {
    dbg_printf("message type  : message buffer\r\n");
    dbg_printf("flow id       : %d\r\n", msg->flow_id);
    dbg_printf("user data     : %ld\r\n", static_cast<long>(msg->data2));
    dbg_printf("buffer ptr    : %lx\r\n", ul(msg->data1));
    // For a buffer message data1 holds the buffer address. It is dumped only when the caller asked
    // for "b" and has already checked that the address is a live buffer.
    if (withBuffer) printBuffer(reinterpret_cast<void*>(msg->data1));
  } else {
    dbg_printf("Invalid message type.\r\n");
  }
}

std::uint32_t cmdDisplayBuffer(char* str, int* idx, const char*) {
  unsigned long value = 0;
  // The address must be a live buffer before printBuffer reads the header 12 bytes below it.
  // Errors still return handled.
  if (!scanHexWord(str, idx, &value) || !xb_is_live_buffer(reinterpret_cast<void*>(value))) {
    dbg_printf(invalidArgument);
    return handled;
  }
  printBuffer(reinterpret_cast<void*>(value));
  return handled;
}

std::uint32_t cmdDisplayMessage(char* str, int* idx, const char*) {
  unsigned long value = 0;
  const bool scanned = scanHexWord(str, idx, &value);
  // The cast alone reads nothing; msg is dereferenced only after owned_mem_contains accepts its
  // whole size.
  const auto* msg = reinterpret_cast<const T_xapi_msg*>(value);
  char word[DBG_SCANSTR_SIZE];
  // The optional second word may only be "b"; any other word fails the whole command.
  const bool more = dbg_scanstr(str, idx, word) == 0;
  if (!scanned || !owned_mem_contains(msg, sizeof *msg) || (more && std::strcmp(word, "b") != 0)) {
    dbg_printf(invalidArgument);
    return handled;
  }
  // With "b" the buffer word must name a live buffer, checked before anything is shown.
  const bool withBuffer = more && msg->msg_type == XQ_TYPE_BUFFER;
  if (withBuffer && !xb_is_live_buffer(reinterpret_cast<void*>(msg->data1))) {
    dbg_printf(invalidArgument);
    return handled;
  }
  // "b" given for a message without a buffer is accepted, and only the message is shown.
  printMessage(msg, withBuffer);
  return handled;
}

std::uint32_t cmdAllocBuffer(char* str, int* idx, const char*) {
  int size = 0, count = 0, value = 0;
  if (dbg_scanint(str, idx, &size) != 0) {
    dbg_printf(noFirstParam);
    return badArgument;
  }
  if (dbg_scanint(str, idx, &count) != 0) {
    dbg_printf("Not able to scan second param ......\r\n");
    return badArgument;
  }
  if (dbg_scanint(str, idx, &value) != 0) {
    dbg_printf("Not able to scan Third param ......\r\n");
    return badArgument;
  }
  // Keeps the filled bytes inside the body. For example, "allocb 16 4 170" gives a 16-byte body
  // whose first 4 bytes are 0xaa and whose other 12 bytes are 0.
  if (count > size) {
    dbg_printf("invalid argument. - Param 2 should be less than Param 1\r\n");
    return badArgument;
  }
  void* buf = nullptr;
  // The buffer comes from normal (XM_TYPE_APPL) memory with flags 0.
  if (xb_getbuf(XM_TYPE_APPL, static_cast<std::uint32_t>(size), 0, &buf) != 0) {
    dbg_printf("**** ERROR : xb_getbuf failed  \r\n");
    return handled;
  }
  // The size bytes from the body offset are cleared before the length is set.
  std::memset(static_cast<unsigned char*>(buf) + xb_header(buf)->offset, 0, static_cast<std::size_t>(size));
  // The body length becomes size, so printBuffer below dumps every allocated byte, including the
  // zeroed tail.
  if (xb_setlength(buf, static_cast<std::uint32_t>(size)) != 0) {
    dbg_printf("**** ERROR : xb_setlength failed  \r\n");
    return handled;
  }
  // memset takes value as an unsigned char, so only its low 8 bits fill the first count bytes.
  std::memset(static_cast<unsigned char*>(buf) + xb_header(buf)->offset, value, static_cast<std::size_t>(count));
  dbg_printf("************************************************\r\n");
  printBuffer(buf);
  // The printed address is the value that db and freeb accept.
  dbg_printf("Allocated Buffer Pointer : 0x%lx  \r\n", addr(buf));
  return handled;
}

std::uint32_t cmdFreeBuffer(char* str, int* idx, const char*) {
  unsigned long value = 0;
  if (!scanHexWord(str, idx, &value)) {
    dbg_printf(noFirstParam);
    return badArgument;
  }
  void* buf = reinterpret_cast<void*>(value);
  if (!xb_is_live_buffer(buf)) {
    dbg_printf(invalidArgument);
    return badArgument;
  }
  // A buffer another task owns stays: giving it back would end the tool.
  T_buffer_header* h = xb_header(buf);
  std::uint32_t self = 0;
  // t_ident_fast fills self, which is compared with the owner stored in the header.
  t_ident_fast(&self);
  // Giving the buffer back is blocked only when three conditions hold: the buffer has owner
  // checking, the global xapi_owner_check is set, and the low 16 bits of self differ from the
  // stored owner.
  const bool ownerBlocks = (h->owner_ctrl & XB_OWNER_CTRL_BITS) != XB_NO_OWNER_CHECK && xapi_owner_check &&
                           h->owner != static_cast<std::uint16_t>(self);
  // Because of short-circuiting, xb_retbuf is not called at all for a blocked buffer; both cases
  // print the same error.
  if (ownerBlocks || xb_retbuf(buf) != 0) {
    dbg_printf("Error : Buffer Pointer Not Released: 0x%lx  \r\n", value);
  } else {
    dbg_printf("Buffer Pointer Released: 0x%lx  \r\n", value);
  }
  return handled;
}

// ---- pools, flows, queues

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // the console's "%08p" pads the address
void printPool(std::uint32_t id) {
  const T_buffer_pool& p = pool[id];
  // Pool names are four characters with no terminator, so they are copied into a zeroed five-byte
  // array before "%s" prints them.
  char name[5] = {};
  std::memcpy(name, p.name, 4);
  dbg_printf("%s\t%02d\t%5d\t%5d\t%9d 0x%08p\r\n", name, static_cast<int>(id), p.size, p.nrbufs, p.owner_ctrl,
             static_cast<void*>(p.alloc_ifc));
}
#pragma GCC diagnostic pop

std::uint32_t cmdPools(char*, int*, const char*) {
  dbg_printf("maximum number of pools : %ld\r\n", static_cast<long>(pool_max));
  dbg_printf("number of created pools : %ld\r\n\r\n", static_cast<long>(pool_count));
  dbg_printf("more detailed dump : memm difc <allocator>\r\n\n");
  dbg_printf("name    id       size   count  ownerCtrl  Allocator\r\n");
  dbg_printf("===================================================\r\n");
  dbg_printf("------------------ normal memory ------------------\r\n");
  // Only the first pool_count table entries are shown. The first pass takes every memory type
  // other than chip, the second pass only chip pools.
  for (std::uint32_t i = 0; i < pool_count; ++i) {
    if (pool[i].mem_type != XM_TYPE_CHIP) printPool(i);
  }
  dbg_printf("------------------- chip memory --------------------\r\n");
  for (std::uint32_t i = 0; i < pool_count; ++i) {
    if (pool[i].mem_type == XM_TYPE_CHIP) printPool(i);
  }
  return handled;
}

std::uint32_t cmdFlows(char*, int*, const char*) {
  // A null flow_id_ptr means flow control was never set up; both counts then show 0 and no rows
  // are printed.
  const std::uint32_t created = flow_id_ptr != nullptr ? flow_id_ptr->nr_of_flows : 0;
  dbg_printf("maximum number of flows : %ld\r\n", static_cast<long>(fl_ctxt_ptr != nullptr ? fl_ctxt_ptr->org_nr_of_objects : 0));
  dbg_printf("number of created flows : %ld\r\n\r\n", static_cast<long>(created));
  dbg_printf("name   id count |  low    funct     ctxt | high    funct     ctxt | disc.\r\n");
  dbg_printf("=========================================================================\r\n");
  for (std::uint32_t i = 0; i < created; ++i) {
    const T_flow_ctxt* f = flow_id_ptr->flow_ctxt_ptr[i];
    // Empty flow slots are skipped, so the id column shows the slot index, and gaps in it mark
    // unused ids.
    if (f == nullptr) continue;
    char name[5] = {};
    std::memcpy(name, f->name, 4);
    dbg_printf("%4s %4d %5ld |%5ld %8lx %8lx |%5d %8lx %8lx | %5d\r\n", name, static_cast<int>(i),
               static_cast<long>(f->count), static_cast<long>(f->low_water_threshold),
               addr(reinterpret_cast<const void*>(f->low_water_function)), addr(f->low_water_ctxt),
               static_cast<int>(f->high_water_threshold), addr(reinterpret_cast<const void*>(f->high_water_function)),
               addr(f->high_water_ctxt), static_cast<int>(f->discard_threshold));
  }
  return handled;
}

std::uint32_t cmdCreateQueue(char*, int*, const char*) {
  std::uint32_t qid = 0;
  // Each call creates one more queue named "DBGQ"; the printed id is the one dltq expects.
  if (q_create("DBGQ", 0, 0, &qid) != 0) {
    dbg_printf("ERROR : ***** Create Queue failed ***** \r\n");
  } else {
    dbg_printf("Message Queue Created :  Queue Id : 0x%x \r\n", qid);
  }
  return handled;
}

std::uint32_t cmdDeleteQueue(char* str, int* idx, const char*) {
  unsigned long value = 0;
  if (!scanHexWord(str, idx, &value)) {
    dbg_printf(noFirstParam);
    return badArgument;
  }
  // The id is checked first: a failed xq_delete would end the tool.
  const auto qid = static_cast<std::uint32_t>(value);
  std::uint32_t count = 0;
  // The range test is made on value because qid has already been cut to 32 bits. q_getMsgCount
  // succeeds only for an existing queue, and short-circuiting keeps xq_delete from running after
  // any earlier failure.
  if (value > 0xFFFFFFFFUL || q_getMsgCount(qid, &count) != 0 || xq_delete(qid) != 0) {
    dbg_printf("Delete Queue Failed for Queue Id : 0x%x\r\n", qid);
  } else {
    dbg_printf("Message Queue deleted successfuly for 0x%x\r\n", qid);
  }
  return handled;
}

// ---- time zone and timers

std::uint32_t cmdTimezoneStats(char*, int*, const char*) {
  T_timezone_status status = TZ_DISABLED;
  // The return codes are not checked; a failed query leaves the default that was set just above.
  xtm_gettimezonestatus(&status);
  dbg_printf(status == TZ_ENABLED ? "\r\nTimezone: ENABLED.\r\n" : "\r\nTimezone: DISABLED.\r\n");
  T_bool forced = 0;
  xtm_gettimezone_disable_status(&forced);
  dbg_printf(forced ? "\r\nTimezone: forcibly DISABLED inspite of External Timeserver Presence\r\n"
                    : "\r\nTimezone: not forcibly disabled\r\n");
  std::uint32_t secs = 0, usecs = 0;
  T_timezone_sign sign = TIMEZONE_NOTSET;
  xtm_gettimezone(&secs, &usecs, &sign);
  if (sign == TIMEZONE_NOTSET) {
    dbg_printf("Timezone not set. \r\n");
    return handled;
  }
  // secs is split into minutes and seconds, and no field is zero-padded. For example, secs 3725
  // and usecs 0 print "+62:5:0".
  dbg_printf(sign == TIMEZONE_POS ? "Timezone offset:      +%lu:%lu:%lu\r\n" : "Timezone offset:      -%lu:%lu:%lu\r\n",
             ul(secs / 60), ul(secs % 60), ul(usecs));
  return handled;
}

std::uint32_t cmdTimezone(char* str, int* idx, const char*) {
  char word[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(str, idx, word) != 0) {
    dbg_printf(invalidArgument);
  } else if (std::strcmp(word, "enable") == 0 || std::strcmp(word, "disable") == 0) {
    // Both words have already matched, so their first letter is enough to pick the status.
    if (xtm_settimezonestatus(word[0] == 'e' ? TZ_ENABLED : TZ_DISABLED) != 0) dbg_printf("invalid arguments.\r\n");
  } else if (std::strcmp(word, "forcedisable") == 0) {
    // Argument 1 forces the time zone off; "undo" passes 0 to lift that.
    xtm_timezone_enable_disable(1);
  } else if (std::strcmp(word, "undo") == 0) {
    xtm_timezone_enable_disable(0);
  } else {
    dbg_printf("invalid command.\r\n");
  }
  return handled;
}

// "%ld:%ld:%ld": minutes, seconds, microseconds.
bool scanOffset(const char* word, long (&parts)[3]) {
  const char* p = word;
  for (int i = 0; i < 3; ++i) {
    const char* end = nullptr;
    // Each of the three parts may carry its own minus sign, and at least one digit must follow it.
    bool negative = *p == '-';
    const char* digits = negative ? p + 1 : p;
    if (*digits < '0' || *digits > '9') return false;
    long v = 0;
    // Reading stops once v reaches 100000000. This keeps v * 10 from overflowing long, and any
    // further digit then fails the ':' test on the first two parts.
    for (end = digits; *end >= '0' && *end <= '9' && v < 100000000L; ++end) v = v * 10 + (*end - '0');
    parts[i] = negative ? -v : v;
    if (i < 2 && *end != ':') return false;
    // Skips the ':' that separates one part from the next.
    p = end + 1;
  }
  return true;
}

std::uint32_t cmdSetTimezone(char* str, int* idx, const char*) {
  int sign = 0;
  char word[DBG_SCANSTR_SIZE];
  long parts[3] = {};
  // The sign must be 0 (positive) or 1 (negative) and must be followed by a min:sec:usec word.
  if (dbg_scanint(str, idx, &sign) != 0 || (sign != 0 && sign != 1) || dbg_scanstr(str, idx, word) != 0 ||
      !scanOffset(word, parts)) {
    dbg_printf(invalidArgument);
    return handled;
  }
  if (sign == 1) {
    // Sign 1 negates every part, so "1 -5:0:0" ends up as a positive five minutes.
    for (long& part : parts) part = -part;
  }
  // The direction comes from the minutes part alone. Seconds and microseconds are then taken with
  // that direction removed.
  const bool negative = parts[0] < 0;
  // For example, "1 90:30:0" gives parts -90, -30, 0. That is negative, so secs = 30 + 5400 =
  // 5430, usecs = 0, and the zone is TIMEZONE_NEG.
  long secs = negative ? -parts[1] - parts[0] * 60 : parts[1] + parts[0] * 60;
  unsigned long usecs = static_cast<unsigned long>(negative ? -parts[2] : parts[2]);
  // One whole second is carried out of the microseconds: 1500000 becomes one more second and
  // 500000. Anything still at or above a second after that is refused below.
  if (usecs > usecPerSec - 1) {
    ++secs;
    usecs -= usecPerSec;
  }
  // Offsets beyond 46800 s are refused, as is any microsecond part at exactly 46800 s: "0
  // 780:00:00" is accepted, "0 780:00:1" is not. Mixed signs such as "0 1:-90:0" give negative
  // secs and are refused too.
  const bool tooFar = secs < 0 || secs > static_cast<long>(maxTimezoneSecs) ||
                      (secs == static_cast<long>(maxTimezoneSecs) && usecs != 0) || usecs >= usecPerSec;
  if (tooFar || xtm_settimezone(static_cast<std::uint32_t>(secs), static_cast<std::uint32_t>(usecs),
                                negative ? TIMEZONE_NEG : TIMEZONE_POS) != 0) {
    dbg_printf("invalid arguments.\r\n");
  }
  return handled;
}

std::uint32_t cmdTimers(char* str, int* idx, const char*) {
  char word[DBG_SCANSTR_SIZE];
  // Any word that starts with 's' selects the statistics mode; a missing word or any other word
  // selects the normal mode.
  const bool stats = dbg_scanstr(str, idx, word) == 0 && word[0] == 's';
  dbg_timers(stats ? TMR_PRINT_MODE_WITH_STATS : TMR_PRINT_MODE_NORMAL);
  return handled;
}

std::uint32_t cmdTime(char*, int*, const char*) {
  dbg_time();
  return handled;
}

std::uint32_t cmdTimerSwitch(char* str, int* idx, const char* cmd) {
  unsigned long value = 0;
  if (!scanHexWord(str, idx, &value)) {
    dbg_printf(invalidArgument);
    return handled;
  }
  const auto tmid = static_cast<std::uint32_t>(value);
  std::uint32_t rc;
  // cmd is the typed command word. The table sends tmr_suspend, tmr_resume and every word starting
  // with tmr_trace here.
  if (std::strncmp(cmd, "tmr_suspend", 11) == 0) {
    rc = xtm_suspend(tmid);
  } else if (std::strncmp(cmd, "tmr_resume", 10) == 0) {
    rc = xtm_resume(tmid);
  } else {
    // Only "tmr_trace_on" switches tracing on; any other tmr_trace word, such as tmr_trace_off,
    // passes 0.
    rc = xtm_trace(tmid, std::strncmp(cmd, "tmr_trace_on", 12) == 0 ? 1 : 0);
  }
  // A failing call and an id wider than 32 bits both print the same message.
  if (rc != 0 || value > 0xFFFFFFFFUL) dbg_printf("Bad timer ID\r\n");
  return handled;
}

std::uint32_t cmdPause(char* str, int* idx, const char*) {
  int ms = 0;
  if (dbg_scanint(str, idx, &ms) != 0) {
    dbg_printf(invalidArgument);
  } else {
    // The console task waits for ms, the <time> argument in milliseconds according to the help
    // text.
    xtm_wkafter(static_cast<std::uint32_t>(ms));
  }
  return handled;
}

std::uint32_t cmdGetMem(char* str, int* idx, const char*) {
  // Both arguments default to 1, and a count is read only when a size was given.
  int size = 1, count = 1;
  if (dbg_scanint(str, idx, &size) == 0) dbg_scanint(str, idx, &count);
  for (int i = 0; i < count; ++i) {
    void* mem = nullptr;
    // Each of the count requests asks xm_getmem for size bytes; neither the status nor the address
    // is used afterwards.
    xm_getmem(static_cast<std::size_t>(size), &mem);
  }
  return handled;
}

// ---- notepads and groups

std::uint32_t cmdNotepad(char* str, int* idx, const char*) {
  std::uint32_t tid = 0;
  if (!scanTask(str, idx, &tid)) return handled;
  char word[DBG_SCANSTR_SIZE];
  // With only a task given, every notepad from 0 to xapi_nr_notepads - 1 is listed, stopping at
  // the first one that cannot be read.
  if (dbg_scanstr(str, idx, word) != 0) {
    for (std::uint32_t n = 0; n < xapi_nr_notepads; ++n) {
      kword value = 0;
      if (xt_getreg_int(tid, n, &value) != 0) {
        dbg_printf("command failed. (non-xapi task?)\r\n");
        break;
      }
      dbg_printf("notepad = %2ld => value = 0x%08lx\r\n", static_cast<long>(n), ul(value));
    }
    return handled;
  }
  long notepad = 0;
  // Negative numbers and non-numbers are both reported as a missing notepad.
  if (!wholeNumber(word, &notepad) || notepad < 0) {
    dbg_printf("notepad missing.\r\n");
    return handled;
  }
  const auto n = static_cast<std::uint32_t>(notepad);
  // With a task and a notepad but no value, that single notepad is read.
  if (dbg_scanstr(str, idx, word) != 0) {
    kword value = 0;
    if (xt_getreg_int(tid, n, &value) != 0) {
      dbg_printf("command failed. (non-xapi task?)\r\n");
    } else {
      dbg_printf("value = 0x%08lx\r\n", ul(value));
    }
    return handled;
  }
  long value = 0;
  // A notepad reported by xapi_notepad_holds_address is never written from the console.
  if (!wholeNumber(word, &value) || xapi_notepad_holds_address(n)) {
    dbg_printf("invalid value\r\n");
  } else if (xt_setreg_int(tid, n, static_cast<kword>(value)) != 0) {
    dbg_printf("command failed. (non-xapi task?)\r\n");
  } else {
    dbg_printf("notepad %d of task 0x%08x to 0x%08lx\r\n", static_cast<int>(n), tid, ul(static_cast<kword>(value)));
  }
  return handled;
}

std::uint32_t cmdSetLoadGroup(char* str, int* idx, const char*) {
  std::uint32_t tid = 0;
  if (!scanTask(str, idx, &tid)) return handled;
  int group = 0;
  if (dbg_scanint(str, idx, &group) != 0) {
    dbg_printf("group number missing.\r\n");
  } else {
    // The group is passed through as scanned; the result of xt_setloadgroup is not checked.
    xt_setloadgroup(tid, static_cast<std::uint32_t>(group));
  }
  return handled;
}

std::uint32_t cmdGetLoadGroup(char* str, int* idx, const char*) {
  std::uint32_t tid = 0, group = 0;
  if (scanTask(str, idx, &tid) && xt_getloadgroup(tid, &group) == 0) dbg_printf("%lu\r\n", ul(group));
  return handled;
}

std::uint32_t cmdSetTaskGroup(char* str, int* idx, const char*) {
  std::uint32_t tid = 0;
  if (!scanTask(str, idx, &tid)) return handled;
  char word[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(str, idx, word) != 0) {
    dbg_printf("group missing.\r\n");
    return handled;
  }
  long number = 0;
  T_task_group group = TG_UNSPECIFIED;
  // A numeric group must lie in [0, TG_COUNT); any other word is read as a task-group name.
  if (wholeNumber(word, &number)) {
    if (number < 0 || number >= TG_COUNT) {
      dbg_printf("group number out of bounds [0 - %d].\r\n", static_cast<int>(TG_COUNT));
      return handled;
    }
    group = static_cast<T_task_group>(number);
  } else if (std::strlen(word) >= taskGroupWordSize || xt_string_to_taskgroup(word, &group) != 0) {
    dbg_printf("Failed to parse task group identifier\r\n");
    return handled;
  }
  // The result of xt_settaskgroup is not checked, and nothing is printed on success.
  xt_settaskgroup(tid, group);
  return handled;
}

std::uint32_t cmdGetTaskGroup(char* str, int* idx, const char*) {
  std::uint32_t tid = 0;
  T_task_group group = TG_UNSPECIFIED;
  // Nothing is printed when the task cannot be resolved or the lookup fails.
  if (scanTask(str, idx, &tid) && xt_gettaskgroup(tid, &group) == 0) dbg_printf("%s\r\n", xt_taskgroup_to_string(group));
  return handled;
}

std::uint32_t cmdListTaskGroups(char*, int*, const char*) {
  // Lists every group from 0 to TG_COUNT - 1 with its name, the same numbers xt_settaskgroup
  // accepts.
  for (std::uint32_t g = 0; g < TG_COUNT; ++g) {
    dbg_printf("%d\t%s\r\n", static_cast<int>(g), xt_taskgroup_to_string(static_cast<T_task_group>(g)));
  }
  return handled;
}

std::uint32_t cmdNotepads(char*, int*, const char*) {
  xapi_notepad_print_reserved();
  return handled;
}

std::uint32_t cmdDumpNotepads(char* str, int* idx, const char*) {
  int n = 0;
  // The unsigned cast makes a negative number huge, so "-1" becomes 0xFFFFFFFF and fails the bound
  // as well.
  if (dbg_scanint(str, idx, &n) != 0 || static_cast<std::uint32_t>(n) >= xapi_nr_notepads) {
    dbg_printf(invalidArgument);
  } else {
    xapi_print_all_tasks_notepad(static_cast<std::uint32_t>(n));
  }
  return handled;
}

std::uint32_t cmdErrorLevel(char* str, int* idx, const char*) {
  char word[DBG_SCANSTR_SIZE];
  if (dbg_scanstr(str, idx, word) != 0) {
    // Argument 0 only queries the level; a result of 1 means trace.
    dbg_printf(xapi_show_recoverable_error(0) == 1 ? "TRACE\r\n" : "ERROR record\r\n");
  } else if (std::strncmp(word, "trace", 5) == 0) {
    // Only the first five characters are compared, so "tracex" also selects trace (1), and
    // "error..." selects error record (2).
    xapi_show_recoverable_error(1);
  } else if (std::strncmp(word, "error", 5) == 0) {
    xapi_show_recoverable_error(2);
  } else {
    dbg_printf(invalidArgument);
  }
  return handled;
}

// Words compared for `compared` characters; 0 compares the whole word.
struct Xapi_command {
  const char* word;
  std::size_t compared;
  std::uint32_t (*run)(char* str, int* idx, const char* cmd);
};

// The first match wins, so order matters. "timers" must come before "time", whose four-character
// prefix would also catch "timers", and the nine-character "tmr_trace" catches both tmr_trace_on
// and tmr_trace_off.
const Xapi_command xapiCommands[] = {
    {"errorlevel", 10, cmdErrorLevel},     {"dp", 2, cmdPools},
    {"df", 2, cmdFlows},                   {"db", 0, cmdDisplayBuffer},
    {"dm", 2, cmdDisplayMessage},          {"allocb", 6, cmdAllocBuffer},
    {"freeb", 5, cmdFreeBuffer},           {"crtq", 4, cmdCreateQueue},
    {"dltq", 4, cmdDeleteQueue},           {"timezonestats", 0, cmdTimezoneStats},
    {"timezone", 0, cmdTimezone},          {"settimezone", 0, cmdSetTimezone},
    {"timers", 6, cmdTimers},              {"time", 4, cmdTime},
    {"tmr_suspend", 11, cmdTimerSwitch},   {"tmr_resume", 10, cmdTimerSwitch},
    {"tmr_trace", 9, cmdTimerSwitch},      {"pause", 5, cmdPause},
    {"xm_getmem", 9, cmdGetMem},           {"xt_notepad", 0, cmdNotepad},
    {"xt_setloadgroup", 15, cmdSetLoadGroup}, {"xt_getloadgroup", 15, cmdGetLoadGroup},
    {"xt_settaskgroup", 15, cmdSetTaskGroup}, {"xt_gettaskgroup", 15, cmdGetTaskGroup},
    {"xt_listtaskgroups", 16, cmdListTaskGroups}, {"notepads", 8, cmdNotepads},
    {"dump_notepads", 13, cmdDumpNotepads},
};

// The nullptr entry marks where dbg_xapi_help prints the format_ptr line with dbg_print_buffer's
// address.
const char* const helpLines[] = {
    "pause <time>                    : xtm_wkafter <time> (=ms) current task.",
    "time                            : Show relative and network time.",
    "timers [s]                      : Show function and message based timers.",
    "                                : s: With statistics",
    "cm                              : NOT SUPPORTED ANYMORE, see memm.",
    "dp                              : Show information about buffer pools.",
    nullptr,  // format_ptr with the formatter's address
    "df                              : Show information about flow controls.",
    "db {<buf_ptr>}                  : Show buffer info and contents.",
    "dm {<msg_ptr>}                  : Show message.",
    "dm {<msg_ptr>} b                : Show message and linked buffer.",
    "allocb {<buffer size> <Num bytes to populate> <initialisation value>} ",
    "                                : Allocate user defined buffer.",
    "freeb {<buf_ptr>}               : free the user allocated buffer.",
    "crtq                            : Create message Queue for debug purpose.",
    "dltq  {<queue id>}              : Delete the specified Queue.",
    "tmr_suspend                     : Suspend timer (no actions when timer expires).",
    "tmr_resume                      : Resume timer.",
    "tmr_trace_on/tmr_trace_off <id> : trace on/off timer.",
    "tmr_delay                       : Show timer task delay information.",
    "notepads                        : Show notepads used by XAPI.",
    "dump_notepads <ntpad>           : Dump <ntpad> value of all existing tasks.",
    "xt_notepad <task> <ntpad> [val] : show/patch xapi notepad.",
    "xt_setloadgroup <task> <group>  : Move task to another load group.",
    "xt_getloadgroup <task>          : Get a task's load group.",
    "xt_settaskgroup <task> <group>  : Move task to another task group.",
    "xt_gettaskgroup <task>          : Get a task's task group.",
    "xt_listtaskgroups               : Get a list of the defined task groups.",
    "timezonestats                   : Show present timezone stats.",
    "timezone {<option>}             : Enable/Disable/forcibly disable/undo force disable timezone.",
    "                                : <option>=enable/disable/forcedisable/undo",
    "                                : forcedisable supresses timezone in presence of ext. timeserver",
    "settimezone {<sign> <offset>}   : Set timezone offset as sign(0/1) min:sec:usec",
    "                                : Range +780:00:00 ... -780:00:00.",
    "                                : Sign: 0-Positive, 1-Negative",
    "errorlevel [trace|error]        : Change errorlevel: error record or trace for ERR_RECOV.",
};

}  // namespace

// The header of what may be no buffer at all is read unchecked, as the
// allocator reads its chunks.
HEAP_UNCHECKED bool xb_is_live_buffer(const void* ptr) {
  // The header is the 12 bytes just below the address the caller holds.
  const auto* h = static_cast<const T_buffer_header*>(ptr) - 1;
  // The header must lie wholly in memory the allocator owns before any of its fields are read.
  if (!owned_mem_contains(h, sizeof *h, OWNED_ALLOCATOR)) return false;
  // pool_id must name a created pool that has an allocator, because the size check below goes
  // through that allocator.
  if (h->pool_id >= pool_count || pool[h->pool_id].alloc_ifc == nullptr) return false;
  // Owner control 0 marks a buffer that is not handed out.
  if ((h->owner_ctrl & XB_OWNER_CTRL_BITS) == XB_NOT_ALLOCATED) return false;
  std::size_t size = 0;
  const MemMngt::Options quiet = MemMngt_Option_No_ErrorHandling | MemMngt_Option_No_ErrorPrint;
  // The quiet options make getSize fail silently for an address that is not a chunk of this
  // allocator. The chunk must also be at least as large as the header.
  return pool[h->pool_id].alloc_ifc->getSize(const_cast<T_buffer_header*>(h), size, quiet) == MemMngt::Status_OK &&
         size >= sizeof *h;
}

std::uint32_t dbg_xapi_init() {
  // Registers the help and command functions under the word "xapi".
  dbg_link("xapi", dbg_xapi_help, dbg_xapi_cmd);
  return 0;
}

void dbg_xapi_help() {
  for (const char* line : helpLines) {
    if (line != nullptr) {
      // Each line is printed with a leading line break; the closing note about [] and {} follows
      // the last one.
      dbg_printf("\r\n%s", line);
    } else {
      // Prints dbg_print_buffer's address, which memmngt dumps can use as their per-chunk
      // formatter.
      dbg_printf("\r\nformat_ptr 0x%08lx               : used for memmngt format",
                 addr(reinterpret_cast<const void*>(&dbg_print_buffer)));
    }
  }
  dbg_printf("\r\n\r\nnote : [] optional parameter, {} mandatory parameter");
  dbg_printf("\r\n");
}

std::uint32_t dbg_xapi_cmd(char* str, int* idx, char* cmd) {
  for (const Xapi_command& c : xapiCommands) {
    const bool match = c.compared == 0 ? std::strcmp(cmd, c.word) == 0 : std::strncmp(cmd, c.word, c.compared) == 0;
    if (match) return c.run(str, idx, cmd);
  }
  // 0 tells the caller that no xapi command matched the word.
  return 0;
}

void dbg_print_buffer(void* buf_ptr, std::size_t, bool used) {
  // Free chunks are skipped; only chunks in use hold a buffer.
  if (!used) return;
  // A chunk holds the memory manager's chunk head, then the 12-byte buffer header, then the buffer
  // itself, so the buffer address lies past both.
  void* buf = static_cast<char*>(buf_ptr) + MemMngt::chunkHeadSize + sizeof(T_buffer_header);
  const T_buffer_header* h = xb_header(buf);
  // Indexed by the two owner-control bits: 0 is "inv", then no owner check, moving and fixed.
  static const char* const ownerTexts[] = {"inv", "no ", "mov", "fix"};
  dbg_printf("0x%08lx pool:0x%04x flw:0x%04x own:0x%04x0000(%s) flg:0x%04x sz:0x%06x off:0x%06x l:0x%06x\n\r", addr(buf),
             h->pool_id, h->flow_id, h->owner, ownerTexts[h->owner_ctrl & XB_OWNER_CTRL_BITS], h->user_flags,
             static_cast<unsigned>(xb_gettotallength(buf)), h->offset, h->length);
}

std::uint32_t search_flow(const char* flow_name, std::uint32_t* flow_id) {
  // With flow control never set up (flow_id_ptr null), the loop does not run and the flow is
  // reported as not found.
  for (std::uint32_t i = 0; flow_id_ptr != nullptr && i < flow_id_ptr->nr_of_flows; ++i) {
    const T_flow_ctxt* f = flow_id_ptr->flow_ctxt_ptr[i];
    // Only the first four characters are compared, and empty slots are skipped.
    if (f != nullptr && std::strncmp(f->name, flow_name, 4) == 0) {
      *flow_id = i;
      // The slot index is both stored in *flow_id and returned.
      return i;
    }
  }
  dbg_printf("Flow not found\r\n");
  return flowNotFound;
}
