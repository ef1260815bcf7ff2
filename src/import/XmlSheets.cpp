#include "import/ImportSession.hpp"
#include "import/MapImport.hpp"
#include "import/MapXML.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

#include <unordered_map>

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

std::vector<const MapElement*> topicChildren(const MapElement& e, bool freeMind) {
    return freeMind ? e.childrenNamed("node") : xmindChildren(e);
}

// The number of "img" elements below each element of a document, counted in one pass: a topic
// looks for pictures in its whole subtree, and a deep chain over a large document would
// otherwise walk it once per level.
using ImageCounts = std::unordered_map<const MapElement*, std::size_t>;

std::size_t countImages(const MapElement& e, ImageCounts& below) {
    // The reader's depth limit bounds this recursion.
    std::size_t count = 0;
    for (const MapElement& c : e.children())
        count += countImages(c, below) + (c.name() == "img" ? 1 : 0);
    below[&e] = count;
    return count;
}

// Counts the picture references of every topic before anything is copied, so a file past the
// limit fails with nothing written but the source's copy.
void accountTopicImages(ImportSession& session, const MapElement& e, bool freeMind,
                        const ImageCounts& below) {
    session.accountImages(below.at(&e) + e.childrenNamed("image").size());
    for (const MapElement* child : topicChildren(e, freeMind))
        accountTopicImages(session, *child, freeMind, below);
}

Thought xmlTopic(ImportSession& session, const MapElement& e, bool freeMind,
                 const ImageCounts& below, int depth = 0) {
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
    std::vector<const MapElement*> images;
    if (below.at(&e) > 0)
        images = e.descendants("img");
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

    for (const MapElement* child : topicChildren(e, freeMind))
        node.children.push_back(xmlTopic(session, *child, freeMind, below, depth + 1));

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

    const bool freeMind = !session.archive;
    std::vector<const MapElement*> topics;
    for (const MapElement* sheet : sheets) {
        const MapElement* topic = sheet->child(freeMind ? "node" : "topic");
        if (!topic)
            throw Error::pondril(47, "文件里没有找到可导入的节点。");
        topics.push_back(topic);
    }
    ImageCounts below;
    countImages(document, below);
    for (const MapElement* topic : topics)
        accountTopicImages(session, *topic, freeMind, below);

    std::vector<Record> records;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const MapElement* sheet = sheets[i];
        Thought root = xmlTopic(session, *topics[i], freeMind, below);
        const MapElement* title = sheet->child("title");
        records.push_back(session.makeRecord(title ? title->allText() : session.fallbackTitle(),
                                             std::move(root)));
    }
    return records;
}

} // namespace pondril
