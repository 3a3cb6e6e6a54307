// klgsample: writes a complete sample installation that the Special Features
// module starts on: PROGINFO.KLG, a database (.DBI, .PED, .GRP, .ADR), the
// shipped catalogue and printer-code files, the disk marker files and a
// stand-in for the Modules Menu program, which this module does not include.
//
//   klgsample DIR [--persons N] [--name NAME] [--data DIR]
//   klgsample --help | --version
//
// The shipped files come from DIR of --data, else from the data folder of an
// installation (KLG_DATA_FROM_BIN, relative to this program's own folder),
// else from the source tree the program was built from.
//
// The output depends only on the arguments: a fixed-seed generator, no clock.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef KLG_DATA_DIR
#define KLG_DATA_DIR "data"
#endif
#ifndef KLG_VERSION
#define KLG_VERSION "unknown"
#endif
#ifndef KLG_DATA_FROM_BIN
#define KLG_DATA_FROM_BIN "../share/klgspcft"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kPedLen = 218;
constexpr int kGrpLen = 281;
constexpr int kAdrLen = 235;
constexpr int kMaxRecords = 32767;
constexpr int kProgInfoLines = 120;
constexpr int kDbiLines = 60;
constexpr int kLastYear = 2023;
// The GRP sealing to the spouse: date and temple, 10 characters each.
constexpr int kSealedToSpouse = 203;
constexpr int kSealingLen = 20;

// splitmix64: small, fully specified, the same sequence everywhere.
class Rng {
public:
    // All random choices draw from this one sequence, so adding, dropping or moving a single draw
    // changes the records made after it.
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int pick(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // True once in one_in draws on average: chance(4) holds when pick(4) gives 0. one_in must be
    // at least 1, since pick divides by it.
    bool chance(int one_in) { return pick(one_in) == 0; }
    template <typename T, size_t N>
    const T& from(const T (&list)[N]) { return list[pick(static_cast<int>(N))]; }

private:
    uint64_t state_;
};

const char* const kMaleNames[] = {
    "John", "William", "James", "George", "Charles", "Thomas", "Joseph", "Henry",
    "Samuel", "David", "Robert", "Edward", "Frederick", "Albert", "Walter", "Daniel",
    "Peter", "Andrew", "Benjamin", "Jacob", "Isaac", "Nathan", "Louis", "Arthur"};
const char* const kFemaleNames[] = {
    "Mary", "Elizabeth", "Sarah", "Margaret", "Anna", "Emma", "Martha", "Jane",
    "Catherine", "Alice", "Ellen", "Hannah", "Louisa", "Clara", "Rebecca", "Julia",
    "Rose", "Harriet", "Lydia", "Agnes", "Eliza", "Susan", "Ruth", "Edith"};
// The four empty entries of sixteen leave about one person in four without a middle name.
const char* const kMiddleNames[] = {
    "Ann", "Lee", "Marie", "Ray", "Louise", "Allen", "May", "Edward", "Jean",
    "Francis", "Grace", "Dean", "", "", "", ""};
const char* const kSurnames[] = {
    "ANDERSEN", "BAKER", "BRANDT", "CARLSON", "COOPER", "DAVIS", "EVANS", "FISCHER",
    "GARDNER", "HANSEN", "HARRIS", "JENSEN", "KELLER", "LARSEN", "MILLER", "MORGAN",
    "NIELSEN", "OLSEN", "PARKER", "PETERSEN", "REED", "SCHMIDT", "TAYLOR", "WALKER",
    "WEBER", "WRIGHT"};
const char* const kOccupations[] = {
    "Farmer", "Blacksmith", "Teacher", "Carpenter", "Miner", "Merchant", "Housewife",
    "Clerk", "Miller", "Railroad", "Nurse", "Seamstress", "Engineer", ""};
const char* const kStreets[] = {
    "Elm Street", "Main Street", "Oak Avenue", "Center Street", "Maple Drive",
    "Church Road", "Mill Lane", "Park Avenue", "Lake Road", "Spring Street"};
const char* const kTemples[] = {"LOGAN", "MANTI", "SALT LAKE", "ST GEORGE", "IDAHO FLS"};
const char* const kRelations[] = {"Cousin", "Uncle", "Aunt", "Brother", "Sister", "Niece", ""};
const char* const kSources[] = {
    "Parish register, baptisms and burials",
    "Family bible in the possession of the eldest son",
    "County courthouse, marriage book B",
    "Census of the township, household schedule",
    "Letters and notes of the family, collected"};
const char* const kOtherMarriages[] = {
    "Widow married again after 1890",
    "First husband died young, no issue",
    "Second marriage recorded in the next county",
    "Husband was married before, one daughter"};
const char* const kExplanations[] = {
    "Dates estimated from ages", "Spelling of name varies", "Two families mixed up once",
    "Place names as in the record"};

// The texts are cut to the width of the field they go into: the county "Nordjylland" has 11
// letters and is stored in 10 as "Nordjyllan". An empty country marks an address whose last label
// line is free for other text.
struct Place {
    const char* town;
    const char* county;
    const char* state;
    const char* abbrev;
    const char* area;
    const char* zip;
    const char* country;  // last line of a mailing label abroad
};
const Place kPlaces[] = {
    {"Springfield", "Sangamon", "Illinois", "IL", "217", "62701", ""},
    {"Logan", "Cache", "Utah", "UT", "435", "84321", ""},
    {"Provo", "Utah", "Utah", "UT", "801", "84601", ""},
    {"Madison", "Dane", "Wisconsin", "WI", "608", "53703", ""},
    {"Des Moines", "Polk", "Iowa", "IA", "515", "50309", ""},
    {"Columbus", "Franklin", "Ohio", "OH", "614", "43215", ""},
    {"Boise", "Ada", "Idaho", "ID", "208", "83702", ""},
    {"Lancaster", "Lancaster", "Pennsylvania", "PA", "717", "17602", ""},
    {"Richmond", "Henrico", "Virginia", "VA", "804", "23219", ""},
    {"Aalborg", "Nordjylland", "Denmark", "DK", "098", "09000", "DENMARK"},
    {"Bergen", "Hordaland", "Norway", "NO", "055", "05003", "NORWAY"},
    {"Manchester", "Lancashire", "England", "EN", "061", "00M01", "ENGLAND"},
    {"Bremen", "Bremen", "Germany", "DE", "042", "28195", "GERMANY"},
    {"Ogden", "Weber", "Utah", "UT", "801", "84401", ""}};

// One fixed-length record file held in memory while it is built.
struct RecordFile {
    int len;
    int limit;
    int count = 0;  // highest record number in use
    int until_gap;  // records to go before a number is passed over
    // Record n starts at byte (n - 1) * len, and the whole vector is later written out as the
    // file. It grows with each new record, so a pointer into it lasts only until the next alloc.
    std::vector<uint8_t> bytes;

