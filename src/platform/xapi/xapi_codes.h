// XAPI result codes. 0 is success; 0x100xx are the system's generic codes,
// 0x110xx XAPI's own. Executive and memory-manager statuses pass through
// unchanged.
#ifndef KELDO_PLATFORM_XAPI_XAPI_CODES_H
#define KELDO_PLATFORM_XAPI_XAPI_CODES_H

#include <cstdint>

typedef std::uint8_t T_bool;

enum : std::uint32_t {
  XAPI_OK = 0,
  XAPI_ERR_NULL_ARGUMENT = 0x10001,    // a null output argument
  XAPI_ERR_INVALID_ARGUMENT = 0x10003, // memory type, mode bits, delta entry, zone offset
  XAPI_ERR_NOT_POSSIBLE = 0x10007,     // zone offset larger than the time it is taken from
  XAPI_ERR_NOT_OWNER = 0x11004,        // of a buffer or a message timer
  XAPI_ERR_POOL_ID = 0x11005,
  XAPI_ERR_NOT_FOUND = 0x11006,        // buffer pool, flow, task group, timer name
  XAPI_ERR_TOO_SMALL = 0x11007,        // destination too small
  XAPI_ERR_NOT_ALLOWED = 0x11008,      // second set-up, type-2 pool, semi-static free, ...
  XAPI_ERR_NULL_BUFFER = 0x11009,
  XAPI_ERR_NOT_ALLOCATED = 0x1100A,    // buffer with owner control 0
  XAPI_ERR_BEYOND_LENGTH = 0x1100F,    // offset and length beyond the total length
  XAPI_ERR_ZERO_SIZE = 0x11010,
  XAPI_ERR_ZERO_BUFFERS = 0x11011,
  XAPI_ERR_SIZE = 0x11013,             // not a multiple of 4, or source body too short
  XAPI_ERR_RESOURCE = 0x11014,         // tick rate, no notepad block, timer state
  XAPI_ERR_FLOW_ID = 0x11015,
  XAPI_ERR_NO_FLOW = 0x11016,
  XAPI_ERR_NO_FLOWS = 0x11017,         // flow control set up with 0 flows
  XAPI_ERR_DISCARD = 0x11018,          // the flow's discard threshold is reached
  XAPI_ERR_RANGE = 0x1101B,            // argument out of range, wrong kind of timer
  XAPI_ERR_NO_BLOCK = 0x1101C,         // no notepad block, or invalid display state
  XAPI_ERR_THRESHOLD = 0x1101E,        // object queue fill reached its threshold
  XAPI_ERR_NO_TIMER = 0x1101F,
  XAPI_ERR_POOL_TABLE_FULL = 0x11020,
  XAPI_ERR_OWNER_CTRL = 0x11021,
  XAPI_ERR_NOTEPAD = 0x11023,          // index out of range, or task without block
  XAPI_ERR_QUEUE_EMPTY = 0x11024,
  XAPI_ERR_QUEUE_FULL = 0x11025,
  XAPI_ERR_QUEUE_MEMORY = 0x11026,
  XAPI_ERR_TIMER_ID = 0x11027,
  XAPI_ERR_TIMER_STATE = 0x1102D,
  XAPI_ERR_NO_EVENT = 0x1102F,         // reserved already, or none free
  XAPI_ERR_EVENT_NOT_ALLOCATED = 0x11030,
  XAPI_ERR_ZERO_PERIOD = 0x11031,
  XAPI_ERR_NO_NOTEPAD = 0x11033
};

#endif
