#include "import/ImportSession.hpp"
#include "import/MapImport.hpp"
#include "import/Zip.hpp"
#include "model/Error.hpp"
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

// An array of objects, or nothing when the value is not one (or holds anything else).
std::vector<object> objectsOf(element value) {
    std::vector<object> out;
    array items;
    if (value.get_array().get(items) != simdjson::SUCCESS)
        return out;
    for (element item : items) {
        object o;
        if (item.get_object().get(o) != simdjson::SUCCESS)
            return {};
        out.push_back(o);
    }
    return out;
}

// The labels when the value is a non-empty array of strings.
std::optional<std::string> labelPart(object topic) {
    array labels;
    if (topic.at_key("labels").get_array().get(labels) != simdjson::SUCCESS || labels.size() == 0)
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

Thought jsonTopic(ImportSession& session, object topic, int depth = 0) {
    if (depth >= maxTopicDepth)
        throw Error::pondril(44);
    Thought node(std::string(stringAt(topic, "title").value_or("")));
    std::vector<std::string> parts;

    if (auto notes = objectAt(topic, "notes")) {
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
    if (auto image = objectAt(topic, "image"))
        if (auto src = stringAt(*image, "src"))
            if (auto a = session.attach(std::string(*src)))
                attachments.add(*a);
    if (auto href = stringAt(topic, "href")) {
        parts.push_back("链接：" + std::string(*href));
        if (href->starts_with("xap:"))
            if (auto a = session.attach(std::string(*href)))
                attachments.add(*a);
    }
    if (auto labels = labelPart(topic))
        parts.push_back(std::move(*labels));

    if (auto children = objectAt(topic, "children")) {
        // "attached" first, then the other keys in ascending order.
        std::optional<element> attached;
        std::map<std::string_view, element> others;
        for (auto field : *children) {
            if (field.key == "attached")
                attached = field.value;
            else
                others[field.key] = field.value;
        }
        std::vector<std::vector<object>> groups;
        if (attached)
            groups.push_back(objectsOf(*attached));
        for (const auto& [key, value] : others)
            groups.push_back(objectsOf(value));
        std::size_t count = 0;
        for (const auto& group : groups)
            count += group.size();
        node.children.reserve(count);
        for (const auto& group : groups)
            for (object child : group)
                node.children.push_back(jsonTopic(session, child, depth + 1));
        if (!others.empty())
            session.warn("自由主题/摘要已保留为普通分支，布局可能不同。");
    }

    auto branch = stringAt(topic, "branch");
    node.folded = branch && *branch == "folded";
    node.note = joinedNote(parts);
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
    const std::string entry = session.zip->entry("content.json");
    const std::string_view bytes = withoutByteOrderMark(entry);
    simdjson::dom::parser parser;
    if (auto error = parser.allocate(bytes.size(), maxJsonDepth))
        invalidJson(error);
    element top;
    if (auto error = parser.parse(bytes.data(), bytes.size(), true).get(top))
        invalidJson(error);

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
