#pragma once

#include <simdjson.h>

#include <limits>
#include <string_view>

namespace pondril {

// A document read by simdjson's DOM parser, with every number that JSON allows.
//
// simdjson refuses a whole document for one integer beyond the 64-bit range or one number beyond
// the range of a double, though JSON sets no limit. Such a document is read a second time with
// each of those numbers in a form simdjson takes: an integer as the nearest double, a number
// beyond the double range as `beyondRange`, a double that no number of the document equals. A
// reader that needs a finite number fails where it meets `beyondRange`; every other reader
// takes it for a number like any other, so under a key it ignores it is ignored.
struct ParsedJson {
    simdjson::error_code error = simdjson::SUCCESS;
    simdjson::dom::element root;
    // Equal to no double when the document held no number beyond the range.
    double beyondRange = std::numeric_limits<double>::quiet_NaN();
};

// Parses `json` into `parser`, which holds the result. `padded`: simdjson's padding may be read
// after the text, so it need not be copied first.
ParsedJson parseJson(simdjson::dom::parser& parser, std::string_view json, bool padded);

} // namespace pondril
