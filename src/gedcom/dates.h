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

}  // namespace klg
