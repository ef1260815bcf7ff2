#include "platform/CaselessMatcher.hpp"

#include "platform/TextFolding.hpp"

#include <algorithm>

namespace pondril {

namespace {

char smallAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Where `needle` first occurs in `haystack` from `from` on, with the haystack's ASCII capitals
// taken as small letters; npos when nowhere.
std::size_t findAsciiCaseless(std::string_view haystack, std::string_view needle,
                              std::size_t from) {
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    for (std::size_t at = from, last = haystack.size() - needle.size(); at <= last; ++at) {
        std::size_t i = 0;
        while (i < needle.size() && smallAscii(haystack[at + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return at;
    }
    return std::string_view::npos;
}

// Whether `needle` occurs in `haystack` ending at a character boundary (not before a combining
// mark); `find` gives the next occurrence from a position on.
template <class Find>
bool foundAtBoundary(std::string_view haystack, std::string_view needle, Find find) {
    for (std::size_t at = find(haystack, needle, 0); at != std::string_view::npos;
         at = find(haystack, needle, at + 1)) {
        if (!startsWithMark(haystack.substr(at + needle.size())))
            return true;
    }
    return false;
}

} // namespace

CaselessMatcher::CaselessMatcher(std::string_view needle)
    : needle_(caselessForm(needle)),
      asciiLetters_(std::any_of(needle_.begin(), needle_.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      })) {}

bool CaselessMatcher::foundIn(std::string_view text) {
    const CaselessText form = caselessView(text, folded_);
    // A needle without ASCII letters finds the same in a text whatever the case of its ASCII
    // letters; one with them compares the text's ASCII capitals as small letters, in place.
    if (form.asciiCapitals && asciiLetters_)
        return foundAtBoundary(form.text, needle_, findAsciiCaseless);
    return foundAtBoundary(form.text, needle_,
                           [](std::string_view haystack, std::string_view needle,
                              std::size_t from) { return haystack.find(needle, from); });
}

} // namespace pondril
