/*
 * Keeps per-flow counters with threshold callbacks. xfc_init builds a table of flow pointers and a
 * pool of n + 1 flow records whose free addresses wait in a queue. It then creates flow 0, "XAPI",
 * which is never counted, so user flows get ids 1 to n. xfc_createflow takes a record from the
 * queue and appends it to the table; xfc_inc and xfc_dec move a flow's count and call its
 * water-mark functions.
 */
#include "platform/xapi/xapi_codes.h"
#include "platform/xapi/xapi_flow.h"
#include "platform/xapi/xapi_memory.h"
#include "platform/xapi/xapi_objq.h"
#include "platform/xapi/xapi_report.h"
#include "platform/xapi/xapi_task.h"

namespace {

const char kSrc[] = "src/XAPI/xflow.c";
// Flow id written by xfc_ident on a miss.
constexpr std::uint32_t noFlow = 255;

bool initialised_g = false;

// Flow 0 exists but is never counted.
T_flow_ctxt* flowOf(std::uint32_t flow_id, bool counting) {
  // Null before xfc_init has built the table, and for any id at or beyond the number of created
  // flows.
  if (flow_id_ptr == nullptr || (counting && flow_id == 0) || flow_id >= flow_id_ptr->nr_of_flows) return nullptr;
  return flow_id_ptr->flow_ctxt_ptr[flow_id];
}

std::uint32_t setUp(std::uint32_t n) {
  void* mem = nullptr;
  // The pointer array sits right behind the table header in the same block, with room for n + 1
  // flows.
  std::uint32_t rc = xm_alloc("FENV", XM_TYPE_APPL_OR_CHIP, sizeof(T_flow_table) + (n + 1) * sizeof(T_flow_ctxt*), &mem);
  if (rc != 0) return rc;
  flow_id_ptr = static_cast<T_flow_table*>(mem);
  flow_id_ptr->flow_ctxt_ptr = reinterpret_cast<T_flow_ctxt**>(flow_id_ptr + 1);
  flow_id_ptr->nr_of_flows = 0;

  rc = xm_alloc("FLOW", XM_TYPE_APPL_OR_CHIP, sizeof(T_pool_ctxt) + (n + 1) * sizeof(T_flow_ctxt), &mem);
  if (rc != 0) return rc;
  auto pool = static_cast<T_pool_ctxt*>(mem);
  auto records = reinterpret_cast<T_flow_ctxt*>(pool + 1);
  pool->start_address = records;
  pool->org_nr_of_objects = pool->min_nr_of_objects = static_cast<std::uint16_t>(n + 1);
  namecopy(pool->name, "fblk");
  pool->object_size = sizeof(T_flow_ctxt);
  pool->mem_type = XM_TYPE_APPL_OR_CHIP;
  pool->owner_ctrl = 0;
  rc = xxq_create("FLOW", n + 1, 0, nullptr, &pool->free_queue);
  for (std::uint32_t i = 0; rc == 0 && i <= n; ++i) rc = xxq_add(pool->free_queue, reinterpret_cast<kword>(&records[i]));
  if (rc != 0) return rc;
  fl_ctxt_ptr = pool;

  std::uint32_t xapiFlow = 0;
  // Flow 0 gets thresholds of 0 and no functions.
  return xfc_createflow("XAPI", 0, nullptr, nullptr, 0, nullptr, nullptr, 0, &xapiFlow);
}

// Changes a flow's count by one and calls the crossed threshold's function.
std::uint32_t count(std::uint32_t flow_id, bool up, const char* name) {
  T_flow_ctxt* flow = flowOf(flow_id, true);
  if (flow == nullptr) return xapi_report(kSrc, __LINE__, XAPI_ERR_FLOW_ID, XAPI_RECOV, name, nullptr);
  xt_entercritical();
  // Only the counter change is inside the critical section; the threshold functions run outside
  // it.
  std::uint32_t now = up ? ++flow->count : --flow->count;
  xt_exitcritical();
  // High water fires on every increment that leaves the count above its threshold, not only the
  // first; with threshold 10 it fires at 11, 12 and so on.
  if (up && now > flow->high_water_threshold && flow->high_water_function != nullptr) {
    flow->high_water_function(flow->high_water_ctxt);
  }
  // Low water likewise fires on every decrement that leaves the count below its threshold.
  if (!up && now < flow->low_water_threshold && flow->low_water_function != nullptr) {
    flow->low_water_function(flow->low_water_ctxt);
  }
  // A count at or above discard_threshold answers XAPI_ERR_DISCARD after the change is made, on
  // increments and decrements alike; a threshold of 0 gives it on every call.
  if (now < flow->discard_threshold) return XAPI_OK;
  return xapi_report(kSrc, __LINE__, XAPI_ERR_DISCARD, XAPI_RECOV, name, nullptr);
}

}  // namespace

