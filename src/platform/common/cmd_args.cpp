/*
 * Keeps one command line for the whole process in a fixed buffer. parseCmdLine normalises its
 * blanks into cmdLineInfo_m, setViewInfo records where each view lies, checkView enforces the
 * count and length limits of every view, and setView loads one view's words into the fixed
 * parameter slots that the queries search by name. addParam stores into the slots and rewrites the
 * line from them inside the installed critical section. An optional caller buffer mirrors the
 * slots as text after each load or addition. init clears everything, the mirror pointer included,
 * and the free cmd_ functions forward to the single instance.
 */
#include "platform/common/cmd_args.h"

#include <cstdlib>
#include <cstring>

#include "platform/common/udro_snprintf.h"

namespace {

// Hooks installed by setCriticalSection; each is checked for null on its own, and null means no
// protection.
void (*enterCritical_m)() = nullptr;
void (*exitCritical_m)() = nullptr;

// Leaves room for one more " name=value" (or " name") in the line.
constexpr std::size_t addStringLineLimit = 925;
// addParam checks the length before each append. From 925, one more " name=value" of at most 1 +
// 32 + 1 + 64 = 98 characters reaches 1023. From 991, a " name" of at most 33 reaches 1024. Both
// stay inside the 1025-byte line.
constexpr std::size_t addFlagLineLimit = 991;

// Copies at most size - 1 characters of text (stopping at its NUL) and terminates.
void copyBounded(char* out, std::size_t size, const char* text, std::size_t length) {
  // Needs size of at least 1. Copying stops at length, at size - 1 or at a NUL, whichever comes
  // first, so length may exceed the text.
  std::size_t n = 0;
  while (n < length && n + 1 < size && text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

// Appends text to out (holding used characters) within size; false when cut.
bool appendBounded(char* out, std::size_t size, std::size_t& used, const char* text) {
  for (; *text != '\0'; ++text) {
    // One byte is kept for the terminator: with size 4 and used 3, nothing more is written and
    // false is returned.
    if (used + 1 >= size) return false;
    out[used++] = *text;
  }
  out[used] = '\0';
  return true;
}

// Leading blanks go, runs of blanks become one, blanks next to "=" go. Gives
// the normalised length, which may exceed size - 1 (the text is then cut).
std::size_t copyCmdLine(char* out, std::size_t size, const char* line) {
  std::size_t n = 0;
  char last = '\0';
  for (const char* p = line; *p != '\0'; ++p) {
    char c = *p;
    // Example: "  v1  a = 5" gives "v1 a=5". Leading and doubled blanks are skipped, and so is the
    // blank after "=". The blank before "=" is overwritten by stepping n back.
    if (c == ' ' && (n == 0 || last == ' ' || last == '=')) continue;
    if (c == '=' && last == ' ') --n;
    // Counting goes on past the buffer, so the caller can compare the full normalised length with
    // its limit.
    if (n + 1 < size) out[n] = c;
    ++n;
    last = c;
  }
  out[n + 1 < size ? n : size - 1] = '\0';
  return n;
}

// Calls f(word, length) for each word of a view's text; the braces round a
// view are no part of its words.
template <typename F>
void forEachWord(const char* text, std::size_t length, F f) {
  // Example: "{b=2 c}" calls f with "b=2" (3) and "c" (1). length bounds the scan, so the next
  // view's text is never read.
  std::size_t i = 0;
  while (i < length) {
    while (i < length && (text[i] == ' ' || text[i] == '{')) ++i;
    std::size_t start = i;
    while (i < length && text[i] != ' ' && text[i] != '}') ++i;
    if (i > start) f(text + start, i - start);
    while (i < length && text[i] == '}') ++i;
  }
}

std::size_t nameLength(const char* word, std::size_t length) {
  // The name ends at the first "=", so "a=b=c" gives name "a" and value "b=c". A word with no "="
  // is all name, which makes it a flag.
  const void* eq = std::memchr(word, '=', length);
  return eq != nullptr ? static_cast<std::size_t>(static_cast<const char*>(eq) - word) : length;
}

// Enters on construction and exits at the end of the scope, so addParam is covered on every return
// path.
struct CriticalSection {
  CriticalSection() {
    if (enterCritical_m != nullptr) enterCritical_m();
  }
  ~CriticalSection() {
    if (exitCritical_m != nullptr) exitCritical_m();
  }
};

}  // namespace

CmdArgs* CmdArgs::getCmdArgObj() {
  // Built on first use; its constructor runs init.
  static CmdArgs instance;
  return &instance;
}

void CmdArgs::setCriticalSection(void (*enter)(), void (*exit)()) {
  enterCritical_m = enter;
  exitCritical_m = exit;
}

void CmdArgs::init() {
  std::memset(cmdLineInfo_m, 0, sizeof cmdLineInfo_m);
  // Zeroing empties every lVal, and an empty lVal marks a slot as free.
  std::memset(params_m, 0, sizeof params_m);
  std::memset(vInfo_m, 0, sizeof vInfo_m);
  cmdLineMirrorPtr = nullptr;
  mirrorSize_m = 0;
  viewId_m = 0;
  nbrOfViews_m = 0;
  nbrOfParams_m = 0;
}

std::uint32_t CmdArgs::parseCmdLine(const char* line) {
  // The length is checked before anything else. A normalised length over 1024 characters is
  // rejected, and the cut text stays in cmdLineInfo_m.
  if (copyCmdLine(cmdLineInfo_m, sizeof cmdLineInfo_m, line) > maxCmdLineLength_c) return maxCmdLineLengthExceed_c;
  std::uint32_t rc = setViewInfo();
  // A line of only a version word has no views. It succeeds with no view loaded and no parameters.
  if (rc != success_c || nbrOfViews_m == 0) return rc;
  for (std::size_t v = 0; v < nbrOfViews_m; ++v) {
    rc = checkView(v);
    if (rc != success_c) return rc;
  }
  setView(1);
  return success_c;
}

// The first word is the version; the text up to the first "{" is view 1 when
// not empty; each "{...}" group is one more view.
std::uint32_t CmdArgs::setViewInfo() {
  nbrOfViews_m = 0;
  const char* line = cmdLineInfo_m;
  const char* end = line + std::strlen(line);
  const char* pos = std::strchr(line, ' ');
  // No blank means the line is only a version word.
  if (pos == nullptr) return success_c;
  ++pos;
  const char* brace = std::strchr(pos, '{');
  const char* first = brace != nullptr ? brace : end;
  // Example: "v1 a=1 {b=2}" gives view 1 at index 3 with offset 3 (the text "a=1 ") and view 2 at
  // index 7 with offset 4 ("{b=2}"). An unclosed brace runs to the end of the line.
  if (first > pos) vInfo_m[nbrOfViews_m++] = {static_cast<std::size_t>(pos - line), static_cast<std::size_t>(first - pos - 1)};
  while (brace != nullptr) {
    // The check runs before each braced view is stored, so a fifth view fails whether or not view
    // 1 came before the braces.
    if (nbrOfViews_m == maxNbrOfViews_c) return maxNbrOfViewsExceed_c;
    const char* close = std::strchr(brace, '}');
    const char* last = close != nullptr ? close : end - 1;
    vInfo_m[nbrOfViews_m++] = {static_cast<std::size_t>(brace - line), static_cast<std::size_t>(last - brace)};
    brace = close != nullptr ? std::strchr(close, '{') : nullptr;
  }
  return success_c;
}

std::uint32_t CmdArgs::checkView(std::size_t view) const {
  std::uint32_t rc = success_c;
  std::size_t count = 0;
  forEachWord(cmdLineInfo_m + vInfo_m[view].startAddress_m, vInfo_m[view].offset_m + 1,
              [&](const char* word, std::size_t length) {
                // After the first failure the remaining words are skipped, so the first error code
                // is kept. Words are counted per view, so each view may hold 64 parameters.
                if (rc != success_c) return;
                std::size_t lLength = nameLength(word, length);
                // "ab=xyz" gives 2 and 3; a flag has a value length of 0.
                std::size_t rLength = lLength < length ? length - lLength - 1 : 0;
                if (++count > maxNbrOfParams_c) {
                  rc = maxNbrOfParamsExceed_c;
                } else if (lLength > maxLValLength_c) {
                  rc = maxLValLengthExceed_c;
                } else if (rLength > maxRValLength_c) {
                  rc = maxRValLengthExceed_c;
                }
              });
  return rc;
}

std::uint32_t CmdArgs::setView(unsigned long viewId) {
  // While a mirror is installed, only view 1 can be loaded.
  if (viewId == 0 || viewId > nbrOfViews_m || (cmdLineMirrorPtr != nullptr && viewId != 1)) return invalidViewId_c;
  // The slots are cleared first, so a view replaces the previous one entirely. A name repeated
  // within a view keeps its first slot and takes its last value.
  std::memset(params_m, 0, sizeof params_m);
  nbrOfParams_m = 0;
  const ViewInfo& view = vInfo_m[viewId - 1];
  forEachWord(cmdLineInfo_m + view.startAddress_m, view.offset_m + 1,
              [this](const char* word, std::size_t length) { loadWord(word, length); });
  viewId_m = viewId;
  rebuildMirror();
  return success_c;
}

void CmdArgs::loadWord(const char* word, std::size_t length) {
  std::size_t lLength = nameLength(word, length);
  // For a flag, value points just past the word, so its length is 0 and the stored value stays
  // empty.
  const char* value = lLength < length ? word + lLength + 1 : word + length;
  storeParam(word, lLength, value, static_cast<std::size_t>(word + length - value));
}

// An existing name keeps its slot and takes the new value; a new one takes the
// first free slot, and is dropped when there is none.
bool CmdArgs::storeParam(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength) {
  char key[maxLValLength_c + 1];
  // Names are cut to 32 characters here. Parsing has already rejected longer names, but addParam
  // has not.
  copyBounded(key, sizeof key, name, nameLength);
  CmdParams* slot = find(key);
  if (slot == nullptr) {
    // Slots fill from the front and are only freed all at once, so the first nbrOfParams_m slots
    // are the used ones; getEntry relies on this.
    for (CmdParams& p : params_m) {
      if (p.lVal[0] == '\0') {
        slot = &p;
        std::memcpy(slot->lVal, key, sizeof key);
        ++nbrOfParams_m;
        break;
      }
    }
  }
  if (slot == nullptr) return false;
  copyBounded(slot->rVal, sizeof slot->rVal, value, valueLength);
  return true;
}

CmdArgs::CmdParams* CmdArgs::find(const char* name) {
  // An empty name never matches anything, since an empty lVal marks a free slot.
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (CmdParams& p : params_m) {
    if (p.lVal[0] != '\0' && std::strncmp(p.lVal, name, sizeof p.lVal) == 0) return &p;
  }
  return nullptr;
}

void CmdArgs::rebuildMirror() {
  // Each used slot becomes "name=value " or "name ", so a=5 and flag f give "a=5 f ". The rebuild
  // stops at the first entry that does not fit.
  if (cmdLineMirrorPtr == nullptr || mirrorSize_m == 0) return;
  std::size_t used = 0;
  cmdLineMirrorPtr[0] = '\0';
  for (const CmdParams& p : params_m) {
    if (p.lVal[0] == '\0') continue;
    bool fits = appendBounded(cmdLineMirrorPtr, mirrorSize_m, used, p.lVal);
    if (fits && p.rVal[0] != '\0') {
      fits = appendBounded(cmdLineMirrorPtr, mirrorSize_m, used, "=") &&
             appendBounded(cmdLineMirrorPtr, mirrorSize_m, used, p.rVal);
    }
    if (!fits || !appendBounded(cmdLineMirrorPtr, mirrorSize_m, used, " ")) return;
  }
}

bool CmdArgs::setMirror(char* buffer, std::size_t size) {
  cmdLineMirrorPtr = buffer;
  mirrorSize_m = buffer != nullptr ? size : 0;
  if (buffer == nullptr || size < maxCmdLineLength_c) return false;
  rebuildMirror();
  return true;
}

bool CmdArgs::getValue(const char* name, unsigned long* value) {
  const CmdParams* p = find(name);
  if (p == nullptr || p->rVal[0] == '\0') return false;
  char* end = nullptr;
  *value = std::strtoul(p->rVal, &end, 10);
  return *end == '\0';
}

bool CmdArgs::getString(const char* name, char* value) {
  const CmdParams* p = find(name);
  if (p == nullptr) return false;
  copyBounded(value, valueBufferSize_c, p->rVal, maxRValLength_c);
  return p->rVal[0] != '\0';
}

bool CmdArgs::getFlag(const char* name) {
  const CmdParams* p = find(name);
  // A flag is a name that is present with an empty value; a name=value entry is not a flag.
  return p != nullptr && p->rVal[0] == '\0';
}

bool CmdArgs::getEntry(unsigned long index, char* name, char* value) {
  if (index >= nbrOfParams_m) return false;
  copyBounded(name, nameBufferSize_c, params_m[index].lVal, maxLValLength_c);
  copyBounded(value, valueBufferSize_c, params_m[index].rVal, maxRValLength_c);
  return true;
}

void CmdArgs::getVersion(char* text) {
  copyBounded(text, lineBufferSize_c, cmdLineInfo_m, std::strcspn(cmdLineInfo_m, " "));
}

void CmdArgs::getParamInfo(unsigned long* nbrOfViews, char* text) {
  *nbrOfViews = nbrOfViews_m;
  const char* blank = std::strchr(cmdLineInfo_m, ' ');
  // Without a blank the line is a lone version word, and text comes back empty.
  const char* rest = blank != nullptr ? blank + 1 : "";
  copyBounded(text, lineBufferSize_c, rest, maxCmdLineLength_c);
}

std::uint32_t CmdArgs::getView(unsigned long viewId, char* text) {
  if ((cmdLineMirrorPtr != nullptr && viewId != 1) || viewId > nbrOfViews_m || nbrOfViews_m == 0) {
    return invalidViewId_c;
  }
  // viewId 0 means the view last loaded by setView.
  unsigned long id = viewId != 0 ? viewId : viewId_m;
  const ViewInfo& view = vInfo_m[id - 1];
  // offset + 1 characters are copied, so a braced view keeps its braces and view 1 may keep a
  // trailing blank.
  copyBounded(text, lineBufferSize_c, cmdLineInfo_m + view.startAddress_m, view.offset_m + 1);
  return static_cast<std::uint32_t>(id);
}

// The line keeps its version word and lists every parameter after it; it
// stops growing (false) once it is past lineLimit characters.
bool CmdArgs::addParam(const char* name, const char* value, std::size_t lineLimit) {
  if (name == nullptr || name[0] == '\0') return false;
  CriticalSection section;
  bool stored = storeParam(name, std::strlen(name), value, std::strlen(value));
  std::size_t used = std::strcspn(cmdLineInfo_m, " ");
  // The line is cut back to its version word and rewritten from the slots in slot order. After any
  // addition it therefore shows the current parameters and no braced views.
  cmdLineInfo_m[used] = '\0';
  bool result = stored;
  for (const CmdParams& p : params_m) {
    if (p.lVal[0] == '\0') continue;
    if (used > lineLimit) {
      result = false;
      break;
    }
    appendBounded(cmdLineInfo_m, sizeof cmdLineInfo_m, used, " ");
    appendBounded(cmdLineInfo_m, sizeof cmdLineInfo_m, used, p.lVal);
    if (p.rVal[0] != '\0') {
      appendBounded(cmdLineInfo_m, sizeof cmdLineInfo_m, used, "=");
      appendBounded(cmdLineInfo_m, sizeof cmdLineInfo_m, used, p.rVal);
    }
  }
  // The mirror follows the slots just like after setView.
  rebuildMirror();
  return result;
}

bool CmdArgs::addParamString(const char* name, const char* value) {
  // A null value is stored as empty, which makes the entry a flag.
  return addParam(name, value != nullptr ? value : "", addStringLineLimit);
}

bool CmdArgs::addParamFlag(const char* name) { return addParam(name, "", addFlagLineLimit); }

std::uint32_t cmdArgsInit(const char* line) {
  CmdArgs* args = CmdArgs::getCmdArgObj();
  args->init();
  return args->parseCmdLine(line);
}

bool cmd_set_mirror(char* buffer, std::size_t size) { return CmdArgs::getCmdArgObj()->setMirror(buffer, size); }
bool cmd_get_param_value(const char* name, unsigned long* value) {
  return CmdArgs::getCmdArgObj()->getValue(name, value);
}
bool cmd_get_param_string(const char* name, char* value) { return CmdArgs::getCmdArgObj()->getString(name, value); }
bool cmd_get_param_flag(const char* name) { return CmdArgs::getCmdArgObj()->getFlag(name); }
bool cmd_get_flag(const char* name) { return CmdArgs::getCmdArgObj()->getFlag(name); }
bool cmd_set_param_flag(const char* name) { return CmdArgs::getCmdArgObj()->addParamFlag(name); }
bool cmd_add_param_string(const char* name, const char* value) {
  return CmdArgs::getCmdArgObj()->addParamString(name, value);
}

bool cmd_add_param_value(const char* name, unsigned value) {
  char text[16];
  udro_snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return CmdArgs::getCmdArgObj()->addParamString(name, text);
}

std::uint32_t cmd_set_view(unsigned long viewId) { return CmdArgs::getCmdArgObj()->setView(viewId); }
std::uint32_t cmd_get_view(unsigned long viewId, char* text) { return CmdArgs::getCmdArgObj()->getView(viewId, text); }
void cmd_get_paramInfo(unsigned long* nbrOfViews, char* text) {
  CmdArgs::getCmdArgObj()->getParamInfo(nbrOfViews, text);
}

std::uint32_t udro_get_running_sw_version(char* text) {
  CmdArgs::getCmdArgObj()->getVersion(text);
  // Always 0.
  return 0;
}
