#pragma once

#include <string>
#include <string_view>

// Case-insensitive containment of one needle in many texts, over ICU case folding.
namespace pondril {

// Finds a needle in texts compared without regard to letter case (full Unicode case folding);
// accents, widths and scripts stay distinct. The needle is folded once; a text already in
// caseless form is searched as it is, and any other is folded into a reused buffer, so testing
// a text allocates nothing once the buffer has grown.
class CaselessMatcher {
public:
    explicit CaselessMatcher(std::string_view needle);

    bool emptyNeedle() const { return needle_.empty(); }
    // Whether `text` contains the needle. A match must end at a character boundary: the needle
    // "e" is not found in an "e" that carries a combining accent.
    bool foundIn(std::string_view text);

private:
    std::string needle_;
    bool asciiLetters_; // whether the needle has any, so that ASCII capitals of a text matter
    std::string folded_;
};

} // namespace pondril
