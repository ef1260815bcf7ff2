#pragma once

#include <string>
#include <string_view>

// Text transformations over ICU for UTF-8 strings. No Qt: used by the pure library code.
namespace pondril {

// Full Unicode lower-casing with the root locale's rules (no language-specific mappings).
std::string lowerCased(std::string_view text);
// The same, written into `out` (its old content is replaced), so callers can reuse a buffer.
void lowerCaseInto(std::string_view text, std::string& out);

// The form in which texts are compared without regard to case: full default case folding,
// then canonical composition, so that a precomposed and a decomposed accent compare equal.
// Accents, widths and scripts are left as they are.
std::string caselessForm(std::string_view text);
void caselessFormInto(std::string_view text, std::string& out);
// A text as it is compared without regard to case.
struct CaselessText {
    std::string_view text;
    // Whether `text` still holds ASCII capitals, which its caseless form has as small letters:
    // byte for byte, the form is `text` with its ASCII letters made small.
    bool asciiCapitals = false;
};
// The caseless form as a view, written nowhere for most texts: `text` itself when it already is
// in that form or differs from it only in ASCII capitals, else `buffer` with the form written
// into it.
CaselessText caselessView(std::string_view text, std::string& buffer);

// The text without Unicode white space and line breaks at either end.
std::string_view trimmedWhitespace(std::string_view text);

// Whether any scalar of the text is a letter, a mark or a number.
bool hasLetterMarkOrNumber(std::string_view text);

// Whether the text begins with a combining mark, which belongs to the character before it.
bool startsWithMark(std::string_view text);

} // namespace pondril
