/*
 * Reads a fixture's text description into a FixtureDesc: fixtureParse splits each line into words
 * and hands them to Parser, which dispatches on the first word to the container, table, rec and
 * recs handlers. Values are checked and decoded as they are read. Numbers and texts become the
 * field's record bytes, and table layouts come either from a registered record class or from the
 * line's own field list. Records always go to the last table added. The first failure stops the
 * parse and is reported with the source name and the line number.
 */
#include "tools/fixturekit/FixtureDesc.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "datamngt/error/dm_types.h"
#include "tools/fixturekit/FixtureRegistry.h"

namespace {

typedef std::vector<std::string> Words;

constexpr std::size_t maxConfigText = 64;  // the "config" file's values

// Stores the reason and returns false, so each check can fail in a single return statement.
bool fail(std::string& error, const std::string& reason) {
  error = reason;
  return false;
}

// The words of a line. A quoted part keeps its blanks and its escapes, to be
// decoded with the field it is for; "#" at the start of a word ends the line.
bool splitLine(const std::string& line, Words& words, std::string& error) {
  std::string word;
  bool quoted = false;
  // Walks the line once, splitting on blanks, tabs and carriage returns only while outside a
  // quoted part.
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      word += c;
      // A backslash inside quotes carries the next character along unexamined, so an escaped quote
      // does not close the quoted part; decodeText does the real decoding later.
      if (c == '\\' && i + 1 < line.size()) word += line[++i];
      else if (c == '"') quoted = false;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else if (c == '#' && word.empty()) {
      break;
    } else {
      word += c;
      // A quote anywhere in a plain word opens a quoted part, so name="a b" stays one word with
      // its blank.
      quoted = c == '"';
    }
  }
  if (quoted) return fail(error, "unterminated text");
  if (!word.empty()) words.push_back(word);
  return true;
}

bool splitKeyValue(const std::string& word, std::string& key, std::string& value) {
  const std::size_t eq = word.find('=');
  // An "=" at index 0 would give an empty key and is refused; an empty value is accepted and left
  // to the caller to judge.
  if (eq == std::string::npos || eq == 0) return false;
  key = word.substr(0, eq);
  value = word.substr(eq + 1);
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text with its escapes decoded.
bool decodeText(const std::string& value, std::string& text, std::string& error) {
  const std::string bad = "bad text " + value;
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return fail(error, bad);
  text.clear();
  // Runs over the characters between the outer quotes only.
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    char c = value[i];
    // An unescaped quote inside the text is refused.
    if (c == '"') return fail(error, bad);
    if (c == '\\') {
      const char e = value[++i];
      // i is at the x here, so i + 3 < size keeps both hex digits ahead of the closing quote. For
      // the six characters "\x1f" with their quotes, i is 2 and 5 < 6.
      if (e == 'x' && i + 3 < value.size() && hexDigit(value[i + 1]) >= 0 && hexDigit(value[i + 2]) >= 0) {
        c = static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
        // Steps over the first digit; the loop's ++i then steps over the second.
        i += 2;
      } else if (e == '"' || e == '\\') {
        c = e;
      } else {
        return fail(error, "bad escape in text " + value);
      }
    }
    text += c;
  }
  return true;
}

// A name value: quoted or plain.
bool configText(const std::string& key, const std::string& value, std::string& text, std::string& error) {
  if (!value.empty() && value.front() == '"') {
    if (!decodeText(value, text, error)) return false;
  } else {
    text = value;
  }
  // The decoded or plain text must be 1 to 64 bytes long and contain no newline, carriage return
  // or "=".
  if (text.empty() || text.size() > maxConfigText || text.find_first_of("\n\r=") != std::string::npos)
    return fail(error, "bad " + key + " " + value);
  return true;
}

