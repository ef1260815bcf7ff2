#pragma once

#include "import/MapElement.hpp"

#include <optional>
#include <string_view>
#include <vector>

struct XML_ParserStruct;

namespace pondril {

// Deepest nesting (the document element is level 1) and most elements a document may hold;
// the parser is aborted beyond either.
inline constexpr std::size_t maxXmlDepth = 161;
inline constexpr std::size_t maxXmlElements = 200'000;

// Reads an XML document into a MapElement tree over expat, with namespace processing off and
// external entities never resolved. One reader per document.
class MapXML {
public:
    // The document element with its whole tree. Throws the parser's error (domain "XML": a
    // syntax error, or the abort at the limits above), or error 40 when there is none.
    // With `pictureMentions`, also the most picture references the topics of the document can
    // make: each "img" element once per element above it but the document element, each
    // "image" element not standing right under it once. A reader that stays within a limit by
    // this bound needs no count of its own.
    static MapElement read(std::string_view bytes, std::size_t* pictureMentions = nullptr);

    MapXML() = default;

    // Parser events.
    void didStartElement(const char* name, const char** attributes);
    void foundCharacters(std::string_view text);
    void didEndElement();
    void cdataSection(bool inside) { inCdata_ = inside; }

private:
    std::optional<MapElement> root;
    std::vector<MapElement*> stack; // open elements, innermost last
    // The children made so far of each open element, by its level (the document element's are
    // at 1, the document element itself at 0). An element takes its children when it ends, in a
    // list of their exact number: grown one by one in place, each list moved all its elements
    // at every doubling. Only an open element's own level grows while it is open, and only
    // after its open child has ended, so the open elements never move.
    std::vector<std::vector<MapElement>> levels;
    std::size_t count = 0;           // elements started so far
    std::size_t imagesStarted = 0;   // "img" elements started so far
    std::size_t pictureMentions = 0; // the bound that read() hands out

    XML_ParserStruct* parser_ = nullptr;
    bool inCdata_ = false;
    bool aborted_ = false;
};

} // namespace pondril
