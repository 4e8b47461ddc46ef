/*
 * Tokenizer of the DML. It takes one character at a time from the registered reader and classifies
 * each one: identifier characters collect into a word, and a skippable character ends a word. A
 * one-character token also ends a word, but it is stepped back so the next call returns it. A
 * finished word is matched against the keyword table first, then read as a hexadecimal word, a
 * decimal number or a plain string. lexCtx_m.Assembling marks a word in progress, and
 * lexCtx_m.Line counts carriage returns; reg must come before the first token, since the
 * constructor leaves the line at 0.
 */
#include "debug/dml/DmLex.h"

#include "debug/dml/DmLexReader.h"

namespace {

// Only '\r' counts a line and ends a quoted string or a comment; '\n' is merely skippable.
constexpr char carriageReturn = '\r';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The largest decimal accepted, 2^32-1.
constexpr std::uint64_t numberMax = 0xFFFFFFFFu;

// From the last digit backwards, modulo 2^32: longer hexadecimal words wrap
// (they are byte strings as well as numbers).
std::uint32_t value(const std::string& digits, std::uint32_t base) {
  // Base 16 with "1A" gives 10*1 + 1*16 = 26. Unsigned arithmetic wraps, so 16^8 = 2^32
  // contributes 0 and "123456789" keeps 0x23456789.
  std::uint32_t sum = 0;
  std::uint32_t weight = 1;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += static_cast<std::uint32_t>(hexDigit(*it)) * weight;
    weight *= base;
  }
  return sum;
}

// Text empty from index from on counts as true; the hexadecimal caller only reaches this with at
// least one character after "0x".
bool allOf(const std::string& text, std::size_t from, bool (*test)(char)) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!test(text[i])) return false;
  }
  return true;
}

bool isHexDigit(char c) { return hexDigit(c) >= 0; }

// Checking after each digit keeps the 64-bit sum far below overflow: "4294967295" fits,
// "4294967296" does not, and leading zeros are harmless.
bool fits32(const std::string& digits) {
  std::uint64_t sum = 0;
  for (char c : digits) {
    sum = sum * 10 + static_cast<std::uint64_t>(c - '0');
    if (sum > numberMax) return false;
  }
  return true;
}

}  // namespace

// Matching is exact and case-sensitive, and it is linear up to the empty-string entry, whose
// E_DM_NOT_A_TOKEN stops the search.
const CDmLex::T_Keywords CDmLex::dmKeyWords_m[] = {
    {"dm_create_table", E_DM_TOKEN_CREATE_TABLE},
    {"dm_select_table", E_DM_TOKEN_SELECT_TABLE},
    {"dm_delete_table", E_DM_TOKEN_DELETE_TABLE},
    {"dm_select_record", E_DM_TOKEN_SELECT_RECORD},
    {"dm_add_record", E_DM_TOKEN_ADD_RECORD},
    {"dm_change_record", E_DM_TOKEN_CHANGE_RECORD},
    {"dm_delete_record", E_DM_TOKEN_DELETE_RECORD},
    {"dm_sync", E_DM_TOKEN_SYNC},
    {"first", E_DM_TOKEN_FIRST_RECORD},
    {"next", E_DM_TOKEN_NEXT_RECORD},
    {"where", E_DM_TOKEN_WHERE_RECORD},
    {"TableName", E_DM_TOKEN_TABLE_NAME},
    {"MaxNbrRecords", E_DM_TOKEN_MAX_NBR_REC},
    {"Persistency", E_DM_TOKEN_PERSISTENCY},
    {"disk", E_DM_TOKEN_DISK},
    {"Diskprotected", E_DM_TOKEN_DISK_PROT},
    {"Diskrdonly", E_DM_TOKEN_DISK_RDONLY},
    {"Resetsafe", E_DM_TOKEN_RESET_SAFE},
    {"FieldName", E_DM_TOKEN_FIELD_NAME},
    {"FieldType", E_DM_TOKEN_FIELD_TYPE},
    {"FieldLength", E_DM_TOKEN_FIELD_LENGTH},
    {"FieldInit", E_DM_TOKEN_FIELD_INIT},
    {"UNSIGNED_CHAR", E_DM_TOKEN_UNSIGNED_CHAR},
    {"CHAR", E_DM_TOKEN_CHAR},
    {"UNSIGNED_SHORT", E_DM_TOKEN_UNSIGNED_SHORT},
    {"SHORT", E_DM_TOKEN_SHORT},
    {"UNSIGNED_INT", E_DM_TOKEN_UNSIGNED_INT},
    {"INT", E_DM_TOKEN_INT},
    {"UNSIGNED_LONG", E_DM_TOKEN_UNSIGNED_LONG},
    {"LONG", E_DM_TOKEN_LONG},
    {"STRING", E_DM_TOKEN_STRING},
    {"TIME", E_DM_TOKEN_TIME},
    {"", E_DM_NOT_A_TOKEN},
};

