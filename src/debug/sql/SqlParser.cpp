/*
 * Parses the scanner's tokens by recursive descent and hands each complete statement to a
 * SqlActions object. Parser keeps one token of lookahead: peek asks the scanner only when no token
 * is held, and take consumes the held one. Each rule fills a SqlStatement and calls its action
 * only after the closing ';' has been taken. Every failure passes through fail, which reports the
 * line, stores the result and returns false up the && chains, so no action runs for the broken
 * statement. run stops at the end of the input, at a requested stop or at the first failure.
 */
#include "debug/sql/SqlParser.h"

#include <cerrno>

#include "platform/common/run_stop.h"
#include "platform/fshost/fs_error_text.h"

namespace sql {

namespace {

class Parser {
 public:
  Parser(SqlScanner& scanner, SqlActions& actions) : scanner_m(scanner), actions_m(actions) {}

  // The result is 0 only when END is reached; otherwise it is the value fail stored.
  int run() {
    while (peek() != END) {
      // A stop asked for (a stop signal, the console's output lost) ends the
      // script between two statements, as a statement that failed would.
      if (run_stop_pending() != 0) {
        // A stop is reported like a syntax error, with the interrupt text and result 1.
        fail(fsErrorText(-EINTR).c_str());
        return result_m;
      }
      if (!command()) return result_m;
    }
    return 0;
  }

 private:
  // have_m tells whether token_m holds a token not yet taken; without it, each peek would consume
  // a token.
  int peek() {
    if (!have_m) {
      token_m = scanner_m.next();
      have_m = true;
    }
    return token_m.token;
  }
  // The current token, taken.
  TokenValue take() {
    peek();
    have_m = false;
    return token_m;
  }
  bool fail(const char* message = "parse error", int result = 1) {
    actions_m.syntaxError(scanner_m.lines(), message);
    result_m = result;
    return false;
  }
  bool expect(int token) {
    if (peek() != token) return fail();
    take();
    return true;
  }
  // Takes the token when it is there.
  bool optional(int token) {
    if (peek() != token) return false;
    take();
    return true;
  }
  bool text(int token, std::string& to) {
    if (peek() != token) return fail();
    to = take().text;
    return true;
  }
  // STRING or '[' STRING ']'.
  bool fieldName(std::string& to) {
    if (!optional(OP_OPEN_VBRACE)) return text(STRING, to);
    return text(STRING, to) && expect(OP_CLOSE_VBRACE);
  }

  bool command();
  bool drop();
  bool create();
  bool createTable();
  bool createField(SqlStatement& st);
  bool primaryKey();
  bool insert();
  bool attach();
  bool select();
  bool dotCommand();
  bool deleteFrom();
  bool update();
  bool createIndex();
  bool tableSpecification(SqlStatement& st);
  bool value(ValueSpec& to);
  bool whereSpecification(SqlStatement& st);
  bool whereFields(SqlStatement& st);
  bool whereTerm(SqlStatement& st);
  bool bracedOrPlainTerm(SqlStatement& st);
  // Called only when an AND/OR token is next. It marks the term pushed before the connective,
  // whose andNext whereTerm set to true.
  void connective(SqlStatement& st) { st.where.back().andNext = take().operand == E_And; }
  bool endOfStatement() { return expect(OP_SEMICOLON); }

