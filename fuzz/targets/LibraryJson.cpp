// Seeds: tests/fixtures/json
// Dictionary: fuzz/json.dict
// library.json and a backup's library.json: one Library.
#include "FuzzCheck.hpp"
#include "model/ModelJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pondril::fuzz::decodeAndRoundTrip(pondril::fuzz::bytes(data, size), pondril::decodeLibrary,
                                      pondril::encodeLibrary);
    return 0;
}