    // The first gap comes after 3 to 6 records. This takes a draw, so the generator must already
    // be constructed.
    RecordFile(int length, int max_records, Rng& rng)
        : len(length), limit(max_records), until_gap(3 + rng.pick(4)) {}

    // Next record number, 0 when the file is full; now and then a number is
    // passed over and stays an empty record.
    int alloc(Rng& rng) {
        if (count >= limit) return 0;
        // With until_gap at 3, records 1, 2 and 3 bring it down to 0, the fourth call makes it -1,
        // passes over number 4 and hands out 5. The test on limit keeps a number free behind the
        // gap: at count 59 of 60 nothing is skipped and 60 is returned.
        if (--until_gap < 0 && count + 1 < limit) {
            ++count;
            until_gap = 8 + rng.pick(24);
        }
        ++count;
        // The new bytes are zero, and only the record handed out is then filled with spaces. A
        // number passed over therefore stays all zero bytes.
        bytes.resize(static_cast<size_t>(count) * static_cast<size_t>(len), 0);
        uint8_t* rec = at(count);
        for (int i = 0; i < len; ++i) rec[i] = ' ';
        return count;
    }
    // number runs from 1 to count. 0 means "no record" throughout this program and must be tested
    // for before the call.
    uint8_t* at(int number) {
        return bytes.data() + static_cast<size_t>(number - 1) * static_cast<size_t>(len);
    }
};

// Fills exactly len bytes: shorter text is padded with spaces, longer text is cut, and no
// terminator is written.
void putText(uint8_t* rec, int off, int len, std::string_view text) {
    for (int i = 0; i < len; ++i)
        rec[off + i] = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
}

// Stores two bytes, low byte first: 300 is 0x012C and becomes 2C 01.
void putInt(uint8_t* rec, int off, int value) {
    const auto v = static_cast<uint16_t>(static_cast<int16_t>(value));
    rec[off] = static_cast<uint8_t>(v & 0xFF);
    rec[off + 1] = static_cast<uint8_t>(v >> 8);
}

std::string twoDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Month first and ten characters long for a four-digit year, as in "03-07-1850", which just fills
// the 10-byte date fields.
std::string date(int year, int month, int day) {
    return twoDigits(month) + "-" + twoDigits(day) + "-" + std::to_string(year);
}

// One date in fourteen is only approximate ("ABT 1850") and one is left blank. Days stop at 28, so
// the date exists in whatever month is drawn.
std::string randomDate(Rng& rng, int year) {
    switch (rng.pick(14)) {
        case 0: return "ABT " + std::to_string(year);
        case 1: return "";
        default: return date(year, 1 + rng.pick(12), 1 + rng.pick(28));
    }
}

// A person as kept in memory until writeRecords. father, mother and spouse hold PED record
// numbers, not indexes into people_; birth_place and death_place are indexes into kPlaces; grp and
// adr are record numbers, with 0 for none.
struct Person {
    int num = 0;
    bool male = true;
    std::string first, middle, last;
    int born = 0;
    int died = 0;  // 0 = living
    int birth_place = 0, death_place = 0;
    int father = 0, mother = 0;
    int grp = 0, adr = 0;
    // spouse[s] and married[s] belong together. The slots fill from the front, and a 0 in spouse
    // marks a free one.
    int spouse[3] = {0, 0, 0};
    std::string married[3];
};

class SampleBuilder {
public:
    // persons limits the PED record numbers, not the people: numbers passed over count too, so 60
    // gives a file of 60 records with fewer than 60 persons. The other two files may grow up to
    // the 16-bit limit.
    explicit SampleBuilder(int persons)
        : rng_(0x4B4C4753414D504CULL),
          ped_(kPedLen, persons, rng_),
          grp_(kGrpLen, kMaxRecords, rng_),
          adr_(kAdrLen, kMaxRecords, rng_) {}

