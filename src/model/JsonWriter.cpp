#include "model/JsonWriter.hpp"
#include "model/Utf8.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pondril {

void JsonWriter::grow(std::size_t bytes) {
    out_.resize(std::max(out_.size() * 2, used_ + bytes + 4096));
}

std::string JsonWriter::take() {
    out_.resize(used_);
    used_ = 0;
    needComma_ = false;
    return std::move(out_);
}

void JsonWriter::beginObject() {
    beforeValue();
    put('{');
}

void JsonWriter::endObject() {
    put('}');
    needComma_ = true;
}

void JsonWriter::beginArray() {
    beforeValue();
    put('[');
}

void JsonWriter::endArray() {
    put(']');
    needComma_ = true;
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    writeEscaped(name);
    put(':');
}

void JsonWriter::string(std::string_view value) {
    beforeValue();
    writeEscaped(value);
    needComma_ = true;
}

void JsonWriter::number(double value) {
    beforeValue();
    if (!std::isfinite(value))
        value = 0; // JSON has no infinities; no stored value of ours is ever one
    char buffer[32];
    // The shortest digits that read back as the same double.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Those may come out as a plain integer, which JSON readers take for an integer: one such
    // as 18446744073709551616 is rejected as out of the 64-bit range, and -0 reads back as 0.
    // An exponent keeps such a number a double.
    if ((std::fabs(value) >= 0x1p63 || (value == 0 && std::signbit(value))) &&
        std::find_if(buffer, result.ptr, [](char c) { return c == '.' || c == 'e'; }) == result.ptr)
        result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    put(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    needComma_ = true;
}

void JsonWriter::json(std::string_view value) {
    beforeValue();
    put(value);
    needComma_ = true;
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    put(value ? std::string_view("true") : std::string_view("false"));
    needComma_ = true;
}

namespace {

// The bytes that valid UTF-8 text cannot carry into a JSON string as they are.
constexpr std::array<bool, 256> escapedBytes = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

constexpr std::uint64_t everyByte(unsigned char c) {
    return 0x0101010101010101ULL * c;
}

// Whether any of the eight bytes of `word` needs a look of its own: a control character, a
// quote or a backslash, and while the text is not yet known to be valid UTF-8 any byte beyond
// ASCII. Exact in what it reports, not in which byte.
bool needsLook(std::uint64_t word, bool checked) {
    constexpr std::uint64_t high = everyByte(0x80);
    auto zeroByte = [](std::uint64_t x) {
        return (x - everyByte(1)) & ~x & high;
    };
    std::uint64_t flagged = ((word - everyByte(0x20)) & ~word & high) | // below 0x20
                            zeroByte(word ^ everyByte('"')) | zeroByte(word ^ everyByte('\\'));
    if (!checked)
        flagged |= word & high;
    return flagged != 0;
}

// The escape of one of the escaped ASCII bytes, written at `to`; where it ends.
char* writeEscape(unsigned char c, char* to) {
    static const char hex[] = "0123456789abcdef";
    const char* shortForm = nullptr;
    switch (c) {
    case '"':
        shortForm = "\\\"";
        break;
    case '\\':
        shortForm = "\\\\";
        break;
    case '\n':
        shortForm = "\\n";
        break;
    case '\r':
        shortForm = "\\r";
        break;
    case '\t':
        shortForm = "\\t";
        break;
    case '\b':
        shortForm = "\\b";
        break;
    case '\f':
        shortForm = "\\f";
        break;
    }
    if (shortForm) {
        std::memcpy(to, shortForm, 2);
        return to + 2;
    }
    std::memcpy(to, "\\u00", 4);
    to[4] = hex[c >> 4];
    to[5] = hex[c & 0x0F];
    return to + 6;
}

} // namespace

void JsonWriter::writeEscaped(std::string_view value) {
    // Every input byte takes at most six output bytes (a \u escape; a U+FFFD takes three for
    // at least one), so the room is made once and written into directly.
    char* to = room(value.size() * 6 + 2);
    char* const start = to;
    *to++ = '"';
    // Runs that need no escape are copied eight bytes at a time. Plain ASCII is taken as it
    // comes; at the first byte beyond it the rest is checked for valid UTF-8 at once (SIMD),
    // and unless it holds invalid parts only the escapes are left to look for.
    const char* p = value.data();
    const char* const end = p + value.size();
    bool checked = false;
    while (p < end) {
        for (std::uint64_t word; end - p >= 8; p += 8, to += 8) {
            std::memcpy(&word, p, 8);
            if (needsLook(word, checked))
                break;
            std::memcpy(to, &word, 8);
        }
        while (p < end && !escapedBytes[static_cast<unsigned char>(*p)] &&
               (checked || static_cast<unsigned char>(*p) < 0x80))
            *to++ = *p++;
        if (p == end)
            break;
        if (static_cast<unsigned char>(*p) >= 0x80) {
            const auto rest = static_cast<std::size_t>(end - p);
            if (!simdjson::validate_utf8(p, rest)) {
                to = writeRepairing(std::string_view(p, rest), to);
                break;
            }
            checked = true;
            continue;
        }
        to = writeEscape(static_cast<unsigned char>(*p++), to);
    }
    *to++ = '"';
    used_ += static_cast<std::size_t>(to - start);
}

char* JsonWriter::writeRepairing(std::string_view value, char* to) {
    for (std::size_t i = 0; i < value.size();) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x80) {
            to = escapedBytes[c] ? writeEscape(c, to) : (*to++ = static_cast<char>(c), to);
            ++i;
            continue;
        }
        int length = utf8SequenceAt(value, i);
        if (length > 0) {
            std::memcpy(to, value.data() + i, static_cast<std::size_t>(length));
            to += length;
            i += static_cast<std::size_t>(length);
        } else {
            // Each maximal invalid part is written as one U+FFFD.
            std::memcpy(to, "\xEF\xBF\xBD", 3);
            to += 3;
            i += static_cast<std::size_t>(-length);
        }
    }
    return to;
}

} // namespace pondril
