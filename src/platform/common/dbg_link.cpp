/*
 * Keeps debug-command hooks in a 32-entry table and routes registration and look-up through a
 * replaceable service. The table's own pair is the default and is restored by installing null.
 * Names are stored lower case and cut to 6 characters, and look-up normalises its argument the
 * same way. A console line goes to the installed dispatcher entry, or yields 0 when none is
 * installed.
 */
#include "platform/common/dbg_link.h"

#include <cctype>
#include <cstring>

#include "platform/common/err_service.h"

namespace {

constexpr unsigned maxLinks = 32;
s_cmd cmdArray_m[maxLinks];
unsigned nrCommands_m = 0;

// The stored form of a hook name.
void hookName(const char* name, char (&out)[7]) {
  // Example: "ShowTasks" is stored as "showta".
  unsigned i = 0;
  for (; i < sizeof out - 1 && name[i] != '\0'; ++i) {
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  out[i] = '\0';
}

std::uint32_t plainLink(const char* name, help_proc_type help_proc, cmd_proc_type cmd_proc);
const s_cmd* plainFind(const char* name);

const dbg_link_service plainService = {plainLink, plainFind};
const dbg_link_service* service_m = &plainService;
dbg_input_proc input_m = nullptr;

std::uint32_t plainLink(const char* name, help_proc_type help_proc, cmd_proc_type cmd_proc) {
  if (nrCommands_m >= maxLinks) {
    static const char text[] = "No free dbg_link space";
    err_report(DBG_ERR_TABLE_FULL, ERR_CLASS_RECOV, "dbg", __FILE__, __LINE__, text, sizeof text - 1);
    return DBG_ERR_TABLE_FULL;
  }
  s_cmd& entry = cmdArray_m[nrCommands_m];
  hookName(name, entry.cmd_str);
  // plainFind runs before the count grows, so it sees only earlier hooks. A later hook with an
  // existing name is stored, but find keeps returning the first one.
  entry.duplicated_name = plainFind(entry.cmd_str) != nullptr ? 1 : 0;
  entry.cmd_proc = cmd_proc;
  entry.help_proc = help_proc;
  ++nrCommands_m;
  return 0;
}

const s_cmd* plainFind(const char* name) {
  char wanted[7];
  hookName(name, wanted);
  for (unsigned i = 0; i < nrCommands_m; ++i) {
    if (std::strcmp(cmdArray_m[i].cmd_str, wanted) == 0) return &cmdArray_m[i];
  }
  return nullptr;
}

}  // namespace

std::uint32_t dbg_link(const char* name, help_proc_type help_proc, cmd_proc_type cmd_proc) {
  return service_m->link(name, help_proc, cmd_proc);
}

const s_cmd* dbg_find_link(const char* name) { return service_m->find(name); }

void dbg_set_link_service(const dbg_link_service* service) {
  service_m = service != nullptr ? service : &plainService;
}

std::uint32_t dbg_run_line(char* cmd) { return input_m != nullptr ? input_m(cmd, nullptr) : 0; }

void dbg_set_input_service(dbg_input_proc input) { input_m = input; }
