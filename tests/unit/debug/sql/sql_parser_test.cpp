// The SQL parser: the language it accepts, the line of the first token it
// refuses, the moments its actions run, and the held drop.
#include <gtest/gtest.h>

#include <string>

#include "debug/sql/SqlParser.h"
#include "sql_scan.h"

namespace {

using namespace sql;

// Writes one word per action into a log shared with the reader, so that
// the order of reading and acting shows.
class Recorder : public SqlActions {
 public:
  // hold is what dropTable answers, that is, whether the drop is held until the next statement is
  // known.
  explicit Recorder(std::string& log, bool hold = false) : log_m(log), hold_m(hold) {}
  // The comma operator logs first and then answers hold_m.
  bool dropTable(const SqlStatement& st) override { return add("drop:" + st.tableName), hold_m; }
  void heldDropFollowedBy(bool create) override { add(create ? "held->create" : "held->other"); }
  void createTable(const SqlStatement& st) override {
    std::string fields;
    for (const CreateField& f : st.fields) fields += f.name + "/" + std::to_string(f.type) + ",";
    add("create:" + st.tableName + "(" + fields + ")");
  }
  void insert(const SqlStatement& st) override {
    std::string values;
    // Each value is logged as its type number, "=" and either the number (long values) or the
    // text.
    for (const ValueSpec& v : st.values) values += std::to_string(v.valueType) + "=" + (v.valueType == E_LongValue ? std::to_string(v.longValue) : v.text) + ",";
    add("insert:" + st.tableName + "(" + values + ")");
  }
  void begin() override { add("begin"); }
  void commit() override { add("commit"); }
  void attach() override { add("attach"); }
  void select(const SqlStatement& st) override { add("select:" + st.tableName + where(st)); }
  void help() override { add("help"); }
  void tables() override { add("tables"); }
  void schema(const std::string& name) override { add("schema:" + name); }
  void dump(const std::string& name) override { add("dump:" + name); }
  void deleteFrom(const SqlStatement& st) override { add("delete:" + st.tableName + where(st)); }
  void update(const SqlStatement& st) override { add("update:" + st.tableName + "/" + std::to_string(st.set.size()) + where(st)); }
  void createIndex(const SqlStatement& st) override { add("cindex:" + st.indexName + std::to_string(st.indexFields.size())); }
  void dropIndex(const SqlStatement& st) override { add("dindex:" + st.indexName); }
  void syntaxError(unsigned long line, const char* message) override {
    add("error@" + std::to_string(line) + ":" + message);
  }

