/*
 * Both functions step through the bytes with utf8SequenceAt, which gives a positive length for a
 * valid sequence and a negated length for an invalid part.
 */
#include "model/Utf8.hpp"

namespace pondril {

std::string replacingInvalidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        int n = utf8SequenceAt(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append("\xEF\xBF\xBD");
            // The negated length is at least one, so the loop always moves on; a three-byte lead
            // with one good continuation byte at the end is two bytes, and one U+FFFD.
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        int n = utf8SequenceAt(bytes, i);
        if (n < 0)
            return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace pondril
