// Record files: recordRead, fieldText, fieldInt16 and the field-slot fillers.
#include "shared.h"

#include <array>
#include <string>

#include "db/records.h"
#include "db/slots.h"
#include "drivers/formats.h"
#include "platform/errors.h"
#include "platform/files/files.h"

namespace klgfuzz {
namespace {

// Reads arbitrary bytes as one of the three record files and checks the record buffers, the field
// readers and the slot fillers against expectations cut from the same bytes. cut and le16 take
// positions counted from 1, and pedSlots, grpSlots and adrSlots build from them the slots a filler
// should give. fuzzRecords walks the listed file record by record, follows a PED record's links
// into the other two files, and layers the expected slots in the order the fillers run. It ends on
// record 0, which has to lead to the main menu.
std::string cut(const std::string& rec, int pos, int len) {
  return rec.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len));
}

using Slots = std::array<std::string, 91>;

Slots blankSlots() {
  Slots s;
  // Slots that no field fills hold one blank, not an empty string. Slot 0 exists so that numbers
  // can index directly, and it is not compared.
  s.fill(" ");
  return s;
}

Slots pedSlots(const std::string& p) {
  Slots s = blankSlots();
  s[1] = asNumberText(le16(p, 6));
  s[2] = cut(p, 8, 1);
  s[3] = cut(p, 9, 12);
  s[4] = cut(p, 21, 10);
  s[5] = cut(p, 31, 14);
  s[6] = cut(p, 45, 10);
  s[7] = cut(p, 55, 10);
  s[8] = cut(p, 65, 10);
  s[9] = asNumberText(le16(p, 173));
  s[10] = asNumberText(le16(p, 175));
  s[11] = asNumberText(le16(p, 201));
  s[21] = cut(p, 75, 18);
  s[22] = cut(p, 93, 10);
  s[23] = cut(p, 103, 14);
  s[24] = cut(p, 117, 18);
  s[25] = cut(p, 135, 10);
  s[26] = cut(p, 145, 14);
  s[39] = cut(p, 181, 10);
  s[40] = cut(p, 191, 10);
  s[41] = asNumberText(le16(p, 203));
  s[42] = asNumberText(le16(p, 205));
  s[54] = "*";
  // Positions 177 and 179 are the links that fuzzRecords follows to the GRP and ADR records.
  s[55] = asNumberText(le16(p, 177));
  s[56] = asNumberText(le16(p, 179));
  s[57] = "*";
  s[58] = asNumberText(le16(p, 207));
  s[59] = asNumberText(le16(p, 209));
  s[60] = asNumberText(le16(p, 211));
  s[61] = cut(p, 159, 14);
  s[74] = "*";
  s[85] = cut(p, 1, 1);
  s[86] = cut(p, 2, 1);
  s[87] = cut(p, 3, 3);
  s[88] = std::string(10, ' ');
  return s;
}

// Slots that come from the listed record itself. A GRP or ADR listing sets them from its own
// record, while in a PED listing they keep the values of the PED record. linkA and linkB are
// positions, since the two link numbers sit at 230 and 232 in GRP and at 226 and 228 in ADR.
void ownRecordSlots(Slots& s, const std::string& r, int linkA, int linkB) {
  s[1] = asNumberText(le16(r, 6));
  s[54] = "*";
  s[55] = asNumberText(le16(r, linkA));
  s[56] = asNumberText(le16(r, linkB));
  s[57] = "*";
  s[85] = cut(r, 1, 1);
  s[86] = cut(r, 2, 1);
  s[87] = cut(r, 3, 3);
  s[88] = std::string(10, ' ');
}

