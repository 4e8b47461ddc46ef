// The SQL scanner: longest match, first rule on a tie, the four states,
// numbers, echoed characters and line counting.
#include <gtest/gtest.h>

#include <string>

#include "sql_scan.h"

namespace {

using namespace sql;

// One token as text: its name and what it carries.
std::string describe(const TokenValue& t) {
  switch (t.token) {
    case STRING: return "S:" + t.text;
    case QUOTED_STRING: return "Q:" + t.text;
    case HEX_STRING: return "X:" + t.text;
    // The number of a LONG is a wider type than 32 bits, so the values just outside the 32-bit
    // range show in the cases below.
    case LONG: return "L:" + std::to_string(t.number);
    case DB_TYPE: return "T:" + std::to_string(t.dbType) + (t.dbType == E_DM_STRING ? "/" + std::to_string(t.dbLength) : "");
    case WHERE_OP: return "OP:" + std::to_string(t.op);
    case OP_AND_OR: return t.operand == E_And ? "AND" : "OR";
    case DMYY_HELP: return "HELP";
    case DMYY_TABLES: return "TABLES";
    case DMYY_DUMP: return "DUMP";
    case DMYY_SCHEMA: return "SCHEMA";
    case OP_OPEN_VBRACE: return "[";
    case OP_CLOSE_VBRACE: return "]";
    case OP_OPEN_BRACE: return "(";
    case OP_CLOSE_BRACE: return ")";
    case OP_SEMICOLON: return ";";
    case OP_CONCAT: return "||";
    case OP_UNDERSCORE: return "_";
    // Tokens without a name here are shown by their number, as INTO shows as #260.
    default: return "#" + std::to_string(t.token);
  }
}

// Every token of the text, blank-separated, and what was echoed.
std::string scan(const std::string& text, std::string* echo = nullptr, unsigned long* lines = nullptr) {
  // Pieces of 3 characters make most tokens span several reads.
  sqltest::TextScanner s(text, 3);
  std::string out;
  // Tokens are collected until END.
  for (TokenValue t = s.scanner.next(); t.token != END; t = s.scanner.next()) out += (out.empty() ? "" : " ") + describe(t);
  if (echo != nullptr) *echo = s.echo;
  if (lines != nullptr) *lines = s.scanner.lines();
  return out;
}

struct Case {
  const char* input;
  const char* tokens;
  const char* echo;
};

// Each case gives the tokens, blank-separated, and the characters echoed because no token took
// them.
const Case cases[] = {
    {"<>", "OP:2 OP:4", ""},
    {"<= >= != =", "OP:3 OP:5 OP:1 OP:0", ""},
    {"shelp", "HELP", ""},
    {"xhelp", "HELP", ""},
    {".help", "HELP", ""},
    {" help", "HELP", ""},
    {"  help", "S:help", ""},
    {".helpme", "HELP S:me", ""},
    {".tables .dump T .schema T", "TABLES DUMP S:T SCHEMA S:T", ""},
    {"AND And or", "AND AND OR", ""},
    {"ORDER", "S:ORDER", ""},
    {"INTO INT INTOX", "#260 T:5 S:INTOX", ""},
    {"'it''s'", "Q:it Q:s", ""},
    {"x'abc'", "X:ab", "c"},
    {"X'0aFF'", "X:0aFF", ""},
    {"varchar(-5)", "T:8/-5", ""},
    {"varchar( 5)", "S:varchar ( L:5 )", ""},
    {"varchar", "S:varchar", ""},
    {"tinyint char smallint int bigint", "T:0 T:1 T:2 T:5 T:4", ""},
    {"TIMESTAMP", "T:9", ""},
    {"4294967295 99999999999 -3000000000 -2147483648", "L:4294967295 L:4294967296 L:-2147483649 L:-2147483648", ""},
    {"99999999999999999999999999", "L:4294967296", ""},
    {"[\"a.b\"]", "[ S:a.b ]", ""},
    {"[a] [ b]", "[ S:a ] [ S:b ]", " "},
    {"['a']", "[ S:a ]", "''"},
    {"a || b _ !|\"", "S:a || S:b _", "!|\""},
    {"- -1", "L:-1", "-"},
    {"'a\nb'", "Q:ab", "\n"},
    {"\r;", ";", "\r"},
};

TEST(SqlScanner, TableOfCases) {
  for (const Case& c : cases) {
    std::string echo;
    EXPECT_EQ(scan(c.input, &echo), c.tokens) << c.input;
    EXPECT_EQ(echo, c.echo) << c.input;
  }
}

// Three line feeds lie outside the quote, and the count starts at 1, giving 4.
TEST(SqlScanner, LineFeedsCountOutsideQuotesOnly) {
  unsigned long lines = 0;
  scan("a\nb\n'x\ny'\n", nullptr, &lines);
  EXPECT_EQ(lines, 4u);
}

TEST(SqlScanner, EndInsideAQuoteLeavesTheNextRunNormal) {
  // A fresh scanner after a text ending inside a quote still scans "abc" normally.
  EXPECT_EQ(scan("'abc"), "");
  EXPECT_EQ(scan("abc"), "S:abc");
}

TEST(SqlScanner, LongTextsStayWhole) {
  const std::string text(1200, 'q');
  // A 1200-character quoted string and a 3000-digit hex string each come back as one token.
  EXPECT_EQ(scan("'" + text + "'"), "Q:" + text);
  const std::string hex(3000, 'a');
  EXPECT_EQ(scan("x'" + hex + "'"), "X:" + hex);
}

}  // namespace