    // Runs until the PED file has no number left. Each pass either founds a new family, when
    // nobody is waiting, or takes the oldest waiting child and marries it or leaves it single.
    // household adds the new children at the back, which makes the generations follow each other.
    void build() {
        std::deque<int> unmarried;  // person indexes, oldest generation first
        bool full = false;
        while (!full) {
            if (unmarried.empty()) {
                // Founders have no parents. The husband is born from 1770 to 1809 and the wife
                // from three years before him to two years after.
                const int year = 1770 + rng_.pick(40);
                const int h = newPerson(true, rng_.from(kSurnames), year, 0, 0);
                const int w = h < 0 ? -1 : newPerson(false, rng_.from(kSurnames), year + 2 - rng_.pick(6), 0, 0);
                if (w < 0) break;
                full = !household(h, w, unmarried);
                continue;
            }
            const int c = unmarried.front();
            unmarried.pop_front();
            // Those born after 1995 stay single, as does one in four of the others. About half of
            // the single ones born up to 2000 get an address of their own; there is no family
            // group for them.
            if (people_[c].born > 1995 || rng_.chance(4)) {
                if (people_[c].born <= 2000 && rng_.chance(2)) people_[c].adr = newAddress(c, -1, people_[c].birth_place);
                continue;
            }
            const bool male = people_[c].male;
            // The partner comes from outside, without parents, born at most three years before or
            // after. When no number is left for one, the child simply stays unmarried.
            const int s = newPerson(!male, rng_.from(kSurnames), people_[c].born + 3 - rng_.pick(7), 0, 0);
            if (s < 0) break;
            full = male ? !household(c, s, unmarried) : !household(s, c, unmarried);
        }
        // Must come last: spouses, addresses and family groups are still being set on the persons
        // during the loop, and the PED records hold nothing but spaces until now.
        writeRecords();
    }

    RecordFile& ped() { return ped_; }
    RecordFile& grp() { return grp_; }
    RecordFile& adr() { return adr_; }

private:
    // Index into people_, or -1 when the PED file is full.
    int newPerson(bool male, std::string last, int born, int father, int mother) {
        const int num = ped_.alloc(rng_);
        if (num == 0) return -1;
        Person p;
        p.num = num;
        p.male = male;
        p.first = male ? rng_.from(kMaleNames) : rng_.from(kFemaleNames);
        p.middle = rng_.from(kMiddleNames);
        p.last = std::move(last);
        p.born = born;
        // Ages run from 40 to 95. Someone born in 1950 with age 80 would die in 2030, after
        // kLastYear, so died stays 0 and the person counts as living.
        const int age = 40 + rng_.pick(56);
        if (born + age <= kLastYear) p.died = born + age;
        p.birth_place = rng_.pick(static_cast<int>(std::size(kPlaces)));
        p.death_place = rng_.chance(3) ? p.birth_place : rng_.pick(static_cast<int>(std::size(kPlaces)));
        p.father = father;
        p.mother = mother;
        people_.push_back(p);
        // Record numbers only rise, so this resize only grows the table. Numbers passed over, and
        // 0, keep -1.
        index_by_num_.resize(static_cast<size_t>(num) + 1, -1);
        index_by_num_[static_cast<size_t>(num)] = static_cast<int>(people_.size()) - 1;
        return static_cast<int>(people_.size()) - 1;
    }

