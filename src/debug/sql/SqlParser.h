// The parser of the SQL language: recursive descent over its grammar, one
// statement after the other until the end of the input or the first token no
// rule accepts. It asks the scanner for a token only when it needs one, so a
// statement's action runs as soon as its ';' has been read, and the actions
// of ".help", ".tables", ".schema name" and ".dump name" before their
// optional ';'.
//
// The one place it reads past a ';': a DROP TABLE the actions hold (of an
// existing table) is followed by a look at the next statement, so that a
// CREATE TABLE right after it can carry the drop out only once it is sure to
// succeed.
#ifndef KELDO_DEBUG_SQL_SQLPARSER_H
#define KELDO_DEBUG_SQL_SQLPARSER_H

#include <cstdint>
#include <string>
#include <vector>

#include "debug/sql/SqlScanner.h"

namespace sql {

enum ValueType : std::uint32_t { E_NullValue = 0, E_LongValue = 1, E_HexValue = 2, E_StringValue = 3 };

// A value of INSERT, of a where term or of an assignment.
struct ValueSpec {
  ValueType valueType = E_NullValue;
  std::int64_t longValue = 0;
  std::string text;  // the text, or the hexadecimal digits
};

struct CreateField {
  std::string name;
  T_DMfieldType type;
  std::int64_t length;
};

struct WhereTerm {
  std::string name;
  std::uint32_t op;  // a T_DMoperator
  ValueSpec value;
  bool andNext;  // the connective after the term is "and" (or there is none)
};

struct Assignment {
  std::string name;
  ValueSpec value;
};

// What one statement gathered.
struct SqlStatement {
  std::string tableName;
  std::string indexName;
  std::vector<CreateField> fields;
  std::vector<ValueSpec> values;
  std::vector<WhereTerm> where;
  std::vector<Assignment> set;
  std::vector<std::string> indexFields;
};

// The statement actions. Each gets the statement as gathered.
class SqlActions {
 public:
  virtual ~SqlActions() = default;
  // True when the drop is held for the statement after it.
  [[nodiscard]] virtual bool dropTable(const SqlStatement& st) = 0;
  // What follows a held drop: a CREATE TABLE (which then decides), or
  // anything else, the end of the input included (the drop is carried out).
  virtual void heldDropFollowedBy(bool createTable) = 0;
  virtual void createTable(const SqlStatement& st) = 0;
  virtual void insert(const SqlStatement& st) = 0;
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void attach() = 0;
  virtual void select(const SqlStatement& st) = 0;
  virtual void help() = 0;
  virtual void tables() = 0;
  virtual void schema(const std::string& name) = 0;
  virtual void dump(const std::string& name) = 0;
  virtual void deleteFrom(const SqlStatement& st) = 0;
  virtual void update(const SqlStatement& st) = 0;
  virtual void createIndex(const SqlStatement& st) = 0;
  virtual void dropIndex(const SqlStatement& st) = 0;
  // A syntax error ("parse error", "parser stack overflow") at the line; the
  // run ends after it.
  virtual void syntaxError(unsigned long line, const char* message) = 0;
};

// Rule 51 nested deeper than this overflows the parser's stack.
constexpr unsigned long maxNesting = 10000;

// One run: 0 when the input ended after complete statements, 1 after a
// syntax error, 2 after a stack overflow.
[[nodiscard]] int sql_parse(SqlScanner& scanner, SqlActions& actions);

}  // namespace sql

#endif