 private:
  static std::string where(const SqlStatement& st) {
    std::string text;
    // Each term is logged as its name, its operator number and "&" or "|" for the connective that
    // follows it.
    for (const WhereTerm& t : st.where) text += " " + t.name + std::to_string(t.op) + (t.andNext ? "&" : "|");
    return text;
  }
  void add(const std::string& word) { log_m += word + ";"; }
  std::string& log_m;
  bool hold_m;
};

struct Outcome {
  int result;
  std::string log;
};

// The run over the text; the reader logs "<" before each piece it hands out.
Outcome parse(const std::string& text, bool hold = false, std::size_t chunk = 8192) {
  Outcome run;
  sqltest::TextScanner s(text, chunk);
  sql::SqlScanner scanner(
      [&](char* buffer, int size) {
        const int n = s.read(buffer, size);
        if (n > 0) run.log += "<";
        return n;
      },
      [](char) {});
  Recorder recorder(run.log, hold);
  // From the tests below: 0 when the text is accepted, 1 on a syntax error, 2 when the parser
  // stack overflows.
  run.result = sql_parse(scanner, recorder);
  return run;
}

// The empty text is accepted too, and a dot command needs no ';'.
const char* const accepted[] = {
    "SELECT a, b FROM T;",
    "SELECT * FROM dm.T WHERE (a=1 or b=2) and c=3;",
    "SELECT * FROM T WHERE (a=1);",
    "SELECT * FROM T WHERE ((a=1) or b=2) and (c=3);",
    "CREATE TABLE T (a INT DEFAULT -5, [b] CHAR, PRIMARY KEY(a));",
    "CREATE TABLE T ([a] TIMESTAMP, [\"a.b\"] SMALLINT);",
    ".tables",
    ".tables;",
    ".dump T;",
    ".help .help; .schema T",
    "CREATE INDEX i ON T (a,b);",
    "INSERT INTO T VALUES(1,'a',x'00',NULL);",
    "UPDATE T SET a=1, b='x' WHERE c<5;",
    "DELETE FROM T;",
    "ATTACH DATABASE \"dm\" AS dm;",
    "DROP INDEX i;",
    "BEGIN; COMMIT;",
    "",
};

TEST(SqlParser, AcceptsTheLanguage) {
  for (const char* text : accepted) {
    const Outcome run = parse(text);
    EXPECT_EQ(run.result, 0) << text << " " << run.log;
    EXPECT_EQ(run.log.find("error"), std::string::npos) << text;
  }
}

struct Rejected {
  const char* text;
  unsigned long line;
};

const Rejected rejected[] = {
    {"SELECT a,b,c FROM T;", 1},
    {"SELECT * FROM T\nWHERE c=3 and\n(a=1 or b=2);", 3},
    {"SELECT * FROM T WHERE ((a=1));", 1},
    {"CREATE TABLE T (a INT DEFAULT 'x');", 1},
    {"CREATE TABLE T (PRIMARY KEY(a));", 1},
    {"CREATE INDEX i ON T (a,b,c);", 1},
    {"INSERT INTO T VALUES();", 1},
    {"DROP TABLE a.b.c;", 1},
    {"SELECT * FROM T WHERE a=1 || b=2;", 1},
    {"SELECT * FROM T WHERE a<>1;", 1},
    {"\n\nSELECT * FROM T", 3},
    {"ORDER BY;", 1},
};

TEST(SqlParser, RefusesWithTheLineOfTheToken) {
  for (const Rejected& r : rejected) {
    const Outcome run = parse(r.text);
    // Every refusal gives result 1 and the message "parse error" with its line.
    EXPECT_EQ(run.result, 1) << r.text;
    EXPECT_NE(run.log.find("error@" + std::to_string(r.line) + ":parse error;"), std::string::npos)
        << r.text << " " << run.log;
  }
}

TEST(SqlParser, StatementsBeforeTheErrorTakeEffect) {
  const Outcome run = parse("CREATE TABLE R (a INT);\nINSERT INTO R VALUES(1);\nSELECT a,b,c FROM R;\nINSERT INTO R VALUES(2);");
  EXPECT_EQ(run.log, "<create:R(a/5,);insert:R(1=1,);error@3:parse error;");
}

TEST(SqlParser, ActionsRunAtTheirMoments) {
  // Each statement acts before the reader hands out the next piece.
  EXPECT_EQ(parse("BEGIN;\nCOMMIT;\n", false, 0).log, "<begin;<commit;");
  // The dot commands act before their optional ';' is looked for.
  EXPECT_EQ(parse(".help\n;", false, 0).log, "<help;<");
  // The dump acts before the next line is read, even though the next token could be its ';'.
  EXPECT_EQ(parse(".dump T\n.tables", false, 0).log, "<dump:T;<tables;");
}

TEST(SqlParser, WhereTermsKeepTheirConnectives) {
  // Operators are numbered as the scanner gives them: = is 0, != 1, < 2, >= 5; the last term
  // always carries "&".
  EXPECT_EQ(parse("SELECT * FROM T WHERE a=1 or b!=2 and c>=3;").log, "<select:T a0| b1& c5&;");
  // Parentheses leave no trace in the terms: each term keeps only the connective written after it.
  EXPECT_EQ(parse("DELETE FROM dm.T WHERE ((a=1) and [b]<2) or (c=3);").log, "<delete:T a0& b2| c0&;");
  // "a<9" is accepted in SET, so the set counts two items.
  EXPECT_EQ(parse("UPDATE T SET a<9, s='x' WHERE s='abc';").log, "<update:T/2 s0&;");
}

TEST(SqlParser, HeldDropLooksAtTheNextStatement) {
  // A held drop makes the parser read the next statement, report whether it is CREATE TABLE and
  // only then run that statement's action.
  EXPECT_EQ(parse("DROP TABLE T;\nCREATE TABLE T (a INT);", true).log,
            "<drop:T;held->create;create:T(a/5,);");
  EXPECT_EQ(parse("DROP TABLE T;\nCREATE INDEX i ON T (a);", true).log, "<drop:T;held->other;cindex:i1;");
  EXPECT_EQ(parse("DROP TABLE T;\nBEGIN;", true).log, "<drop:T;held->other;begin;");
  // A held drop at the end of the text is followed by held->other.
  EXPECT_EQ(parse("DROP TABLE T;", true).log, "<drop:T;held->other;");
  EXPECT_EQ(parse("DROP TABLE T;\nCREATE TABLE T (a INT, b FLOAT);", true).log,
            "<drop:T;held->create;error@2:parse error;");
  // Not held: nothing is read past the ';'.
  EXPECT_EQ(parse("DROP TABLE T;\nBEGIN;", false, 0).log, "<drop:T;<begin;");
}

// 10001 open parentheses overflow the parser stack, giving result 2 and the overflow message,
// while 500 nested and closed ones still parse.
TEST(SqlParser, DeepParenthesesOverflowTheStack) {
  const std::string deep = "SELECT * FROM T WHERE " + std::string(10001, '(') + "a=1";
  const Outcome run = parse(deep);
  EXPECT_EQ(run.result, 2);
  EXPECT_NE(run.log.find("parser stack overflow"), std::string::npos);
  std::string nested = "SELECT * FROM T WHERE " + std::string(500, '(') + "a=1";
  for (int i = 0; i < 500; ++i) nested += " or b=2)";
  EXPECT_EQ(parse(nested + ";").result, 0);
}

}  // namespace
