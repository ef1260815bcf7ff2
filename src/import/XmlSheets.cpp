#include "import/ImportSession.hpp"
#include "import/MapImport.hpp"
#include "import/MapXML.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

namespace pondril {

namespace {

bool attributeIs(const MapElement& e, std::string_view name, std::string_view value) {
    const std::string* v = e.attribute(name);
    return v && *v == value;
}

// The topic elements of a content.xml topic: every group under "children" gives ordinary
// children, whether a topic stands there directly or inside a "topics" group.
std::vector<const MapElement*> xmindChildren(const MapElement& e) {
    std::vector<const MapElement*> out;
    for (const MapElement* group : e.childrenNamed("children"))
        for (const MapElement& c : group->children()) {
            if (c.name() == "topic") {
                out.push_back(&c);
                continue;
            }
            for (const MapElement* topic : c.childrenNamed("topic"))
                out.push_back(topic);
        }
    return out;
}

Thought xmlTopic(ImportSession& session, const MapElement& e, bool freeMind, int depth = 0) {
    if (depth >= maxTopicDepth)
        throw Error::pondril(44);
    std::vector<const MapElement*> rich = e.childrenNamed("richcontent");

    std::string text;
    if (freeMind) {
        if (const std::string* attribute = e.attribute("TEXT")) {
            text = *attribute;
        } else {
            for (const MapElement* part : rich)
                if (attributeIs(*part, "TYPE", "NODE")) {
                    text = part->allText();
                    break;
                }
        }
    } else if (const MapElement* title = e.child("title")) {
        text = title->allText();
    }
    Thought node(std::move(text));

    std::vector<std::string> parts;
    if (freeMind) {
        for (const MapElement* part : rich)
            if (attributeIs(*part, "TYPE", "NOTE")) {
                parts.push_back(part->allText());
                session.warn("富文本备注转换为纯文字；原文件已保留。");
            }
    } else if (const MapElement* notes = e.child("notes")) {
        parts.push_back(notes->allText());
    }
    for (const char* name : {"LINK", "href", "xlink:href"})
        if (const std::string* link = e.attribute(name)) {
            parts.push_back("链接：" + *link);
            break;
        }

    // Images anywhere below, nested topics included, then this element's own.
    std::vector<const MapElement*> images = e.descendants("img");
    for (const MapElement* image : e.childrenNamed("image"))
        images.push_back(image);
    NodeAttachments attachments;
    for (const MapElement* image : images) {
        const std::string* src = image->attribute("src");
        if (!src)
            src = image->attribute("xhtml:src");
        if (src)
            if (auto a = session.attach(*src))
                attachments.add(*a);
    }

    std::vector<const MapElement*> children = freeMind ? e.childrenNamed("node") : xmindChildren(e);
    for (const MapElement* child : children)
        node.children.push_back(xmlTopic(session, *child, freeMind, depth + 1));

    node.folded = attributeIs(e, "FOLDED", "true") || attributeIs(e, "branch", "folded");
    node.note = joinedNote(parts);
    node.attachments = attachments.take();
    session.account(node);
    return node;
}

} // namespace

std::vector<Record> readXmlSheets(ImportSession& session) {
    std::string bytes =
        session.archive ? session.zip->entry("content.xml") : readWholeFile(session.source);
    MapElement document = MapXML::read(bytes);
    bytes.clear();
    bytes.shrink_to_fit();

    std::vector<const MapElement*> sheets;
    if (session.archive)
        sheets = document.childrenNamed("sheet");
    else
        sheets.push_back(&document);

    std::vector<Record> records;
    for (const MapElement* sheet : sheets) {
        const MapElement* topic = sheet->child(session.archive ? "topic" : "node");
        if (!topic)
            throw Error::pondril(47, "文件里没有找到可导入的节点。");
        Thought root = xmlTopic(session, *topic, !session.archive);
        const MapElement* title = sheet->child("title");
        records.push_back(session.makeRecord(title ? title->allText() : session.fallbackTitle(),
                                             std::move(root)));
    }
    return records;
}

} // namespace pondril
