#include "import/MapElement.hpp"

namespace pondril {

namespace {

std::string_view withoutPrefix(std::string_view name) {
    std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool endsLine(std::string_view name) {
    return name == "p" || name == "div" || name == "br" || name == "li";
}

} // namespace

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

MapElement::MapElement(std::string_view name, Attributes attributes)
    : name_(withoutPrefix(name)), known_(knownName(name_)), attributes_(std::move(attributes)) {}

const std::string* MapElement::attribute(std::string_view name) const {
    for (const auto& [key, value] : attributes_)
        if (key == name)
            return &value;
    return nullptr;
}

const MapElement* MapElement::child(std::string_view name) const {
    const KnownName known = knownName(name);
    for (const auto& c : children_)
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
    out.reserve(imagesBelow_);
    appendImages(out);
    return out;
}

void MapElement::appendImages(std::vector<const MapElement*>& out) const {
    // The reader's depth limit bounds this recursion.
    for (const MapElement& c : children_) {
        if (c.known_ == KnownName::img)
            out.push_back(&c);
        if (c.imagesBelow_ > 0)
            c.appendImages(out);
    }
}

std::string MapElement::content() const {
    std::string out;
    appendContent(out);
    return out;
}

void MapElement::appendContent(std::string& out) const {
    std::size_t done = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        out.append(text_, done, children_[i].offsetInParent_ - done);
        done = children_[i].offsetInParent_;
        children_[i].appendContent(out);
        if (endsLine(children_[i].name_))
            out.push_back('\n');
    }
    out.append(text_, done);
}

} // namespace pondril
