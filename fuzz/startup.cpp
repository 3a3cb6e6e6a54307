// A whole run on a damaged PROGINFO.KLG or .DBI file, with keys.
#include "shared.h"

#include <string>
#include <vector>

#include "app/startup.h"

namespace klgfuzz {
namespace {

void fuzzStartup(const uint8_t* data, size_t size) {
  Input in{data, size};
  bool dbi = (in.byte() & 1) == 1;
  std::string keyBytes = in.take(in.byte());
  std::string bytes = in.rest();
  const char* name = dbi ? "SAMPLE.DBI" : "PROGINFO.KLG";
  // The database name, drive and directory come from PROGINFO.KLG; a ".."
  // there could lead the module's files out of the temporary folder.
  if (!dbi && bytes.find("..") != std::string::npos) return;

  std::vector<klg::ScriptItem> keys;
  for (size_t i = 0; i < keyBytes.size(); ++i) {
    auto b = static_cast<uint8_t>(keyBytes[i]);
    if (b == 0) {
      // A zero byte and the next one: an extended key, as the keyboard gives it.
      if (i + 1 < keyBytes.size())
        keys.push_back({klg::ScriptItem::Kind::Key,
                        klg::Key::extendedCode(static_cast<uint8_t>(keyBytes[++i]))});
    } else if (b == 1) {
      keys.push_back({klg::ScriptItem::Kind::Poll, klg::Key::character(27)});
    } else {
      keys.push_back({klg::ScriptItem::Kind::Key, klg::Key::character(b)});
    }
  }
  resetWork();
  putFile(name, bytes);
  {
    DescriptorGuard fds;
    klg::Platform platform;
    preparePlatform(platform, std::move(keys));
    klg::runModule(platform);
    platform.console.backend.reset();
  }
  // The module only reads these.
  for (const char* f : {"SAMPLE.PED", "SAMPLE.GRP", "SAMPLE.ADR", "KLGSPCFT.KLG", "PTRCODE1.KLG",
                        "PTRCODE2.KLG", "DISK1.KLG", "DISK2.KLG", "DISK3.KLG", "DISK4.KLG"})
    expectUnchanged({f});
  if (dbi) expectText(getFile(name), bytes, "the .DBI file after a run");
}

const Registration kHarness{"startup", fuzzStartup};

}  // namespace
}  // namespace klgfuzz
