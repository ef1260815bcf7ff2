#include "model/JsonWriter.hpp"

#include <algorithm>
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

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t validSequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) {
        return static_cast<unsigned char>(s[k]);
    };
    unsigned char c = byte(i);
    std::size_t length;
    unsigned min;
    unsigned code;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

void JsonWriter::writeEscaped(std::string_view value) {
    static const char hex[] = "0123456789abcdef";
    out_.push_back('"');
    for (std::size_t i = 0; i < value.size();) {
        // Copy the run of text that needs no escaping (plain ASCII and valid UTF-8) in one go.
        std::size_t run = i;
        while (run < value.size()) {
            unsigned char r = static_cast<unsigned char>(value[run]);
            if (r >= 0x80) {
                std::size_t length = validSequenceLength(value, run);
                if (length == 0)
                    break;
                run += length;
                continue;
            }
            if (r < 0x20 || r == '"' || r == '\\')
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
            std::size_t length = validSequenceLength(value, i);
            if (length == 0) {
                out_ += "\xEF\xBF\xBD";
                ++i;
            } else {
                out_.append(value.data() + i, length);
                i += length;
            }
            continue;
        }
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
            if (c < 0x20) {
                out_ += "\\u00";
                out_.push_back(hex[c >> 4]);
                out_.push_back(hex[c & 0x0F]);
            } else {
                out_.push_back(static_cast<char>(c));
            }
        }
        ++i;
    }
    out_.push_back('"');
}

} // namespace pondril
