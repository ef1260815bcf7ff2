// Seeds: tests/fixtures/json
// Dictionary: fuzz/json.dict
// library.json and a backup's library.json: one Library.
#include "FuzzCheck.hpp"
#include "model/ModelJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // encodeLibrary has a second form that writes straight from the records.
    auto encode = [](const pondril::Library& library) {
        return pondril::encodeLibrary(library);
    };
    pondril::fuzz::decodeAndRoundTrip(pondril::fuzz::bytes(data, size), pondril::decodeLibrary,
                                      encode);
    return 0;
}
