/*
 * Decides whether a document must be converted before expat reads it. The constructor takes the
 * encoding name from an ASCII XML declaration. It leaves names that expat reads itself, or that
 * ICU cannot open, to the parser. Otherwise it converts the whole text to UTF-8 through ICU, and
 * the first byte sequence that is not valid text ends the conversion with an error giving its line
 * and byte column.
 */
#include "import/XmlEncoding.hpp"

#include "model/Error.hpp"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <expat.h>
#include <memory>

namespace pondril {

namespace {

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Compares ASCII letters case-insensitively and only names of equal length: "utf-8" matches
// "UTF-8".
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
    });
}

// The value of `encoding` in the XML declaration at the very start of the document; empty
// when there is no declaration or it names no encoding. Only a declaration in ASCII bytes is
// read: a document in UTF-16 or with a byte-order mark is the parser's own business.
std::string_view declaredEncoding(std::string_view document) {
    constexpr std::string_view opening = "<?xml";
    // The declaration must start at byte 0 with "<?xml" and whitespace, so a leading byte-order
    // mark or "<?xml-stylesheet" gives no encoding.
    if (document.substr(0, opening.size()) != opening || document.size() <= opening.size() ||
        !isSpace(document[opening.size()]))
        return {};
    const std::size_t close = document.find("?>");
    if (close == std::string_view::npos)
        return {};
    const std::string_view declaration = document.substr(0, close);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    // Moves past the word "encoding". Spaces around "=" are allowed, so encoding = 'GBK' yields
    // GBK.
    at += 8;
    auto skipSpace = [&] {
        while (at < declaration.size() && isSpace(declaration[at]))
            ++at;
    };
    skipSpace();
    if (at >= declaration.size() || declaration[at] != '=')
        return {};
    ++at;
    skipSpace();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return {};
    const char quote = declaration[at++];
    const std::size_t end = declaration.find(quote, at);
    if (end == std::string_view::npos)
        return {};
    // The view points into the document, which must outlive it.
    return declaration.substr(at, end - at);
}

// XML's own rule for an encoding name; nothing else (a path, say) ever reaches ICU's lookup.
bool isEncodingName(std::string_view name) {
    auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    return !name.empty() && name.size() <= 64 && letter(name[0]) &&
           std::all_of(name.begin(), name.end(), [&](char c) {
               return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
           });
}

// The encodings expat reads natively, matched regardless of case; these never reach ICU.
bool readByExpat(std::string_view name) {
    constexpr std::array<std::string_view, 6> own{"UTF-8",    "UTF-16",     "UTF-16BE",
                                                  "UTF-16LE", "ISO-8859-1", "US-ASCII"};
    return std::any_of(own.begin(), own.end(),
                       [&](std::string_view e) { return sameName(e, name); });
}

[[noreturn]] void notText(std::string_view document, std::size_t offset, std::string_view name) {
    const std::size_t lineStart = document.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(document.begin(), document.begin() + offset, '\n'));
    const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1);
    throw Error("XML", XML_ERROR_INVALID_TOKEN,
                "无法解析 XML（第 " + std::to_string(line) + " 行，第 " +
                    std::to_string(column + 1) + " 个字节）：不是有效的 " + std::string(name) +
                    " 文本。");
}

std::string toUtf8(UConverter* from, std::string_view document, std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter utf8(ucnv_open("UTF-8", &status));
    // STOP callbacks make ICU fail at the first invalid or unmappable sequence instead of
    // substituting a character.
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(utf8.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status))
        throw std::bad_alloc();

    // Starts with room for one and a half times the input plus 16 bytes, so 1000 input bytes get
    // 1516.
    std::string out(document.size() + document.size() / 2 + 16, '\0');
    const char* source = document.data();
    char* target = out.data();
    std::array<UChar, 4096> pivot;
    UChar* pivotSource = pivot.data();
    UChar* pivotTarget = pivot.data();
    // reset is true only on the first call. Calls after a full buffer go on from where source,
    // target and the pivot pointers stopped, with the converters' state kept.
    for (bool reset = true;; reset = false) {
        status = U_ZERO_ERROR;
        ucnv_convertEx(utf8.get(), from, &target, out.data() + out.size(), &source,
                       document.data() + document.size(), pivot.data(), &pivotSource, &pivotTarget,
                       pivot.data() + pivot.size(), reset, true, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        const std::size_t used = static_cast<std::size_t>(target - out.data());
        out.resize(out.size() * 2);
        // Growing may move the buffer, so the write position is rebuilt from the count of bytes
        // already written.
        target = out.data() + used;
    }
    if (U_FAILURE(status)) {
        char invalid[32];
        int8_t length = sizeof invalid;
        UErrorCode ignored = U_ZERO_ERROR;
        // source already points past the offending bytes. Subtracting their length, capped at what
        // was consumed, aims the report at their first byte.
        ucnv_getInvalidChars(from, invalid, &length, &ignored);
        const std::size_t consumed = static_cast<std::size_t>(source - document.data());
        notText(document,
                consumed - std::min<std::size_t>(consumed, U_SUCCESS(ignored) ? length : 0), name);
    }
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

} // namespace

XmlInput::XmlInput(std::string_view document) : document_(document) {
    const std::string_view name = declaredEncoding(document);
    // With no declared encoding, a name that breaks XML's rule, or an encoding expat reads itself,
    // utf8_ stays empty and bytes() returns the document unchanged.
    if (!isEncodingName(name) || readByExpat(name))
        return;
    UErrorCode status = U_ZERO_ERROR;
    Converter from(ucnv_open(std::string(name).c_str(), &status));
    if (U_FAILURE(status) || !from)
        return; // unknown to ICU as well: the parser reports it
    utf8_ = toUtf8(from.get(), document, name);
}

} // namespace pondril
