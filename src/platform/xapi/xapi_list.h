// Small intrusive singly linked lists: the head knows where each element
// keeps its link, so any record with a link field can be listed.
#ifndef KELDO_PLATFORM_XAPI_XAPI_LIST_H
#define KELDO_PLATFORM_XAPI_XAPI_LIST_H

#include <cstddef>
#include <cstdint>

struct xls_list {
  void* next;  // the next element, null at the end
};

struct xls_list_head {
  void* next;          // the first element
  std::size_t offset;  // byte offset of the link inside each element
};

void xls_addtail(xls_list_head* list, void* element);
// Nothing when the list is empty or ref is not in it.
void xls_addbefore(xls_list_head* list, void* ref, void* element);
// 1 with ref the last element; 0 with null for an empty list.
std::uint32_t xls_tail(xls_list_head* list, void** ref);
// 1 with ref the element before it; a null ref yields the last element;
// 0 with null when ref is first or absent.
std::uint32_t xls_prev(xls_list_head* list, void** ref);
void xls_removetail(xls_list_head* list);
void xls_removebefore(xls_list_head* list, void* ref);
void xls_remove(xls_list_head* list, void* ref);

#endif
