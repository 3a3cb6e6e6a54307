// The printer stream interpreter: which pages, lines and character cells a
// stream of ESC/P text gives on continuous forms.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "printer/escp_render.h"

namespace {

// A render written out as "P<form length>" for each page and
// "x,y,pitch<flags>:text" for each run (flags b bold, i italic, u underline,
// w double width), all in points.
std::string summary(const std::vector<klg::PrintedPage>& pages) {
  // Numbers go out in the stream's default format, so whole values appear without a decimal point
  // (18) and others in short form (7.2), as the expected strings spell them. A page without runs
  // gives its length alone, which is how blank forms show up in the tables.
  std::ostringstream out;
  for (const klg::PrintedPage& page : pages) {
    out << "P" << page.length;
    for (const klg::TextRun& run : page.runs) {
      out << "|" << run.x << "," << run.y << "," << run.pitch;
      if (run.style.bold) out << "b";
      if (run.style.italic) out << "i";
      if (run.style.underline) out << "u";
      if (run.style.doubleWidth) out << "w";
      out << ":" << run.text;
    }
    out << "\n";
  }
  return out.str();
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its table.
struct StreamCase {
  const char* name;
  std::string stream;
  std::string pages;
};

// Lets GoogleTest show a case by its name instead of dumping the bytes of the structure.
std::ostream& operator<<(std::ostream& os, const StreamCase& c) { return os << c.name; }

std::string caseName(const ::testing::TestParamInfo<StreamCase>& c) { return c.param.name; }

class Streams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(Streams, PrintAsAnEpsonPrinterDoes) {
  EXPECT_EQ(summary(klg::renderPrinterStream(GetParam().stream)), GetParam().pages);
}

std::string repeated(char c, int n) { return std::string(static_cast<size_t>(n), c); }

const StreamCase kPitchesAndStyles[] = {
    {"pica_lines", "AB\r\nC", "P792|18,0,7.2:AB|18,12,7.2:C\n"},
    {"elite_then_pica", "\x1bMAB\x1bPC", "P792|18,0,6:AB|30,0,7.2:C\n"},
    {"fifteen_cpi", "\x1bgAB", "P792|18,0,4.8:AB\n"},
    {"condensed_si_dc2", "\x0f" "AB\x12" "C", "P792|18,0,4.2:AB|26.4,0,7.2:C\n"},
    {"condensed_esc_si", "\x1b\x0f" "A", "P792|18,0,4.2:A\n"},
    {"condensed_elite", "\x1bM\x0f" "A", "P792|18,0,3.6:A\n"},
    {"double_width_esc_w", std::string("\x1bW\x01" "AB\x1bW\x00" "C", 9),
     "P792|18,0,14.4w:AB|46.8,0,7.2:C\n"},
    {"shift_out_lasts_one_line", "\x0e" "A\rB\nC", "P792|18,0,14.4w:A|18,0,14.4w:B|18,12,7.2:C\n"},
    {"dc4_ends_shift_out", "\x0e" "A\x14" "B", "P792|18,0,14.4w:A|32.4,0,7.2:B\n"},
    {"emphasized", "\x1b" "EA\x1b" "FB", "P792|18,0,7.2b:A|25.2,0,7.2:B\n"},
    {"double_strike", "\x1bGA\x1bHB", "P792|18,0,7.2b:A|25.2,0,7.2:B\n"},
    {"italic", "\x1b" "4A\x1b" "5B", "P792|18,0,7.2i:A|25.2,0,7.2:B\n"},
    {"underline_keeps_blanks", std::string("\x1b-\x01" "A B\x1b-\x00" "C D", 12),
     "P792|18,0,7.2u:A B|39.6,0,7.2:C|54,0,7.2:D\n"},
    {"underline_ascii_digit", "\x1b-1A\x1b-0B", "P792|18,0,7.2u:A|25.2,0,7.2:B\n"},
    {"master_select", "\x1b!\x2d" "A\x1b!\x40" "B", "P792|18,0,7.2bw:A|25.2,0,7.2i:B\n"},
    {"master_select_underline", "\x1b!\x80" "A", "P792|18,0,7.2u:A\n"},
    {"box_drawing_kept_as_codes", "\xc9\xcd\xbb\x82", "P792|18,0,7.2:\xc9\xcd\xbb\x82\n"},
};
INSTANTIATE_TEST_SUITE_P(PitchesAndStyles, Streams, ::testing::ValuesIn(kPitchesAndStyles),
                         caseName);

// Feeds are converted to points: 0x12 is 18/216 inch or 6 points, 0x24 is 36/360 inch or 7.2, and
// 0x48 after ESC J is 72/216 inch or 24, keeping the column. A form of 792 points holds 66 lines
// of 12, so 67 feeds end on the second line of the next form. A length in lines is fixed with the
// spacing in force: 88 lines give 792 points at 9 each but 1056 at 12. A new length or a reset
// ejects a form that has text on it, while one with feeds only is dropped.
const StreamCase kSpacingAndPages[] = {
    {"eighth_inch", "\x1b" "0A\nB", "P792|18,0,7.2:A|18,9,7.2:B\n"},
    {"seven_72nds", "\x1b" "1A\nB", "P792|18,0,7.2:A|18,7,7.2:B\n"},
    {"sixth_inch_back", "\x1b" "0\x1b" "2A\nB", "P792|18,0,7.2:A|18,12,7.2:B\n"},
    {"n_216ths", "\x1b" "3\x12" "A\nB", "P792|18,0,7.2:A|18,6,7.2:B\n"},
    {"n_72nds", "\x1b" "A\x0a" "A\nB", "P792|18,0,7.2:A|18,10,7.2:B\n"},
    {"n_360ths", "\x1b+\x24" "A\nB", "P792|18,0,7.2:A|18,7.2,7.2:B\n"},
    {"feed_now", "A\x1bJ\x48" "B", "P792|18,0,7.2:A|25.2,24,7.2:B\n"},
    {"vertical_tab_feeds", "A\x0b" "B", "P792|18,0,7.2:A|18,12,7.2:B\n"},
    {"form_feed", "A\fB\f", "P792|18,0,7.2:A\nP792|18,0,7.2:B\n"},
    {"blank_form_between", "A\f\fB", "P792|18,0,7.2:A\nP792\nP792|18,0,7.2:B\n"},
    {"continuous_form_66_lines", repeated('\n', 67) + "A", "P792\nP792|18,12,7.2:A\n"},
    {"88_lines_at_eighth_inch", "\x1b" "0\x1b" "CX" + repeated('\n', 87) + "A\nB",
     "P792|18,783,7.2:A\nP792|18,0,7.2:B\n"},
    {"88_lines_at_sixth_inch", "\x1b" "CX" "A", "P1056|18,0,7.2:A\n"},
    {"lines_one_inch_accepted", "\x1b" "C\x06" "A" + repeated('\n', 6) + "B",
     "P72|18,0,7.2:A\nP72|18,0,7.2:B\n"},
    {"lines_under_one_inch_refused", "\x1b" "C\x05" "A" + repeated('\n', 6) + "B",
     "P792|18,0,7.2:A|18,72,7.2:B\n"},
    {"inches_22_accepted", std::string("\x1b" "C\x00\x16" "A", 5), "P1584|18,0,7.2:A\n"},
    {"inches_23_refused", std::string("\x1b" "C\x00\x17" "A", 5), "P792|18,0,7.2:A\n"},
    {"inches_1_accepted", std::string("\x1b" "C\x00\x01" "A", 5), "P72|18,0,7.2:A\n"},
    {"inches_0_refused", std::string("\x1b" "C\x00\x00" "A", 5), "P792|18,0,7.2:A\n"},
    {"page_length_mid_form_starts_a_form", "A\n\x1b" "C\x06" "B\n", "P792|18,0,7.2:A\nP72|18,0,7.2:B\n"},
    {"reset_mid_form_starts_a_form", "A\r\n\x1b@B", "P792|18,0,7.2:A\nP792|18,0,7.2:B\n"},
    {"page_length_after_feeds_only", "\n\n\x1b" "C\x06" "B", "P72|18,0,7.2:B\n"},
    {"reset_restores_defaults", "\x1b" "E\x1b" "0\x1bW\x01\x1b" "CX\x1b@A\nB",
     "P792|18,0,7.2:A|18,12,7.2:B\n"},
};
INSTANTIATE_TEST_SUITE_P(SpacingAndPages, Streams, ::testing::ValuesIn(kSpacingAndPages),
                         caseName);

// Positions count from the margin: the first default tab is 18 + 8 * 7.2 = 75.6, and at condensed
// pitch 18 + 8 * 4.2 = 51.6. A tab with no stop left does nothing, so B and C join. The line is
// 576 points wide: 80 pica cells fill it exactly, 137 condensed cells take 575.4, and one more
// would need 579.6 and wraps. Head moves count in 1/60 inch, low byte first: 0x3c is 60, so 18 +
// 72 = 90; the bytes f4 ff are -12, so 39.6 - 14.4 = 25.2.
const StreamCase kHeadMovement[] = {
    {"carriage_return_overprints", "AB\rC", "P792|18,0,7.2:AB|18,0,7.2:C\n"},
    {"line_feed_returns_carriage", "AB\nC", "P792|18,0,7.2:AB|18,12,7.2:C\n"},
    {"backspace_overprints", "AB\bC", "P792|18,0,7.2:AB|25.2,0,7.2:C\n"},
    {"backspace_at_margin_stays", "\bA", "P792|18,0,7.2:A\n"},
    {"tab_every_8_columns", "A\tB\tC", "P792|18,0,7.2:A|75.6,0,7.2:B|133.2,0,7.2:C\n"},
    {"tab_at_condensed_pitch", "\x0f" "A\tB", "P792|18,0,4.2:A|51.6,0,4.2:B\n"},
    {"tab_stops_set_none_left", std::string("\x1b" "D\x03\x05\x00" "\tA\tB\tC", 11),
     "P792|39.6,0,7.2:A|54,0,7.2:BC\n"},
    {"80_columns_fit", repeated('x', 80) + "\r\nY",
     "P792|18,0," "7.2:" + repeated('x', 80) + "|18,12,7.2:Y\n"},
    {"81st_column_wraps", repeated('x', 81), "P792|18,0,7.2:" + repeated('x', 80) + "|18,12,7.2:x\n"},
    {"137_condensed_fit", "\x0f" + repeated('c', 137) + "\r\nY",
     "P792|18,0,4.2:" + repeated('c', 137) + "|18,12,4.2:Y\n"},
    {"138th_condensed_wraps", "\x0f" + repeated('c', 138),
     "P792|18,0,4.2:" + repeated('c', 137) + "|18,12,4.2:c\n"},
    {"absolute_position", std::string("\x1b$\x3c\x00" "A", 5), "P792|90,0,7.2:A\n"},
    {"relative_position_back", "ABC\x1b\\\xf4\xff" "D", "P792|18,0,7.2:ABC|25.2,0,7.2:D\n"},
    {"cancel_line", "AB\x18" "C", "P792|18,0,7.2:C\n"},
    {"cancel_keeps_ended_lines", "AB\r\nCD\x18" "E", "P792|18,0,7.2:AB|18,12,7.2:E\n"},
    {"blanks_print_nothing", "A  B", "P792|18,0,7.2:A|39.6,0,7.2:B\n"},
};
INSTANTIATE_TEST_SUITE_P(HeadMovement, Streams, ::testing::ValuesIn(kHeadMovement),
                         caseName);

// A skipped command must consume exactly its own data, or the rest would print as text; the letter
// behind it shows that the count was right. Bit images give a column count, low byte first: mode 0
// takes one byte per column, mode 0x20 takes three, so two columns are six bytes. An unknown
// escape consumes a single byte. Where the stream ends inside a command, the text before it is
// still printed and the fragment has no effect. Codes without printed text give no page at all,
// but a lone form feed does eject one.
const StreamCase kSkippedAndCutOff[] = {
    {"empty_stream", "", ""},
    {"codes_only_print_nothing", "\x1b@\x0f\x1b" "0\x1b" "CX\r\n", ""},
    {"form_feed_alone_ejects_a_blank_form", "\f", "P792\n"},
    {"one_parameter_skipped", "\x1bx\x01" "A\x1bt\x01" "B", "P792|18,0,7.2:AB\n"},
    {"bit_image_skipped", std::string("\x1bK\x03\x00" "abcD", 8), "P792|18,0,7.2:D\n"},
    {"bit_image_mode_1_byte", std::string("\x1b*\x00\x02\x00" "xyZ", 8), "P792|18,0,7.2:Z\n"},
    {"bit_image_mode_3_bytes", std::string("\x1b*\x20\x02\x00" "abcdefZ", 12), "P792|18,0,7.2:Z\n"},
    {"extended_command_skipped", std::string("\x1b(U\x01\x00\x0aQ", 7), "P792|18,0,7.2:Q\n"},
    {"vertical_tabs_skipped", std::string("\x1b" "B\x02\x04\x00" "A", 6), "P792|18,0,7.2:A\n"},
    {"unknown_escape_one_byte", "\x1b~AB", "P792|18,0,7.2:AB\n"},
    {"control_bytes_ignored", "A\x07\x11\x13\x7f\x01\x1c" "B", "P792|18,0,7.2:AB\n"},
    {"cut_after_escape", "A\x1b", "P792|18,0,7.2:A\n"},
    {"cut_in_page_length", "A\x1b" "C", "P792|18,0,7.2:A\n"},
    {"cut_in_page_length_inches", std::string("A\x1b" "C\x00", 4), "P792|18,0,7.2:A\n"},
    {"cut_in_position", "A\x1b$\x01", "P792|18,0,7.2:A\n"},
    {"cut_in_bit_image_count", "A\x1bK\x05", "P792|18,0,7.2:A\n"},
    {"cut_in_bit_image_data", std::string("A\x1bK\x05\x00" "ab", 7), "P792|18,0,7.2:A\n"},
    {"cut_in_extended_command", std::string("A\x1b(U\x09\x00", 6), "P792|18,0,7.2:A\n"},
    {"cut_in_tab_stops", "A\x1b" "D\x03", "P792|18,0,7.2:A\n"},
};
INSTANTIATE_TEST_SUITE_P(SkippedAndCutOff, Streams, ::testing::ValuesIn(kSkippedAndCutOff),
                         caseName);

}  // namespace
