// Fuzz target of the SQL scanner and parser: any bytes of a script loaded by
// "loadsql" end in the end of the run (complete, a syntax error or a stack
// overflow), never in a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "debug/sql/SqlParser.h"

namespace {

// Actions that only look at what the parser gathered.
class Quiet : public sql::SqlActions {
 public:
  bool dropTable(const sql::SqlStatement& st) override { return !st.tableName.empty() && st.tableName[0] == 'H'; }
  void heldDropFollowedBy(bool) override {}
  void createTable(const sql::SqlStatement& st) override { count_m += st.fields.size(); }
  void insert(const sql::SqlStatement& st) override { count_m += st.values.size(); }
  void begin() override {}
  void commit() override {}
  void attach() override {}
  void select(const sql::SqlStatement& st) override { count_m += st.where.size(); }
  void help() override {}
  void tables() override {}
  void schema(const std::string&) override {}
  void dump(const std::string&) override {}
  void deleteFrom(const sql::SqlStatement& st) override { count_m += st.where.size(); }
  void update(const sql::SqlStatement& st) override { count_m += st.set.size(); }
  void createIndex(const sql::SqlStatement& st) override { count_m += st.indexFields.size(); }
  void dropIndex(const sql::SqlStatement&) override {}
  void syntaxError(unsigned long, const char*) override {}
  std::size_t count_m = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  std::size_t reads = 0;
  sql::SqlScanner scanner(
      [&](char* buffer, int room) {
        // Small pieces, as console lines or short file reads come.
        const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(room), 7, text.size() - pos});
        text.copy(buffer, n, pos);
        pos += n;
        ++reads;
        return static_cast<int>(n);
      },
      [](char) {});
  Quiet actions;
  const int result = sql::sql_parse(scanner, actions);
  if (result < 0 || result > 2 || reads > size + 2) std::abort();
  return 0;
}
