#include "model/Uuid.hpp"
#include "model/HexDigit.hpp"

#include <cstring>
#include <random>

namespace pondril {

namespace {

std::mt19937_64& generator() {
    // Seeded once from the system's entropy source; ids need uniqueness, not secrecy.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

// The value of each byte read as a hexadecimal digit, or 0xFF for any other byte.
constexpr std::array<std::uint8_t, 256> hexValues = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        int value = hexDigitValue(static_cast<char>(c));
        table[static_cast<std::size_t>(c)] = value < 0 ? 0xFF : static_cast<std::uint8_t>(value);
    }
    return table;
}();

// Where the first digit of each byte stands in the 8-4-4-4-12 form.
constexpr std::array<std::uint8_t, 16> digitPairs = {0,  2,  4,  6,  9,  11, 14, 16,
                                                     19, 21, 24, 26, 28, 30, 32, 34};

// The two upper-case hexadecimal digits of each byte.
constexpr std::array<std::array<char, 2>, 256> hexPairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> table{};
    for (std::size_t b = 0; b < 256; ++b)
        table[b] = {digits[b >> 4], digits[b & 0x0F]};
    return table;
}();

} // namespace

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes;
    std::uint64_t high = generator()();
    std::uint64_t low = generator()();
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
        bytes[i + 8] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    bytes[6] = (bytes[6] & 0x0F) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80; // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    // Runs for every id of a library as it loads: a table look-up per digit, one test at the end.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    const auto* digits = reinterpret_cast<const unsigned char*>(text.data());
    std::array<std::uint8_t, 16> bytes;
    unsigned invalid = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        std::uint8_t high = hexValues[digits[digitPairs[i]]];
        std::uint8_t low = hexValues[digits[digitPairs[i] + 1]];
        invalid |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (invalid & 0xF0)
        return std::nullopt;
    return Uuid(bytes);
}

void Uuid::format(char* out) const {
    // Runs for every id of a library as it is saved: one table look-up per byte, no branches.
    for (std::size_t i = 0; i < 16; ++i)
        std::memcpy(out + digitPairs[i], hexPairs[bytes_[i]].data(), 2);
    out[8] = out[13] = out[18] = out[23] = '-';
}

std::string Uuid::toString() const {
    char text[36];
    format(text);
    return std::string(text, sizeof text);
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b != 0)
            return false;
    return true;
}

} // namespace pondril
