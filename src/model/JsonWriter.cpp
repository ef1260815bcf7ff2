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

void JsonWriter::nextChunk(std::size_t bytes) {
    checkUtf8();
    endPart();
    capacity_ = std::max(chunkSize, bytes);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
    chunk_ = chunks_.back().get();
    used_ = checked_ = partStart_ = 0;
}

void JsonWriter::endPart() {
    if (used_ > partStart_)
        parts_.emplace_back(chunk_ + partStart_, used_ - partStart_);
    partStart_ = used_;
}

std::string JsonWriter::take() {
    checkUtf8();
    endPart();
    std::size_t size = 0;
    for (std::string_view part : parts_)
        size += part.size();
    std::string out;
    out.reserve(size);
    for (std::string_view part : parts_)
        out.append(part);
    *this = JsonWriter();
    return out;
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
    checkUtf8();
    endPart();
    parts_.push_back(value);
    needComma_ = true;
}

void JsonWriter::checkUtf8() {
    if (unchecked_) {
        const std::string_view written(chunk_ + checked_, used_ - checked_);
        if (!simdjson::validate_utf8(written.data(), written.size())) {
            const std::string repaired = replacingInvalidUtf8(written);
            used_ = checked_;
            unchecked_ = false;
            if (capacity_ - used_ < repaired.size()) // the unchecked part is moved on whole
                nextChunk(repaired.size());
            std::memcpy(chunk_ + used_, repaired.data(), repaired.size());
            used_ += repaired.size();
        }
        unchecked_ = false;
    }
    checked_ = used_;
}

bool JsonWriter::isPlain(std::string_view value) {
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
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

// Whether any of the eight bytes of `word` needs an escape: a control character, a quote or a
// backslash. Exact in what it reports, not in which byte.
bool needsEscape(std::uint64_t word) {
    constexpr std::uint64_t high = everyByte(0x80);
    auto zeroByte = [](std::uint64_t x) {
        return (x - everyByte(1)) & ~x & high;
    };
    return (((word - everyByte(0x20)) & ~word & high) | // below 0x20
            zeroByte(word ^ everyByte('"')) | zeroByte(word ^ everyByte('\\'))) != 0;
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

namespace {

// Writes the bytes from `p` to `end` at `to`, escaping where needed; where the output ends.
// `seen` collects every byte or'ed together.
char* writeBytes(const char* p, const char* end, char* to, std::uint64_t& seen) {
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        seen |= c;
        if (escapedBytes[c])
            to = writeEscape(c, to);
        else
            *to++ = static_cast<char>(c);
    }
    return to;
}

} // namespace

void JsonWriter::writeEscaped(std::string_view value) {
    // Every input byte takes at most six output bytes (a \u escape), so the room is made once
    // and written into directly.
    char* to = room(value.size() * 6 + 2);
    char* const start = to;
    *to++ = '"';
    const char* p = value.data();
    const char* const end = p + value.size();
    std::uint64_t seen = 0; // every byte or'ed together, by position in a word
    // Runs that need no escape are copied eight bytes at a time.
    bool lastWordCopied = false;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        seen |= word;
        lastWordCopied = !needsEscape(word);
        if (lastWordCopied) {
            std::memcpy(to, &word, 8);
            to += 8;
        } else {
            to = writeBytes(p, p + 8, to, seen);
        }
        p += 8;
    }
    if (p != end) {
        const auto rest = static_cast<std::size_t>(end - p);
        std::uint64_t word;
        // The last eight bytes, overlapping the word before, which went out as it was.
        if (lastWordCopied && (std::memcpy(&word, end - 8, 8), !needsEscape(word))) {
            seen |= word;
            std::memcpy(to - (8 - rest), &word, 8);
            to += rest;
        } else {
            to = writeBytes(p, end, to, seen);
        }
    }
    *to++ = '"';
    used_ += static_cast<std::size_t>(to - start);
    if (seen & everyByte(0x80))
        unchecked_ = true;
}

} // namespace pondril
