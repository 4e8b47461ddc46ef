/*
 * Singly linked intrusive lists: each element carries its link at list->offset bytes from its
 * start, and the head's next points at the first element. Every operation walks from the head, so
 * finding the tail or a predecessor, and removing, take time in proportion to the list's length.
 */
#include "platform/xapi/xapi_list.h"

namespace {

xls_list* linkOf(const xls_list_head* list, void* element) {
  return reinterpret_cast<xls_list*>(static_cast<unsigned char*>(element) + list->offset);
}

// The link that points at target (the head's own for the first element); null when absent.
void** linkTo(xls_list_head* list, void* target) {
  void** link = &list->next;
  while (*link != nullptr && *link != target) link = &linkOf(list, *link)->next;
  return *link == target ? link : nullptr;
}

// The element whose link points at target; null when target is first or absent.
void* before(xls_list_head* list, void* target) {
  void* prev = nullptr;
  for (void* e = list->next; e != nullptr; e = linkOf(list, e)->next) {
    if (e == target) return prev;
    prev = e;
  }
  // With target null the loop ends with prev on the last element, which xls_tail and
  // xls_removetail use.
  return target == nullptr ? prev : nullptr;
}

}  // namespace

void xls_addtail(xls_list_head* list, void* element) {
  linkOf(list, element)->next = nullptr;
  *linkTo(list, nullptr) = element;
}

void xls_addbefore(xls_list_head* list, void* ref, void* element) {
  // A null or absent ref leaves the list unchanged.
  if (ref == nullptr) return;
  void** link = linkTo(list, ref);
  if (link == nullptr) return;
  linkOf(list, element)->next = ref;
  *link = element;
}

std::uint32_t xls_tail(xls_list_head* list, void** ref) {
  *ref = before(list, nullptr);
  return *ref != nullptr ? 1 : 0;
}

std::uint32_t xls_prev(xls_list_head* list, void** ref) {
  *ref = before(list, *ref);
  return *ref != nullptr ? 1 : 0;
}

void xls_removetail(xls_list_head* list) {
  void* last = before(list, nullptr);
  if (last != nullptr) xls_remove(list, last);
}

void xls_removebefore(xls_list_head* list, void* ref) {
  if (ref == nullptr) return;
  void* prev = before(list, ref);
  if (prev != nullptr) xls_remove(list, prev);
}

void xls_remove(xls_list_head* list, void* ref) {
  if (ref == nullptr) return;
  void** link = linkTo(list, ref);
  // The removed element's own link is left as it was.
  if (link != nullptr) *link = linkOf(list, ref)->next;
}
