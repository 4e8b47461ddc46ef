/*
 * Host-side helpers the memory manager's tests build on. HostParent serves requests with
 * aligned_alloc, keeps each block in a map from address to the size asked, and accepts free and
 * getSize only for addresses in that map. ReportLog installs an error handler that formats each
 * report as a record: fatal classes go to standard error and end the process, the rest are
 * appended to the active log. CapturedStream swaps in a stream port whose write appends to the
 * active capture with its current indent, and puts the previous port back when it goes. One
 * file-level pointer each says which log and which capture are active, so the latest one
 * constructed receives everything.
 */
#include "memmngt_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory/memmngt/memmngt_layout.h"
#include "platform/common/err_service.h"

namespace memmngt_test {

// Blocks never handed back through free, such as those of a pool not destroyed, are released here.
HostParent::~HostParent() {
  for (auto& b : blocks) std::free(b.first);
}

MemMngt::Status HostParent::malloc(std::size_t size, void*& buffer, MemMngt::Options, MemMngt::Time,
                                   MemMngt::ProtectionContext*) {
  // Every request is recorded, refused ones too, so tests can count the blocks a pool asked for.
  sizesAsked.push_back(size);
  buffer = nullptr;
  if (refuse) return MemMngt::Status_Empty;
  // aligned_alloc wants a size that is a multiple of the alignment, hence roundUpA; a zero request
  // still gets one unit. The map keeps the size asked, not the rounded one, and that is what
  // getSize reports.
  buffer = std::aligned_alloc(MemMngt::alignUnit, MemMngt::roundUpA(size != 0 ? size : 1));
  if (buffer == nullptr) return MemMngt::Status_Empty;
  blocks[buffer] = size;
  return MemMngt::Status_OK;
}

MemMngt::Status HostParent::free(void* buffer, MemMngt::Options, MemMngt::ProtectionContext*) {
  auto it = blocks.find(buffer);
  // Addresses this parent never gave out are refused, and so is a second free, since the first one
  // erased the entry.
  if (it == blocks.end()) return MemMngt::Status_NotAllowed;
  std::free(buffer);
  blocks.erase(it);
  return MemMngt::Status_OK;
}

MemMngt::Status HostParent::getSize(void* buffer, std::size_t& size, MemMngt::Options) {
  auto it = blocks.find(buffer);
  if (it == blocks.end()) return MemMngt::Status_NotAllowed;
  size = it->second;
  return MemMngt::Status_OK;
}

namespace {

ReportLog* activeLog_g = nullptr;

std::uint32_t recordingHandler(std::uint32_t number, std::uint32_t errorClass, const char* name, const char* file,
                               int line, const char* info) {
  char text[2600];
  int n = std::snprintf(text, sizeof text,
                        "------------- ERROR RECORD -------------\nnumber 0x%x class %u user %s file %s line %d\n"
                        "info %s\n",
                        number, errorClass, name ? name : "", file ? file : "", line, info ? info : "");
  // Fatal classes bypass the log: the record is written unbuffered and _Exit ends the process
  // without running destructors, so a death test sees both the text and the exit status.
  if (errorClass > ERR_CLASS_RECOV) {
    ssize_t written = ::write(STDERR_FILENO, text, static_cast<std::size_t>(n));
    (void)written;
    std::_Exit(ERR_EXIT_STATUS);
  }
  // Recoverable reports are kept only while a log exists, with null strings stored as empty; the
  // caller always gets 0 back.
  if (activeLog_g != nullptr) {
    activeLog_g->reports.push_back(Report{number, errorClass, name ? name : "", file ? file : "", line,
                                          info ? info : ""});
  }
  return 0;
}

CapturedStream* activeStream_g = nullptr;

void captureWrite(Ostream*, const char* text) {
  CapturedStream* s = activeStream_g;
  if (s == nullptr) return;
  for (const char* c = text; *c != '\0'; ++c) {
    // Indent spaces go before the first character of each line, unless that character is itself a
    // newline, so empty lines stay bare. With indent 2, "a\n\nb" becomes "  a\n\n  b".
    if ((s->text.empty() || s->text.back() == '\n') && *c != '\n') s->text.append(std::size_t(s->indent), ' ');
    s->text += *c;
  }
}

void captureIndent(Ostream*, int delta) {
  if (activeStream_g != nullptr) activeStream_g->indent += delta;
}

Ostream* someStream() { return nullptr; }
void noClose(Ostream*) {}

}  // namespace

// A second log replaces the first as the target, and the destructor of either clears both the
// target and the handler.
ReportLog::ReportLog() {
  activeLog_g = this;
  err_set_handler(recordingHandler);
}

ReportLog::~ReportLog() {
  activeLog_g = nullptr;
  err_set_handler(nullptr);
}

CapturedStream::CapturedStream() {
  activeStream_g = this;
  MemMngt::StreamPort port = {captureWrite, captureIndent, someStream, someStream, noClose};
  // setStreamPort returns the port it replaces; keeping it lets the destructor restore it.
  before_m = MemMngt::setStreamPort(&port);
}

CapturedStream::~CapturedStream() {
  MemMngt::setStreamPort(&before_m);
  activeStream_g = nullptr;
}

// The area rounds up to whole alignment units, while size keeps the count asked.
AlignedArea::AlignedArea(std::size_t n)
    : data(static_cast<unsigned char*>(std::aligned_alloc(MemMngt::alignUnit, MemMngt::roundUpA(n)))), size(n) {}

AlignedArea::~AlignedArea() { std::free(data); }

std::uint32_t word(const void* base, std::size_t offset) { return MemMngt::load32(base, offset); }

std::uintptr_t wideWord(const void* p) { return reinterpret_cast<std::uintptr_t>(MemMngt::loadPtr(p)); }

// Matches recordingHandler's layout from "ERROR RECORD" to the line number: "-+" covers the run of
// dashes, the class is fixed at 2, and the info line is left unchecked.
std::string recordPattern(std::uint32_t number, const char* user, const char* file, int line) {
  char text[256];
  std::snprintf(text, sizeof text, "ERROR RECORD -+\nnumber 0x%x class 2 user %s file %s line %d", number, user,
                file, line);
  return text;
}

}  // namespace memmngt_test