// A decimal (signed types: possibly negative) or 0x-hex number of width
// bytes, as its bit pattern.
bool parseNumber(const std::string& value, bool isSigned, std::uint32_t width, std::uint32_t& bits,
                 std::string& reason) {
  const bool negative = !value.empty() && value[0] == '-';
  const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  // The digits start after a leading "-" or after "0x"/"0X", which makes negative hex such as
  // -0x10 a bad number.
  const std::size_t start = negative ? 1 : hex ? 2 : 0;
  // Nothing after the sign: "-" alone is bad. "0x" alone is not taken as hex and then fails on the
  // x.
  if (value.size() <= start) return fail(reason, "bad");
  std::uint64_t n = 0;
  for (std::size_t i = start; i < value.size(); ++i) {
    const int d = hex ? hexDigit(value[i]) : std::isdigit(static_cast<unsigned char>(value[i])) ? value[i] - '0' : -1;
    if (d < 0) return fail(reason, "bad");
    n = n * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    // The check after each digit keeps n within 32 bits, so the next n * 16 cannot overflow 64
    // bits.
    if (n > 0xFFFFFFFFull) return fail(reason, "range");
  }
  const std::uint64_t all = (1ull << (8 * width)) - 1;
  const std::uint64_t half = 1ull << (8 * width - 1);
  // At width 2 and signed, -32768 (n equals half) and 32767 pass, decimal 32768 fails, and 0x8000
  // passes as a bit pattern. Unsigned types allow no minus at all and up to 0xFFFF.
  const bool inRange = negative ? isSigned && n <= half : (isSigned && !hex ? n < half : n <= all);
  if (!inRange) return fail(reason, "range");
  // Two's complement masked to the width: -1 at width 2 gives 0xFFFF.
  bits = static_cast<std::uint32_t>((negative ? (~n + 1) : n) & all);
  return true;
}

// A field's value as its record bytes.
bool fieldBytes(const FixtureField& f, const std::string& value, std::vector<unsigned char>& bytes,
                std::string& error) {
  if (f.type == E_DM_STRING) {
    std::string text;
    if (!decodeText(value, text, error)) return false;
    if (text.size() > f.length)
      return fail(error, "text too long for " + f.name + " (" + std::to_string(f.length) + " bytes)");
    bytes.assign(text.begin(), text.end());
    // Zero-pads up to the field length; a text that fills the field keeps no terminator.
    bytes.resize(f.length, 0);
    return true;
  }
  std::uint32_t bits = 0;
  std::string reason;
  if (!parseNumber(value, fixtureTypeSigned(f.type), f.length, bits, reason)) {
    if (reason == "bad") return fail(error, "bad value " + value + " for " + f.name);
    return fail(error, "value " + value + " out of range for " + f.name + " (" +
                           fixtureTypeWord(f.type, f.length) + ")");
  }
  bytes.resize(f.length);
  const std::uint8_t u8 = static_cast<std::uint8_t>(bits);
  const std::uint16_t u16 = static_cast<std::uint16_t>(bits);
  // Copies the low width bytes in host order by going through a value of the field's own width.
  std::memcpy(bytes.data(), f.length == 1 ? static_cast<const void*>(&u8)
                            : f.length == 2 ? static_cast<const void*>(&u16)
                                            : static_cast<const void*>(&bits),
              f.length);
  return true;
}

// "<field>:<type>" appended to the layout.
bool addFieldWord(FixtureLayout& layout, const std::string& word, std::string& error) {
  const std::size_t colon = word.find(':');
  FixtureType type{};
  if (colon == std::string::npos) return fail(error, "bad field " + word + " (want <field>:<type>)");
  if (!fixtureParseType(word.substr(colon + 1), type)) return fail(error, "bad type in " + word);
  // The part before the colon is the field name; fixtureAddField checks it and places the field.
  return fixtureAddField(layout, word.substr(0, colon), type, error);
}

bool validTableName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

class Parser {
 public:
  explicit Parser(FixtureDesc& desc) : desc_m(desc), haveContainer_m(false) {}