T_flow_table* flow_id_ptr = nullptr;
T_pool_ctxt* fl_ctxt_ptr = nullptr;

std::uint32_t xfc_init(std::uint32_t nr_of_flows) {
  if (initialised_g) return xapi_report(kSrc, __LINE__, XAPI_ERR_NOT_ALLOWED, XAPI_NON_RECOV, "fini", nullptr);
  initialised_g = true;
  // Zero flows is only a notice. The pool stays null, so every later xfc_createflow fails with
  // XAPI_ERR_NO_FLOW.
  if (nr_of_flows == 0) {
    fl_ctxt_ptr = nullptr;
    xapi_report(kSrc, __LINE__, XAPI_ERR_NO_FLOWS, XAPI_NOTIFY, "infl", nullptr);
    return XAPI_OK;
  }
  std::uint32_t rc = setUp(nr_of_flows);
  if (rc != 0) xapi_report(kSrc, __LINE__, rc, XAPI_NON_RECOV, "fini", nullptr);
  return rc;
}

std::uint32_t xfc_createflow(const char* name, std::uint32_t low_water_threshold, T_low_water_func low_water_function,
                             void* low_water_context, std::uint32_t high_water_threshold,
                             T_low_water_func high_water_function, void* high_water_context,
                             std::uint32_t discard_threshold, std::uint32_t* flow_id) {
  kword record = 0;
  // Fails when xfc_init set up no pool or the free queue is empty.
  if (fl_ctxt_ptr == nullptr || xxq_trytoget(fl_ctxt_ptr->free_queue, &record) != 0) {
    return xapi_report(kSrc, __LINE__, XAPI_ERR_NO_FLOW, XAPI_RECOV, "xfcc", nullptr);
  }
  auto flow = reinterpret_cast<T_flow_ctxt*>(record);
  *flow = T_flow_ctxt{low_water_threshold, low_water_function, low_water_context, high_water_threshold,
                      high_water_function, high_water_context, discard_threshold, 0, {}};
  namecopy(flow->name, name);
  *flow_id = flow_id_ptr->nr_of_flows;
  flow_id_ptr->flow_ctxt_ptr[flow_id_ptr->nr_of_flows++] = flow;
  return XAPI_OK;
}

std::uint32_t xfc_inc(std::uint32_t flow_id) { return count(flow_id, true, "xfci"); }

std::uint32_t xfc_dec(std::uint32_t flow_id) { return count(flow_id, false, "xfcd"); }

std::uint32_t xfc_getcount(std::uint32_t flow_id, std::uint32_t* count) {
  // Flow 0 can be read here; an unknown id answers a count of 0 together with the report.
  T_flow_ctxt* flow = flowOf(flow_id, false);
  *count = flow != nullptr ? flow->count : 0;
  if (flow == nullptr) return xapi_report(kSrc, __LINE__, XAPI_ERR_FLOW_ID, XAPI_RECOV, "xfct", nullptr);
  return XAPI_OK;
}

std::uint32_t xfc_ident(const char* name, std::uint32_t* flow_id) {
  for (std::uint32_t i = 0; flow_id_ptr != nullptr && i < flow_id_ptr->nr_of_flows; ++i) {
    if (namecompare(flow_id_ptr->flow_ctxt_ptr[i]->name, name)) {
      *flow_id = i;
      return XAPI_OK;
    }
  }
  *flow_id = noFlow;
  return XAPI_ERR_NOT_FOUND;
}