    // num must be one that newPerson has handed out, since the index is not checked.
    int personIndex(int num) const { return index_by_num_[static_cast<size_t>(num)]; }

    // Marries h and w, gives them an address, family-group records and
    // children. False when the PED file filled up on the way.
    bool household(int h, int w, std::deque<int>& unmarried) {
        const int year = std::max(people_[h].born, people_[w].born) + 19 + rng_.pick(10);
        const int place = rng_.chance(2) ? people_[w].birth_place : people_[h].birth_place;
        link(h, w, year);

        const int a = newAddress(h, w, place);
        people_[h].adr = a;
        people_[w].adr = a;
        const int gh = newFamilyGroup(h, a, year, place);
        const int gw = newFamilyGroup(w, a, year, place);
        people_[h].grp = gh;
        people_[w].grp = gw;
        if (gh && gw) {
            putInt(grp_.at(gh), 223, gw);
            putInt(grp_.at(gw), 223, gh);
            // The sealing to the spouse is the couple's one event: where the
            // husband's group has one, the wife's gives its date and temple.
            const uint8_t* sealing = grp_.at(gh) + kSealedToSpouse;
            if (std::any_of(sealing, sealing + kSealingLen, [](uint8_t c) { return c != ' '; }))
                std::copy_n(sealing, kSealingLen, grp_.at(gw) + kSealedToSpouse);
        }

        int kids = rng_.pick(9);
        if (rng_.chance(15)) kids = 10 + rng_.pick(6);
        bool full = false;
        for (int k = 0; k < kids; ++k) {
            const int born = year + 1 + 2 * k + rng_.pick(2);
            if (born > 2015) break;
            const int c = newPerson(rng_.chance(2), people_[h].last, born, people_[h].num, people_[w].num);
            if (c < 0) {
                full = true;
                break;
            }
            if (gh) putInt(grp_.at(gh), 233 + 2 * k, people_[c].num);
            if (gw) putInt(grp_.at(gw), 233 + 2 * k, people_[c].num);
            unmarried.push_back(c);
        }

        if (!full && gh && rng_.chance(10)) {  // a second, childless marriage
            const int w2 = newPerson(false, rng_.from(kSurnames), people_[w].born + rng_.pick(8), 0, 0);
            if (w2 < 0) return false;
            link(h, w2, year + 20 + rng_.pick(10));
            people_[w2].adr = a;
            const int g2 = newFamilyGroup(w2, a, year + 25, place);
            people_[w2].grp = g2;
            if (g2) {
                putInt(grp_.at(gh), 225, g2);
                putInt(grp_.at(g2), 223, gh);
            }
        }
        return !full;
    }

    // Both records give the couple the husband's date. The wife's date is
    // still drawn and dropped: the generator's sequence, and so every other
    // record, stays the one that tests and benchmark figures refer to.
    void link(int h, int w, int year) {
        std::string date;
        bool first = true;
        for (const auto& [self, other] : {std::pair{h, w}, std::pair{w, h}}) {
            Person& p = people_[self];
            for (int s = 0; s < 3; ++s) {
                if (p.spouse[s] == 0) {
                    p.spouse[s] = people_[other].num;
                    std::string drawn = randomDate(rng_, year);
                    if (first) date = std::move(drawn);
                    first = false;
                    p.married[s] = date;
                    break;
                }
            }
        }
    }

    // Eight of the fourteen entries are plain "A"; the other six variants turn up once in fourteen
    // each, so that unusual flags occur in the sample too.
    static std::string activity(Rng& rng) {
        static const char* const flags[] = {"A   ", "A   ", "A   ", "A   ", "A   ", "A   ", "A   ",
                                            "A   ", "AV  ", "A 1 ", "D   ", "I   ", "X   ", "    "};
        return rng.from(flags);
    }

