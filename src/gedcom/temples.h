// The LDS temples that GEDCOM readers know by their codes.
#pragma once
#include <string>
#include <string_view>

namespace klg {

// The temple code that a temple text names (its code, its usual name or an
// abbreviation, case-blind, dots ignored), or empty when it names none.
std::string templeCode(std::string_view text);

}  // namespace klg
