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
// The caseless form as a view: `text` itself when it already is in that form (most texts are),
// else `buffer` with the form written into it. With `keepAsciiCapitals`, a text that differs
// from its form only in ASCII capitals is given as it is too: a needle without ASCII letters
// finds the same matches in both.
std::string_view caselessView(std::string_view text, std::string& buffer,
                              bool keepAsciiCapitals = false);

// The text without Unicode white space and line breaks at either end.
std::string_view trimmedWhitespace(std::string_view text);

// Whether any scalar of the text is a letter, a mark or a number.
bool hasLetterMarkOrNumber(std::string_view text);

// Whether the text begins with a combining mark, which belongs to the character before it.
bool startsWithMark(std::string_view text);

} // namespace pondril