    // The address of h and w, or of h alone when w is -1.
    int newAddress(int h, int w, int place) {
        // Gives 0 when the ADR file is full, and callers store that as "no address". The pointer
        // and references taken below stay good to the end, because nothing here adds another
        // address or person.
        const int a = adr_.alloc(rng_);
        if (a == 0) return 0;
        const Person& ph = people_[h];
        const Place& pl = kPlaces[place];
        uint8_t* r = adr_.at(a);
        putText(r, 0, 1, "A");
        putText(r, 1, 4, activity(rng_));
        // Bytes 5 and 6 hold the record's own number, here and in the PED and GRP records, behind
        // the type letter and the four flag characters.
        putInt(r, 5, a);
        if (w >= 0)
            putText(r, 7, 30, "Mr. & Mrs. " + ph.first + " " + ph.last);
        else
            putText(r, 7, 30, (ph.male ? "Mr. " : "Miss ") + ph.first + " " + ph.last);
        putText(r, 37, 30, std::to_string(100 + rng_.pick(9800)) + " " + rng_.from(kStreets));
        putText(r, 67, 30, std::string(pl.town) + ", " + pl.abbrev + "  " + pl.zip);
        // One field serves two purposes: the country for an address abroad, else for one couple in
        // three an "Attn:" line with the wife's name. In the remaining cases it is blank.
        if (*pl.country)
            putText(r, 97, 30, pl.country);
        else if (w >= 0 && rng_.chance(3))
            putText(r, 97, 30, "Attn: " + people_[w].first + " " + people_[w].last);
        putText(r, 127, 14, std::string("(") + pl.area + ") 555-" + std::to_string(1000 + rng_.pick(9000)));
        putText(r, 141, 14, rng_.from(kRelations));
        putText(r, 155, 14, rng_.chance(3) ? "(" + std::string(pl.area) + ") 555-0100" : "");
        putText(r, 169, 14, ph.first + " " + twoDigits(1 + rng_.pick(12)) + "-" + twoDigits(1 + rng_.pick(28)));
        putText(r, 183, 14, rng_.chance(2) ? "Y" : "N");
        putText(r, 197, 14, rng_.chance(3) ? "Member" : "");
        putText(r, 211, 14, ph.died ? "Estate" : "");
        putInt(r, 225, ph.num);
        // Links to the address of the father. household sets that before it creates any children,
        // so it is known by the time a child needs an address; without a father the link is 0.
        const int parent = ph.father ? personIndex(ph.father) : -1;
        putInt(r, 227, parent >= 0 ? people_[parent].adr : 0);
        putText(r, 229, 1, rng_.chance(4) ? "N" : "Y");
        return a;
    }

    int newFamilyGroup(int who, int a, int married, int place) {
        const int g = grp_.alloc(rng_);
        if (g == 0) return 0;
        const Person& p = people_[who];
        const Place& birth = kPlaces[p.birth_place];
        const Place& wed = kPlaces[place];
        const Place& grave = kPlaces[p.death_place];
        uint8_t* r = grp_.at(g);
        putText(r, 0, 1, "G");
        putText(r, 1, 4, activity(rng_));
        putInt(r, 5, g);
        putText(r, 7, 10, p.born >= 1830 ? randomDate(rng_, p.born + 8) : "");
        putText(r, 17, 10, randomDate(rng_, p.born));
        putText(r, 27, 18, birth.town);
        putText(r, 45, 10, birth.county);
        putText(r, 55, 14, birth.state);
        putText(r, 69, 18, wed.town);
        putText(r, 87, 10, wed.county);
        putText(r, 97, 14, wed.state);
        if (p.died) {
            putText(r, 111, 10, randomDate(rng_, p.died));
            putText(r, 121, 18, grave.town);
            putText(r, 139, 10, grave.county);
            putText(r, 149, 14, grave.state);
        }
        if (!rng_.chance(3)) {
            putText(r, 163, 10, randomDate(rng_, std::min(p.born + 40, kLastYear)));
            putText(r, 173, 10, rng_.from(kTemples));
            putText(r, 183, 10, randomDate(rng_, std::min(married, kLastYear)));
            putText(r, 193, 10, rng_.from(kTemples));
            putText(r, kSealedToSpouse, 10, randomDate(rng_, std::min(married + 1, kLastYear)));
            putText(r, kSealedToSpouse + 10, 10, rng_.from(kTemples));
        }
        for (int off = 223; off < kGrpLen; ++off) r[off] = 0;
        putInt(r, 229, p.num);
        putInt(r, 231, a);
        // New records move the file's buffer: look the record up again after them.
        if (++groups_since_preparer_ > 25 || preparer_ == 0) {
            preparer_ = newPreparer();
            groups_since_preparer_ = 0;
        }
        putInt(grp_.at(g), 273, preparer_);
        const int comments = rng_.chance(4) ? 1 + rng_.pick(3) : 0;
        for (int k = 0; k < comments; ++k) {
            const int c = newComment(p);
            putInt(grp_.at(g), 275 + 2 * k, c);
        }
        return g;
    }

