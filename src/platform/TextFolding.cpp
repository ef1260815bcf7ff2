#include "platform/TextFolding.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        keepsCjk_ = true;
        for (std::uint32_t c = 0x4000; c <= 0x9FFF; ++c)
            keepsCjk_ = keepsCjk_ && has(c);
    }
    bool has(std::uint32_t c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
    // Whether the table has every scalar from U+4000 to U+9FFF: CJK ideographs and hexagram
    // symbols, the three-byte sequences led by E4 to E9.
    bool keepsCjk() const { return keepsCjk_; }

private:
    std::array<std::uint64_t, 1024> bits_{};
    bool keepsCjk_ = false;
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

// Whether any of eight ASCII bytes is a capital.
bool hasAsciiCapital8(std::uint64_t x) {
    constexpr std::uint64_t high = 0x8080808080808080ull;
    std::uint64_t atLeastA = (x + 0x3F3F3F3F3F3F3F3Full) & high;
    std::uint64_t beyondZ = (x + 0x2525252525252525ull) & high;
    return (atLeastA & ~beyondZ) != 0;
}

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// What a quick look tells of a text's lower-cased or caseless form.
enum class Quick {
    same,          // the text itself
    asciiCapitals, // the text with its ASCII capitals made small
    unknown,       // only ICU can tell: some scalar is not one that the table keeps as it is
};

// The quick look at well-formed text whose bytes beyond ASCII all belong to scalars from
// U+4000 to U+9FFF (most Chinese text with Latin words), sixteen bytes at a time; unknown for
// any other text.
Quick cjkLook(std::string_view text) {
#if defined(__SSE2__)
    // Bytes compare as signed: 80..BF are -128..-65, C0..FF are -64..-1, E4..E9 are -28..-23.
    const __m128i beforeLead = _mm_set1_epi8(-65), firstLead = _mm_set1_epi8(-64);
    const __m128i zero = _mm_setzero_si128();
    const __m128i beforeCjk = _mm_set1_epi8(-29), afterCjk = _mm_set1_epi8(-22);
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1);
    std::uint32_t carried = 0; // continuation bytes the last block's leads expect in the next
    std::uint32_t capitals = 0;
    // Looks at the bytes of `v` from index `from` on; the ones before were looked at already.
    auto look = [&](__m128i v, unsigned from) {
        __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, beforeLead), _mm_cmplt_epi8(v, zero));
        __m128i cjk = _mm_and_si128(_mm_cmpgt_epi8(v, beforeCjk), _mm_cmplt_epi8(v, afterCjk));
        if ((static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(cjk, lead))) >> from) !=
            0)
            return false;
        // Well-formed: each lead is followed by exactly two continuation bytes, and those are
        // the only continuation bytes. Past the text's end the padding holds none.
        const unsigned width = 16 - from;
        const std::uint32_t leads = static_cast<std::uint32_t>(_mm_movemask_epi8(cjk)) >> from;
        const std::uint32_t continuations =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, firstLead))) >> from;
        const std::uint32_t expected = (leads << 1) | (leads << 2) | carried;
        if (continuations != (expected & ((std::uint32_t{1} << width) - 1)) ||
            (leads & expected) != 0)
            return false;
        carried = expected >> width;
        __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
        capitals |= static_cast<std::uint32_t>(_mm_movemask_epi8(capital)) >> from;
        return true;
    };
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 16; p += 16)
        if (!look(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 0))
            return Quick::unknown;
    if (const auto left = static_cast<std::size_t>(end - p); left > 0) {
        bool looked;
        if (text.size() >= 16) {
            // The text's last sixteen bytes, of which only the last `left` are new.
            looked = look(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)),
                          static_cast<unsigned>(16 - left));
        } else {
            // A short text, copied into a zeroed block by fixed-size moves that overlap.
            alignas(16) char padded[16] = {};
            if (left >= 8) {
                std::memcpy(padded, p, 8);
                std::memcpy(padded + left - 8, p + left - 8, 8);
            } else if (left >= 4) {
                std::memcpy(padded, p, 4);
                std::memcpy(padded + left - 4, p + left - 4, 4);
            } else {
                for (std::size_t i = 0; i < left; ++i)
                    padded[i] = p[i];
            }
            looked = look(_mm_load_si128(reinterpret_cast<const __m128i*>(padded)), 0);
        }
        if (!looked)
            return Quick::unknown;
    }
    if (carried != 0)
        return Quick::unknown;
    return capitals != 0 ? Quick::asciiCapitals : Quick::same;
