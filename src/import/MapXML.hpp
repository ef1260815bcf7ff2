#pragma once

#include "import/MapElement.hpp"

#include <array>
#include <cstdint>
#include <memory>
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
    static MapDocument read(std::string_view bytes, std::size_t* pictureMentions = nullptr);

    MapXML() = default;

    // Parser events.
    void didStartElement(const char* name, const char** attributes);
    void foundCharacters(std::string_view text);
    void didEndElement();
    void cdataSection(bool inside) { inCdata_ = inside; }

private:
    struct Name {
        std::string_view written; // as the parser reports it
        std::string_view name;    // without prefix
        KnownName known;
        bool endsLine;
    };
    // An open element, and where its ended children begin in `pending`.
    struct Open {
        MapElement element;
        std::size_t pendingFirst;
    };

    const Name& nameOf(const char* written);

    std::unique_ptr<MapStore> store = std::make_unique<MapStore>();
    std::vector<Name> names;
    // The last name found for each length and first letter: most names are found there.
    std::array<std::uint32_t, 1024> recentNames{};
    std::vector<Open> stack;         // open elements, innermost last
    std::vector<MapElement> pending; // ended elements whose parent is open, in document order
    std::size_t count = 0;           // elements started so far
    std::size_t imagesStarted = 0;   // "img" elements started so far
    std::size_t pictureMentions = 0; // the bound that read() hands out

    XML_ParserStruct* parser_ = nullptr;
    bool inCdata_ = false;
    bool aborted_ = false;
};

} // namespace pondril
