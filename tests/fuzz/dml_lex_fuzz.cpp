// Fuzz target of the DML tokenizer: any bytes of a DML file or command line
// end in the end-of-stream token, never in a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "debug/dml/DmLex.h"
#include "debug/dml/DmLexReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CDmLexReader_String reader(text.c_str());
  CDmLex lex;
  lex.reg(&reader);
  std::string word;
  std::uint32_t value = 0;
  // Every token consumes at least one character, the last the terminator.
  for (std::size_t i = 0; i <= size + 1; ++i) {
    if (lex.dm_get_next_token(word, &value) == CDmLex::E_DM_TOKEN_END_OF_STREAM) return 0;
  }
  std::abort();
}
