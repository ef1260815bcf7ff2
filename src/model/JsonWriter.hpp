#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pondril {

// A compact JSON writer: no spaces or line breaks between tokens. Strings are written as
// valid UTF-8 whatever they hold (invalid bytes become U+FFFD), so everything written reads back.
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void string(std::string_view value);
    void number(double value);
    void boolean(bool value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }
    void reserve(std::size_t bytes) { out_.reserve(bytes); }

private:
    void beforeValue();
    void writeEscaped(std::string_view value);
    void appendRepairing(std::string_view value); // any bytes; invalid parts become U+FFFD
    void appendEscape(unsigned char c);           // one of the escaped ASCII bytes

    std::string out_;
    std::vector<bool> first_; // per open container: nothing written into it yet
    bool afterKey_ = false;
};

} // namespace pondril
