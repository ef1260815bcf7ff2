#include "import/ImportSession.hpp"
#include "import/MapImport.hpp"
#include "import/MapXML.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/FileIO.hpp"

namespace pondril {

namespace {

bool attributeIs(const MapElement& e, std::string_view name, std::string_view value) {
    const std::string_view* v = e.attribute(name);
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
            if (c.isNamed(KnownName::topic, "topic")) {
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
    return e.imagesBelow() + e.imageChildren();
}

// Counts the picture references of every topic before anything is copied, so a file past the
// limit fails with nothing written but the source's copy.
void accountTopicImages(ImportSession& session, const MapElement& e, bool freeMind) {
    session.accountImages(imageReferences(e));
    forEachTopicChild(e, freeMind, [&](const MapElement& child) {
        accountTopicImages(session, child, freeMind);
    });
}

std::optional<Attachment> imageAttachment(ImportSession& session, const MapElement& image) {
    const std::string_view* src = image.attribute("src");
    if (!src)
        src = image.attribute("xhtml:src");
    return src ? session.attach(std::string(*src)) : std::nullopt;
}

// The attachment of each "img" element of a document, in document order, each resolved once
// when the first topic above it asks. The topics above a picture all list it, and a deep
// document would otherwise look for it once per level.
class DocumentImages {
public:
    explicit DocumentImages(const MapElement& document)
        : images_(document.imagesInOrder()), resolved_(images_.size()) {}

    // Adds the attachments of the "img" elements below `e`, in document order.
    void addBelow(ImportSession& session, const MapElement& e, NodeAttachments& attachments) {
        for (std::size_t i = e.firstImageBelow(); i < e.firstImageBelow() + e.imagesBelow(); ++i) {
            if (!resolved_[i])
                resolved_[i] = imageAttachment(session, *images_[i]);
            if (*resolved_[i])
                attachments.add(**resolved_[i]);
        }
    }

private:
    std::vector<const MapElement*> images_;
    std::vector<std::optional<std::optional<Attachment>>> resolved_;
};

// What the conversion of one sheet's topics shares.
struct TopicWalk {
    ImportSession& session;
    DocumentImages& images;
    const bool freeMind;
    // The child topics found and not yet converted, of every topic on the way down: each
    // topic's own are known before it converts them, so its child list is made once.
    std::vector<const MapElement*> pending;
};

// The text and the note parts of a content.xml topic, from its first "title" and "notes"
// children, found in one walk over its children.
void xmindTextAndNote(const MapElement& e, std::string& text, std::vector<std::string>& parts) {
    const MapElement* title = nullptr;
    const MapElement* notes = nullptr;
    for (const MapElement& c : e.children()) {
        if (!title && c.known() == KnownName::title)
            title = &c;
        else if (!notes && c.known() == KnownName::notes)
            notes = &c;
    }
    if (title)
        text = title->allText();
    if (notes)
        parts.emplace_back(notes->allText());
}

Thought xmlTopic(TopicWalk& walk, const MapElement& e, int depth = 0) {
    if (depth >= maxTopicDepth)
        throw Error::pondril(44);
    ImportSession& session = walk.session;

    std::string text;
    std::vector<std::string> parts;
    if (walk.freeMind) {
        if (const std::string_view* attribute = e.attribute("TEXT")) {
            text = *attribute;
        } else {
            for (const MapElement& part : e.childrenNamed("richcontent"))
                if (attributeIs(part, "TYPE", "NODE")) {
                    text = part.allText();
                    break;
                }
        }
        for (const MapElement& part : e.childrenNamed("richcontent"))
            if (attributeIs(part, "TYPE", "NOTE")) {
                parts.emplace_back(part.allText());
                session.warn("富文本备注转换为纯文字；原文件已保留。");
            }
    } else {
        xmindTextAndNote(e, text, parts);
    }
    Thought node(std::move(text));
    for (const char* name : {"LINK", "href", "xlink:href"})
        if (const std::string_view* link = e.attribute(name)) {
            parts.push_back(std::string("链接：").append(*link));
            break;
        }

    // Images anywhere below, nested topics included, then this element's own.
    NodeAttachments attachments;
    walk.images.addBelow(session, e, attachments);
    if (e.imageChildren() > 0)
        for (const MapElement& image : e.childrenNamed("image"))
            if (auto a = imageAttachment(session, image))
                attachments.add(*a);

    const std::size_t first = walk.pending.size();
    forEachTopicChild(e, walk.freeMind,
                      [&](const MapElement& child) { walk.pending.push_back(&child); });
    const std::size_t count = walk.pending.size() - first;
    if (count > 0) {
        node.children.reserve(count);
        // Indices, not iterators: the children's own conversions add to the list and take
        // their entries off again.
        for (std::size_t i = first; i < first + count; ++i)
            node.children.push_back(xmlTopic(walk, *walk.pending[i], depth + 1));
        walk.pending.resize(first);
    }

    node.folded = attributeIs(e, "FOLDED", "true") || attributeIs(e, "branch", "folded");
    node.note = joinedNote(std::move(parts));
    node.attachments = attachments.take();
    session.account(node);
    return node;
}

} // namespace

std::vector<Record> readXmlSheets(ImportSession& session) {
    std::string bytes =
        session.archive ? session.zip->entry("content.xml") : readWholeFile(session.source);
    std::size_t pictureMentions = 0;
    const MapDocument read = MapXML::read(bytes, &pictureMentions);
    const MapElement& document = read.root();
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
    // The exact count walks every topic; a document that cannot reach the limit is spared it.
    if (pictureMentions > maxImportImageReferences)
        for (const MapElement* topic : topics)
            accountTopicImages(session, *topic, freeMind);

    DocumentImages images(document);
    TopicWalk walk{session, images, freeMind, {}};
    std::vector<Record> records;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const MapElement* sheet = sheets[i];
        Thought root = xmlTopic(walk, *topics[i]);
        const MapElement* title = sheet->child("title");
        records.push_back(session.makeRecord(
            title ? std::string(title->allText()) : session.fallbackTitle(), std::move(root)));
    }
    return records;
}

} // namespace pondril
