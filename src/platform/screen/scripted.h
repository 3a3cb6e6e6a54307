// The scripted console: keys from a key script, frames to a screen log.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/console.h"
#include "platform/screen/keyscript.h"

namespace klg {

// Appends one frame: a header line and 25 rows of 80 characters as UTF-8.
void appendScreenFrame(std::string& log, const Screen& screen, int frameNumber);

// logPath empty: no screen log.
std::unique_ptr<ConsoleBackend> makeScriptedBackend(std::vector<ScriptItem> items,
                                                    std::string logPath);

}  // namespace klg
