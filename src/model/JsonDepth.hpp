#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondril {

// One step from a JSON array or object into an array or object it holds.
struct JsonStep {
    std::optional<std::string> key; // the member's key, unescaped; none for an array element
    std::size_t index = 0;          // the element's place in its array
    bool intoArray = false;         // the value stepped into is an array, else an object
};

// The way into the first array or object of `json` that lies `levels` deep and holds something
// (the outermost value is one level), or none when nothing nests that deep.
struct JsonNesting {
    bool outermostIsArray = false;
    std::vector<JsonStep> steps; // levels - 1 steps from the outermost value
};

// For text whose strings and brackets are well formed, as a parser's structural pass found them;
// other faults of the text after that point are not looked at.
std::optional<JsonNesting> nestingAtDepth(std::string_view json, std::size_t levels);

} // namespace pondril
