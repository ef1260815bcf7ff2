/*
 * Builds a MapElement tree from XML with expat. The static read sets up a parser whose callbacks
 * forward to one MapXML, which keeps a stack of open elements and a list of ended elements still
 * waiting for their parent. When an element ends, its waiting children move together into the
 * store's element array, so each element's children are contiguous and the document element comes
 * last. All text goes into one shared buffer in document order, so an element's range also covers
 * the text of everything below it.
 */
#include "import/MapXML.hpp"

#include "import/XmlEncoding.hpp"
#include "model/Error.hpp"

#include <algorithm>
#include <expat.h>
#include <memory>

namespace pondril {

namespace {

struct ParserFree {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// The user data is always the MapXML that read registers, so the cast holds.
MapXML& reader(void* data) {
    return *static_cast<MapXML*>(data);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    reader(data).didStartElement(name, attributes);
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    reader(data).didEndElement();
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
    reader(data).foundCharacters(std::string_view(text, static_cast<std::size_t>(length)));
}

void XMLCALL onCdataStart(void* data) {
    reader(data).cdataSection(true);
}
void XMLCALL onCdataEnd(void* data) {
    reader(data).cdataSection(false);
}

Error parserError(XML_Parser parser) {
    XML_Error code = XML_GetErrorCode(parser);
    // expat counts lines from one and columns from zero, so only the column is shifted.
    return Error("XML", static_cast<int>(code),
                 "无法解析 XML（第 " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                     " 行，第 " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1) +
                     " 列）：" + XML_ErrorString(code));
}

std::string_view withoutPrefix(std::string_view name) {
    std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool endsLine(std::string_view name) {
    return name == "p" || name == "div" || name == "br" || name == "li";
}

} // namespace

MapDocument MapXML::read(std::string_view bytes, std::size_t* pictureMentions) {
    const XmlInput input(bytes); // a document in GBK, Big5 … arrives as UTF-8
    // From here on, bytes views either the caller's text or the converted copy held by input,
    // which lives until read returns.
    bytes = input.bytes();
    MapXML delegate;
    // Without a namespace separator expat reports names as written, prefixes included.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(input.encoding()));
    if (!parser)
        throw std::bad_alloc();
    XML_Parser p = parser.get();
    // Kept so the element handler can stop the parser when a limit is passed.
    delegate.parser_ = p;
    // No external entity handler is installed and parameter entities are never parsed, so
    // no external DTD or entity is ever fetched or read.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUserData(p, &delegate);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onCharacters);
    XML_SetCdataSectionHandler(p, onCdataStart, onCdataEnd);

    // expat takes lengths as int: hand very large documents over in pieces.
    constexpr std::size_t piece = std::size_t(1) << 30;
    bool ok = true;
    std::size_t at = 0;
    do {
        // Each call gets at most 2^30 bytes, and the call that reaches the end is flagged final;
        // an empty document still gets one final call, of length zero.
        std::size_t n = std::min(piece, bytes.size() - at);
        bool last = at + n == bytes.size();
        ok = XML_Parse(p, bytes.data() + at, static_cast<int>(n), last) == XML_STATUS_OK;
        at += n;
    } while (ok && at < bytes.size());

    // Success needs a parse that completed, closed every element and produced at least one.
    if (ok && delegate.stack.empty() && !delegate.store->elements.empty()) {
        if (pictureMentions)
            *pictureMentions = delegate.pictureMentions;
        return MapDocument(std::move(delegate.store));
    }
    // A stop at a limit leaves expat's error code set, so it is reported here under the XML domain
    // just like a syntax error.
    if (!ok && XML_GetErrorCode(p) != XML_ERROR_NONE)
        throw parserError(p);
    throw Error::pondril(40, "无法解析思维图 XML。");
}

const MapXML::Name& MapXML::nameOf(const char* written) {
    const std::string_view name(written);
    // Slot 0 means none; the others hold a place in `names` plus one.
    std::uint32_t& recent =
        recentNames[(name.size() * 31 + static_cast<unsigned char>(name[0])) % recentNames.size()];
    // The slot index is the length times 31 plus the first byte, modulo 1024: "node" lands in 4 ×
    // 31 + 110 = 234. Another name in the slot just falls through to the map lookup and then takes
    // the slot over.
    if (recent != 0 && names[recent - 1].written == name)
        return names[recent - 1];
    auto found = store->names.find(name);
    if (found == store->names.end()) {
        // A new name gets the next index in names, the same index the map stores.
        found = store->names.emplace(std::string(name), names.size()).first;
        // The map's keys stay where they are, so the elements can view them.
        const std::string_view reduced = withoutPrefix(found->first);
        names.push_back(Name{found->first, reduced, knownName(reduced), endsLine(reduced)});
    }
    recent = found->second + 1;
    return names[found->second];
}

void MapXML::didStartElement(const char* written, const char** attrs) {
    if (aborted_)
        return;
    ++count;
    // The depth test sees the stack before this element is pushed, so with the document element at
    // level 1, nesting stops at level 161.
    if (stack.size() >= maxXmlDepth || count > maxXmlElements) {
        aborted_ = true;
        // Once aborted, every later callback returns at once, and the stopped parser makes
        // XML_Parse fail.
        XML_StopParser(parser_, XML_FALSE);
        return;
    }
    const Name& name = nameOf(written);
    Open& open = stack.emplace_back();
    // Children that end while this element is open are pushed to pending from this position on.
    open.pendingFirst = pending.size();
    MapElement& element = open.element;
    element.store_ = store.get();
    element.name_ = name.name;
    element.known_ = name.known;
    element.attributeFirst_ = store->attributes.size();
    // Attribute names and values come in pairs, ended by a null name; the element keeps only its
    // first index and count.
    for (const char** a = attrs; a[0]; a += 2)
        store->attributes.emplace_back(store->attributeText.keep(a[0]),
                                       store->attributeText.keep(a[1]));
    element.attributeCount_ =
        static_cast<std::uint32_t>(store->attributes.size() - element.attributeFirst_);
    element.textBegin_ = store->text.size();
    // Only the elements below the document element are counted, as descendants("img") lists
    // them.
    const std::size_t above = stack.size() - 1;
    // above is the number of open elements over this one. In document > topic > img, above is 2,
    // so the img adds 1: one element above it besides the document element.
    if (name.known == KnownName::img && above > 0) {
        ++imagesStarted;
        pictureMentions += above - 1;
    }
    if (name.known == KnownName::image && above > 1)
        ++pictureMentions;
    // Taken after this element's own increment, so it is the start-order index of the first "img"
    // that can start inside it.
    element.firstImageBelow_ = static_cast<std::uint32_t>(imagesStarted);
}

void MapXML::foundCharacters(std::string_view text) {
    // Character data inside CDATA sections is not stored.
    if (aborted_ || inCdata_ || stack.empty())
        return;
    store->text.insert(store->text.end(), text.begin(), text.end());
}

void MapXML::didEndElement() {
    if (aborted_ || stack.empty())
        return;
    // Copied, because pop_back destroys the stack entry.
    MapElement closed = stack.back().element;
    const std::size_t pendingFirst = stack.back().pendingFirst;
    stack.pop_back();
    // The children take their places in the document together, next to each other.
    std::vector<MapElement>& elements = store->elements;
    closed.childFirst_ = static_cast<std::uint32_t>(elements.size());
    // Everything in pending from pendingFirst on ended while this element was open, so it is all
    // this element's children.
    closed.childCount_ = static_cast<std::uint32_t>(pending.size() - pendingFirst);
    elements.insert(elements.end(), pending.begin() + static_cast<std::ptrdiff_t>(pendingFirst),
                    pending.end());
    pending.resize(pendingFirst);
    // The text appended since the element started includes all of its descendants' text.
    closed.textSize_ = store->text.size() - closed.textBegin_;
    if (stack.empty()) {
        elements.push_back(closed);
        return;
    }
    // The parent's content goes on after the child's, past a line break after paragraphs.
    if (endsLine(closed.name_))
        store->text.push_back('\n');
    MapElement& parent = stack.back().element;
    // Image totals pass up one level at each end, so each element's count covers its whole
    // subtree.
    parent.imagesBelow_ += closed.imagesBelow_ + (closed.known_ == KnownName::img ? 1 : 0);
    if (closed.known_ == KnownName::image)
        ++parent.imageChildren_;
    // The closed element waits in pending until its parent ends.
    pending.push_back(closed);
}

} // namespace pondril
