#include "model/JsonWriter.hpp"
#include "model/Utf8.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace pondril {

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_.push_back(',');
        first_.back() = false;
    }
}

void JsonWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    first_.push_back(true);
}

void JsonWriter::endObject() {
    out_.push_back('}');
    first_.pop_back();
}

void JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    first_.push_back(true);
}

void JsonWriter::endArray() {
    out_.push_back(']');
    first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    beforeValue();
    writeEscaped(name);
    out_.push_back(':');
    afterKey_ = true;
}

void JsonWriter::string(std::string_view value) {
    beforeValue();
    writeEscaped(value);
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
    out_.append(buffer, result.ptr);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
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

} // namespace

void JsonWriter::writeEscaped(std::string_view value) {
    out_.push_back('"');
    // Runs that need no escape are appended whole. Plain ASCII is taken as it comes; at the
    // first byte beyond it, the rest is checked for valid UTF-8 at once (SIMD), and unless it
    // holds invalid parts only the escapes are left to look for.
    const char* p = value.data();
    const char* const end = p + value.size();
    bool checked = false;
    while (p < end) {
        const char* run = p;
        while (p < end && !escapedBytes[static_cast<unsigned char>(*p)] &&
               (checked || static_cast<unsigned char>(*p) < 0x80))
            ++p;
        out_.append(run, static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        if (static_cast<unsigned char>(*p) >= 0x80) {
            const auto rest = static_cast<std::size_t>(end - p);
            if (!simdjson::validate_utf8(p, rest)) {
                appendRepairing(std::string_view(p, rest));
                break;
            }
            checked = true;
            continue;
        }
        appendEscape(static_cast<unsigned char>(*p));
        ++p;
    }
    out_.push_back('"');
}

void JsonWriter::appendRepairing(std::string_view value) {
    for (std::size_t i = 0; i < value.size();) {
        // Copy the run of text that needs no escaping (plain ASCII and valid UTF-8) in one go.
        std::size_t run = i;
        while (run < value.size()) {
            unsigned char r = static_cast<unsigned char>(value[run]);
            if (r >= 0x80) {
                int length = utf8SequenceAt(value, run);
                if (length < 0)
                    break;
                run += static_cast<std::size_t>(length);
                continue;
            }
            if (escapedBytes[r])
                break;
            ++run;
        }
        if (run > i) {
            out_.append(value.data() + i, run - i);
            i = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            // Only an invalid part stops a run: it is written as one U+FFFD.
            out_ += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-utf8SequenceAt(value, i));
            continue;
        }
        appendEscape(c);
        ++i;
    }
}

void JsonWriter::appendEscape(unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    switch (c) {
    case '"':
        out_ += "\\\"";
        break;
    case '\\':
        out_ += "\\\\";
        break;
    case '\n':
        out_ += "\\n";
        break;
    case '\r':
        out_ += "\\r";
        break;
    case '\t':
        out_ += "\\t";
        break;
    case '\b':
        out_ += "\\b";
        break;
    case '\f':
        out_ += "\\f";
        break;
    default:
        out_ += "\\u00";
        out_.push_back(hex[c >> 4]);
        out_.push_back(hex[c & 0x0F]);
    }
}

} // namespace pondril
