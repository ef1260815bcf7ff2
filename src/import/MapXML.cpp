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
    return Error("XML", static_cast<int>(code),
                 "无法解析 XML（第 " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                     " 行，第 " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1) +
                     " 列）：" + XML_ErrorString(code));
}

} // namespace

MapElement MapXML::read(std::string_view bytes, std::size_t* pictureMentions) {
    const XmlInput input(bytes); // a document in GBK, Big5 … arrives as UTF-8
    bytes = input.bytes();
    MapXML delegate;
    // Without a namespace separator expat reports names as written, prefixes included.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(input.encoding()));
    if (!parser)
        throw std::bad_alloc();
    XML_Parser p = parser.get();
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
        std::size_t n = std::min(piece, bytes.size() - at);
        bool last = at + n == bytes.size();
        ok = XML_Parse(p, bytes.data() + at, static_cast<int>(n), last) == XML_STATUS_OK;
        at += n;
    } while (ok && at < bytes.size());

    if (ok && delegate.root) {
        if (pictureMentions)
            *pictureMentions = delegate.pictureMentions;
        return std::move(*delegate.root);
    }
    if (!ok && XML_GetErrorCode(p) != XML_ERROR_NONE)
        throw parserError(p);
    throw Error::pondril(40, "无法解析思维图 XML。");
}

void MapXML::didStartElement(const char* name, const char** attributes) {
    if (aborted_)
        return;
    ++count;
    if (stack.size() >= maxXmlDepth || count > maxXmlElements) {
        aborted_ = true;
        XML_StopParser(parser_, XML_FALSE);
        return;
    }
    std::size_t given = 0;
    while (attributes[2 * given])
        ++given;
    MapElement::Attributes attrs;
    attrs.reserve(given);
    for (const char** a = attributes; a[0]; a += 2)
        attrs.emplace_back(a[0], a[1]);
    const std::size_t level = stack.size();
    if (levels.size() <= level)
        levels.resize(level + 1);
    MapElement* element = &levels[level].emplace_back(name, std::move(attrs));
    if (!stack.empty())
        element->offsetInParent_ = stack.back()->text_.size();
    // Only the elements below the document element are counted, as descendants("img") lists
    // them.
    if (element->known_ == KnownName::img && !stack.empty()) {
        ++imagesStarted;
        pictureMentions += stack.size() - 1;
    }
    if (element->known_ == KnownName::image && stack.size() > 1)
        ++pictureMentions;
    element->firstImageBelow_ = imagesStarted;
    stack.push_back(element);
}

void MapXML::foundCharacters(std::string_view text) {
    if (aborted_ || inCdata_ || stack.empty())
        return;
    stack.back()->text_.append(text);
}

void MapXML::didEndElement() {
    if (aborted_ || stack.empty())
        return;
    // The parent takes the child's content where it stands, when the content is asked for.
    MapElement& closed = *stack.back();
    const std::size_t level = stack.size() - 1;
    stack.pop_back();
    if (level + 1 < levels.size() && !levels[level + 1].empty()) {
        std::vector<MapElement>& children = levels[level + 1];
        closed.children_.assign(std::make_move_iterator(children.begin()),
                                std::make_move_iterator(children.end()));
        children.clear();
    }
    if (stack.empty()) {
        root.emplace(std::move(closed));
        levels.front().clear();
        return;
    }
    MapElement& parent = *stack.back();
    parent.imagesBelow_ += closed.imagesBelow_ + (closed.known_ == KnownName::img ? 1 : 0);
    if (closed.known_ == KnownName::image)
        ++parent.imageChildren_;
}

} // namespace pondril
