// The free-text dates of the record files as GEDCOM dates.
#pragma once
#include <string>
#include <string_view>

namespace klg {

// A date as the record files hold it (UTF-8, trimmed) as a GEDCOM date
// value: "4 MAR 1890", "ABT 1850", or the text as a date phrase "(...)"
// when it is no date read with certainty. dayFirst reads D-M-Y instead of
// M-D-Y. An empty text gives an empty value.
std::string gedcomDate(std::string_view text, bool dayFirst);

// A date of the form the system itself writes, "MM-DD-YYYY", as
// gedcomDate gives it, into `out`: its length, or 0 for any other text.
inline constexpr size_t kSystemDateMax = 16;
size_t systemDate(std::string_view text, bool dayFirst, char* out);

// A qualifier as GEDCOM writes it, a blank and a year of four digits, the
// first no zero ("ABT 1850"): the text is its own GEDCOM date, as
// gedcomDate gives it.
bool qualifiedYear(std::string_view text);

// Three groups of digits between blanks, "-", "/" or ".": a date whose
// order of day and month the text alone does not tell.
bool numericDate(std::string_view text);

enum class Ordinance { Baptism, Endowment, ChildSealing, SpouseSealing };

// The LDS status value that a date field's text names ("BIC", "Completed",
// "subm."), when it is one the ordinance may have; else empty.
std::string_view ldsStatus(std::string_view text, Ordinance ordinance);

}  // namespace klg
