// The run key: "%lx_%lx" of the host id and the process id. Every scratch name
// of a run carries it, so runs side by side in one directory stay apart.
#ifndef KELDO_PLATFORM_COMMON_RUN_KEY_H
#define KELDO_PLATFORM_COMMON_RUN_KEY_H

#include <string>

std::string run_key();

// Every name a run makes in a directory it shares with other runs: a prefix,
// then the run key; a temporary file's key is followed by '_' and a suffix of
// its own. The run makes them through this list and the sweep of dead runs
// knows them from it.
enum RunScratch {
  runScratchZone,         // "prozone_": the reset-safe zone's backing file
  runScratchFrom,         // "from_": the unpacked input
  runScratchTo,           // "to_": the migrated container
  runScratchDebugBase,    // "baseDir_": the debug mode's container
  runScratchArchiveTemp,  // ".tar_": an output archive being written
  runScratchFileTemp,     // ".tmp_": a file's new text or copy before its rename
  runScratchTreeTemp,     // ".tree_": a directory's new tree before it takes the name
  runScratchPairTemp,     // ".pair_": a file of a pair: its new bytes before their exchange, the old file after it
  runScratchKinds
};
// The name of this run's scratch entry of that kind; a temporary's name still
// lacks its suffix (it ends with the '_' before it).
std::string run_scratch_name(RunScratch kind);
std::string run_scratch_name(RunScratch kind, const std::string& key);
// Whether the kind is a temporary's: a name with a suffix of its own, made
// beside the file or the tree it replaces, wherever that stands.
bool run_scratch_is_temporary(RunScratch kind);
// The kind of scratch entry a name is, its run key in key (where given);
// runScratchKinds, key untouched, for another name. A temporary's name is one
// only with the '_' after its key.
RunScratch run_scratch_kind(const std::string& name, std::string* key = nullptr);
// The run key a scratch name of any kind carries, or "" for another name.
std::string run_scratch_key(const std::string& name);
// "prozone_" + run key: the reset-safe zone's backing file.
std::string prozone_file_name();
// Whether key is a run key ("%lx_%lx") of this host whose process no longer
// exists: the files such a run left can go. False for anything else, for
// this process's own key and for a process that still runs (whoever runs it).
bool run_key_is_dead(const std::string& key);

#endif
