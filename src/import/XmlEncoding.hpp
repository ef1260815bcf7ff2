#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pondril {

// A document as the XML parser is to read it. expat itself reads UTF-8, UTF-16, ISO-8859-1 and
// US-ASCII. A document whose declaration names another encoding that ICU converts (GBK, GB2312,
// GB18030, Big5, Shift_JIS, windows-1252 …) is converted to UTF-8 whole, and the parser is then
// told to read UTF-8 whatever the declaration says. The whole text is converted up front rather
// than through expat's unknown-encoding handler: that handler takes only encodings whose
// sequence length follows from the first byte and whose characters all lie in the BMP, which
// GB18030 (four-byte sequences after a two-byte lead) and Big5-HKSCS do not satisfy.
// An encoding ICU does not know either is left to the parser, which fails with its own error.
class XmlInput {
public:
    // Throws an Error when the document holds bytes that are not text in its declared encoding.
    explicit XmlInput(std::string_view document);

    std::string_view bytes() const { return utf8_ ? std::string_view(*utf8_) : document_; }
    // The encoding to hand to the parser, overriding the declaration; none to follow the
    // document.
    const char* encoding() const { return utf8_ ? "UTF-8" : nullptr; }

private:
    std::string_view document_;
    std::optional<std::string> utf8_;
};

} // namespace pondril
