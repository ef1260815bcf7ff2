#pragma once

#include <cassert>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pondril {

// A compact JSON writer: no spaces or line breaks between tokens. Strings are written as
// valid UTF-8 whatever they hold (invalid bytes become U+FFFD), so everything written reads back.
//
// Text beyond ASCII is copied as it comes and checked for valid UTF-8 a stretch of some
// kilobytes of the document at a time, not string by string: the JSON around the strings is
// ASCII, so a stretch is valid exactly when each of its strings is, and replacing each invalid
// part in the stretch gives what replacing it in each string would.
class JsonWriter {
public:
    // A key: plain ASCII that needs no escape, which is checked as the program is compiled.
    class Key {
    public:
        template <std::size_t N> consteval Key(const char (&name)[N]) : text_(name, N - 1) {
            for (char c : text_)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 ||
                    c == '"' || c == '\\')
                    throw "a key must be plain ASCII that needs no escape";
        }
        std::string_view text() const { return text_; }

    private:
        std::string_view text_;
    };

    void beginObject() {
        beforeValue();
        put('{');
    }
    void endObject() {
        put('}');
        needComma_ = true;
    }
    void beginArray() {
        beforeValue();
        put('[');
    }
    void endArray() {
        put(']');
        needComma_ = true;
    }
    void key(Key name) {
        beforeValue();
        char* to = room(name.text().size() + 3);
        *to = '"';
        std::memcpy(to + 1, name.text().data(), name.text().size());
        std::memcpy(to + 1 + name.text().size(), "\":", 2);
        used_ += name.text().size() + 3;
    }
    void string(std::string_view value) {
        beforeValue();
        writeEscaped(value);
        needComma_ = true;
        // Checked while what was just written is still in the cache.
        if (used_ - checked_ >= checkEvery)
            checkUtf8();
    }
    // A string of `size` bytes of printable ASCII without quotes or backslashes (an id, say),
    // which `fill` writes at the place it is given.
    template <class Fill> void plainString(std::size_t size, Fill fill) {
        beforeValue();
        char* to = room(size + 2);
        *to = '"';
        fill(to + 1);
        assert(isPlain(std::string_view(to + 1, size)));
        to[size + 1] = '"';
        used_ += size + 2;
        needComma_ = true;
    }
    void number(double value);
    void boolean(bool value) {
        beforeValue();
        put(value ? std::string_view("true") : std::string_view("false"));
        needComma_ = true;
    }
    // A whole value that is JSON already, as this writer wrote it. It is not copied until the
    // document is handed over, so it must live until `take()`.
    void json(std::string_view value);

    // The whole document handed over; the writer starts afresh.
    std::string take();

private:
    void beforeValue() {
        if (needComma_)
            put(',');
        needComma_ = false;
    }
    // Room for `bytes` more after what was written; the place to write them. Each token asks
    // once for all it needs, so a token never straddles two chunks.
    char* room(std::size_t bytes) {
        if (capacity_ - used_ < bytes)
            nextChunk(bytes);
        return chunk_ + used_;
    }
    void nextChunk(std::size_t bytes);
    // Ends the current part of the document at what the current chunk holds so far.
    void endPart();
    void put(char c) { *room(1) = c, ++used_; }
    void put(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void writeEscaped(std::string_view value);
    // Makes what was written since the last check valid UTF-8.
    void checkUtf8();
    static bool isPlain(std::string_view value);

    // The document is written in chunks, which need no guess at its size, are never copied
    // as it grows and need no clearing. It is a list of parts, stretches of the chunks and the
    // values given as JSON already, joined once when it is handed over.
    static constexpr std::size_t chunkSize = 64 * 1024;
    static constexpr std::size_t checkEvery = 16 * 1024;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::string_view> parts_;
    // The current chunk: its first `used_` bytes of `capacity_` are written, those from
    // `partStart_` on not yet in a part.
    char* chunk_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t partStart_ = 0;
    // The current chunk's first `checked_` bytes are known to be valid UTF-8; after them,
    // `unchecked_` says whether any byte beyond ASCII was written.
    std::size_t checked_ = 0;
    bool unchecked_ = false;
    // A value or a key that follows now needs a comma first: the last thing written was a
    // whole value inside an object or array.
    bool needComma_ = false;
};

} // namespace pondril
