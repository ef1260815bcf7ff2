#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pondril {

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
// written, its child elements and its text. The tree is only read once built.
class MapElement {
public:
    // Attribute names keep their prefixes ("xhtml:src", "xlink:href").
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // The name is reduced to the part after its last ":".
    MapElement(std::string_view name, Attributes attributes);

    const std::string& name() const { return name_; }
    KnownName known() const { return known_; }
    // Whether the name is `name`, whose known number is `known`.
    bool isNamed(KnownName known, std::string_view name) const {
        return known != KnownName::other ? known_ == known : name_ == name;
    }
    const Attributes& attributes() const { return attributes_; }
    // The value of the attribute named exactly `name`, or null.
    const std::string* attribute(std::string_view name) const;
    const std::vector<MapElement>& children() const { return children_; }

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
    // untrimmed; a child named "p", "div", "br" or "li" is followed by a line break.
    std::string content() const;
    std::string allText() const { return content(); }

private:
    friend class MapXML;

    template <typename Visit>
    void forEachDescendant(KnownName known, std::string_view name, Visit& visit) const {
        for (const MapElement& c : children_) {
            if (c.isNamed(known, name))
                visit(c);
            c.forEachDescendant(known, name, visit);
        }
    }
    void appendContent(std::string& out) const;
    void appendImages(std::vector<const MapElement*>& out) const;

    std::string name_;
    KnownName known_;
    Attributes attributes_;
    std::vector<MapElement> children_;
    // The own text runs, and the offset in the parent's `text_` where this element stands.
    // The content is put together on request, so a deep document keeps its text once and not
    // once per level above it.
    std::string text_;
    std::size_t offsetInParent_ = 0;
    std::size_t imagesBelow_ = 0;
    std::size_t firstImageBelow_ = 0;
    std::size_t imageChildren_ = 0;
};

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

    Named(const std::vector<MapElement>& children, std::string_view name)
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
    return Named(children_, name);
}

} // namespace pondril
