// klgstamp: writes today's date stamp into line 100 of PROGINFO.KLG, the way
// the Modules Menu module does before it starts another module.
//
//   klgstamp [DIR] [--date MM-DD-YYYY]
//   klgstamp --help | --version
//
// The date is --date, else the environment variable KLG_DATE, else the system
// date. The stamp is the sum of the character codes of the ten characters
// MM-DD-YYYY, written as a blank and the decimal digits. Every other line is
// kept byte for byte; a file of fewer than 120 lines is padded with empty lines.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KLG_VERSION
#define KLG_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace {

constexpr size_t kProgInfoLines = 120;
constexpr size_t kStampLine = 100;

bool validDate(const std::string& d) {
    if (d.size() != 10 || d[2] != '-' || d[5] != '-') return false;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
        if (d[i] < '0' || d[i] > '9') return false;
    const int month = (d[0] - '0') * 10 + (d[1] - '0');
    const int day = (d[3] - '0') * 10 + (d[4] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string systemDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return "";
    char text[16];
    if (std::strftime(text, sizeof text, "%m-%d-%Y", &local) != 10) return "";
    return text;
}

int stampOf(const std::string& date) {
    int sum = 0;
    for (char c : date) sum += static_cast<unsigned char>(c);
    return sum;
}

int fail(const std::string& message) {
    std::cerr << "klgstamp: " << message << "\n";
    return 1;
}

constexpr char kUsage[] = "usage: klgstamp [DIR] [--date MM-DD-YYYY]\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

int help() {
    std::cout << kUsage
              << "Writes the date stamp that the Special Features module checks at its start\n"
                 "into line 100 of DIR/PROGINFO.KLG (DIR: default the current folder), as the\n"
                 "Modules Menu module does; every other line is kept.\n"
                 "\n"
                 "  --date MM-DD-YYYY  the date to stamp; default KLG_DATE, else today\n"
                 "  --help             show this text\n"
                 "  --version          show the version\n";
    return 0;
}

struct Line {
    std::string text;
    std::string end;  // the line end as found: "\r\n", "\n" or nothing
};

// Splits at line feeds; a carriage return just before one belongs to the end.
std::vector<Line> splitLines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        size_t stop = lf;
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        lines.push_back({bytes.substr(start, stop - start), bytes.substr(stop, lf + 1 - stop)});
        start = lf + 1;
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = ".";
    std::string date;
    bool dir_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") return help();
        if (arg == "--version") {
            std::cout << "klgstamp " << KLG_VERSION << "\n";
            return 0;
        }
        if (arg == "--date") {
            if (i + 1 >= argc) return usage();
            date = argv[++i];
            if (!validDate(date)) return fail("date must be MM-DD-YYYY: " + date);
        } else if ((!arg.empty() && arg[0] == '-') || dir_given) {
            return usage();
        } else {
            dir = arg;
            dir_given = true;
        }
    }
    if (date.empty()) {
        if (const char* env = std::getenv("KLG_DATE"); env != nullptr && *env != '\0') {
            date = env;
            if (!validDate(date)) return fail("KLG_DATE must be MM-DD-YYYY: " + date);
        } else {
            date = systemDate();
            if (!validDate(date)) return fail("cannot read the system date");
        }
    }

    const fs::path path = fs::path(dir) / "PROGINFO.KLG";
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path.string());
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();

    std::vector<Line> lines = splitLines(bytes);
    while (lines.size() < kProgInfoLines) lines.push_back({"", "\r\n"});
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].end.empty()) lines[i].end = "\r\n";
    Line& stamp = lines[kStampLine - 1];
    stamp.text = " " + std::to_string(stampOf(date));
    if (stamp.end.empty()) stamp.end = "\r\n";

    std::string out;
    out.reserve(bytes.size() + 16);
    for (const Line& l : lines) out += l.text + l.end;

    const fs::path temp = fs::path(dir) / "PROGINFO.$$$";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) return fail("cannot write " + temp.string());
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        file.close();
        if (!file) {
            std::remove(temp.c_str());
            return fail("cannot write " + temp.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail("cannot replace " + path.string() + ": " + ec.message());
    }
    std::cout << "klgstamp: " << date << " stamp" << stamp.text << " in " << path.string() << "\n";
    return 0;
}