#else
    (void)text;
    return Quick::unknown;
#endif
}

// Looks at every scalar of the text, reading it only: most texts need nothing written at all.
Quick quickLook(std::string_view text, const BmpTable& stable) {
    if (stable.keepsCjk())
        if (Quick look = cjkLook(text); look != Quick::unknown)
            return look;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    bool capitals = false;
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t x;
            std::memcpy(&x, p, 8);
            if ((x & 0x8080808080808080ull) == 0) {
                capitals = capitals || hasAsciiCapital8(x);
                p += 8;
                continue;
            }
        }
        unsigned char b = *p;
        if (b < 0x80) {
            capitals = capitals || (b >= 'A' && b <= 'Z');
            ++p;
            continue;
        }
        std::uint32_t c;
        if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && isContinuation(p[1])) {
            c = (std::uint32_t{b} & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && isContinuation(p[1]) &&
                   isContinuation(p[2])) {
            c = (std::uint32_t{b} & 0x0F) << 12 | (std::uint32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
            if (c < 0x800)
                return Quick::unknown; // overlong
        } else {
            return Quick::unknown; // beyond the BMP, or not well-formed
        }
        if (!stable.has(c))
            return Quick::unknown;
    }
    return capitals ? Quick::asciiCapitals : Quick::same;
}

// Writes the text into `out` when a quick look tells its form; false when it cannot.
bool quickFormInto(std::string_view text, Quick look, std::string& out) {
    if (look == Quick::unknown)
        return false;
    out.assign(text);
    if (look == Quick::asciiCapitals)
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
    return true;
}

// Full case folding and canonical composition over ICU.
void icuCaselessFormInto(std::string_view text, std::string& out) {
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

} // namespace

void lowerCaseInto(std::string_view text, std::string& out) {
    if (quickFormInto(text, quickLook(text, lowerStable()), out))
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
    if (!quickFormInto(text, quickLook(text, foldStable()), out))
        icuCaselessFormInto(text, out);
}

CaselessText caselessView(std::string_view text, std::string& buffer) {
    switch (quickLook(text, foldStable())) {
    case Quick::same:
        return {text, false};
    case Quick::asciiCapitals:
        return {text, true};
    case Quick::unknown:
        break;
    }
    icuCaselessFormInto(text, buffer);
    return {buffer, false};
}

std::string caselessForm(std::string_view text) {
    std::string out;
    caselessFormInto(text, out);
    return out;
}

std::string_view trimmedWhitespace(std::string_view text) {
    // Most texts begin and end with an ASCII character that is no space: nothing to trim.
    auto asciiSolid = [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D);
    };
    if (!text.empty() && asciiSolid(text.front()) && asciiSolid(text.back()))
        return text;
    static const icu::UnicodeSet space = frozen("[:White_Space:]");
    auto length = static_cast<int32_t>(text.size());
    int32_t begin = space.spanUTF8(text.data(), length, USET_SPAN_SIMPLE);
    if (begin == length)
        return text.substr(0, 0);
    int32_t end = space.spanBackUTF8(text.data(), length, USET_SPAN_SIMPLE);
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool hasLetterMarkOrNumber(std::string_view text) {
    // An ASCII prefix answers for itself: ASCII letters and digits count, nothing else in
    // ASCII does.
    std::size_t ascii = 0;
    for (; ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80; ++ascii) {
        char c = text[ascii];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    }
    if (ascii == text.size())
        return false;
    text.remove_prefix(ascii);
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