Slots grpSlots(const Slots& before, const std::string& g, int type, int format, int16_t grpCount) {
  // When GRP is the listed file the slots start blank; otherwise its fields are laid over those
  // the PED record filled.
  Slots s = type == 4 ? blankSlots() : before;
  for (int k = 12; k <= 20; ++k) s[k] = asNumberText(le16(g, 234 + 2 * (k - 12)));
  // Slots 12 to 20 and 43 to 53 share one run of twenty numbers: slot 20 is at 250, slot 43
  // follows at 252 and slot 53 ends the run at 272.
  for (int k = 43; k <= 53; ++k) s[k] = asNumberText(le16(g, 234 + 2 * (k - 34)));
  s[27] = cut(g, 8, 10);
  s[28] = cut(g, 18, 10);
  s[29] = cut(g, 28, 18);
  s[30] = cut(g, 46, 10);
  s[31] = cut(g, 56, 14);
  s[32] = cut(g, 70, 18);
  s[33] = cut(g, 88, 10);
  s[34] = cut(g, 98, 14);
  s[35] = cut(g, 112, 10);
  s[36] = cut(g, 122, 18);
  s[37] = cut(g, 140, 10);
  s[38] = cut(g, 150, 14);
  for (int k = 62; k <= 67; ++k) s[k] = cut(g, 164 + 10 * (k - 62), 10);
  s[81] = asNumberText(le16(g, 274));
  for (int k = 82; k <= 84; ++k) {
    // A number above the GRP count is shown as 0, while negative ones pass unchanged. With a count
    // of 100, 101 becomes 0 and 100 stays.
    int16_t v = le16(g, 276 + 2 * (k - 82));
    s[k] = asNumberText(v > grpCount ? 0 : v);
  }
  if (type == 4) {
    ownRecordSlots(s, g, 230, 232);
    s[74] = "*";
    // Formats 5 and 6 divide the text area from position 8 differently, so these cuts must come
    // after the general ones they replace. Format 6 leaves slots 30 and 34 with their general
    // cuts. In a PED listing the format makes no difference.
    if (format == 5) {
      s[27] = cut(g, 8, 30);
      s[28] = cut(g, 38, 30);
      s[29] = cut(g, 68, 30);
      s[30] = cut(g, 98, 18);
      s[31] = cut(g, 116, 30);
      s[32] = cut(g, 146, 30);
      s[33] = cut(g, 176, 30);
      s[34] = cut(g, 206, 18);
    } else if (format == 6) {
      s[27] = cut(g, 8, 55);
      s[28] = cut(g, 63, 40);
      s[29] = cut(g, 103, 30);
      s[31] = cut(g, 133, 55);
      s[32] = cut(g, 188, 30);
      s[33] = cut(g, 218, 40);
    }
  }
  return s;
}

Slots adrSlots(const Slots& before, const std::string& a, int type) {
  Slots s = type == 5 ? blankSlots() : before;
  // Six fields of 14 characters, from 142 for slot 68 to 212 for slot 73.
  for (int k = 68; k <= 73; ++k) s[k] = cut(a, 142 + 14 * (k - 68), 14);
  s[74] = "*";
  for (int k = 75; k <= 78; ++k) s[k] = cut(a, 8 + 30 * (k - 75), 30);
  s[79] = cut(a, 128, 14);
  s[80] = cut(a, 230, 1);
  if (type == 5) ownRecordSlots(s, a, 226, 228);
  return s;
}

Slots slotsOf(const klg::Module& m) {
  Slots s;
  for (int k = 1; k <= 90; ++k) s[static_cast<size_t>(k)] = m.slots.slot[static_cast<size_t>(k)];
  return s;
}

// Tells a filler that did nothing from one that ran: the expected slots always hold an asterisk in
// slot 74, even for an empty record, so a working filler never leaves all of them blank.
bool allBlank(const Slots& s) {
  for (int k = 1; k <= 90; ++k)
    if (s[static_cast<size_t>(k)] != " ") return false;
  return true;
}

void expectSlots(const Slots& actual, const Slots& expected, const char* filler) {
  for (int k = 1; k <= 90; ++k)
    expectText(actual[static_cast<size_t>(k)], expected[static_cast<size_t>(k)], filler, k);
}

// The buffer of a file after a read, and every field of it by position.
void expectRecord(const klg::Module& m, klg::DbFile file, const std::string& expected) {
  const uint8_t* buf = klg::recordBuffer(m, file);
  int len = klg::recordLength(file);
  expectText(std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(len)), expected,
             "record buffer");
  check(klg::recordIsEmpty(buf) == (expected[0] == '\0'), "empty-record test");
  // Stops one position short of the end because a 16-bit number takes two bytes.
  for (int pos = 1; pos < len; ++pos)
    expectNumber(klg::fieldInt16(buf, pos), le16(expected, pos), "fieldInt16 at", pos);
  for (int pos = 1; pos <= len; pos += 7)
    expectText(klg::fieldText(buf, pos, len - pos + 1), cut(expected, pos, len - pos + 1),
               "fieldText at", pos);
}

// The order matches kRecordNames and the files array in fuzzRecords, so one index picks the name,
// the bytes and the file.
const klg::DbFile kDbFiles[3] = {klg::DbFile::Ped, klg::DbFile::Grp, klg::DbFile::Adr};

