// The console's line source over a fake character source: prompts, echo,
// backspace and the line limit; and "sql" with no source at all.
#include <gtest/gtest.h>

#include <string>

#include "debug/sql/SqlLineSource.h"
#include "platform/fsapi/fsapi.h"
#include "sql_db.h"

namespace {

// State shared by the fake callbacks: the text to type, the next character to hand out and
// everything written back.
std::string typed;
std::size_t next = 0;
std::string echoed;

// Hands out one typed character per call and 0 once the text is used up, which ends the line
// source.
int receive(char* buffer, int, int nbytes, std::uint32_t) {
  if (next >= typed.size() || nbytes < 1) return 0;
  *buffer = typed[next++];
  return 1;
}

// Keeps every written byte, so prompts, echo and erasures can be compared.
int send(const char* buffer, int nbytes, std::uint32_t) {
  echoed.append(buffer, static_cast<std::size_t>(nbytes));
  return nbytes;
}

class SqlConsole : public sqltest::SqlDb {
 protected:
  void SetUp() override {
    SqlDb::SetUp();
    t_fsProcessCbks callbacks{receive, send, 0, 0, nullptr};
    EXPECT_EQ(1, FSprocessCbks(&callbacks));
  }
  void TearDown() override {
    // Taking the callbacks away in TearDown leaves later tests with no console source.
    t_fsProcessCbks none{nullptr, nullptr, 0, 0, nullptr};
    EXPECT_EQ(1, FSprocessCbks(&none));
    SqlDb::TearDown();
  }
  // The lines the source hands out for the typed text, one "|" after each.
  std::string lines(const std::string& text) {
    typed = text;
    next = 0;
    echoed.clear();
    std::string out;
    char buffer[8192];
    // The source is read with a null file until it answers 0 or less.
    for (int n; (n = sql::sql_readSqlFile(nullptr, buffer, sizeof buffer)) > 0;) out += std::string(buffer, n) + "|";
    return out;
  }
};

TEST_F(SqlConsole, PromptsEchoAndEditing) {
  EXPECT_EQ(lines("SELECT *\nFROM T;\n\n.help x\n"), "SELECT *\n|FROM T;\n|\n|.help x\n|");
  // After a line that leaves a statement open, as "SELECT *" does, the prompt is "...>"; after
  // "FROM T;", the empty line and the dot command it is "sql>" again.
  EXPECT_EQ(echoed, "sql>SELECT *\r\n...>FROM T;\r\nsql>\r\nsql>.help x\r\nsql>");
  // A backspace with nothing typed is ignored, one after 'b' erases it and echoes "\b \b", and
  // \x01 is dropped without echo.
  EXPECT_EQ(lines("\bab\b\x01" "c\n"), "ac\n|");
  EXPECT_EQ(echoed, "sql>ab\b \bc\r\n...>");
  const std::string longLine(300, 'w');
  // A 300-character line is cut to its first 254 characters plus the newline.
  EXPECT_EQ(lines(longLine + "\n"), std::string(254, 'w') + "\n|");
  // Text with no final newline yields no line at all.
  EXPECT_EQ(lines("a;b"), "");
}

TEST_F(SqlConsole, StatementsFromTheConsole) {
  typed = "CREATE TABLE C (a INT);\n.tables\n";
  next = 0;
  const std::string out = dm("sql");
  // The first 45 characters cover the banner and the start of "table C created", so the typed
  // statement ran.
  EXPECT_EQ(out.substr(0, 45), "Enter \".help\" for instructions \n\rtable C crea");
  EXPECT_NE(out.find(" data struct(n) : MappingFields\n\rend read sql commands\n\r"), std::string::npos) << out;
}

using SqlNoConsole = sqltest::SqlDb;

TEST_F(SqlNoConsole, ConsoleWithoutSourceEndsAtOnce) {
  EXPECT_EQ(dm("sql"), "Enter \".help\" for instructions \n\rend read sql commands\n\r");
}

}  // namespace
