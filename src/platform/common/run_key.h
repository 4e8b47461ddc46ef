// The run key: "%lx_%lx" of the host id and the process id. Every scratch name
// of a run carries it, so runs side by side in one directory stay apart.
#ifndef KELDO_PLATFORM_COMMON_RUN_KEY_H
#define KELDO_PLATFORM_COMMON_RUN_KEY_H

#include <string>

std::string run_key();
// "prozone_" + run key: the reset-safe zone's backing file.
std::string prozone_file_name();
// Whether key is a run key ("%lx_%lx") of this host whose process no longer
// exists: the files such a run left can go. False for anything else, for
// this process's own key and for a process that still runs (whoever runs it).
bool run_key_is_dead(const std::string& key);

#endif