  SqlScanner& scanner_m;
  SqlActions& actions_m;
  TokenValue token_m;
  bool have_m = false;
  int result_m = 0;
};

bool Parser::command() {
  switch (peek()) {
    case DROP: return drop();
    case CREATE: take(); return create();
    case INSERT: return insert();
    // The comma expression runs the action and still yields true, and only once the ';' has been
    // taken.
    case BEGIN_TRAN: take(); return endOfStatement() && (actions_m.begin(), true);
    case COMMIT: take(); return endOfStatement() && (actions_m.commit(), true);
    case DMYY_ATTACH: return attach();
    case DMYY_SELECT: return select();
    case DMYY_HELP:
    case DMYY_TABLES:
    case DMYY_SCHEMA:
    case DMYY_DUMP: return dotCommand();
    case DMYY_DELETE: return deleteFrom();
    case DMYY_UPDATE: return update();
    default: return fail();
  }
}

bool Parser::tableSpecification(SqlStatement& st) {
  if (!text(STRING, st.tableName)) return false;
  // With a dot, the second name overwrites the first, so "dm.T" leaves tableName "T".
  if (optional(OP_DOT)) return text(STRING, st.tableName);
  return true;
}

bool Parser::drop() {
  take();
  SqlStatement st;
  if (optional(DMYY_INDEX)) {
    if (!text(STRING, st.indexName) || !endOfStatement()) return false;
    actions_m.dropIndex(st);
    return true;
  }
  if (!expect(TABLE) || !tableSpecification(st) || !endOfStatement()) return false;
  // When dropTable returns false, the drop is not held and nothing is looked ahead. Otherwise peek
  // reads past the ';'. END or any other statement reports false, and so does CREATE INDEX, since
  // its next token is INDEX.
  if (!actions_m.dropTable(st)) return true;
  if (peek() != CREATE) {
    actions_m.heldDropFollowedBy(false);
    return true;
  }
  take();
  actions_m.heldDropFollowedBy(peek() == TABLE);
  return create();
}

// After the word CREATE.
bool Parser::create() {
  if (peek() == DMYY_INDEX) return createIndex();
  return createTable();
}

bool Parser::createTable() {
  SqlStatement st;
  // At least one field is required. PRIMARY KEY is accepted only after a comma and ends the list;
  // its names are parsed and dropped.
  if (!expect(TABLE) || !tableSpecification(st) || !expect(OP_OPEN_BRACE) || !createField(st)) return false;
  while (optional(OP_COMMA)) {
    if (peek() == PRIMARY) {
      if (!primaryKey()) return false;
      break;
    }
    if (!createField(st)) return false;
  }
  if (!expect(OP_CLOSE_BRACE) || !endOfStatement()) return false;
  actions_m.createTable(st);
  return true;
}

bool Parser::createField(SqlStatement& st) {
  CreateField field;
  if (!fieldName(field.name)) return false;
  if (peek() != DB_TYPE) return fail();
  const TokenValue type = take();
  field.type = type.dbType;
  field.length = type.dbLength;
  st.fields.push_back(field);
  // DEFAULT must be followed by a number token.
  if (optional(DEFAULT)) return expect(LONG);
  return true;
}

bool Parser::primaryKey() {
  take();
  std::string ignored;
  if (!expect(KEY) || !expect(OP_OPEN_BRACE) || !fieldName(ignored)) return false;
  while (optional(OP_COMMA)) {
    if (!fieldName(ignored)) return false;
  }
  return expect(OP_CLOSE_BRACE);
}

bool Parser::value(ValueSpec& to) {
  switch (peek()) {
    case LONG: to.valueType = E_LongValue; to.longValue = take().number; return true;
    case QUOTED_STRING: to.valueType = E_StringValue; to.text = take().text; return true;
    case HEX_STRING: to.valueType = E_HexValue; to.text = take().text; return true;
    case OP_NULL: take(); to.valueType = E_NullValue; return true;
    default: return fail();
  }
}

bool Parser::insert() {
  take();
  SqlStatement st;
  if (!expect(INTO) || !tableSpecification(st) || !expect(VALUES) || !expect(OP_OPEN_BRACE)) return false;
  do {
    // The value is appended before it is parsed; on a failure the whole statement is discarded
    // anyway.
    st.values.emplace_back();
    if (!value(st.values.back())) return false;
  } while (optional(OP_COMMA));
  if (!expect(OP_CLOSE_BRACE) || !endOfStatement()) return false;
  actions_m.insert(st);
  return true;
}

bool Parser::attach() {
  take();
  std::string ignored;
  if (!expect(DMYY_DATABASE) || !text(STRING, ignored) || !expect(DMYY_AS) || !text(STRING, ignored) ||
      !endOfStatement())
    return false;
  actions_m.attach();
  return true;
}

bool Parser::select() {
  take();
  SqlStatement st;
  std::string ignored;
  // The column list is '*' or one or two names, none of them kept; the action gets only the table
  // and the where terms.
  if (!optional(OP_ALL)) {
    if (!text(STRING, ignored)) return false;
    if (optional(OP_COMMA) && !text(STRING, ignored)) return false;
  }
  if (!expect(DMYY_FROM) || !tableSpecification(st) || !whereSpecification(st) || !endOfStatement()) return false;
  actions_m.select(st);
  return true;
}

bool Parser::dotCommand() {
  const int word = take().token;
  if (word == DMYY_HELP) {
    actions_m.help();
  } else if (word == DMYY_TABLES) {
    actions_m.tables();
  } else {
    std::string name;
    if (!text(STRING, name)) return false;
    if (word == DMYY_SCHEMA) {
      actions_m.schema(name);
    } else {
      actions_m.dump(name);
    }
  }
  // Dot commands have already run their action, so a console line without ';' still works.
  optional(OP_SEMICOLON);
  return true;
}

bool Parser::deleteFrom() {
  take();
  SqlStatement st;
  if (!expect(DMYY_FROM) || !tableSpecification(st) || !whereSpecification(st) || !endOfStatement()) return false;
  actions_m.deleteFrom(st);
  return true;
}

bool Parser::update() {
  take();
  SqlStatement st;
  if (!tableSpecification(st) || !expect(DMYY_SET)) return false;
  do {
    Assignment a;
    if (!text(STRING, a.name)) return false;
    // The operator token stands for '=', and its operator is not kept.
    if (!expect(WHERE_OP) || !value(a.value)) return false;
    st.set.push_back(a);
  } while (optional(OP_COMMA));
  if (!whereSpecification(st) || !endOfStatement()) return false;
  actions_m.update(st);
  return true;
}

// After the word CREATE: INDEX name ON table '(' one or two columns ')' ';'.
bool Parser::createIndex() {
  take();
  SqlStatement st;
  if (!text(STRING, st.indexName) || !expect(DMYY_ON) || !tableSpecification(st) || !expect(OP_OPEN_BRACE))
    return false;
  std::string column;
  if (!fieldName(column)) return false;
  st.indexFields.push_back(column);
  // An index takes one or two columns; a third makes the ')' check fail.
  if (optional(OP_COMMA)) {
    if (!fieldName(column)) return false;
    st.indexFields.push_back(column);
  }
  if (!expect(OP_CLOSE_BRACE) || !endOfStatement()) return false;
  actions_m.createIndex(st);
  return true;
}

// Without WHERE, st.where stays empty.
bool Parser::whereSpecification(SqlStatement& st) { return !optional(DMYY_WHERE) || whereFields(st); }

// name op value.
bool Parser::whereTerm(SqlStatement& st) {
  WhereTerm term;
  if (!fieldName(term.name)) return false;
  if (peek() != WHERE_OP) return fail();
  term.op = take().op;
  if (!value(term.value)) return false;
  term.andNext = true;
  st.where.push_back(term);
  return true;
}

// A term after a connective: plain or in one pair of parentheses.
bool Parser::bracedOrPlainTerm(SqlStatement& st) {
  if (!optional(OP_OPEN_BRACE)) return whereTerm(st);
  return whereTerm(st) && expect(OP_CLOSE_BRACE);
}

// The opening parentheses are counted; after the first term a ')' closes a
// term in parentheses, and each open parenthesis left holds a list of at
// least two terms.
bool Parser::whereFields(SqlStatement& st) {
  // Terms are flattened into one list linked by the andNext flags. For example, "((a=1 and b=2) or
  // c=3)" gives opens 2 and the term a=1. The first pass of the loop reads "and b=2" and then ')'.
  // The second reads "or c=3" and then ')'. For "(a=1) and b=2", the ')' right after the first
  // term brings opens to 0, and the last loop reads "and b=2".
  unsigned long opens = 0;
  while (optional(OP_OPEN_BRACE)) {
    // The depth is capped at maxNesting; going past it yields result 2.
    if (++opens > maxNesting) return fail("parser stack overflow", 2);
  }
  if (!whereTerm(st)) return false;
  if (opens > 0 && optional(OP_CLOSE_BRACE)) --opens;
  for (; opens > 0; --opens) {
    // Each parenthesis still open must hold a connective before its ')'.
    if (peek() != OP_AND_OR) return fail();
    while (peek() == OP_AND_OR) {
      connective(st);
      if (!bracedOrPlainTerm(st)) return false;
    }
    if (!expect(OP_CLOSE_BRACE)) return false;
  }
  while (peek() == OP_AND_OR) {
    connective(st);
    if (!bracedOrPlainTerm(st)) return false;
  }
  return true;
}

}  // namespace

// A new Parser per call starts with no held token and result 0.
int sql_parse(SqlScanner& scanner, SqlActions& actions) { return Parser(scanner, actions).run(); }

}  // namespace sql
