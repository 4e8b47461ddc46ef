#include "platform/common/config_words.h"

std::uint32_t _Idle_Sleeps = 0;
