#include "platform/CaselessMatcher.hpp"

#include "platform/TextFolding.hpp"

#include <algorithm>

namespace pondril {

namespace {

bool foundAtBoundary(std::string_view haystack, std::string_view needle) {
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + 1)) {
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
    return foundAtBoundary(caselessView(text, folded_, !asciiLetters_), needle_);
}

} // namespace pondril
