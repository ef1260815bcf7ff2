#include "import/ImportSession.hpp"
#include "import/MapImport.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
#include "model/JsonNumbers.hpp"
#include "model/Utf8.hpp"

#include <map>
#include <simdjson.h>

namespace pondril {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// Each topic level takes three JSON levels (topic, its children object, a key's array).
constexpr std::size_t maxJsonDepth = 4 * maxTopicDepth + 64;

// A value of another type than the one asked for counts as missing.
std::optional<object> asObject(std::optional<element> value) {
    object o;
    if (!value || value->get_object().get(o) != simdjson::SUCCESS)
        return std::nullopt;
    return o;
}

std::optional<std::string_view> asString(std::optional<element> value) {
    std::string_view text;
    if (!value || value->get_string().get(text) != simdjson::SUCCESS)
        return std::nullopt;
    return text;
}

std::optional<object> objectAt(object o, std::string_view key) {
    object value;
    if (o.at_key(key).get_object().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<std::string_view> stringAt(object o, std::string_view key) {
    std::string_view value;
    if (o.at_key(key).get_string().get(value) != simdjson::SUCCESS)
        return std::nullopt;
    return value;
}

bool hasKey(object o, std::string_view key) {
    return o.at_key(key).error() == simdjson::SUCCESS;
}

// The fields of a topic that the conversion reads, found in one walk over its keys rather than
// one search per key. A key written twice counts as its first occurrence, as a search finds it.
struct TopicFields {
    std::optional<element> title, notes, image, href, labels, children, branch;

    explicit TopicFields(object topic) {
        for (auto field : topic) {
            std::optional<element>* slot = slotOf(field.key);
            if (slot && !*slot)
                *slot = field.value;
        }
    }

private:
    std::optional<element>* slotOf(std::string_view key) {
        if (key == "title")
            return &title;
        if (key == "children")
            return &children;
        if (key == "notes")
            return &notes;
        if (key == "image")
            return &image;
        if (key == "href")
            return &href;
        if (key == "labels")
            return &labels;
        if (key == "branch")
            return &branch;
        return nullptr;
    }
};

// The value as an array of objects, or nothing when it is not one (or holds anything else).
std::optional<array> objectArray(element value) {
    array items;
    if (value.get_array().get(items) != simdjson::SUCCESS)
        return std::nullopt;
    for (element item : items)
        if (!item.is_object())
            return std::nullopt;
    return items;
}

std::vector<object> objectsOf(element value) {
    std::vector<object> out;
    if (auto items = objectArray(value))
        for (element item : *items)
            out.push_back(item.get_object().value_unsafe());
    return out;
}

// The labels when the value is a non-empty array of strings.
std::optional<std::string> labelPart(std::optional<element> value) {
    array labels;
    if (!value || value->get_array().get(labels) != simdjson::SUCCESS || labels.size() == 0)
        return std::nullopt;
    std::string part = "标签：";
    bool first = true;
    for (element label : labels) {
        std::string_view text;
        if (label.get_string().get(text) != simdjson::SUCCESS)
            return std::nullopt;
        if (!first)
            part += "、";
        part += text;
        first = false;
    }
    return part;
}

Thought jsonTopic(ImportSession& session, object topic, int depth = 0);

// The children of a topic: the groups under "attached" first, then those under the other keys
// in ascending order; a key written twice counts as its last occurrence.
void addChildren(ImportSession& session, object children, Thought& node, int depth) {
    std::optional<element> attached;
    std::map<std::string_view, element> others;
    for (auto field : children) {
        if (field.key == "attached")
            attached = field.value;
        else
            others[field.key] = field.value;
    }
    std::size_t count = 0;
    std::optional<array> first = attached ? objectArray(*attached) : std::nullopt;
    if (first)
        count += first->size();
    std::vector<array> groups;
    for (const auto& [key, value] : others)
        if (auto items = objectArray(value)) {
            count += items->size();
            groups.push_back(*items);
        }
    if (count > 0)
        node.children.reserve(count);
    auto convert = [&](array items) {
        for (element child : items)
            node.children.push_back(
                jsonTopic(session, child.get_object().value_unsafe(), depth + 1));
    };
    if (first)
        convert(*first);
    for (array items : groups)
        convert(items);
    if (!others.empty())
        session.warn("自由主题/摘要已保留为普通分支，布局可能不同。");
}

Thought jsonTopic(ImportSession& session, object topic, int depth) {
    if (depth >= maxTopicDepth)
        throw Error::pondril(44);
    const TopicFields fields(topic);
    Thought node(std::string(asString(fields.title).value_or("")));
    std::vector<std::string> parts;

    if (auto notes = asObject(fields.notes)) {
        if (auto plain = objectAt(*notes, "plain")) {
            if (auto content = stringAt(*plain, "content"))
                parts.emplace_back(*content);
        } else if (auto text = stringAt(*notes, "plain")) {
            parts.emplace_back(*text);
        }
        if (hasKey(*notes, "realHTML") || hasKey(*notes, "html"))
            session.warn("富文本备注以纯文字显示；原始格式保留在原文件中。");
    }

    NodeAttachments attachments;
    if (auto image = asObject(fields.image))
        if (auto src = stringAt(*image, "src"))
            if (auto a = session.attach(std::string(*src)))
                attachments.add(*a);
    if (auto href = asString(fields.href)) {
        parts.push_back("链接：" + std::string(*href));
        if (href->starts_with("xap:"))
            if (auto a = session.attach(std::string(*href)))
                attachments.add(*a);
    }
    if (auto labels = labelPart(fields.labels))
        parts.push_back(std::move(*labels));

    if (auto children = asObject(fields.children))
        addChildren(session, *children, node, depth);

    auto branch = asString(fields.branch);
    node.folded = branch && *branch == "folded";
    node.note = joinedNote(std::move(parts));
    node.attachments = attachments.take();
    session.account(node);
    return node;
}

[[noreturn]] void invalidJson(simdjson::error_code error) {
    throw Error("JSON", 1,
                std::string("未能读取数据，因为它的格式不正确：content.json 不是有效的 JSON（") +
                    simdjson::error_message(error) + "）。");
}

} // namespace

std::vector<Record> readJsonSheets(ImportSession& session) {
    // Read with simdjson's padding at its end, so the parser need not copy it first.
    const std::string entry = session.zip->entry("content.json", simdjson::SIMDJSON_PADDING);
    const std::string_view bytes = withoutByteOrderMark(entry);
    const bool padded = entry.capacity() - entry.size() >= simdjson::SIMDJSON_PADDING;
    simdjson::dom::parser parser;
    if (auto error = parser.allocate(bytes.size(), maxJsonDepth))
        invalidJson(error);
    // The conversion reads no numbers, so one beyond any range counts as any other.
    const ParsedJson parsed = parseJson(parser, bytes, padded);
    if (parsed.error)
        invalidJson(parsed.error);
    const element top = parsed.root;

    // Anything but a non-empty array of objects.
    std::vector<object> sheetObjects = objectsOf(top);
    if (sheetObjects.empty())
        throw Error::pondril(45);

    std::vector<Record> records;
    for (object sheet : sheetObjects) {
        auto rootTopic = objectAt(sheet, "rootTopic");
        if (!rootTopic)
            throw Error::pondril(46);
        Thought root = jsonTopic(session, *rootTopic);
        auto title = stringAt(sheet, "title");
        std::string text = title ? std::string(*title) : session.fallbackTitle();
        records.push_back(session.makeRecord(std::move(text), std::move(root)));
    }
    return records;
}

} // namespace pondril
