#pragma once

#include <cstring>
#include <string>
#include <string_view>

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
    // A whole value that is JSON already, as this writer wrote it.
    void json(std::string_view value);

    // The document so far, and the whole document handed over.
    std::string text() const { return out_.substr(0, used_); }
    std::string take();
    void reserve(std::size_t bytes) { room(bytes); }

private:
    void beforeValue() {
        if (needComma_)
            put(',');
        needComma_ = false;
    }
    // Room for `bytes` more after what was written; the place to write them.
    char* room(std::size_t bytes) {
        if (out_.size() - used_ < bytes)
            grow(bytes);
        return out_.data() + used_;
    }
    void grow(std::size_t bytes);
    void put(char c) { *room(1) = c, ++used_; }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void writeEscaped(std::string_view value);
    // Writes the rest of a string from `p`: any bytes; invalid parts become U+FFFD.
    char* writeRepairing(std::string_view value, char* to);

    // Written bytes are the first `used_` of `out_`; the rest is room to write into.
    std::string out_;
    std::size_t used_ = 0;
    // A value or a key that follows now needs a comma first: the last thing written was a
    // whole value inside an object or array.
    bool needComma_ = false;
};

} // namespace pondril
