#include "model/JsonNumbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pondril {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters that may stand right before a value and right after one.
bool mayPrecedeValue(char c) {
    return isSpace(c) || c == '[' || c == ',' || c == ':';
}
bool mayFollowValue(char c) {
    return isSpace(c) || c == ']' || c == ',' || c == '}';
}

bool isNumberChar(char c) {
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The length of the number at the start of `text` by the JSON grammar, or 0 when none is there.
std::size_t numberLength(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < n && text[i] == '-')
        ++i;
    if (i < n && text[i] == '0')
        ++i;
    else if (!digits())
        return 0;
    if (i < n && text[i] == '.' && (++i, !digits()))
        return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return 0;
    }
    return i;
}

// Whether a number that no double holds is too large rather than too small: the power of ten of
// its first significant digit is not negative. `number` is grammatical.
bool tooLarge(std::string_view number) {
    const std::size_t sign = number[0] == '-' ? 1 : 0;
    const std::size_t dot = std::min(number.find('.'), number.size());
    const std::size_t e = std::min(number.find_first_of("eE"), number.size());
    const std::size_t integerEnd = std::min(dot, e);
    const std::size_t fractionEnd = dot < e ? e : dot;
    // The power of ten of the first significant digit, before the exponent.
    std::int64_t power;
    const std::size_t first = number.find_first_not_of('0', sign);
    if (first < integerEnd) {
        power = static_cast<std::int64_t>(integerEnd - first) - 1;
    } else {
        const std::size_t digit = number.find_first_not_of('0', dot + 1);
        if (dot == number.size() || digit >= fractionEnd)
            return false; // zero, which every double range holds
        power = -static_cast<std::int64_t>(digit - dot);
    }
    if (e < number.size()) {
        constexpr std::int64_t cap = std::int64_t(1) << 40; // far past any double's power
        std::size_t i = e + 1;
        const bool negative = number[i] == '-';
        i += number[i] == '-' || number[i] == '+';
        std::int64_t exponent = 0;
        for (; i < number.size(); ++i)
            exponent = std::min(cap, exponent * 10 + (number[i] - '0'));
        power += negative ? -exponent : exponent;
    }
    return power >= 0;
}

// A number of the document that simdjson refuses, and what takes its place.
struct Replacement {
    std::size_t begin, end;
    bool beyond;  // beyond the double range: written as the document's marker
    double value; // otherwise the nearest double
};

// The shortest digits that read back as `value`, with an exponent, so that no reader takes
// them for an integer.
std::string doubleText(double value) {
    char buffer[32];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return std::string(buffer, result.ptr);
}

struct Scan {
    std::vector<Replacement> replacements;
    std::vector<double> large; // the finite values near the top of the range, for the marker
};

// Looks at one grammatical number that stands alone as a value.
void look(std::string_view json, std::size_t begin, std::size_t end, Scan& scan) {
    const std::string_view number = json.substr(begin, end - begin);
    const char* first = number.data();
    const char* last = first + number.size();
    const bool integer = number.find_first_of(".eE") == std::string_view::npos;
    if (integer) {
        std::int64_t asSigned;
        std::uint64_t asUnsigned;
        if (number[0] == '-' ? std::from_chars(first, last, asSigned).ec == std::errc()
                             : std::from_chars(first, last, asUnsigned).ec == std::errc())
            return;
    }
    double value;
    auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc()) {
        if (std::fabs(value) >= 1e308)
            scan.large.push_back(std::fabs(value));
        if (integer)
            scan.replacements.push_back({begin, end, false, value});
        return;
    }
    // Out of range: simdjson reads a number too small for a double as zero, as it should.
    if (tooLarge(number))
        scan.replacements.push_back({begin, end, true, 0});
}

Scan scanNumbers(std::string_view json) {
    Scan scan;
    const std::size_t n = json.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = json[i];
        if (c == '"') {
            for (++i; i < n && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            ++i;
            continue;
        }
        if (!isNumberChar(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && isNumberChar(json[end]))
            ++end;
        const bool alone =
            (i == 0 || mayPrecedeValue(json[i - 1])) && (end == n || mayFollowValue(json[end]));
        if (alone && numberLength(json.substr(i, end - i)) == end - i)
            look(json, i, end, scan);
        i = end;
    }
    return scan;
}

// The largest double that no number of the document equals.
double unusedMarker(std::vector<double> large) {
    std::sort(large.begin(), large.end());
    double marker = std::numeric_limits<double>::max();
    while (std::binary_search(large.begin(), large.end(), marker))
        marker = std::nextafter(marker, 0.0);
    return marker;
}

} // namespace

ParsedJson parseJson(simdjson::dom::parser& parser, std::string_view json, bool padded) {
    ParsedJson parsed;
    parsed.error = parser.parse(json.data(), json.size(), !padded).get(parsed.root);
    // Any failure of the parse may stem from such a number, whatever the version's error code
    // for it; a document without one keeps its first error.
    if (parsed.error == simdjson::SUCCESS || parsed.error == simdjson::MEMALLOC ||
        parsed.error == simdjson::CAPACITY)
        return parsed;
    const Scan scan = scanNumbers(json);
    if (scan.replacements.empty())
        return parsed;

    const bool anyBeyond = std::any_of(scan.replacements.begin(), scan.replacements.end(),
                                       [](const Replacement& r) { return r.beyond; });
    if (anyBeyond)
        parsed.beyondRange = unusedMarker(scan.large);
    const std::string marker = anyBeyond ? doubleText(parsed.beyondRange) : std::string();
    std::string text;
    text.reserve(json.size() + 32 * scan.replacements.size());
    std::size_t copied = 0;
    for (const Replacement& r : scan.replacements) {
        text.append(json.substr(copied, r.begin - copied));
        text.append(r.beyond ? marker : doubleText(r.value));
        copied = r.end;
    }
    text.append(json.substr(copied));
    parsed.root = {};
    parsed.error = parser.parse(text).get(parsed.root);
    return parsed;
}

} // namespace pondril
