// Seeds: tests/fixtures/json
// Dictionary: fuzz/json.dict
// A bin file: one Record.
#include "FuzzCheck.hpp"
#include "model/ModelJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pondril::fuzz::decodeAndRoundTrip(pondril::fuzz::bytes(data, size), pondril::decodeRecord,
                                      pondril::encodeRecord);
    return 0;
}