    int newPreparer() {
        const int g = grp_.alloc(rng_);
        if (g == 0) return 0;
        uint8_t* r = grp_.at(g);
        putText(r, 0, 1, "P");
        putText(r, 1, 4, "A   ");
        putInt(r, 5, g);
        // Two blocks of name, street, town and phone, 30 + 30 + 30 + 18 = 108 bytes each. The
        // first runs from 7 to 114, the second from 115 to 222, right up to the number area.
        for (int who = 0; who < 2; ++who) {
            const Place& pl = rng_.from(kPlaces);
            const int base = who == 0 ? 7 : 115;
            const std::string name = std::string(rng_.from(kFemaleNames)) + " " + rng_.from(kSurnames);
            putText(r, base, 30, name);
            putText(r, base + 30, 30, std::to_string(10 + rng_.pick(990)) + " " + rng_.from(kStreets));
            putText(r, base + 60, 30, std::string(pl.town) + ", " + pl.abbrev + "  " + pl.zip);
            putText(r, base + 90, 18, std::string("(") + pl.area + ") 555-" + std::to_string(1000 + rng_.pick(9000)));
        }
        for (int off = 223; off < kGrpLen; ++off) r[off] = 0;
        return g;
    }

    int newComment(const Person& p) {
        const int g = grp_.alloc(rng_);
        if (g == 0) return 0;
        uint8_t* r = grp_.at(g);
        putText(r, 0, 1, "C");
        putText(r, 1, 4, "A   ");
        putInt(r, 5, g);
        putText(r, 7, 55, rng_.from(kSources));
        putText(r, 62, 40, rng_.chance(2) ? rng_.from(kOtherMarriages) : "");
        putText(r, 102, 30, rng_.from(kExplanations));
        putText(r, 132, 55, "See also the notes on " + p.first + " " + p.last);
        putText(r, 187, 30, rng_.chance(2) ? "Checked against the census" : "");
        putText(r, 217, 40, rng_.chance(3) ? "No record of a further marriage" : "");
        // The text of a comment record reaches further than in the other GRP records, up to 217 +
        // 40 = 257, so the zeros start there and not at 223.
        for (int off = 257; off < kGrpLen; ++off) r[off] = 0;
        return g;
    }

    void writeRecords() {
        // Walks the persons and not the record numbers, which leaves the passed-over records as
        // zeros.
        for (const Person& p : people_) {
            uint8_t* r = ped_.at(p.num);
            const Place& birth = kPlaces[p.birth_place];
            const Place& death = kPlaces[p.death_place];
            putText(r, 0, 1, "P");
            putText(r, 1, 4, activity(rng_));
            putInt(r, 5, p.num);
            putText(r, 7, 1, p.male ? "M" : "F");
            putText(r, 8, 12, p.first);
            putText(r, 20, 10, p.middle);
            putText(r, 30, 14, p.last);
            putText(r, 44, 10, randomDate(rng_, p.born));
            // Only the first marriage date stands here; the second and third follow at 180 and
            // 190, and the three spouse numbers together from 200.
            putText(r, 54, 10, p.married[0]);
            putText(r, 64, 10, p.died ? randomDate(rng_, p.died) : "");
            putText(r, 74, 18, birth.town);
            putText(r, 92, 10, birth.county);
            putText(r, 102, 14, birth.state);
            if (p.died) {
                putText(r, 116, 18, death.town);
                putText(r, 134, 10, death.county);
                putText(r, 144, 14, death.state);
            }
            putText(r, 158, 14, rng_.from(kOccupations));
            putInt(r, 172, p.father);
            putInt(r, 174, p.mother);
            putInt(r, 176, p.grp);
            putInt(r, 178, p.adr);
            putText(r, 180, 10, p.married[1]);
            putText(r, 190, 10, p.married[2]);
            putInt(r, 200, p.spouse[0]);
            putInt(r, 202, p.spouse[1]);
            putInt(r, 204, p.spouse[2]);
            // Fifteen record numbers share a chart: 1 to 15 give chart 1, 16 to 30 chart 2.
            const int chart = 1 + (p.num - 1) / 15;
            putInt(r, 206, chart);
            putInt(r, 208, rng_.chance(5) ? chart + 1 : 0);
            putInt(r, 210, 0);
        }
    }

