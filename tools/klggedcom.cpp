// klggedcom: a database of the installation as one GEDCOM 5.5.1 file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "gedcom/export.h"
#include "gedcom/installation.h"
#include "gedcom/persons.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files/files.h"
#include "platform/files/tempfiles.h"
#include "platform/settings.h"

namespace {

#ifndef KLG_VERSION
// Without a version from the build, --version prints "klggedcom unknown".
#define KLG_VERSION "unknown"
#endif

constexpr char kUsage[] =
    "usage: klggedcom [--selection | --ancestors-of N | --descendants-of N]\n"
    "                 [--private-living | --exclude-living] [--skip-inactive] [--day-first]\n"
    "                 [--quiet] [-o FILE] [FOLDER]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Names the argument at fault, then prints the usage line and passes on its exit status 2, so
// parse can return the result directly.
int refuse(const char* what, const char* arg) {
  std::fprintf(stderr, "klggedcom: %s: %s\n", what, arg);
  return usage();
}

int help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "Writes the database of a Kinship Ledger installation as GEDCOM 5.5.1\n"
      "(lineage-linked, UTF-8), for other genealogy programs to import.\n"
      "\n"
      "  FOLDER           the installation folder, with PROGINFO.KLG (default: the\n"
      "                   current folder); the database is found as the module finds it\n"
      "  -o FILE          write FILE (replaced only when all of it is written; never\n"
      "                   a file of the installation) instead of standard output\n"
      "  --selection      only the persons of the database's .ARR selection file\n"
      "  --ancestors-of N\n"
      "                   person N (its PED record number) and every ancestor\n"
      "  --descendants-of N\n"
      "                   person N, every descendant, and the spouses of N and of\n"
      "                   every descendant; the two may be given together and more\n"
      "                   than once (all their persons go), but not with --selection\n"
      "  --private-living a living person stays, with the family links, the sex and\n"
      "                   the surname, the given name \"Living\" and nothing else\n"
      "  --exclude-living living persons are left out with every link to them\n"
      "  --skip-inactive  leave out records flagged inactive (\"D\" or \"I\")\n"
      "  --day-first      read numeric dates as day-month-year\n"
      "  --quiet          no warnings and no summary line on standard error\n"
      "  --help           show this text\n"
      "  --version        show the version\n"
      "\n"
      "A person is living when no death or burial date or place is recorded and\n"
      "the birth year (where none is recorded, the christening year) is this year\n"
      "minus 110 or later, or no such year is recorded at all. This year is the\n"
      "system clock's, or that of KLG_DATE (MM-DD-YYYY) where it is set.\n"
      "\n"
      "Examples:\n"
      "  klggedcom --private-living -o tree.ged       for a family-tree site\n"
      "  klggedcom --exclude-living -o tree.ged       the dead only\n"
      "  klggedcom --ancestors-of 12 -o line.ged      person 12 and the ancestors\n"
      "  klggedcom --descendants-of 3 --private-living -o cousins.ged\n"
      "\n"
      "Exit status: 0 written (warnings may have gone to standard error), 1 the\n"
      "installation, its database or the output could not be read or written,\n"
      "2 a usage error. See klggedcom(1).\n",
      stdout);
  return 0;
}

struct Arguments {
  klg::GedcomOptions options;
  klg::PersonChoice choice;
  std::string folder = ".";
  std::string output;
  bool folderGiven = false;
};

// The branch and living options: 0 when argv[i] is none of them, -1 when
// it was taken (with its number), else the exit status of a usage error.
int choiceOption(int argc, char** argv, int& i, klg::PersonChoice& c) {
  const char* arg = argv[i];
  bool isPrivate = std::strcmp(arg, "--private-living") == 0;
  if (isPrivate || std::strcmp(arg, "--exclude-living") == 0) {
    klg::LivingPersons wanted = isPrivate ? klg::LivingPersons::Private : klg::LivingPersons::LeftOut;
    if (c.living != klg::LivingPersons::Published && c.living != wanted)
      return refuse("--private-living and --exclude-living exclude each other", arg);
    c.living = wanted;
    return -1;
  }
  bool ancestors = std::strcmp(arg, "--ancestors-of") == 0;
  if (!ancestors && std::strcmp(arg, "--descendants-of") != 0) return 0;
  const char* number = i + 1 < argc ? argv[i + 1] : "";
  if (number[0] == '\0' || std::strspn(number, "0123456789") != std::strlen(number))
    return refuse("option needs a PED record number", arg);
  // Past the largest record number every number names no person alike.
  int n = 0;
  for (const char* d = number; *d != '\0'; ++d) n = std::min(n * 10 + (*d - '0'), 1000000000);
  (ancestors ? c.ancestorsOf : c.descendantsOf).push_back(n);
  ++i;
  return -1;
}

