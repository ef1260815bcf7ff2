#pragma once

#include <exception>
#include <string>

namespace pondril {

// A failure of a file or format operation: a domain, a code and, where the error has one,
// a description in the user's language. Thrown inside pondril_core and turned into an alert
// or a status text by the App command that called it.
class Error : public std::exception {
public:
    Error(std::string domain, int code, std::string description = {});

    // An error of the "pondril" domain.
    static Error pondril(int code, std::string description = {});

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    // The error's own description; empty when it has none.
    const std::string& description() const { return description_; }
    // What the user is shown: the own description, or the generic text naming domain and code.
    std::string displayText() const;

    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string domain_;
    int code_;
    std::string description_;
    std::string what_;
};

// The description of a failed system call, e.g. "No such file or directory".
std::string systemMessage(int errnoValue);

} // namespace pondril