    // The order of declaration matters: members are constructed in this order, and the record
    // files draw from rng_ in their constructors.
    Rng rng_;
    RecordFile ped_, grp_, adr_;
    std::vector<Person> people_;
    std::vector<int> index_by_num_;
    // Number of the preparer record now in use, 0 before the first family group.
    int preparer_ = 0;
    int groups_since_preparer_ = 0;
};

const char* const kUserLabels[13] = {
    "OCCUPATION", "CONFIRMED", "CONF-PLACE", "IMMIGRATED", "SHIP", "NATURALIZED", "NAT-COURT",
    "RELATIONSHIP", "ALT PHONE", "BIRTHDAY", "NEWSLETTER", "FAMILY ASSN", "REMARKS"};

std::vector<std::string> programInfo(const std::string& name) {
    // The index is the line number in the file and element 0 is not written. Lines not set here
    // come out empty, which keeps the later ones in their places.
    std::vector<std::string> l(kProgInfoLines + 1);  // l[1] .. l[120]
    l[1] = name;
    l[2] = "C:";
    l[3] = "7";
    l[4] = "1";
    l[5] = "1";
    l[9] = "1";
    l[10] = "CON";
    l[11] = "COF";
    l[14] = "LDS";
    l[18] = "N";
    l[19] = "Y";
    l[20] = "4";
    for (int k = 0; k < 13; ++k) l[static_cast<size_t>(21 + k)] = kUserLabels[k];
    l[34] = "2";
    for (int n : {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53}) l[static_cast<size_t>(n)] = "1";
    l[55] = "N";
    l[58] = "7";
    l[59] = "L";
    l[71] = "95";
    l[72] = "5000";
    l[73] = "Double-Strike";
    l[74] = "Emphasized";
    l[75] = "Italic";
    l[76] = "Double-Strike";
    l[87] = "Y";
    l[89] = "X";
    return l;
}

std::vector<std::string> databaseInfo(const std::string& name, int peds, int grps, int adrs) {
    std::vector<std::string> l(kDbiLines + 1);
    l[1] = name;
    l[3] = "7";
    l[4] = "1";
    l[5] = "1";
    l[6] = "N";
    l[7] = "LDS";
    l[8] = "N";
    // The counts are the highest record numbers in use, passed-over ones included, and so match
    // the lengths of the files. Each is written with a leading space.
    l[18] = " " + std::to_string(peds);
    l[19] = " " + std::to_string(grps);
    l[20] = " " + std::to_string(adrs);
    for (int k = 0; k < 13; ++k) l[static_cast<size_t>(21 + k)] = kUserLabels[k];
    l[34] = "N";
    return l;
}

bool writeBytes(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing before the test flushes the buffer, so an error that shows only then, such as a full
    // disk, is reported too.
    out.close();
    return static_cast<bool>(out);
}

bool writeLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::string text;
    // Starts at 1 to match the line numbers of the lists. The file is opened in binary mode, so
    // the CR LF pairs arrive unchanged.
    for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\r\n";
    return writeBytes(path, text.data(), text.size());
}

// Leaving the module starts the Modules Menu; without one the sample's normal
// way out would end in an error report.
constexpr char kMenuStandIn[] =
    "#!/bin/sh\n"
    "# Stand-in for the Modules Menu program (KLGMMENU) of the genealogy system.\n"
    "echo \"The Modules Menu is not part of the Special Features module.\"\n"
    "echo \"Special Features has ended.\"\n"
    "exit 0\n";

bool writeMenuStandIn(const fs::path& path) {
    // The size is reduced by one to leave out the terminating zero byte of the literal.
    if (!writeBytes(path, kMenuStandIn, sizeof kMenuStandIn - 1)) return false;
    std::error_code ec;
    // The script needs its execute bits to be started as a program; a newly created file does not
    // have them.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec,
                    ec);
    return !ec;
}

// The data folder of an installation beside this program, when there is one.
std::string defaultDataDir() {
    std::error_code ec;
    // The link names the running program itself, so the data folder is found whatever the current
    // folder is. If it cannot be read, or KLGSPCFT.KLG is not in that folder, the compiled-in path
    // is used.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = self.parent_path() / KLG_DATA_FROM_BIN;
        if (fs::is_regular_file(installed / "KLGSPCFT.KLG", ec)) return installed.lexically_normal().string();
    }
    return KLG_DATA_DIR;
}

