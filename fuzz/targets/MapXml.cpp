// Seeds: tests/fixtures/import
// Dictionary: fuzz/xml.dict
// The element tree of an XML map file: content.xml of an archive, a FreeMind file.
#include "import/MapXML.hpp"
#include "FuzzCheck.hpp"

#include <expat.h>

namespace {

// Levels of the tree and elements in it, the element itself included.
void measure(const pondril::MapElement& e, std::size_t level, std::size_t& deepest,
             std::size_t& count) {
    ++count;
    deepest = std::max(deepest, level);
    for (const auto& c : e.children())
        measure(c, level + 1, deepest, count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pondril;
    std::optional<MapDocument> document;
    try {
        document.emplace(MapXML::read(fuzz::bytes(data, size)));
    } catch (const Error& error) {
        // The parser's own error, or error 40 when it gives none.
        bool parser = error.domain() == "XML" && error.code() != XML_ERROR_NONE;
        if (!parser && !(error.domain() == "pondril" && error.code() == 40))
            fuzz::broken("an error of neither the parser nor error 40");
        if (error.description().empty())
            fuzz::broken("an error without a description");
        return 0;
    }
    const MapElement* root = &document->root();
    std::size_t deepest = 0, count = 0;
    measure(*root, 1, deepest, count);
    if (deepest > maxXmlDepth || count > maxXmlElements)
        fuzz::broken("a tree beyond the reader's limits");
    // The queries the map readers make, over the whole tree. A child's content stands
    // whole in its parent's.
    std::string_view all = root->allText();
    for (const MapElement* e : root->descendants(root->name()))
        if (e->content().size() > all.size())
            fuzz::broken("an element holds more text than the document element");
    return 0;
}
