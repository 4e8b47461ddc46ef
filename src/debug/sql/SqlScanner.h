// The scanner of the SQL language: it cuts the text of one run (a script or
// console lines) into tokens. At each position the rules of the current
// state are tried in order and the longest match wins, the first rule listed
// on a tie. Words match in any letter case. Characters no rule wants are
// echoed to the console, in order with the rest of the debug output.
//
// Numbers are read in 64 bits: -2^31 to 2^32-1 are kept as they stand,
// others become the value one past the nearer bound, which no field takes.
// Texts have no length limit.
#ifndef KELDO_DEBUG_SQL_SQLSCANNER_H
#define KELDO_DEBUG_SQL_SQLSCANNER_H

#include <cstdint>
#include <functional>
#include <string>

#include "datamngt/error/dm_types.h"

namespace sql {

enum Token : int {
  END = 0,
  DROP = 257,
  CREATE,
  INSERT,
  INTO,
  TABLE,
  STRING,
  OP_DOT,
  OP_UNDERSCORE,
  PERS_D,
  PERS_DRO,
  PERS_RS,
  PERS_DP,
  LONG,
  OP_SEMICOLON,
  OP_COMMA,
  OP_OPEN_BRACE,
  OP_CLOSE_BRACE,
  DEFAULT,
  DB_TYPE,
  VALUES,
  QUOTED_STRING,
  HEX_STRING,
  OP_CONCAT,
  BEGIN_TRAN,
  COMMIT,
  OP_OPEN_VBRACE,
  OP_CLOSE_VBRACE,
  PRIMARY,
  KEY,
  OP_NULL,
  DMYY_ATTACH,
  DMYY_DATABASE,
  DMYY_AS,
  DMYY_SELECT,
  OP_ALL,
  DMYY_FROM,
  DMYY_WHERE,
  WHERE_OP,
  OP_AND_OR,
  DMYY_DELETE,
  DMYY_HELP,
  DMYY_SCHEMA,
  DMYY_DUMP,
  DMYY_TABLES,
  DMYY_UPDATE,
  DMYY_SET,
  DMYY_INDEX,
  DMYY_ON
};

// The connective of OP_AND_OR.
enum FieldOperand : std::uint32_t { E_And = 0, E_Or = 1 };

// Up to 2^32-1, not 2^31-1: the export writes unsigned 32-bit values in full,
// and every value it writes must load back unchanged.
constexpr std::int64_t numberLow = -2147483648LL;
constexpr std::int64_t numberHigh = 4294967295LL;

// One token and what it carries: the text of STRING, QUOTED_STRING and
// HEX_STRING (hexadecimal digits, two per byte); the number of LONG; the
// type and length of DB_TYPE; the operator of WHERE_OP (a T_DMoperator); the
// connective of OP_AND_OR.
struct TokenValue {
  int token = END;
  std::string text;
  std::int64_t number = 0;
  T_DMfieldType dbType = E_DM_UNSIGNED_CHAR;
  std::int64_t dbLength = 0;
  std::uint32_t op = 0;
  FieldOperand operand = E_And;
};

class SqlScanner {
 public:
  // At most size characters into buffer; 0 at the end of the input.
  typedef std::function<int(char* buffer, int size)> Reader;
  // A character no rule wants.
  typedef std::function<void(char c)> Echo;

  SqlScanner(Reader reader, Echo echo) : reader_m(std::move(reader)), echo_m(std::move(echo)) {}

  // The next token; END at the end of the input, in whatever state.
  [[nodiscard]] TokenValue next();
  // Raised by each line feed of the normal state; 1 at the start.
  [[nodiscard]] unsigned long lines() const { return lines_m; }

 private:
  enum State { normal, quoted, hexadecimal, bracketed };

  // The character at offset from the current position; -1 past the end.
  [[nodiscard]] int at(std::size_t offset);
  // Reads the next piece of text into the buffer; false at the end.
  [[nodiscard]] bool fill();
  void skip(std::size_t n);
  // The length of the word at offset when it is there in any case; else 0.
  [[nodiscard]] std::size_t word(std::size_t offset, const char* text);
  [[nodiscard]] std::size_t nameLength(std::size_t offset);
  [[nodiscard]] std::size_t numberLength(std::size_t offset);
  [[nodiscard]] bool normalToken(TokenValue& value);
  [[nodiscard]] bool quotedToken(TokenValue& value);
  [[nodiscard]] bool hexToken(TokenValue& value);
  [[nodiscard]] bool bracketedToken(TokenValue& value);
  // The type words: its length (0 when none) with the type filled in.
  [[nodiscard]] std::size_t typeWord(TokenValue& value);
  [[nodiscard]] std::size_t operatorLength(TokenValue& value);
  void echoOne();

  Reader reader_m;
  Echo echo_m;
  std::string buffer_m;
  std::size_t pos_m = 0;
  bool atEnd_m = false;
  State state_m = normal;
  // A quoted or hexadecimal text of any length: a long text field of an
  // export must not overrun a fixed buffer on the way back.
  std::string text_m;
  unsigned long lines_m = 1;
};

// A decimal number as the scanner keeps it (optional '-', digits).
[[nodiscard]] std::int64_t sql_number(const std::string& digits);

}  // namespace sql

#endif