void CDmLex::reg(CDmLexReader* reader) {
  reader_m = reader;
  lexCtx_m.Assembling = 0;
  lexCtx_m.Line = 1;
}

CDmLex::T_TokenTypes CDmLex::dm_classify_char(char c) {
  // Bytes from 128 up become negative and are skipped. The range 'A'..'z' also makes '[', '\\',
  // ']', '^', '_' and '`' identifier characters. '{', '}', '~', spaces and control characters
  // other than zero are skippable, and the zero byte is a one-character token.
  const signed char code = static_cast<signed char>(c);
  if (code == 0) return E_DM_ONE_CHAR_TOKEN;
  if ((code >= 'A' && code <= 'z') || isDigit(c)) return E_DM_TOKEN_PART_OF_IDENTIFIER;
  if ((code >= '!' && code <= '@') || code == '|') return E_DM_ONE_CHAR_TOKEN;
  return E_DM_TOKEN_CAN_BE_SKIPPED;
}

CDmLex::T_DMlexToken CDmLex::dm_search_multi_char_token(const std::string& word) {
  for (const T_Keywords* k = dmKeyWords_m; k->Token != E_DM_NOT_A_TOKEN; ++k) {
    if (word == k->String) return k->Token;
  }
  return E_DM_NOT_A_TOKEN;
}

CDmLex::T_DMlexToken CDmLex::dm_lex_string_or_val(const std::string& word, std::string& StringId,
                                                  std::uint32_t* ValId) {
  // "0x" alone is too short to be hexadecimal, so it is a string. "0xG1" has the hexadecimal form
  // but not hexadecimal digits, and it skips both branches to become a string; "12ab" is a string
  // too. ValId is set only for numbers and hexadecimal words: "0x1F" gives StringId "0x1F" and
  // value 31.
  const bool hexForm = word.size() >= 3 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  if (hexForm && allOf(word, 2, isHexDigit)) {
    StringId = word;
    *ValId = value(word.substr(2), 16);
    return E_DM_TOKEN_ID_HEX_STRING;
  }
  if (!hexForm && allOf(word, 0, isDigit)) {
    if (!fits32(word)) {
      StringId = word;
      return E_DM_TOKEN_NUMBER_OUT_OF_RANGE;
    }
    *ValId = value(word, 10);
    return E_DM_TOKEN_ID_NUMBER;
  }
  StringId = word;
  return E_DM_TOKEN_ID_STRING;
}

CDmLex::T_DMlexToken CDmLex::finishWord(const std::string& word, std::string& StringId, std::uint32_t* ValId) {
  // A keyword always wins over a string, so a name equal to a keyword can only arrive quoted.
  lexCtx_m.Assembling = 0;
  const T_DMlexToken keyword = dm_search_multi_char_token(word);
  return keyword != E_DM_NOT_A_TOKEN ? keyword : dm_lex_string_or_val(word, StringId, ValId);
}

