#include "model/Error.hpp"

#include <cstring>

namespace pondril {

Error::Error(std::string domain, int code, std::string description)
    : domain_(std::move(domain)), code_(code), description_(std::move(description)),
      what_(displayText()) {}

Error Error::pondril(int code, std::string description) {
    return Error("pondril", code, std::move(description));
}

std::string Error::displayText() const {
    if (!description_.empty())
        return description_;
    return "未能完成操作。（" + domain_ + " 错误 " + std::to_string(code_) + "。）";
}

std::string systemMessage(int errnoValue) {
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not live in the buffer.
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    return text;
}

} // namespace pondril