// -1 to go on, else the exit status.
int parse(int argc, char** argv, Arguments& a) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0) return help();
    if (std::strcmp(arg, "--version") == 0) {
      std::printf("klggedcom %s\n", KLG_VERSION);
      return 0;
    }
    if (std::strcmp(arg, "--selection") == 0) {
      a.options.selection = true;
    } else if (std::strcmp(arg, "--skip-inactive") == 0) {
      a.options.skipInactive = true;
    } else if (std::strcmp(arg, "--day-first") == 0) {
      a.options.dayFirst = true;
    } else if (std::strcmp(arg, "--quiet") == 0) {
      a.options.quiet = true;
    } else if (int taken = choiceOption(argc, argv, i, a.choice); taken != 0) {
      if (taken > 0) return taken;
    } else if (std::strcmp(arg, "-o") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return refuse("option needs a file", arg);
      a.output = argv[++i];
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return refuse("unknown option", arg);
    } else if (a.folderGiven) {
      return refuse("unexpected argument", arg);
    } else {
      a.folder = arg;
      a.folderGiven = true;
    }
  }
  if (a.options.selection && a.choice.branch())
    return refuse("a branch of the family and the selection exclude each other", "--selection");
  return -1;
}

// An existing FILE that is no regular file (a device such as /dev/null, a
// named pipe): written in place.
bool isDevice(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a device counts as one. A path that does not exist gives
  // false and takes the replacing route in main.
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int failed(const std::string& what) {
  std::fprintf(stderr, "klggedcom: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  int status = parse(argc, argv, args);
  if (status >= 0) return status;
  std::signal(SIGPIPE, SIG_IGN);
  klg::installSignalHandling();

  klg::Settings settings = klg::settingsFromEnvironment();
  settings.workDir = args.folder;
  if (args.choice.living != klg::LivingPersons::Published) {
    args.choice.year = klg::yearOfDate(klg::makeSystemClock(settings.date)->date());
    if (args.choice.year == klg::kNoYear) {
      std::fprintf(stderr, "klggedcom: KLG_DATE must be MM-DD-YYYY: %s\n", settings.date.c_str());
      return 2;
    }
  }
  args.choice.dayFirst = args.options.dayFirst;
  klg::GedcomInstallation inst;
  std::string error;
  if (!klg::openInstallation(settings, args.options.selection, inst, error))
    return failed("cannot read the installation in " + args.folder + ": " + error);
  klg::PersonPlan plan;
  if (args.choice.needed()) {
    if (!klg::makePersonPlan(inst.source, args.choice, plan, error)) return failed(error);
    args.options.plan = &plan;
  }

  if (!args.output.empty()) {
    std::string taken = klg::installationFileAt(settings, inst, args.output);
    if (!taken.empty())
      return failed(args.output + ": is the installation's " + taken + "; nothing written");
  }

  klg::GedcomOut out;
  klg::Replacement file;
  int direct = -1;
  if (args.output.empty()) {
    out.fd = 1;
  } else if (isDevice(args.output)) {
    // A device or a pipe is written as it is: renaming a file over it
    // would replace it.
    direct = ::open(args.output.c_str(), O_WRONLY | O_CLOEXEC);
    if (direct < 0) return failed(args.output + ": " + klg::errorText(klg::errorCodeFromErrno(errno)));
    out.fd = direct;
  } else {
    // A link stays a link: the file it names is the one replaced.
    int code = klg::replacementBegin(args.output, false, file);
    if (code != 0) return failed(args.output + ": " + klg::errorText(code));
    out.fd = file.fd;
    out.flushedAtEnd = true;
  }
  klg::GedcomWarnings warnings;
  warnings.file = stderr;
  int code = klg::writeGedcom(inst.source, args.options, out, warnings);
  if (code == 0 && file.fd >= 0) code = klg::replacementCommit(file);
  if (direct >= 0 && ::close(direct) != 0 && code == 0) code = klg::errorCodeFromErrno(errno);
  if (code != 0) {
    const std::string& name = args.output.empty() ? std::string("standard output") : args.output;
    return failed(name + ": " + klg::errorText(code));
  }
  if (!args.options.quiet)
    std::fprintf(stderr, "klggedcom: %s\n", klg::gedcomSummary(warnings, args.options.dayFirst).c_str());
  return 0;
}
