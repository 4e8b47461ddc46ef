/*
 * Turns text pulled from the reader into tokens for next(). Characters come only through at(),
 * which calls fill() to append reader chunks to buffer_m and drops consumed text once enough has
 * gathered; pos_m marks the current position and skip() advances it. state_m picks the handler:
 * normalToken() runs the rule table, and a quote, x' or [ switches to quotedToken(), hexToken() or
 * bracketedToken(). Those collect into text_m or yield names until their closing character brings
 * the state back to normal.
 */
#include "debug/sql/SqlScanner.h"

#include <cctype>
#include <cstring>

namespace sql {

namespace {

// Characters asked of the reader in each fill() call, and the size of the chunk array fill() keeps
// on its stack.
constexpr int readSize = 8192;
// Read text already scanned is dropped once this much has gathered.
constexpr std::size_t compactFrom = 65536;
// Digits beyond this bound cannot bring a number back into range.
constexpr std::int64_t digitCap = 100000000000LL;

// The matcher each rule uses: kWord and kLiteral compare the rule's text, while the others have
// their own test in normalToken() and leave the text empty.
enum RuleKind { kWord, kDotWord, kAndOr, kWhereOp, kDbType, kLiteral, kNumber, kHexStart, kQuoteStart, kName, kLineFeed, kBlanks };

// token is what the rule yields; END marks the rules that yield none and only skip text, count a
// line or change state.
struct Rule {
  RuleKind kind;
  const char* text;
  int token;
};

// The normal state's rules in their order.
const Rule normalRules[] = {
    {kWord, "INDEX", DMYY_INDEX},     {kWord, "ON", DMYY_ON},         {kWord, "ATTACH", DMYY_ATTACH},
    {kWord, "DATABASE", DMYY_DATABASE}, {kWord, "AS", DMYY_AS},       {kWord, "UPDATE", DMYY_UPDATE},
    {kWord, "SET", DMYY_SET},         {kWord, "DELETE", DMYY_DELETE}, {kDotWord, "DUMP", DMYY_DUMP},
    {kDotWord, "SCHEMA", DMYY_SCHEMA}, {kDotWord, "HELP", DMYY_HELP}, {kDotWord, "TABLES", DMYY_TABLES},
    {kAndOr, "", OP_AND_OR},          {kWhereOp, "", WHERE_OP},       {kWord, "SELECT", DMYY_SELECT},
    {kWord, "FROM", DMYY_FROM},       {kWord, "WHERE", DMYY_WHERE},   {kWord, "DROP", DROP},
    {kDbType, "", DB_TYPE},           {kWord, "INSERT", INSERT},      {kWord, "INTO", INTO},
    {kWord, "CREATE", CREATE},        {kWord, "TABLE", TABLE},        {kWord, "NULL", OP_NULL},
    {kWord, "DEFAULT", DEFAULT},      {kWord, "VALUES", VALUES},      {kWord, "BEGIN", BEGIN_TRAN},
    {kWord, "COMMIT", COMMIT},        {kWord, "PRIMARY", PRIMARY},    {kWord, "KEY", KEY},
    {kLiteral, ";", OP_SEMICOLON},    {kLiteral, "(", OP_OPEN_BRACE}, {kLiteral, ")", OP_CLOSE_BRACE},
    {kLiteral, "[", OP_OPEN_VBRACE},  {kLiteral, ",", OP_COMMA},      {kLiteral, ".", OP_DOT},
    {kLiteral, "*", OP_ALL},          {kLiteral, "||", OP_CONCAT},    {kNumber, "", LONG},
    {kLiteral, "_", OP_UNDERSCORE},   {kHexStart, "", END},           {kQuoteStart, "", END},
    {kName, "", STRING},              {kLineFeed, "", END},           {kBlanks, "", END},
};

// One type word and the field type typeWord() reports for it; words match in any case, so they are
// listed in capitals.
struct TypeWord {
  const char* text;
  T_DMfieldType type;
};

// TIMESTAMP is a type word here, so that the export's time fields read back.
const TypeWord typeWords[] = {{"TINYINT", E_DM_UNSIGNED_CHAR}, {"CHAR", E_DM_CHAR},        {"SMALLINT", E_DM_SHORT},
                              {"INT", E_DM_INT},                {"BIGINT", E_DM_UNSIGNED_INT}, {"TIMESTAMP", E_DM_TIME}};

// One comparison and the operator value operatorLength() reports; the longest match wins, so "<="
// is taken over "<".
struct OperatorWord {
  const char* text;
  std::uint32_t op;
};

// In T_DMoperator's order of values.
const OperatorWord operators[] = {{"=", 0}, {"!=", 1}, {"<", 2}, {"<=", 3}, {">", 4}, {">=", 5}};

// ASCII only: at() gives bytes 128 to 255 as non-negative values, and these tests refuse them, and
// -1 at the end, before the <cctype> calls see them.
bool isNameStart(int c) { return c >= 0 && c < 128 && std::isalpha(c) != 0; }
bool isNamePart(int c) { return c >= 0 && c < 128 && (std::isalnum(c) != 0 || c == '_'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHexDigit(int c) { return c >= 0 && c < 128 && std::isxdigit(c) != 0; }

}  // namespace

// Within the scanner the text is what numberLength() matched: an optional '-' and digits. Empty
// text and a lone '-' give 0. "-2147483649" is below numberLow, so numberLow - 1 comes back;
// "99999999999999" stops growing at 999999999999 and gives numberHigh + 1.
std::int64_t sql_number(const std::string& digits) {
  const bool negative = !digits.empty() && digits[0] == '-';
  std::int64_t value = 0;
  for (std::size_t i = negative ? 1 : 0; i < digits.size(); ++i) {
    if (value < digitCap) value = value * 10 + (digits[i] - '0');
  }
  if (negative) value = -value;
  if (value < numberLow) return numberLow - 1;
  return value > numberHigh ? numberHigh + 1 : value;
}

// Reads more until the wanted offset is in the buffer. The byte goes out as unsigned char, so
// every character is 0 to 255 and -1 stands only for the end. Offsets count from pos_m, so the
// compaction in fill() never moves what they point at.
int SqlScanner::at(std::size_t offset) {
  while (pos_m + offset >= buffer_m.size()) {
    if (!fill()) return -1;
  }
  return static_cast<unsigned char>(buffer_m[pos_m + offset]);
}

// Apart from at(), which every rule calls for every character it looks at:
// the read buffer on the stack costs its set-up only when text is read.
__attribute__((noinline)) bool SqlScanner::fill() {
  if (atEnd_m) return false;
  // Only text before pos_m is dropped, which at() never looks at again; waiting for compactFrom
  // bytes keeps the erase rare.
  if (pos_m >= compactFrom) {
    buffer_m.erase(0, pos_m);
    pos_m = 0;
  }
  char chunk[readSize];
  const int n = reader_m(chunk, readSize);
  // A reader result of 0 or less ends the input for good: atEnd_m keeps every later fill() from
  // calling the reader again.
  if (n <= 0) {
    atEnd_m = true;
    return false;
  }
  buffer_m.append(chunk, static_cast<std::size_t>(n));
  return true;
}

void SqlScanner::skip(std::size_t n) { pos_m += n; }

// Compares the input's upper case with text as it stands, so text must be in capitals; symbols
// such as ";" pass toupper unchanged. No word boundary is checked: on "SELECTX" this gives 6, and
// the name rule's 7 wins in normalToken().
std::size_t SqlScanner::word(std::size_t offset, const char* text) {
  const std::size_t n = std::strlen(text);
  for (std::size_t i = 0; i < n; ++i) {
    const int c = at(offset + i);
    if (c < 0 || std::toupper(c) != text[i]) return 0;
  }
  return n;
}

std::size_t SqlScanner::nameLength(std::size_t offset) {
  if (!isNameStart(at(offset))) return 0;
  std::size_t n = 1;
  while (isNamePart(at(offset + n))) ++n;
  return n;
}

// An optional '-' and at least one digit: "-12" gives 3, and a '-' with no digit after it gives 0.
std::size_t SqlScanner::numberLength(std::size_t offset) {
  const std::size_t sign = at(offset) == '-' ? 1 : 0;
  std::size_t n = 0;
  while (isDigit(at(offset + sign + n))) ++n;
  return n == 0 ? 0 : sign + n;
}

// The longest of the type words and VARCHAR(n). VARCHAR counts only with '(', digits and ')' all
// there: "VARCHAR(20)" gives 7 + 2 + 2 = 11 with length 20. A bare "VARCHAR" matches nothing here,
// since CHAR must start at the position. dbLength is set only for VARCHAR.
std::size_t SqlScanner::typeWord(TokenValue& value) {
  std::size_t best = 0;
  for (const TypeWord& t : typeWords) {
    const std::size_t n = word(0, t.text);
    if (n > best) {
      best = n;
      value.dbType = t.type;
    }
  }
  const std::size_t v = word(0, "VARCHAR");
  if (v != 0 && at(v) == '(') {
    const std::size_t digits = numberLength(v + 1);
    if (digits != 0 && at(v + 1 + digits) == ')' && v + digits + 2 > best) {
      best = v + digits + 2;
      value.dbType = E_DM_STRING;
      value.dbLength = sql_number(buffer_m.substr(pos_m + v + 1, digits));
    }
  }
  return best;
}

std::size_t SqlScanner::operatorLength(TokenValue& value) {
  std::size_t best = 0;
  for (const OperatorWord& o : operators) {
    const std::size_t n = std::strlen(o.text);
    bool match = true;
    for (std::size_t i = 0; i < n && match; ++i) match = at(i) == o.text[i];
    if (match && n > best) {
      best = n;
      value.op = o.op;
    }
  }
  return best;
}

// Consumes the character it echoes, so input no state wants never keeps next() from moving on.
// Callers know at(0) is not -1.
void SqlScanner::echoOne() {
  echo_m(static_cast<char>(at(0)));
  skip(1);
}

// Every rule is tried at the position and the longest match kept, the first listed on a tie. On
// "INTO" the type word INT gives 3 and the word INTO gives 4, so INTO wins; on "TINYINT" type and
// name both give 7 and the earlier type rule wins; on "INTEGER" the name's 7 wins.
bool SqlScanner::normalToken(TokenValue& value) {
  std::size_t best = 0;
  const Rule* chosen = nullptr;
  // Scratch values, so the type or operator of a rule that loses leaves value untouched.
  TokenValue typed, compared;
  const int first = at(0);
  const int upperFirst = first < 0 ? first : std::toupper(first);
  for (const Rule& r : normalRules) {
    // Most rules are words: one look at the first character rules them out.
    if ((r.kind == kWord || r.kind == kLiteral) && r.text[0] != upperFirst) continue;
    std::size_t n = 0;
    switch (r.kind) {
      case kWord: n = word(0, r.text); break;
      // One leading character that is not a line feed, then the word: ".tables" gives 1 + 6 = 7.
      case kDotWord: n = at(0) >= 0 && at(0) != '\n' && word(1, r.text) != 0 ? std::strlen(r.text) + 1 : 0; break;
      case kAndOr: n = word(0, "AND") != 0 ? 3 : (word(0, "OR") != 0 ? 2 : 0); break;
      case kWhereOp: n = operatorLength(compared); break;
      case kDbType: n = typeWord(typed); break;
      case kLiteral: n = word(0, r.text); break;
      case kNumber: n = numberLength(0); break;
      case kHexStart: n = (at(0) == 'x' || at(0) == 'X') && at(1) == '\'' ? 2 : 0; break;
      case kQuoteStart: n = at(0) == '\'' ? 1 : 0; break;
      case kName: n = nameLength(0); break;
      case kLineFeed: n = at(0) == '\n' ? 1 : 0; break;
      // Spaces and tabs only; a carriage return matches no rule and is echoed.
      case kBlanks:
        while (at(n) == ' ' || at(n) == '\t') ++n;
        break;
    }
    if (n > best) {
      best = n;
      chosen = &r;
    }
  }
  if (chosen == nullptr) {
    echoOne();
    return false;
  }
  const std::string text = buffer_m.substr(pos_m, best);
  skip(best);
  switch (chosen->kind) {
    case kAndOr: value.operand = std::toupper(static_cast<unsigned char>(text[0])) == 'A' ? E_And : E_Or; break;
    case kWhereOp: value.op = compared.op; break;
    case kDbType:
      value.dbType = typed.dbType;
      value.dbLength = typed.dbLength;
      break;
    case kNumber: value.number = sql_number(text); break;
    case kName: value.text = text; break;
    // These rules only start a quoted or hexadecimal text; next() goes on in the new state.
    case kHexStart: state_m = hexadecimal; text_m.clear(); return false;
    case kQuoteStart: state_m = quoted; text_m.clear(); return false;
    // Lines are counted only here: a line feed inside a quote, a hexadecimal text or brackets is
    // echoed and not counted.
    case kLineFeed: ++lines_m; return false;
    case kBlanks: return false;
    default: break;
  }
  if (chosen->token == OP_OPEN_VBRACE) state_m = bracketed;
  value.token = chosen->token;
  return true;
}

// One character a call; the closing quote yields the text gathered, and line feeds are echoed and
// left out. A doubled quote is no escape: 'it''s' gives QUOTED_STRING it and then, the next quote
// opening a new text, QUOTED_STRING s.
bool SqlScanner::quotedToken(TokenValue& value) {
  const int c = at(0);
  if (c == '\'') {
    skip(1);
    state_m = normal;
    value.token = QUOTED_STRING;
    value.text = text_m;
    return true;
  }
  if (c == '\n') {
    echoOne();
  } else {
    text_m += static_cast<char>(c);
    skip(1);
  }
  return false;
}

// Takes whole pairs of digits only. On abc' the pair ab is kept, c with the quote after it is no
// pair and is echoed, and the quote ends the text as ab.
bool SqlScanner::hexToken(TokenValue& value) {
  if (at(0) == '\'') {
    skip(1);
    state_m = normal;
    value.token = HEX_STRING;
    value.text = text_m;
    return true;
  }
  std::size_t n = 0;
  while (isHexDigit(at(n)) && isHexDigit(at(n + 1))) n += 2;
  if (n == 0) {
    echoOne();
    return false;
  }
  text_m += buffer_m.substr(pos_m, n);
  skip(n);
  return false;
}

// Between '[' and ']', names and double-quoted names, which may hold dots, come back as STRING:
// ["a.b"] gives STRING a.b. Anything else, blanks included, is echoed.
bool SqlScanner::bracketedToken(TokenValue& value) {
  const int c = at(0);
  if (c == ']') {
    skip(1);
    state_m = normal;
    value.token = OP_CLOSE_VBRACE;
    return true;
  }
  std::size_t n = nameLength(0);
  if (n != 0) {
    value.text = buffer_m.substr(pos_m, n);
    skip(n);
    value.token = STRING;
    return true;
  }
  if (c == '"') {
    while (isNamePart(at(1 + n)) || at(1 + n) == '.') ++n;
    if (n != 0 && at(1 + n) == '"') {
      value.text = buffer_m.substr(pos_m + 1, n);
      skip(n + 2);
      value.token = STRING;
      return true;
    }
  }
  echoOne();
  return false;
}

// Each handler either returns a token or consumes at least one character, so the loop always ends.
// At the end of input the fresh value, END, comes back and state_m stays as it was.
TokenValue SqlScanner::next() {
  TokenValue value;
  for (;;) {
    if (at(0) < 0) return value;
    bool done = false;
    switch (state_m) {
      case normal: done = normalToken(value); break;
      case quoted: done = quotedToken(value); break;
      case hexadecimal: done = hexToken(value); break;
      case bracketed: done = bracketedToken(value); break;
    }
    if (done) return value;
  }
}

}  // namespace sql
