#include "import/ImportSession.hpp"
#include "import/MapImport.hpp"
#include "import/MapXML.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

#include <iterator>

namespace pondril {

namespace {

bool attributeIs(const MapElement& e, std::string_view name, std::string_view value) {
    const std::string* v = e.attribute(name);
    return v && *v == value;
}

// Calls `visit` with each topic element below a topic, in document order. In FreeMind files
// they are its "node" children; in content.xml every group under "children" gives ordinary
// children, whether a topic stands there directly or inside a "topics" group.
template <typename Visit>
void forEachTopicChild(const MapElement& e, bool freeMind, Visit&& visit) {
    if (freeMind) {
        for (const MapElement& c : e.childrenNamed("node"))
            visit(c);
        return;
    }
    for (const MapElement& group : e.childrenNamed("children"))
        for (const MapElement& c : group.children()) {
            if (c.name() == "topic") {
                visit(c);
                continue;
            }
            for (const MapElement& topic : c.childrenNamed("topic"))
                visit(topic);
        }
}

// The picture references of a topic: the "img" elements anywhere below it (nested topics
// included) and its own "image" children.
std::size_t imageReferences(const MapElement& e) {
    auto own = e.childrenNamed("image");
    return e.imagesBelow() + static_cast<std::size_t>(std::ranges::distance(own));
}

// Counts the picture references of every topic before anything is copied, so a file past the
// limit fails with nothing written but the source's copy.
void accountTopicImages(ImportSession& session, const MapElement& e, bool freeMind) {
    session.accountImages(imageReferences(e));
    forEachTopicChild(e, freeMind, [&](const MapElement& child) {
        accountTopicImages(session, child, freeMind);
    });
}

// Calls `visit` with each "img" element below `e`, in pre-order, entering only the branches
// that hold one: the topics above a picture each look for it, and walking every one's whole
// subtree would visit a deep document once per level.
template <typename Visit> void forEachImageBelow(const MapElement& e, Visit&& visit) {
    // The reader's depth limit bounds this recursion.
    for (const MapElement& c : e.children()) {
        if (c.name() == "img")
            visit(c);
        if (c.imagesBelow() > 0)
            forEachImageBelow(c, visit);
    }
}

void attachImage(ImportSession& session, const MapElement& image, NodeAttachments& attachments) {
    const std::string* src = image.attribute("src");
    if (!src)
        src = image.attribute("xhtml:src");
    if (src)
        if (auto a = session.attach(*src))
            attachments.add(*a);
}

Thought xmlTopic(ImportSession& session, const MapElement& e, bool freeMind, int depth = 0) {
    if (depth >= maxTopicDepth)
        throw Error::pondril(44);

    std::string text;
    if (freeMind) {
        if (const std::string* attribute = e.attribute("TEXT")) {
            text = *attribute;
        } else {
            for (const MapElement& part : e.childrenNamed("richcontent"))
                if (attributeIs(part, "TYPE", "NODE")) {
                    text = part.allText();
                    break;
                }
        }
    } else if (const MapElement* title = e.child("title")) {
        text = title->allText();
    }
    Thought node(std::move(text));

    std::vector<std::string> parts;
    if (freeMind) {
        for (const MapElement& part : e.childrenNamed("richcontent"))
            if (attributeIs(part, "TYPE", "NOTE")) {
                parts.push_back(part.allText());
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
    NodeAttachments attachments;
    forEachImageBelow(e,
                      [&](const MapElement& image) { attachImage(session, image, attachments); });
    for (const MapElement& image : e.childrenNamed("image"))
        attachImage(session, image, attachments);

    forEachTopicChild(e, freeMind, [&](const MapElement& child) {
        node.children.push_back(xmlTopic(session, child, freeMind, depth + 1));
    });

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
        for (const MapElement& sheet : document.childrenNamed("sheet"))
            sheets.push_back(&sheet);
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
    for (const MapElement* topic : topics)
        accountTopicImages(session, *topic, freeMind);

    std::vector<Record> records;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const MapElement* sheet = sheets[i];
        Thought root = xmlTopic(session, *topics[i], freeMind);
        const MapElement* title = sheet->child("title");
        records.push_back(session.makeRecord(title ? title->allText() : session.fallbackTitle(),
                                             std::move(root)));
    }
    return records;
}

} // namespace pondril
