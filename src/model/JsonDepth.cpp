#include "model/JsonDepth.hpp"

#include <simdjson.h>

namespace pondril {

namespace {

// The key between the quotes at `json[begin]` and `json[end - 1]`. Escapes are rare in keys;
// where there are some, the parser reads them as it reads every other key.
std::string keyText(std::string_view json, std::size_t begin, std::size_t end,
                    simdjson::dom::parser& parser) {
    const std::string_view quoted = json.substr(begin, end - begin);
    if (quoted.find('\\') == std::string_view::npos)
        return std::string(quoted.substr(1, quoted.size() - 2));
    std::string_view text;
    if (parser.parse(quoted.data(), quoted.size()).get(text) != simdjson::SUCCESS)
        return std::string(quoted);
    return std::string(text);
}

// Whether the array or object opened at `json[at]` closes before it holds anything. Parsers
// take such a value in one step, with no level of its own.
bool isEmpty(std::string_view json, std::size_t at) {
    const std::size_t next = json.find_first_not_of(" \t\n\r", at + 1);
    return next != std::string_view::npos && (json[next] == ']' || json[next] == '}');
}

// An array or object being read, and the step that led into it.
struct Open {
    JsonStep step;
    std::size_t count = 0; // elements begun so far, for an array
    bool keyNext = false;  // in an object, the next string is a key
    std::string lastKey;   // in an object, the key of the member being read
};

} // namespace

std::optional<JsonNesting> nestingAtDepth(std::string_view json, std::size_t levels) {
    if (levels == 0)
        return std::nullopt;
    simdjson::dom::parser keys;
    std::vector<Open> open;
    open.reserve(levels);
    JsonNesting nesting;
    const std::size_t n = json.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = json[i];
        if (c == '"') {
            const std::size_t begin = i;
            for (++i; i < n && json[i] != '"'; ++i)
                if (json[i] == '\\')
                    ++i;
            if (!open.empty() && open.back().keyNext) {
                open.back().lastKey = keyText(json, begin, std::min(i + 1, n), keys);
                open.back().keyNext = false;
            }
        } else if (c == '[' || c == '{') {
            Open inner;
            inner.step.intoArray = c == '[';
            inner.keyNext = c == '{';
            if (open.empty()) {
                nesting.outermostIsArray = inner.step.intoArray;
            } else if (open.back().step.intoArray) {
                inner.step.index = open.back().count;
            } else {
                inner.step.key = open.back().lastKey;
            }
            open.push_back(std::move(inner));
            if (open.size() == levels && !isEmpty(json, i)) {
                for (std::size_t k = 1; k < open.size(); ++k)
                    nesting.steps.push_back(std::move(open[k].step));
                return nesting;
            }
        } else if (c == ']' || c == '}') {
            if (open.empty())
                return std::nullopt;
            open.pop_back();
        } else if (c == ',' && !open.empty()) {
            ++open.back().count;
            open.back().keyNext = !open.back().step.intoArray;
        }
    }
    return std::nullopt;
}

} // namespace pondril