int fail(const std::string& message) {
    std::cerr << "klgsample: " << message << "\n";
    return 1;
}

constexpr char kUsage[] = "usage: klgsample DIR [--persons N] [--name NAME] [--data DIR]\n";

int usage() {
    std::cerr << kUsage
              << "  N from 1 to 32767 (default 60); NAME up to 8 letters or digits (default SAMPLE)\n";
    return 2;
}

int help() {
    std::cout << kUsage
              << "Writes a complete sample installation of the Special Features module in DIR:\n"
                 "PROGINFO.KLG, a database NAME.DBI, .PED, .GRP and .ADR, the shipped catalogue\n"
                 "and printer-code files and a stand-in for the Modules Menu program. The same\n"
                 "arguments give the same bytes on every run. Stamp it with klgstamp DIR.\n"
                 "\n"
                 "  --persons N   N persons, from 1 to 32767 (default 60)\n"
                 "  --name NAME   the database name, up to 8 letters or digits (default SAMPLE)\n"
                 "  --data DIR    take the shipped files from DIR\n"
                 "  --help        show this text\n"
                 "  --version     show the version\n";
    return 0;
}

bool parseCount(const std::string& text, int& value) {
    // At most five digits keep v at 99999 or less, so it cannot overflow before the range test.
    // Leading zeros count as digits: "00060" gives 60, "000060" is refused. value changes only on
    // success.
    if (text.empty() || text.size() > 5) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > kMaxRecords) return false;
    value = v;
    return true;
}

// Converts small letters to capitals in place, so "demo" becomes "DEMO". The name is used as the
// stem of the database files, and the permitted characters leave out dots and slashes.
bool validName(std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::string name = "SAMPLE";
    std::string data_dir;
    int persons = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help") return help();
        if (arg == "--version") {
            std::cout << "klgsample " << KLG_VERSION << "\n";
            return 0;
        }
        if (arg == "--persons") {
            if (!has_value || !parseCount(argv[++i], persons)) return usage();
        } else if (arg == "--name") {
            if (!has_value) return usage();
            name = argv[++i];
            if (!validName(name)) return usage();
        } else if (arg == "--data") {
            if (!has_value) return usage();
            data_dir = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (dir.empty()) {
            dir = arg;
        } else {
            return usage();
        }
    }
    if (dir.empty()) return usage();
    if (data_dir.empty()) data_dir = defaultDataDir();

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) return fail("cannot create folder " + dir);
    const fs::path out(dir);

    for (const char* file : {"KLGSPCFT.KLG", "PTRCODE1.KLG", "PTRCODE2.KLG"}) {
        const fs::path from = fs::path(data_dir) / file;
        fs::copy_file(from, out / file, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail("cannot copy " + from.string() + ": " + ec.message());
    }

    SampleBuilder builder(persons);
    builder.build();
    RecordFile* files[] = {&builder.ped(), &builder.grp(), &builder.adr()};
    const char* const extensions[] = {".PED", ".GRP", ".ADR"};
    for (int k = 0; k < 3; ++k) {
        const fs::path path = out / (name + extensions[k]);
        if (!writeBytes(path, files[k]->bytes.data(), files[k]->bytes.size()))
            return fail("cannot write " + path.string());
    }

    const std::vector<std::string> dbi =
        databaseInfo(name, builder.ped().count, builder.grp().count, builder.adr().count);
    if (!writeLines(out / (name + ".DBI"), dbi)) return fail("cannot write " + name + ".DBI");
    if (!writeLines(out / "PROGINFO.KLG", programInfo(name))) return fail("cannot write PROGINFO.KLG");

    for (int disk = 1; disk <= 4; ++disk) {
        const std::string text = "KLG module disk " + std::to_string(disk) + "\r\n";
        const fs::path path = out / ("DISK" + std::to_string(disk) + ".KLG");
        if (!writeBytes(path, text.data(), text.size())) return fail("cannot write " + path.string());
    }

    if (!writeMenuStandIn(out / "KLGMMENU")) return fail("cannot write KLGMMENU");

    std::cout << "klgsample: " << name << " in " << dir << ": " << builder.ped().count << " PED, "
              << builder.grp().count << " GRP, " << builder.adr().count << " ADR records\n";
    return 0;
}
