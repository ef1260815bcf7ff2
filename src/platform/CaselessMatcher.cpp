#include "platform/CaselessMatcher.hpp"

#include "platform/TextFolding.hpp"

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

CaselessMatcher::CaselessMatcher(std::string_view needle) : needle_(caselessForm(needle)) {}

bool CaselessMatcher::foundIn(std::string_view text) {
    caselessFormInto(text, folded_);
    return foundAtBoundary(folded_, needle_);
}

} // namespace pondril
