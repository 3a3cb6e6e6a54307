// Placeholder until the output settings screen lands.
#include "output/output.h"

#include "app/module.h"

namespace klg {

void outputSettingsScreen(Module&, OutputPurpose) {}
void startOutput(Module&) {}
void pageEject(Module&) {}
void resetPrinter(Module&) {}
void outputWrite(Module&, const std::string&) {}
void outputLine(Module&, const std::string&) {}
void closeOutput(Module& m) { channelClose(m.out.channel); }

}  // namespace klg
