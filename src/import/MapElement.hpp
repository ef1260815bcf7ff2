#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pondril {

struct MapStore;

// The element names the map readers ask for, told apart once by a number: every element is
// asked for its children by name many times over, and comparing numbers costs less than
// comparing texts. Any other name is `other`, and is compared as text.
enum class KnownName : std::uint8_t {
    other,
    topic,
    children,
    title,
    notes,
    node,
    richcontent,
    image,
    img,
    sheet
};
KnownName knownName(std::string_view name);

// One element of an XML document read by MapXML: its name without prefix, its attributes as
// written, its child elements and its text. The element only views what its MapDocument holds,
// and is read only once built.
class MapElement {
public:
    // Attribute names keep their prefixes ("xhtml:src", "xlink:href").
    using Attribute = std::pair<std::string_view, std::string_view>;

    // The name reduced to the part after its last ":".
    std::string_view name() const { return name_; }
    KnownName known() const { return known_; }
    // Whether the name is `name`, whose known number is `known`.
    bool isNamed(KnownName known, std::string_view name) const {
        return known != KnownName::other ? known_ == known : name_ == name;
    }
    std::span<const Attribute> attributes() const;
    // The value of the attribute named exactly `name`, or null.
    const std::string_view* attribute(std::string_view name) const;
    std::span<const MapElement> children() const;

    // The first direct child of that name, or null.
    const MapElement* child(std::string_view name) const;
    class Named;
    // The direct children of that name, in document order: a view over the children, which
    // copies nothing.
    Named childrenNamed(std::string_view name) const;
    // Every element of that name below this one, in pre-order; never this element itself.
    std::vector<const MapElement*> descendants(std::string_view name) const;
    // Calls `visit` with each of them, in the same order, without gathering them.
    template <typename Visit> void forEachDescendant(std::string_view name, Visit&& visit) const {
        // The reader's depth limit bounds this recursion.
        forEachDescendant(knownName(name), name, visit);
    }
    // The "img" elements below this one, counted as the document was read: how many, and the
    // place of the first among all the document's "img" elements in document order. Those
    // below an element follow each other in that order.
    std::size_t imagesBelow() const { return imagesBelow_; }
    std::size_t firstImageBelow() const { return firstImageBelow_; }
    // The "img" elements below this one in document order, as descendants("img") gives them,
    // found without entering the branches that hold none.
    std::vector<const MapElement*> imagesInOrder() const;
    // How many direct children are named "image", counted as the document was read.
    std::size_t imageChildren() const { return imageChildren_; }

    // The element's own character data and, where each child ended, the child's content,
    // untrimmed; a child named "p", "div", "br" or "li" is followed by a line break. The
    // document keeps all its text in one run in document order, so this is one stretch of it.
    std::string_view content() const;
    std::string_view allText() const { return content(); }

private:
    friend class MapXML;

    template <typename Visit>
    void forEachDescendant(KnownName known, std::string_view name, Visit& visit) const {
        for (const MapElement& c : children()) {
            if (c.isNamed(known, name))
                visit(c);
            c.forEachDescendant(known, name, visit);
        }
    }
    void appendImages(std::vector<const MapElement*>& out) const;

    // Where its parts stand in the document's lists: its children next to each other, its
    // attributes likewise, its content as one stretch of the document's text.
    const MapStore* store_ = nullptr;
    std::string_view name_;
    std::size_t textBegin_ = 0;
    std::size_t textSize_ = 0;
    std::size_t attributeFirst_ = 0;
    std::uint32_t attributeCount_ = 0;
    std::uint32_t childFirst_ = 0;
    std::uint32_t childCount_ = 0;
    KnownName known_ = KnownName::other;
    std::uint32_t imagesBelow_ = 0;
    std::uint32_t firstImageBelow_ = 0;
    std::uint32_t imageChildren_ = 0;
};

// Characters kept in blocks that never move, so that views of them stay valid while more are
// added; freed a block at a time.
class CharArena {
public:
    std::string_view keep(std::string_view text);

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* at_ = nullptr;
    std::size_t left_ = 0;
};

// What a document read by MapXML holds: every element in one list, where the children of each
// element stand next to each other and the document element last, every attribute in another,
// the content of all elements in one run of text in document order, and the attribute texts
// and names in blocks. Building it appends, and freeing it frees a handful of blocks.
struct MapStore {
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::vector<MapElement> elements;
    std::vector<MapElement::Attribute> attributes;
    std::vector<char> text;
    CharArena attributeText;
    // Each element name once, as written; the elements view the part after the prefix.
    std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> names;
};

// A document read by MapXML. Its elements stay where they are when it moves.
class MapDocument {
public:
    // The document element.
    const MapElement& root() const { return store_->elements.back(); }

private:
    friend class MapXML;
    explicit MapDocument(std::unique_ptr<MapStore> store) : store_(std::move(store)) {}

    std::unique_ptr<MapStore> store_;
};

inline std::span<const MapElement::Attribute> MapElement::attributes() const {
    return {store_->attributes.data() + attributeFirst_, attributeCount_};
}
inline std::span<const MapElement> MapElement::children() const {
    return {store_->elements.data() + childFirst_, childCount_};
}
inline std::string_view MapElement::content() const {
    return {store_->text.data() + textBegin_, textSize_};
}

// The children of an element that have one name, walked in document order.
class MapElement::Named {
public:
    class Iterator {
    public:
        Iterator(const MapElement* at, const MapElement* end, KnownName known,
                 std::string_view name)
            : at_(at), end_(end), known_(known), name_(name) {
            skip();
        }
        const MapElement& operator*() const { return *at_; }
        Iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        void skip() {
            while (at_ != end_ && !at_->isNamed(known_, name_))
                ++at_;
        }
        const MapElement* at_;
        const MapElement* end_;
        KnownName known_;
        std::string_view name_;
    };

    Named(std::span<const MapElement> children, std::string_view name)
        : begin_(children.data()), end_(children.data() + children.size()), known_(knownName(name)),
          name_(name) {}
    Iterator begin() const { return Iterator(begin_, end_, known_, name_); }
    Iterator end() const { return Iterator(end_, end_, known_, name_); }
    std::size_t size() const {
        std::size_t n = 0;
        for (auto it = begin(); it != end(); ++it)
            ++n;
        return n;
    }

private:
    const MapElement* begin_;
    const MapElement* end_;
    KnownName known_;
    std::string_view name_;
};

inline MapElement::Named MapElement::childrenNamed(std::string_view name) const {
    return Named(children(), name);
}

} // namespace pondril