void fuzzRecords(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t sel = in.byte();
  int fuzzed = sel % 3;
  // The listing type is chosen apart from the fuzzed file, so the odd bytes may be in the file
  // walked or in one reached by a link. A sel of 7 fuzzes GRP and gives type 5, a walk through
  // ADR.
  int type = 3 + (sel / 3) % 3;
  int format = 1 + in.byte() % 8;
  auto grpCount = static_cast<int16_t>(in.word());
  std::string bytes = in.rest();

  resetWork();
  putFile(kRecordNames[fuzzed], bytes);
  std::string files[3];
  // The expected contents of all three files. The two not fuzzed must be the originals on disk
  // too, which the comparison at the end relies on.
  for (int f = 0; f < 3; ++f) files[f] = f == fuzzed ? bytes : workspace().original(kRecordNames[f]);

  DescriptorGuard fds;
  Session s(script("<Enter><Enter><Enter>"));
  klg::Module& m = s.m();
  m.cfg.pedName = kRecordNames[0];
  m.cfg.grpName = kRecordNames[1];
  m.cfg.adrName = kRecordNames[2];
  m.cfg.grpCount = grpCount;
  m.listingType = type;
  m.fmt.current = format;

  End end = guarded([&] {
    klg::openRecordFiles(m);
    int listed = type - 3;  // the file the listing walks: PED, GRP or ADR
    int len = klg::recordLength(kDbFiles[listed]);
    // Goes past the end on purpose: two and a half records give 4, so the walk covers the partial
    // third record and one wholly beyond the file. At most 48 records are walked.
    long last = static_cast<long>(files[listed].size() / static_cast<size_t>(len)) + 2;
    bool slotsFilled = true;
    for (long n = 1; n <= std::min(last, 48L); ++n) {
      klg::readRecord(m, kDbFiles[listed], n);
      std::string rec = recordOf(files[listed], len, n);
      expectRecord(m, kDbFiles[listed], rec);
      // Without this, slots of the previous record would remain where a filler sets nothing.
      klg::clearSlots(m.slots);
      if (type == 3) {
        klg::fillFromPed(m);
        Slots got = slotsOf(m);
        // The fillers may still be the empty stand-ins: then only the
        // record buffers are checked.
        if (allBlank(got)) slotsFilled = false;
        // want is carried on through the GRP and ADR steps, just as the fillers add to the same
        // slots without clearing them in between.
        Slots want = pedSlots(rec);
        if (slotsFilled) expectSlots(got, want, "PED filler slot");
        int16_t grpLink = le16(rec, 177), adrLink = le16(rec, 179);
        // Links of 0 or below are not followed, since reading record 0 would leave for the menu
        // and end the walk early. A positive link may point past the end of its file.
        if (grpLink > 0) {
          klg::readRecord(m, klg::DbFile::Grp, grpLink);
          std::string g = recordOf(files[1], klg::kGrpLength, grpLink);
          expectRecord(m, klg::DbFile::Grp, g);
          klg::fillFromGrp(m);
          want = grpSlots(want, g, 3, format, grpCount);
          if (slotsFilled) expectSlots(slotsOf(m), want, "GRP filler (PED/GRP/ADR) slot");
        }
        if (adrLink > 0) {
          klg::readRecord(m, klg::DbFile::Adr, adrLink);
          std::string a = recordOf(files[2], klg::kAdrLength, adrLink);
          expectRecord(m, klg::DbFile::Adr, a);
          klg::fillFromAdr(m);
          want = adrSlots(want, a, 3);
          if (slotsFilled) expectSlots(slotsOf(m), want, "ADR filler (PED/GRP/ADR) slot");
        }
      } else if (type == 4) {
        klg::fillFromGrp(m);
        Slots got = slotsOf(m);
        if (!allBlank(got)) expectSlots(got, grpSlots(blankSlots(), rec, 4, format, grpCount),
                                        "GRP filler (GRP only) slot");
      } else {
        klg::fillFromAdr(m);
        Slots got = slotsOf(m);
        if (!allBlank(got)) expectSlots(got, adrSlots(blankSlots(), rec, 5), "ADR filler slot");
      }
      // The fillers only read the buffers.
      expectText(std::string(reinterpret_cast<const char*>(klg::recordBuffer(m, kDbFiles[listed])),
                             static_cast<size_t>(len)),
                 rec, "record buffer after filling");
    }
    // The highest record number still reads as an empty record.
    klg::readRecord(m, kDbFiles[fuzzed], 32767);
    std::string far = recordOf(files[fuzzed], klg::recordLength(kDbFiles[fuzzed]), 32767);
    expectRecord(m, kDbFiles[fuzzed], far);
    uint8_t scratch[klg::kGrpLength];
    // recordRead reports a bad number by its return code, unlike readRecord below, which does not
    // come back.
    expectNumber(klg::recordRead(s.m().db.ped, 0, scratch), klg::kErrBadRecordNumber,
                 "recordRead of record 0");
    expectNumber(klg::recordRead(s.m().db.ped, -1, scratch), klg::kErrBadRecordNumber,
                 "recordRead of record -1");
    // Record 0 reaching a read goes to the bad-record message and the menu.
    klg::readRecord(m, kDbFiles[fuzzed], 0);
    // Reached only if readRecord returns, which it must not do for record 0.
    fail("readRecord of record 0 returned");
  });
  check(end == End::MenuReentry, "readRecord of record 0 did not end in the main menu");
  for (int f = 0; f < 3; ++f) expectText(getFile(kRecordNames[f]), files[f], "record file after reading it", f + 1);
}

const Registration kHarness{"records", fuzzRecords};

}  // namespace
}  // namespace klgfuzz