  // words must be non-empty; fixtureParse only calls with at least one word.
  bool statement(const Words& words, std::string& error) {
    struct Keyword {
      const char* word;
      bool (Parser::*handle)(const Words&, std::string&);
    };
    static const Keyword keywords[] = {
        {"container", &Parser::container}, {"table", &Parser::table}, {"rec", &Parser::rec}, {"recs", &Parser::recs}};
    for (const Keyword& k : keywords) {
      if (words[0] != k.word) continue;
      // Only the container line may come before the container line itself.
      if (!haveContainer_m && words[0] != "container") return fail(error, "no container line before " + words[0]);
      return (this->*k.handle)(words, error);
    }
    return fail(error, "unknown keyword " + words[0]);
  }
  bool haveContainer() const { return haveContainer_m; }

 private:
  bool container(const Words& words, std::string& error) {
    if (haveContainer_m) return fail(error, "second container line");
    haveContainer_m = true;
    bool named = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string key, value;
      if (!splitKeyValue(words[i], key, value) || (key != "version" && key != "name"))
        return fail(error, "unknown word " + words[i]);
      // configText writes straight into the chosen member of the description.
      std::string& text = key == "version" ? desc_m.version : desc_m.name;
      // name starts out as the default text, so a flag rather than emptiness detects a second
      // name=. version starts empty, so emptiness is enough for it.
      if ((key == "version" && !desc_m.version.empty()) || (key == "name" && named))
        return fail(error, key + "= given twice");
      if (!configText(key, value, text, error)) return false;
      named = named || key == "name";
    }
    // Each container line must carry a version, even when it also gives a name.
    if (desc_m.version.empty()) return fail(error, "container without version=");
    return true;
  }

  bool table(const Words& words, std::string& error) {
    if (words.size() < 2) return fail(error, "table without a name");
    std::string add, max, fields;
    // Words after the name are key=value options. Each may be given once, with a non-empty value.
    for (std::size_t i = 2; i < words.size(); ++i) {
      std::string key, value;
      if (!splitKeyValue(words[i], key, value)) return fail(error, "unknown word " + words[i]);
      std::string* slot = key == "add" ? &add : key == "max" ? &max : key == "fields" ? &fields : nullptr;
      if (slot == nullptr) return fail(error, "unknown word " + words[i]);
      if (!slot->empty() || value.empty()) return fail(error, "bad word " + words[i]);
      *slot = value;
    }
    FixtureTable t;
    // Either max= or fields= selects an ad-hoc table, and adHocLayout then demands both; otherwise
    // words[1] names a record class.
    const bool adHoc = !max.empty() || !fields.empty();
    if (adHoc ? !adHocLayout(words[1], max, fields, add, t.layout, error)
              : !classLayout(words[1], add, t.layout, error))
      return false;
    // The check comes after the layout is built, because a class's table name comes from its class
    // description, not from the line.
    for (const FixtureTable& other : desc_m.tables)
      if (other.layout.table == t.layout.table) return fail(error, "duplicate table " + t.layout.table);
    desc_m.tables.push_back(t);
    return true;
  }

  bool classLayout(const std::string& className, const std::string& add, FixtureLayout& layout, std::string& error) {
    const KitClass* kitClass = fixtureFindClass(className);
    if (kitClass == nullptr) return fail(error, "unknown record class " + className);
    if (!fixtureLayoutOfClass(*kitClass, layout, error)) return false;
    return add.empty() || addFieldWord(layout, add, error);
  }

  bool adHocLayout(const std::string& name, const std::string& max, const std::string& fields,
                   const std::string& add, FixtureLayout& layout, std::string& error) {
    // add= extends a class layout only; an ad-hoc table lists all of its fields in fields=.
    if (!add.empty()) return fail(error, "add= only after a record class");
    if (max.empty() || fields.empty()) return fail(error, "table " + name + " needs max= and fields=");
    if (name.size() > fixtureMaxTableName) return fail(error, "table name longer than 13 characters: " + name);
    if (!validTableName(name)) return fail(error, "bad table name " + name);
    std::uint32_t maximum = 0;
    std::string reason;
    // The maximum is read as an unsigned 4-byte number and must be from 1 to fixtureMaxObjects.
    if (!parseNumber(max, false, 4, maximum, reason) || maximum == 0 || maximum > fixtureMaxObjects)
      return fail(error, "bad maximum " + max + " (1 to " + std::to_string(fixtureMaxObjects) + ")");
    layout.table = name;
    layout.maxObjects = maximum;
    std::istringstream list(fields);
    std::string word;
    // getline yields an empty item for ",,", which addFieldWord rejects. A trailing comma yields
    // no item at all, hence the separate check below.
    while (std::getline(list, word, ','))
      if (!addFieldWord(layout, word, error)) return false;
    if (fields.back() == ',') return fail(error, "bad field list " + fields);
    return true;
  }

  // A class of maximum 0 leaves the limit to the database: that of the
  // table-id format the fixture's containers have.
  static std::uint32_t capacity(const FixtureLayout& layout) {
    return layout.maxObjects != 0 ? layout.maxObjects : E_DM_MAX_REC_LEGACY_TABLE_ID;
  }

  // The current table, with room for count more records.
  FixtureTable* roomFor(const std::string& keyword, std::uint32_t count, std::string& error) {
    if (desc_m.tables.empty()) {
      fail(error, keyword + " before any table");
      return nullptr;
    }
    FixtureTable& t = desc_m.tables.back();
    // Every rec and recs line goes through here, so the record count never exceeds the capacity
    // and the unsigned subtraction cannot wrap. With a capacity of 10 and 8 records, recs 3 fails
    // because 2 < 3.
    if (capacity(t.layout) - t.records.size() < count) {
      fail(error, "record beyond the maximum " + std::to_string(capacity(t.layout)) + " of " + t.layout.table);
      return nullptr;
    }
    return &t;
  }

  bool recs(const Words& words, std::string& error) {
    std::uint32_t count = 0;
    std::string reason;
    // The count must be exactly one non-zero unsigned number.
    if (words.size() != 2 || !parseNumber(words[1], false, 4, count, reason) || count == 0)
      return fail(error, "bad recs line (want recs <count>)");
    FixtureTable* t = roomFor(words[0], count, error);
    if (t == nullptr) return false;
    // Records with no values keep every field at its layout default.
    t->records.resize(t->records.size() + count);
    return true;
  }

  bool rec(const Words& words, std::string& error) {
    FixtureTable* table = roomFor(words[0], 1, error);
    if (table == nullptr) return false;
    FixtureTable& t = *table;
    std::vector<FixtureValue> values;
    for (std::size_t i = 1; i < words.size(); ++i) {
      std::string key, value;
      if (!splitKeyValue(words[i], key, value)) return fail(error, "bad word " + words[i] + " (want <field>=<value>)");
      const FixtureField* f = t.layout.field(key);
      if (f == nullptr) return fail(error, "unknown field " + key + " in " + t.layout.table);
      // The field's position in the layout, found from the pointer's distance to the first field.
      const std::size_t index = static_cast<std::size_t>(f - t.layout.fields.data());
      for (const FixtureValue& v : values)
        if (v.field == index) return fail(error, "field " + key + " given twice");
      FixtureValue v{index, {}};
      if (!fieldBytes(*f, value, v.bytes, error)) return false;
      values.push_back(v);
    }
    // Only the fields named on the line are stored; the rest keep their defaults.
    t.records.push_back(values);
    return true;
  }

  FixtureDesc& desc_m;
  bool haveContainer_m;
};

}  // namespace

bool fixtureParse(const std::string& text, const std::string& sourceName, FixtureDesc& desc, std::string& error) {
  // Clears any earlier contents, so the description holds only this text's statements even after a
  // failure.
  desc = FixtureDesc();
  Parser parser(desc);
  std::istringstream in(text);
  std::string line;
  // Lines are numbered from 1, matching getline's order.
  int number = 0;
  std::string reason;
  while (std::getline(in, line)) {
    ++number;
    Words words;
    // Blank and comment-only lines produce no words and are skipped.
    if (!splitLine(line, words, reason) || (!words.empty() && !parser.statement(words, reason))) {
      error = sourceName + ":" + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  if (!parser.haveContainer()) {
    // A missing container is reported one line past the end of the text.
    error = sourceName + ":" + std::to_string(number + 1) + ": no container line";
    return false;
  }
  return true;
}
