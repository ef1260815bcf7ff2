/*
 * Implements the name lookup, text arena and element queries declared alongside.
 */
#include "import/MapElement.hpp"

#include <algorithm>

namespace pondril {

// Maps the name to its KnownName by scanning nine pairs; any other name, including a prefixed one,
// gives other.
KnownName knownName(std::string_view name) {
    static constexpr std::pair<std::string_view, KnownName> known[] = {
        {"topic", KnownName::topic}, {"children", KnownName::children},
        {"title", KnownName::title}, {"notes", KnownName::notes},
        {"node", KnownName::node},   {"richcontent", KnownName::richcontent},
        {"image", KnownName::image}, {"img", KnownName::img},
        {"sheet", KnownName::sheet}};
    for (const auto& [text, value] : known)
        if (name == text)
            return value;
    return KnownName::other;
}

// When the text does not fit in what is left, a new block of max(64 KiB, text size) is started and
// the rest of the old block is abandoned. For example, a 100 KiB text gets a block of exactly 100
// KiB, leaving 0. Earlier views stay valid because blocks are never moved or freed here.
std::string_view CharArena::keep(std::string_view text) {
    if (text.size() > left_) {
        constexpr std::size_t block = 64 * 1024;
        left_ = std::max(block, text.size());
        at_ = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(left_)).get();
    }
    std::copy(text.begin(), text.end(), at_);
    const std::string_view kept(at_, text.size());
    at_ += text.size();
    left_ -= text.size();
    return kept;
}

const std::string_view* MapElement::attribute(std::string_view name) const {
    for (const auto& [key, value] : attributes())
        if (key == name)
            return &value;
    return nullptr;
}

const MapElement* MapElement::child(std::string_view name) const {
    // The name is translated once, so each child is compared by number unless the name is other.
    const KnownName known = knownName(name);
    for (const auto& c : children())
        if (c.isNamed(known, name))
            return &c;
    return nullptr;
}

std::vector<const MapElement*> MapElement::descendants(std::string_view name) const {
    std::vector<const MapElement*> out;
    forEachDescendant(name, [&](const MapElement& e) { out.push_back(&e); });
    return out;
}

std::vector<const MapElement*> MapElement::imagesInOrder() const {
    std::vector<const MapElement*> out;
    // The count recorded while the document was read sizes the vector up front.
    out.reserve(imagesBelow_);
    appendImages(out);
    return out;
}

void MapElement::appendImages(std::vector<const MapElement*>& out) const {
    // The reader's depth limit bounds this recursion.
    for (const MapElement& c : children()) {
        // An img child is added before its own descendants, which gives the same pre-order as
        // descendants("img"). Branches with no images below are never entered.
        if (c.known_ == KnownName::img)
            out.push_back(&c);
        if (c.imagesBelow_ > 0)
            c.appendImages(out);
    }
}

} // namespace pondril