// Up to the next double quote (consumed); a carriage return or the end of
// the source also ends the string and is stepped back.
void CDmLex::quotedString(std::string& StringId) {
  // There is no escape, so a double quote can never be inside a string. A stepped-back '\r' is
  // counted by dm_get_next_token, and a stepped-back zero byte yields the end of stream on the
  // next call.
  StringId.clear();
  for (;;) {
    const char c = reader_m->getChar();
    if (c == '"') return;
    if (c == carriageReturn || c == 0) {
      reader_m->unGetChar();
      return;
    }
    StringId += c;
  }
}

// Up to and including the next ';'; a carriage return or the end of the
// source ends it too and is stepped back.
void CDmLex::comment() {
  // Text after the ';' on the same line is tokenized again. The '\r' or zero byte is stepped back
  // so the main loop still counts the line or sees the end.
  for (;;) {
    const char c = reader_m->getChar();
    if (c == ';') return;
    if (c == carriageReturn || c == 0) {
      reader_m->unGetChar();
      return;
    }
  }
}

CDmLex::T_DMlexToken CDmLex::oneCharToken(char c, std::string& StringId) {
  // Parallel arrays: the character at index i maps to the token at index i, 15 of each.
  static const char tokenChars[] = "&|()*+,-.:;<>?=";
  static const T_DMlexToken tokens[] = {E_DM_TOKEN_AMPERSAND,     E_DM_TOKEN_OR_CHAR,   E_DM_TOKEN_BRACKET_OPEN,
                                        E_DM_TOKEN_BRACKET_CLOSED, E_DM_TOKEN_ASTERISK, E_DM_TOKEN_PLUS,
                                        E_DM_TOKEN_COMMA,          E_DM_TOKEN_MINUS,    E_DM_TOKEN_POINT,
                                        E_DM_TOKEN_COLON,          E_DM_TOKEN_SEMI_COLON, E_DM_TOKEN_SMALLER,
                                        E_DM_TOKEN_GREATER,        E_DM_TOKEN_I_MARK,   E_DM_TOKEN_EQUAL};
  if (c == 0) return E_DM_TOKEN_END_OF_STREAM;
  if (c == '"') {
    quotedString(StringId);
    return E_DM_TOKEN_ID_STRING;
  }
  if (c == '/') {
    // One character is looked ahead: a second '/' starts a comment, which returns E_DM_NOT_A_TOKEN
    // so the caller keeps reading; any other character is stepped back.
    if (reader_m->getChar() == '/') {
      comment();
      return E_DM_NOT_A_TOKEN;
    }
    reader_m->unGetChar();
    return E_DM_TOKEN_SLASH;
  }
  for (std::size_t i = 0; tokenChars[i] != '\0'; ++i) {
    if (tokenChars[i] == c) return tokens[i];
  }
  return E_DM_NOT_A_TOKEN;  // '!', '#', '$', '%', the apostrophe and '@' are passed over
}

CDmLex::T_DMlexToken CDmLex::dm_get_next_token(std::string& StringId, std::uint32_t* ValId) {
  // The word is local to each call, so a token never spans two calls. A one-character token after
  // a word is stepped back rather than lost, and a '\r' that ends a word is counted before the
  // word returns.
  std::string word;
  for (;;) {
    const char c = reader_m->getChar();
    switch (dm_classify_char(c)) {
      case E_DM_TOKEN_PART_OF_IDENTIFIER:
        lexCtx_m.Assembling = 1;
        word += c;
        break;
      case E_DM_TOKEN_CAN_BE_SKIPPED:
        if (c == carriageReturn) ++lexCtx_m.Line;
        if (lexCtx_m.Assembling != 0) return finishWord(word, StringId, ValId);
        break;
      case E_DM_ONE_CHAR_TOKEN: {
        if (lexCtx_m.Assembling != 0) {
          reader_m->unGetChar();
          return finishWord(word, StringId, ValId);
        }
        const T_DMlexToken token = oneCharToken(c, StringId);
        if (token != E_DM_NOT_A_TOKEN) return token;
        break;
      }
    }
  }
}
