#pragma once

#include "model/Error.hpp"
#include "model/Library.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pondril::fuzz {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run with a message; libFuzzer keeps the input as a finding.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline bool same(const Forest& a, const Forest& b) {
    return a == b;
}

inline bool same(const Record& a, const Record& b) {
    return a.id == b.id && a.title == b.title && a.roots == b.roots && a.updated == b.updated &&
           a.created == b.created;
}

inline bool same(const Library& a, const Library& b) {
    if (a.active != b.active || a.records.size() != b.records.size())
        return false;
    for (std::size_t i = 0; i < a.records.size(); ++i)
        if (!same(a.records[i], b.records[i]))
            return false;
    return true;
}

// Feeds one input to a decoder. A clean Error is the expected outcome for bad input; any other
// exception escapes and counts as a finding. When the input decodes, what the program writes
// for the value must read back as the same value: a save must never produce a file that the
// next start-up rejects or reads differently.
template <typename Decode, typename Encode>
void decodeAndRoundTrip(std::string_view input, Decode decode, Encode encode) {
    decltype(decode(input)) value;
    try {
        value = decode(input);
    } catch (const Error&) {
        return;
    }
    std::string written = encode(value);
    decltype(decode(input)) back;
    try {
        back = decode(written);
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        broken("what was written does not read back");
    }
    if (!same(value, back))
        broken("what was written reads back as another value");
    if (encode(back) != written)
        broken("the value read back is written differently");
}

} // namespace pondril::fuzz
