// Every kept fuzz input (fuzz/regress/<harness>/) and every seed
// (fuzz/seeds/<harness>/), run once through the same harness bodies that
// libFuzzer drives, so that a fault found once stays fixed in the normal
// test run. Under the sanitizer build a memory or undefined-behaviour fault
// of a kept input stops this program; in every build a broken rule of the
// module's files fails the case of its input.
#define KLG_FUZZ_SAMPLE_TOOL KLG_SAMPLE_TOOL
#include "../../fuzz/targets.cpp"
#include "../../fuzz/gedcom.cpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace klgfuzz;

fs::path fuzzFolder() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz"; }

struct Case {
  std::string kind;    // "seeds" or "regress"
  std::string target;  // harness name
  fs::path file;
};

const klgfuzz::Target* targetNamed(const std::string& name) {
  for (const auto& t : klgfuzz::kTargets)
    if (name == t.name) return &t;
  return nullptr;
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const char* kind : {"regress", "seeds"}) {
    fs::path base = fuzzFolder() / kind;
    std::error_code ec;
    if (!fs::is_directory(base, ec)) continue;
    std::vector<fs::path> dirs;
    for (const auto& d : fs::directory_iterator(base))
      if (d.is_directory()) dirs.push_back(d.path());
    std::sort(dirs.begin(), dirs.end());
    for (const auto& dir : dirs) {
      std::vector<fs::path> files;
      for (const auto& f : fs::directory_iterator(dir))
        if (f.is_regular_file()) files.push_back(f.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) cases.push_back({kind, dir.filename().string(), f});
    }
  }
  return cases;
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string name = info.param.kind + "_" + info.param.target + "_" + info.param.file.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_" + std::to_string(info.index);
}

class FuzzInput : public testing::TestWithParam<Case> {};

TEST_P(FuzzInput, RunsToItsEnd) {
  const Case& c = GetParam();
  const klgfuzz::Target* target = targetNamed(c.target);
  ASSERT_NE(target, nullptr) << "no harness named " << c.target;
  std::string bytes = readBytes(c.file.string());
  try {
    target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  } catch (const klgfuzz::Finding& f) {
    FAIL() << c.file << ": " << f.what();
  } catch (const std::exception& e) {
    FAIL() << c.file << ": exception escaped: " << e.what();
  } catch (...) {
    FAIL() << c.file << ": unknown exception escaped";
  }
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzInput, testing::ValuesIn(allCases()), caseName);

TEST(FuzzFolders, EveryHarnessHasSeedsAndEveryFolderAHarness) {
  std::set<std::string> seeded;
  for (const auto& c : allCases()) {
    EXPECT_NE(targetNamed(c.target), nullptr) << c.file << " lies in a folder that names no harness";
    if (c.kind == "seeds") seeded.insert(c.target);
  }
  for (const auto& t : klgfuzz::kTargets) EXPECT_TRUE(seeded.count(t.name)) << t.name << " has no seeds";
}

// The harness rules fail where the module breaks them: a record file read
// back wrong is reported, not passed over.
TEST(FuzzHarness, ReportsABrokenRule) {
  EXPECT_THROW(klgfuzz::fail("a rule"), klgfuzz::Finding);
  EXPECT_THROW(expectText("ab", "ac", "text"), klgfuzz::Finding);
  EXPECT_THROW(expectNumber(1, 2, "number"), klgfuzz::Finding);
  EXPECT_NO_THROW(expectText("ab", "ab", "text"));
}

// The worked-out values the harnesses compare against, on cases from the
// module's rules for numbers in text and for record and line files.
TEST(FuzzHarness, WorkedOutValues) {
  struct NumberCase {
    const char* text;
    long long rounded;
  };
  for (const auto& n : std::vector<NumberCase>{{" 12", 12},      {"-5", -5},     {"1.5", 2},
                                               {"-2.5", -3},     {"2.49", 2},    {"  -  3.5x", -4},
                                               {"abc", 0},       {"7 8", 78},    {"+4", 4},
                                               {"1.2.3", 1},     {"", 0},        {"- 0.4", 0}})
    EXPECT_EQ(referenceNumber(n.text).rounded, n.rounded) << n.text;
  EXPECT_TRUE(referenceNumber("0.4999999").nearHalf);
  EXPECT_FALSE(referenceNumber("0.49").nearHalf);

  EXPECT_EQ(referenceLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(referenceLines("a\r\n\r\nb\x1a" "c\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(referenceLines("a\r\r\n"), (std::vector<std::string>{"a", ""}));

  std::string file = "ABCDE\x01\x80";
  EXPECT_EQ(recordOf(file, 3, 2), "DE\x01");
  EXPECT_EQ(recordOf(file, 3, 3), std::string("\x80\0\0", 3));
  EXPECT_EQ(recordOf(file, 3, 9), std::string(3, '\0'));
  EXPECT_EQ(le16(std::string("\x01\x80", 2), 1), -32767);
  EXPECT_EQ(asNumberText(0), " 0");
  EXPECT_EQ(asNumberText(-5), "-5");
}

}  // namespace
