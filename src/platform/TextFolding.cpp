#include "platform/TextFolding.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace pondril {

namespace {

icu::StringPiece piece(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

icu::UnicodeSet frozen(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern, -1, US_INV), status);
    set.freeze();
    return set;
}

// A bit for each BMP scalar beyond ASCII.
class BmpTable {
public:
    template <class Keep> explicit BmpTable(Keep keep) {
        for (UChar32 c = 0x80; c < 0x10000; ++c)
            if (!U_IS_SURROGATE(c) && keep(c))
                bits_[static_cast<std::size_t>(c) >> 6] |= std::uint64_t{1} << (c & 63);
    }
    bool has(std::uint32_t c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }

private:
    std::array<std::uint64_t, 1024> bits_{};
};

// Scalars that lower-casing leaves alone, whatever surrounds them. A text made only of these
// (and ASCII) lower-cases by changing its ASCII capitals; most Chinese text is like that.
const BmpTable& lowerStable() {
    static const BmpTable table(
        [](UChar32 c) { return !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED); });
    return table;
}

// Scalars that case folding leaves alone and that never combine with a neighbour under
// normalization: a text made only of these (and ASCII) is already in caseless form once its
// ASCII capitals are made small.
const BmpTable& foldStable() {
    static const BmpTable table([](UChar32 c) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        return U_SUCCESS(status) && !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED) &&
               (U_GET_GC_MASK(c) & U_GC_M_MASK) == 0 && nfc->isInert(c);
    });
    return table;
}

// Eight ASCII bytes with their capitals made small.
std::uint64_t lowerAscii8(std::uint64_t x) {
    constexpr std::uint64_t high = 0x8080808080808080ull;
    std::uint64_t atLeastA = (x + 0x3F3F3F3F3F3F3F3Full) & high;
    std::uint64_t beyondZ = (x + 0x2525252525252525ull) & high;
    return x | ((atLeastA & ~beyondZ) >> 2);
}

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Writes the text with its ASCII capitals made small into `out`, when every other scalar is
// one that `stable` keeps as it is; otherwise returns false and `out` is unspecified.
bool quickLowerInto(std::string_view text, const BmpTable& stable, std::string& out) {
    out.resize(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    char* o = out.data();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t x;
            std::memcpy(&x, p, 8);
            if ((x & 0x8080808080808080ull) == 0) {
                x = lowerAscii8(x);
                std::memcpy(o, &x, 8);
                p += 8;
                o += 8;
                continue;
            }
        }
        unsigned char b = *p;
        if (b < 0x80) {
            *o++ = static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
            ++p;
            continue;
        }
        std::uint32_t c;
        std::size_t length;
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && isContinuation(p[1])) {
            c = (std::uint32_t{b} & 0x1F) << 6 | (p[1] & 0x3F);
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && isContinuation(p[1]) &&
                   isContinuation(p[2])) {
            c = (std::uint32_t{b} & 0x0F) << 12 | (std::uint32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
            length = 3;
            if (c < 0x800)
                return false; // overlong
        } else {
            return false; // beyond the BMP, or not well-formed
        }
        if (!stable.has(c))
            return false;
        std::memcpy(o, p, length);
        p += length;
        o += length;
    }
    return true;
}

} // namespace

void lowerCaseInto(std::string_view text, std::string& out) {
    if (quickLowerInto(text, lowerStable(), out))
        return;
    out.clear();
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, piece(text), sink, nullptr, status);
}

std::string lowerCased(std::string_view text) {
    std::string out;
    lowerCaseInto(text, out);
    return out;
}

void caselessFormInto(std::string_view text, std::string& out) {
    if (quickLowerInto(text, foldStable(), out))
        return;
    out.clear();
    UErrorCode status = U_ZERO_ERROR;
    {
        icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece(text), sink, nullptr, status);
    }
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc->isNormalizedUTF8(piece(out), status))
        return;
    std::string composed;
    icu::StringByteSink<std::string> sink(&composed, static_cast<int32_t>(out.size()));
    status = U_ZERO_ERROR;
    nfc->normalizeUTF8(0, piece(out), sink, nullptr, status);
    if (U_SUCCESS(status))
        out.swap(composed);
}

std::string caselessForm(std::string_view text) {
    std::string out;
    caselessFormInto(text, out);
    return out;
}

std::string_view trimmedWhitespace(std::string_view text) {
    static const icu::UnicodeSet space = frozen("[:White_Space:]");
    auto length = static_cast<int32_t>(text.size());
    int32_t begin = space.spanUTF8(text.data(), length, USET_SPAN_SIMPLE);
    if (begin == length)
        return text.substr(0, 0);
    int32_t end = space.spanBackUTF8(text.data(), length, USET_SPAN_SIMPLE);
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool hasLetterMarkOrNumber(std::string_view text) {
    static const icu::UnicodeSet alphanumeric = frozen("[[:L:][:M:][:N:]]");
    return static_cast<std::size_t>(alphanumeric.spanUTF8(text.data(),
                                                          static_cast<int32_t>(text.size()),
                                                          USET_SPAN_NOT_CONTAINED)) < text.size();
}

bool startsWithMark(std::string_view text) {
    if (text.empty())
        return false;
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    return c >= 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

} // namespace pondril
