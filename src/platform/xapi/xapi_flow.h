// Flow control: counters per named flow with low-water, high-water and
// discard thresholds. Flow 0 is XAPI's own and is never counted.
#ifndef KELDO_PLATFORM_XAPI_XAPI_FLOW_H
#define KELDO_PLATFORM_XAPI_XAPI_FLOW_H

#include <cstdint>

#include "exec/kword.h"

// Called with the context when a threshold is crossed; the result is not used.
typedef std::uint32_t (*T_low_water_func)(void* ctxt);

struct T_flow_ctxt {
  std::uint32_t low_water_threshold;
  T_low_water_func low_water_function;
  void* low_water_ctxt;
  std::uint32_t high_water_threshold;
  T_low_water_func high_water_function;
  void* high_water_ctxt;
  std::uint32_t discard_threshold;
  std::uint32_t count;
  char name[4];
};

struct T_flow_table {
  T_flow_ctxt** flow_ctxt_ptr;  // room for the flows asked for and XAPI's own
  std::uint8_t nr_of_flows;
};

// The pool of flow records; the records follow the description.
struct T_pool_ctxt {
  kword free_queue;            // object queue of the free records
  void* start_address;
  std::uint16_t org_nr_of_objects;
  std::uint16_t min_nr_of_objects;
  char name[4];
  std::uint16_t object_size;
  std::uint8_t mem_type;
  std::uint8_t owner_ctrl;
};

extern T_flow_table* flow_id_ptr;
extern T_pool_ctxt* fl_ctxt_ptr;  // null: flow control not set up

std::uint32_t xfc_init(std::uint32_t nr_of_flows);
std::uint32_t xfc_createflow(const char* name, std::uint32_t low_water_threshold, T_low_water_func low_water_function,
                             void* low_water_context, std::uint32_t high_water_threshold,
                             T_low_water_func high_water_function, void* high_water_context,
                             std::uint32_t discard_threshold, std::uint32_t* flow_id);
std::uint32_t xfc_inc(std::uint32_t flow_id);
std::uint32_t xfc_dec(std::uint32_t flow_id);
std::uint32_t xfc_getcount(std::uint32_t flow_id, std::uint32_t* count);
std::uint32_t xfc_ident(const char* name, std::uint32_t* flow_id);

#endif
