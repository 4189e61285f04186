#pragma once
// Numbers and words as the train simulator's OBJ parser reads them: it runs on .NET and takes
// every number with double.TryParse / int.TryParse in the invariant culture and every command
// with Enum.TryParse, so an OBJ file means what those functions make of it. White space here
// is the space and the characters 09..0D (tab, line feed, vertical tab, form feed, return).
//
// A floating-point number (double.TryParse, NumberStyles.Float | AllowThousands):
//   [ws] [+|-] digits [. digits] [(e|E) [+|-] digits] [ws] [NUL...]
//   with at least one digit before or after the point; "," between integer digits is taken
//   and ignored; "Infinity", "-Infinity" and "NaN" as written.
//     "1.5"  "-.5"  "3."  "1,000.25" -> 1000.25  "2e3"  " 7 "  "1e-400" -> 0
//     rejected: ""  "."  ",5"  "1.2.3"  "0x10"  "1e"  "1e400" (too large)  "1.5f"
// An integer (int.TryParse, NumberStyles.Integer): [ws] [+|-] digits [ws], within 32 bits.
//     "12"  "-3"  "+4"   rejected: ""  "1.0"  "2147483648"  "1/2"

#include <optional>
#include <string_view>

namespace morvel::dotnet {

std::optional<double> parseDouble(std::string_view text);
std::optional<int> parseInt(std::string_view text);

// Enum.TryParse(text, ignoreCase: true) over an enumeration whose member i is names[i]: a
// member's name in any letter case, several joined by "," (their values or-ed together, as
// .NET does), or a number, taken as the value it is. 0 (the simulator's "Unknown") when
// nothing matches.
//   ("vt") -> 2   ("V,F") -> 1 | 5   ("5") -> 5   ("vertex") -> 0
template <std::size_t N>
int parseEnum(std::string_view text, const std::string_view (&names)[N]);

// The same over a list given as pointer and count.
int parseEnum(std::string_view text, const std::string_view* names, std::size_t count);

template <std::size_t N>
int parseEnum(std::string_view text, const std::string_view (&names)[N])
{
    return parseEnum(text, names, N);
}

}  // namespace morvel::dotnet
