// The DML tokenizer over a text and over a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_test_support.h"
#include "debug/dml/DmLex.h"
#include "debug/dml/DmLexReader.h"
#include "platform/fsapi/File.h"

namespace {

// Runs the DML tokenizer CDmLex over a string reader and over a file reader and checks that both
// give the same token list. tokensOf pulls tokens until the end-of-stream kind, collecting each
// one's kind, text and value; word, number and key build expected tokens with empty text or a zero
// value where a kind carries none. Cases cover hexadecimal and decimal numbers and their range,
// keywords against words, quoting, comments, ignored characters, line counting and very long
// words.
typedef CDmLex L;

struct Token {
  int kind;
  std::string text;
  std::uint32_t val;
  bool operator==(const Token& o) const { return kind == o.kind && text == o.text && val == o.val; }
};

std::ostream& operator<<(std::ostream& os, const Token& t) { return os << t.kind << "'" << t.text << "'" << t.val; }

// Reads at most 10000 tokens, so a tokenizer that never reports the end still returns.
std::vector<Token> tokensOf(CDmLexReader& reader) {
  CDmLex lex;
  lex.reg(&reader);
  std::vector<Token> out;
  for (int i = 0; i < 10000; ++i) {
    // Each token starts with empty text and a zero value, the values the expected helpers use for
    // a kind that sets neither.
    Token t{0, "", 0};
    t.kind = lex.dm_get_next_token(t.text, &t.val);
    out.push_back(t);
    if (t.kind == L::E_DM_TOKEN_END_OF_STREAM) break;
  }
  return out;
}

std::vector<Token> fromString(const std::string& text) {
  CDmLexReader_String reader(text.c_str());
  return tokensOf(reader);
}

// Writes the text to lex.dml in a temporary directory and tokenizes it through the file reader;
// the file is closed before the directory goes out of scope.
std::vector<Token> fromFile(const std::string& text) {
  dbt::TempDir dir;
  dbt::writeFile("lex.dml", text);
  FsFile file;
  EXPECT_TRUE(file.open("lex.dml", 4));
  CDmLexReader_File reader(&file);
  std::vector<Token> out = tokensOf(reader);
  file.close();
  return out;
}

const Token end{L::E_DM_TOKEN_END_OF_STREAM, "", 0};

Token word(const std::string& text) { return Token{L::E_DM_TOKEN_ID_STRING, text, 0}; }
Token number(std::uint32_t v) { return Token{L::E_DM_TOKEN_ID_NUMBER, "", v}; }
Token key(int kind) { return Token{kind, "", 0}; }

TEST(DmLex, EdgeCasesOverTextAndFile) {
  // "0x1G" and a bare "0x" come back as words; 4294967296, one past the 32 bit maximum, is out of
  // range, while leading zeros still read 4294967295. Only lower case "disk" is a keyword, a
  // quoted "my.field" stays one word, and "-" in "a=-5" is its own token.
  const struct {
    std::string text;
    std::vector<Token> tokens;
  } cases[] = {
      {"dm_select_record first;", {key(8), key(12), key(47), end}},
      {"0x1F", {Token{L::E_DM_TOKEN_ID_HEX_STRING, "0x1F", 31}, end}},
      {"0x1G 0x", {word("0x1G"), word("0x"), end}},
      {"007 4294967296 5", {number(7), Token{L::E_DM_TOKEN_NUMBER_OUT_OF_RANGE, "4294967296", 0}, number(5), end}},
      {"4294967295 00004294967295 99999999999999999999999",
       {number(4294967295u), number(4294967295u), Token{L::E_DM_TOKEN_NUMBER_OUT_OF_RANGE, "99999999999999999999999", 0},
        end}},
      {"Disk disk", {word("Disk"), key(L::E_DM_TOKEN_DISK), end}},
      {"my.field \"my.field\"", {word("my"), key(44), word("field"), word("my.field"), end}},
      {"// comment; x", {word("x"), end}},
      {"a=-5", {word("a"), key(51), key(43), number(5), end}},
      {"\"\" \"a\r\"", {word(""), word("a"), word(""), end}},
      {"!#$%'@ ~{}", {end}},
      {"x", {word("x"), end}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fromString(c.text), c.tokens) << c.text;
    EXPECT_EQ(fromFile(c.text), c.tokens) << c.text;
  }
}

TEST(DmLex, CarriageReturnsCountLines) {
  CDmLexReader_String reader("a\n\rb\n\rc");
  CDmLex lex;
  lex.reg(&reader);
  std::string text;
  std::uint32_t val = 0;
  EXPECT_EQ(lex.dm_get_next_token(text, &val), CDmLex::E_DM_TOKEN_ID_STRING);
  EXPECT_EQ(lex.dm_get_next_token(text, &val), CDmLex::E_DM_TOKEN_ID_STRING);
  EXPECT_EQ(lex.dm_get_next_token(text, &val), CDmLex::E_DM_TOKEN_ID_STRING);
  EXPECT_EQ(text, "c");
  EXPECT_EQ(lex.dm_lex_get_line_nbr(), 3);
}

// A 3000 character word, bare or quoted, comes back as one token; the file form has a space after
// the word.
TEST(DmLex, LongWordsStayWhole) {
  const std::string long3000(3000, 'w');
  for (const std::string& text : {long3000, "\"" + long3000 + "\""}) {
    EXPECT_EQ(fromString(text), (std::vector<Token>{word(long3000), end}));
    EXPECT_EQ(fromFile(text + " "), (std::vector<Token>{word(long3000), end}));
  }
}

}  // namespace
