// XAPI events: bits 0 to 19 are handed out per task (the task's mask lives in
// its executive notepad 6), bits 20 to 31 system-wide.
#ifndef KELDO_PLATFORM_XAPI_XAPI_EVENT_H
#define KELDO_PLATFORM_XAPI_XAPI_EVENT_H

#include <cstdint>

constexpr std::uint32_t XEV_LOCAL_EVENTS = 0xFFFFF;
constexpr std::uint32_t XEV_GLOBAL_SHIFT = 20;

// Bit i stands for event bit 20 + i.
extern std::uint32_t global_events;

std::uint32_t xev_reserve(std::uint32_t task_id, std::uint32_t event_mask);
std::uint32_t xev_alloc(std::uint32_t task_id, std::uint32_t* event_mask);
std::uint32_t xev_dealloc(std::uint32_t task_id, std::uint32_t event_mask);
std::uint32_t xev_alloc_gbl(std::uint32_t* event_mask);
std::uint32_t xev_dealloc_gbl(std::uint32_t event_mask);
// flags bit 0: do not wait; time-out in milliseconds, 0 without limit.
std::uint32_t xev_receive(std::uint32_t events, std::uint32_t flags, std::uint32_t timeout, std::uint32_t* events_r);
std::uint32_t xev_send(std::uint32_t task_id, std::uint32_t events);

#endif
