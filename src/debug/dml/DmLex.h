// The tokenizer of the data-manipulation language (DML): it turns a
// character source into words, numbers, hexadecimal words, quoted strings,
// keywords and one-character tokens. Words and strings have no length limit.
#ifndef KELDO_DEBUG_DML_DMLEX_H
#define KELDO_DEBUG_DML_DMLEX_H

#include <cstdint>
#include <string>

class CDmLexReader;

class CDmLex {
 public:
  // Character classes.
  enum T_TokenTypes { E_DM_TOKEN_CAN_BE_SKIPPED = 0, E_DM_TOKEN_PART_OF_IDENTIFIER = 1, E_DM_ONE_CHAR_TOKEN = 2 };

  enum T_DMlexToken {
    E_DM_NOT_A_TOKEN = 0,
    E_DM_TOKEN_ID_STRING = 1,
    E_DM_TOKEN_ID_NUMBER = 2,
    E_DM_TOKEN_ID_HEX_STRING = 3,
    E_DM_TOKEN_CREATE_TABLE = 4,
    E_DM_TOKEN_SELECT_TABLE = 5,
    E_DM_TOKEN_DELETE_TABLE = 6,
    E_DM_TOKEN_ADD_RECORD = 7,
    E_DM_TOKEN_SELECT_RECORD = 8,
    E_DM_TOKEN_CHANGE_RECORD = 9,
    E_DM_TOKEN_DELETE_RECORD = 10,
    E_DM_TOKEN_SYNC = 11,
    E_DM_TOKEN_FIRST_RECORD = 12,
    E_DM_TOKEN_NEXT_RECORD = 13,
    E_DM_TOKEN_WHERE_RECORD = 14,
    E_DM_TOKEN_TABLE_NAME = 15,
    E_DM_TOKEN_MAX_NBR_REC = 16,
    E_DM_TOKEN_PERSISTENCY = 17,
    E_DM_TOKEN_DISK = 18,
    E_DM_TOKEN_DISK_PROT = 19,
    E_DM_TOKEN_DISK_RDONLY = 20,
    E_DM_TOKEN_RESET_SAFE = 21,
    E_DM_TOKEN_FIELD_NAME = 22,
    E_DM_TOKEN_FIELD_TYPE = 23,
    E_DM_TOKEN_FIELD_LENGTH = 24,
    E_DM_TOKEN_FIELD_INIT = 25,
    E_DM_TOKEN_UNSIGNED_CHAR = 26,
    E_DM_TOKEN_CHAR = 27,
    E_DM_TOKEN_UNSIGNED_SHORT = 28,
    E_DM_TOKEN_SHORT = 29,
    E_DM_TOKEN_UNSIGNED_INT = 30,
    E_DM_TOKEN_INT = 31,
    E_DM_TOKEN_UNSIGNED_LONG = 32,
    E_DM_TOKEN_LONG = 33,
    E_DM_TOKEN_STRING = 34,
    E_DM_TOKEN_TIME = 35,
    E_DM_TOKEN_AMPERSAND = 36,
    E_DM_TOKEN_OR_CHAR = 37,
    E_DM_TOKEN_BRACKET_OPEN = 38,
    E_DM_TOKEN_BRACKET_CLOSED = 39,
    E_DM_TOKEN_ASTERISK = 40,
    E_DM_TOKEN_PLUS = 41,
    E_DM_TOKEN_COMMA = 42,
    E_DM_TOKEN_MINUS = 43,
    E_DM_TOKEN_POINT = 44,
    E_DM_TOKEN_SLASH = 45,
    E_DM_TOKEN_COLON = 46,
    E_DM_TOKEN_SEMI_COLON = 47,
    E_DM_TOKEN_SMALLER = 48,
    E_DM_TOKEN_GREATER = 49,
    E_DM_TOKEN_I_MARK = 50,
    E_DM_TOKEN_EQUAL = 51,
    E_DM_TOKEN_END_OF_STREAM = 52,
    // A decimal number above 2^32-1: refused, never wrapped to a value
    // nobody typed.
    E_DM_TOKEN_NUMBER_OUT_OF_RANGE = 53
  };

  struct T_Keywords {
    const char* String;
    T_DMlexToken Token;
  };

  struct T_lex_ctx {
    int Assembling;
    int Line;
  };

  CDmLex() : lexCtx_m{0, 0}, reader_m(nullptr) {}

  // Takes the source and starts again at line 1.
  void reg(CDmLexReader* reader);
  // The next token. A word or quoted string goes to StringId, a number's
  // value to ValId, a hexadecimal word to both (the text with its "0x").
  [[nodiscard]] T_DMlexToken dm_get_next_token(std::string& StringId, std::uint32_t* ValId);
  // Carriage returns seen, plus 1.
  [[nodiscard]] int dm_lex_get_line_nbr() const { return lexCtx_m.Line; }

  [[nodiscard]] static T_TokenTypes dm_classify_char(char c);
  // A keyword's token, or E_DM_NOT_A_TOKEN.
  [[nodiscard]] static T_DMlexToken dm_search_multi_char_token(const std::string& word);
  // A word that is no keyword: a number, a hexadecimal word or a string.
  [[nodiscard]] static T_DMlexToken dm_lex_string_or_val(const std::string& word, std::string& StringId,
                                                         std::uint32_t* ValId);

  static const T_Keywords dmKeyWords_m[];

 private:
  [[nodiscard]] T_DMlexToken oneCharToken(char c, std::string& StringId);
  void quotedString(std::string& StringId);
  void comment();
  [[nodiscard]] T_DMlexToken finishWord(const std::string& word, std::string& StringId, std::uint32_t* ValId);

  T_lex_ctx lexCtx_m;
  CDmLexReader* reader_m;
};

#endif
