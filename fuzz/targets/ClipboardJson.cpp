// Seeds: tests/fixtures/json
// Dictionary: fuzz/json.dict
// The branch clipboard: one array of Thought.
#include "FuzzCheck.hpp"
#include "model/ModelJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pondril::fuzz::decodeAndRoundTrip(pondril::fuzz::bytes(data, size), pondril::decodeThoughts,
                                      pondril::encodeThoughts);
    return 0;
}
