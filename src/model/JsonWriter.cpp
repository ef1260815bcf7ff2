#include "model/JsonWriter.hpp"
#include "model/Utf8.hpp"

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

void JsonWriter::writeEscaped(std::string_view value) {
    static const char hex[] = "0123456789abcdef";
    out_.push_back('"');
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
            // Only an invalid part stops a run: it is written as one U+FFFD.
            out_ += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-utf8SequenceAt(value, i));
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
