// The node's boot-parameter store: one command line of a software version
// word, parameters ("name=value" or a bare flag name) and up to four views
// (alternative parameter sets, the later ones in braces), parsed once and
// queried by name from anywhere. The tool never fills it, so every reader
// keeps its default; the queries must still answer an empty store correctly.
#ifndef KELDO_PLATFORM_COMMON_CMD_ARGS_H
#define KELDO_PLATFORM_COMMON_CMD_ARGS_H

#include <cstddef>
#include <cstdint>

class CmdArgs {
 public:
  // Result codes.
  static constexpr std::uint32_t success_c = 0;
  static constexpr std::uint32_t maxCmdLineLengthExceed_c = 1;
  static constexpr std::uint32_t maxNbrOfParamsExceed_c = 2;
  static constexpr std::uint32_t maxNbrOfViewsExceed_c = 3;
  static constexpr std::uint32_t maxRValLengthExceed_c = 4;
  static constexpr std::uint32_t maxLValLengthExceed_c = 5;
  static constexpr std::uint32_t invalidViewId_c = 0xFFFFFFFF;
  // Limits.
  static constexpr std::size_t maxNbrOfParams_c = 64;
  static constexpr std::size_t maxNbrOfViews_c = 4;
  static constexpr std::size_t maxCmdLineLength_c = 1024;
  static constexpr std::size_t maxRValLength_c = 64;
  static constexpr std::size_t maxLValLength_c = 32;
  // Sizes the callers' buffers must have.
  static constexpr std::size_t nameBufferSize_c = maxLValLength_c + 1;
  static constexpr std::size_t valueBufferSize_c = maxRValLength_c + 1;
  static constexpr std::size_t lineBufferSize_c = maxCmdLineLength_c + 1;

  static CmdArgs* getCmdArgObj();

  void init();
  std::uint32_t parseCmdLine(const char* line);

  // true when the value is non-empty and wholly decimal; any non-empty value is
  // converted and stored, so "x" stores 0. Nothing is stored for a missing one.
  bool getValue(const char* name, unsigned long* value);
  // value: valueBufferSize_c bytes; filled whenever the parameter exists.
  bool getString(const char* name, char* value);
  bool getFlag(const char* name);
  // name: nameBufferSize_c bytes, value: valueBufferSize_c bytes.
  bool getEntry(unsigned long index, char* name, char* value);
  // text: lineBufferSize_c bytes.
  void getVersion(char* text);
  void getParamInfo(unsigned long* nbrOfViews, char* text);
  const char* getFullString() const { return cmdLineInfo_m; }

  // success_c, or invalidViewId_c.
  std::uint32_t setView(unsigned long viewId);
  // The view's number (0: the current one), or invalidViewId_c. text: lineBufferSize_c bytes.
  std::uint32_t getView(unsigned long viewId, char* text);
  // A buffer of at least maxCmdLineLength_c bytes that always shows the current
  // parameters; the text is cut to the size given.
  bool setMirror(char* buffer, std::size_t size);
  bool addParamFlag(const char* name);
  bool addParamString(const char* name, const char* value);

  // The node's critical section round parameter updates; the layer that has it
  // installs it (null: none, as before operating-system calls are allowed).
  static void setCriticalSection(void (*enter)(), void (*exit)());

 private:
  struct CmdParams {
    char lVal[maxLValLength_c + 1];  // empty: slot free
    char rVal[maxRValLength_c + 1];  // empty: a flag
  };
  struct ViewInfo {
    std::size_t startAddress_m;  // index into the line
    std::size_t offset_m;        // length less one
  };

  CmdArgs() { init(); }
  CmdParams* find(const char* name);
  std::uint32_t setViewInfo();
  std::uint32_t checkView(std::size_t view) const;
  void loadWord(const char* word, std::size_t length);
  bool storeParam(const char* name, std::size_t nameLength, const char* value, std::size_t valueLength);
  void rebuildMirror();
  bool addParam(const char* name, const char* value, std::size_t lineLimit);

  char cmdLineInfo_m[maxCmdLineLength_c + 1];
  char* cmdLineMirrorPtr;
  std::size_t mirrorSize_m;
  CmdParams params_m[maxNbrOfParams_c];
  ViewInfo vInfo_m[maxNbrOfViews_c];
  unsigned long viewId_m;
  unsigned long nbrOfViews_m;
  unsigned long nbrOfParams_m;
};

// Flat interface, each on the one store.
std::uint32_t cmdArgsInit(const char* line);
bool cmd_set_mirror(char* buffer, std::size_t size);
bool cmd_get_param_value(const char* name, unsigned long* value);
bool cmd_get_param_string(const char* name, char* value);
bool cmd_get_param_flag(const char* name);
bool cmd_get_flag(const char* name);
bool cmd_set_param_flag(const char* name);
bool cmd_add_param_string(const char* name, const char* value);
bool cmd_add_param_value(const char* name, unsigned value);
std::uint32_t cmd_set_view(unsigned long viewId);
std::uint32_t cmd_get_view(unsigned long viewId, char* text);
void cmd_get_paramInfo(unsigned long* nbrOfViews, char* text);
// text: CmdArgs::lineBufferSize_c bytes. 0.
std::uint32_t udro_get_running_sw_version(char* text);

#endif
