#include "model/ModelJson.hpp"

#include "model/Error.hpp"
#include "model/JsonDepth.hpp"
#include "model/JsonNumbers.hpp"
#include "model/JsonWriter.hpp"
#include "model/Utf8.hpp"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace pondril {

// ---- writing ----

namespace {

void writeUuid(JsonWriter& w, const Uuid& id) {
    w.plainString(36, [&](char* text) { id.format(text); });
}

void writeAttachment(JsonWriter& w, const Attachment& a) {
    w.beginObject();
    w.key("id");
    writeUuid(w, a.id);
    w.key("name");
    w.string(a.name);
    w.key("filename");
    w.string(a.filename);
    w.key("image");
    w.boolean(a.image);
    w.endObject();
}

void writeThought(JsonWriter& w, const Thought& t) {
    // The list of children lives apart from the node: it is asked for now and arrives while
    // the id and the text are written.
    __builtin_prefetch(t.children.identity());
    w.beginObject();
    w.key("id");
    writeUuid(w, t.id);
    w.key("text");
    w.string(t.text);
    w.key("children");
    w.beginArray();
    for (const auto& child : t.children)
        writeThought(w, child);
    w.endArray();
    w.key("folded");
    w.boolean(t.folded);
    if (t.note) {
        w.key("note");
        w.string(*t.note);
    }
    if (t.attachments) {
        w.key("attachments");
        w.beginArray();
        for (const auto& a : *t.attachments)
            writeAttachment(w, a);
        w.endArray();
    }
    if (t.revisit) {
        w.key("revisit");
        w.boolean(*t.revisit);
    }
    w.endObject();
}

void writeForest(JsonWriter& w, const Forest& roots) {
    w.beginArray();
    for (const auto& t : roots)
        writeThought(w, t);
    w.endArray();
}

std::string encodeForest(const Forest& roots) {
    JsonWriter w;
    writeForest(w, roots);
    return w.take();
}

// A record, with its roots as JSON already (`roots`) or to be written here.
void writeRecord(JsonWriter& w, const Record& r, const std::string* roots = nullptr) {
    w.beginObject();
    w.key("id");
    writeUuid(w, r.id);
    w.key("title");
    w.string(r.title);
    w.key("roots");
    if (roots)
        w.json(*roots);
    else
        writeForest(w, r.roots);
    w.key("updated");
    w.number(r.updated.seconds);
    if (r.created) {
        w.key("created");
        w.number(r.created->seconds);
    }
    w.endObject();
}

} // namespace

std::string encodeLibrary(const Library& library) {
    return encodeLibrary(library.records, library.active);
}

std::string encodeLibrary(const std::vector<Record>& records, const Uuid& active,
                          EncodedRoots* encoded) {
    JsonWriter w;
    w.beginObject();
    w.key("records");
    w.beginArray();
    for (const Record& r : records) {
        if (!encoded) {
            writeRecord(w, r);
            continue;
        }
        writeRecord(w, r, &(*encoded)(r.roots, encodeForest));
    }
    w.endArray();
    w.key("active");
    writeUuid(w, active);
    w.endObject();
    std::string json = w.take();
    if (encoded)
        encoded->sweep(); // after the texts it holds were copied into the document
    return json;
}

std::string encodeRecord(const Record& record) {
    JsonWriter w;
    writeRecord(w, record);
    return w.take();
}

std::string encodeThoughts(const Forest& thoughts) {
    return encodeForest(thoughts);
}

namespace {

// The levels of nesting of forests, kept for each child list measured in full.
class NestingLevels {
public:
    // The forest's levels (0 when empty), or `budget` + 1 when it has more than `budget`.
    int levels(const Forest& list, int budget) {
        if (list.empty())
            return 0;
        if (budget == 0)
            return 1;
        if (const int* known = memo_.find(list))
            return std::min(*known, budget + 1);
        int deepest = 0;
        for (const Thought& node : list) {
            const int inner = levels(node.children, budget - 1);
            if (inner > budget - 1)
                return budget + 1; // cut short: not kept
            deepest = std::max(deepest, inner);
        }
        memo_.keep(list, deepest + 1);
        return deepest + 1;
    }

private:
    HeldListMemo<Thought, int> memo_;
};

} // namespace

bool nestsTooDeep(const Forest& roots) {
    // Each thread keeps its own memo: forests are read on the library writer's thread too.
    thread_local NestingLevels measured;
    return measured.levels(roots, maxNodeDepth) > maxNodeDepth;
}

// ---- reading ----

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// Where a value sits in the document; turned into text only when reading fails, so the
// common path allocates nothing for it.
struct Path {
    const Path* parent = nullptr;
    const char* key = nullptr; // a key, or null for an array index
    std::size_t index = 0;

    Path field(const char* name) const { return Path{this, name, 0}; }
    Path at(std::size_t i) const { return Path{this, nullptr, i}; }

    // E.g. "records[0].roots[2].note". A deep path keeps only its first and last steps, so
    // that an error in a deeply nested node still reads as one short line.
    std::string text() const {
        std::vector<const Path*> steps;
        for (const Path* p = this; p->parent; p = p->parent)
            steps.push_back(p);
        std::reverse(steps.begin(), steps.end());
        constexpr std::size_t head = 4, tail = 8;
        std::string out;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps.size() > head + tail && i >= head && i < steps.size() - tail) {
                out += "…";
                i = steps.size() - tail - 1;
                continue;
            }
            if (!steps[i]->key)
                out += "[" + std::to_string(steps[i]->index) + "]";
            else if (out.empty() || out.ends_with("…"))
                out += steps[i]->key;
            else
                out += std::string(".") + steps[i]->key;
        }
        return out;
    }
};

[[noreturn]] void fail(const Path& path, const std::string& what) {
    std::string where = path.text();
    throw Error("JSON", 1,
                "未能读取数据，因为它的格式不正确：" + what +
                    (where.empty() ? std::string() : "（位置：" + where + "）") + "。");
}

// The value as a `T`, or a failure naming what was expected there.
template <typename T> T as(element e, const Path& path, const char* expected) {
    T value;
    if (e.get<T>().get(value) != simdjson::SUCCESS)
        fail(path, expected);
    return value;
}

object asObject(element e, const Path& path) {
    return as<object>(e, path, "应为对象");
}

array asArray(element e, const Path& path) {
    return as<array>(e, path, "应为数组");
}

// The values of the keys a reader knows, gathered in one pass over an object and then asked for
// by their place in `keys`. A known key given twice fails the document: JSON readers differ on
// which of the two values counts, and keeping one would silently drop the other at the next
// save. Unknown keys are ignored.
template <std::size_t N> class Fields {
public:
    using Keys = std::array<std::string_view, N>;

    // `keys` are literals, so each one's data is also its terminated text for a path.
    Fields(element e, const Path& path, const Keys& keys) : path_(path), keys_(keys) {
        for (auto field : asObject(e, path)) {
            std::size_t k = find(field.key);
            if (k == N)
                continue;
            if (present_[k])
                fail(path, std::string("键“") + std::string(keys_[k]) + "”重复出现");
            present_[k] = true;
            values_[k] = field.value;
        }
    }

    element required(std::size_t k) const {
        if (!present_[k])
            fail(path_, std::string("缺少键“") + std::string(keys_[k]) + "”");
        return values_[k];
    }

    // Missing or null gives nothing.
    std::optional<element> optional(std::size_t k) const {
        if (!present_[k] || values_[k].is_null())
            return std::nullopt;
        return values_[k];
    }

    // The path of the value of key `k`.
    Path at(std::size_t k) const { return path_.field(keys_[k].data()); }

    // Reads the required key `k` with `read`.
    template <typename Read> auto read(std::size_t k, Read read) const {
        return read(required(k), at(k));
    }

private:
    // Length and first byte settle all but the matching key, so at most one full compare runs.
    std::size_t find(std::string_view key) const {
        if (key.empty())
            return N;
        std::size_t k = 0;
        while (k < N && (key.size() != keys_[k].size() || key[0] != keys_[k][0] ||
                         std::memcmp(key.data(), keys_[k].data(), key.size()) != 0))
            ++k;
        return k;
    }

    const Path& path_;
    const Keys& keys_;
    std::array<element, N> values_{};
    std::array<bool, N> present_{};
};

// The keys of each object type, and their places.
namespace attachmentKey {
enum : std::size_t { id, name, filename, image };
constexpr Fields<4>::Keys names = {"id", "name", "filename", "image"};
} // namespace attachmentKey
namespace thoughtKey {
enum : std::size_t { id, text, children, folded, note, attachments, revisit };
constexpr Fields<7>::Keys names = {"id",   "text",        "children", "folded",
                                   "note", "attachments", "revisit"};
} // namespace thoughtKey
namespace recordKey {
enum : std::size_t { id, title, roots, updated, created };
constexpr Fields<5>::Keys names = {"id", "title", "roots", "updated", "created"};
} // namespace recordKey
namespace libraryKey {
enum : std::size_t { records, active };
constexpr Fields<2>::Keys names = {"records", "active"};
} // namespace libraryKey
namespace notebookKey {
enum : std::size_t { roots };
constexpr Fields<1>::Keys names = {"roots"};
} // namespace notebookKey

std::string readString(element e, const Path& path) {
    return std::string(as<std::string_view>(e, path, "应为字符串"));
}

bool readBool(element e, const Path& path) {
    return as<bool>(e, path, "应为布尔值");
}

// A date; `beyondRange` stands for a number no double holds (see ParsedJson).
Date readDate(element e, const Path& path, double beyondRange) {
    const double seconds = as<double>(e, path, "应为数字");
    if (seconds == beyondRange)
        fail(path, "数字超出可读的范围");
    return Date{seconds};
}

Uuid readUuid(element e, const Path& path) {
    std::string_view s = as<std::string_view>(e, path, "应为字符串");
    auto id = Uuid::parse(s);
    if (!id)
        fail(path, "不是有效的 UUID");
    return *id;
}

Attachment readAttachment(element e, const Path& path) {
    using namespace attachmentKey;
    Fields f(e, path, names);
    Attachment a;
    a.id = f.read(id, readUuid);
    a.name = f.read(name, readString);
    a.filename = f.read(filename, readString);
    a.image = f.read(image, readBool);
    return a;
}

Forest readForest(element e, const Path& path, int depth);

// Fills `t`, a node made in place in its parent's list, so that no node is moved after reading.
void readThought(element e, const Path& path, int depth, Thought& t) {
    if (depth > maxNodeDepth)
        fail(path, "节点嵌套超过 " + std::to_string(maxNodeDepth) + " 层");
    using namespace thoughtKey;
    Fields f(e, path, names);
    t.id = f.read(id, readUuid);
    t.text = f.read(text, readString);
    t.children = readForest(f.required(children), f.at(children), depth + 1);
    t.folded = f.read(folded, readBool);
    if (auto value = f.optional(note))
        t.note = readString(*value, f.at(note));
    if (auto list = f.optional(attachments)) {
        Path listPath = f.at(attachments);
        array items = asArray(*list, listPath);
        std::vector<Attachment> read;
        read.reserve(items.size());
        std::size_t i = 0;
        for (element a : items)
            read.push_back(readAttachment(a, listPath.at(i++)));
        t.attachments = std::move(read);
    }
    if (auto value = f.optional(revisit))
        t.revisit = readBool(*value, f.at(revisit));
}

Forest readForest(element e, const Path& path, int depth) {
    array a = asArray(e, path);
    // Most nodes are leaves: their empty list stays without a buffer of its own.
    if (a.begin() == a.end())
        return Forest();
    std::vector<Thought> out;
    out.reserve(a.size());
    std::size_t i = 0;
    for (element child : a)
        readThought(child, path.at(i++), depth, out.emplace_back());
    return Forest(std::move(out));
}

Record readRecord(element e, const Path& path, double beyondRange) {
    using namespace recordKey;
    Fields f(e, path, names);
    Record r;
    r.id = f.read(id, readUuid);
    r.title = f.read(title, readString);
    r.roots = readForest(f.required(roots), f.at(roots), 1);
    r.updated = readDate(f.required(updated), f.at(updated), beyondRange);
    r.created = std::nullopt;
    if (auto value = f.optional(created))
        r.created = readDate(*value, f.at(created), beyondRange);
    return r;
}

// The parser refuses an array or object at the level it was allocated for.
constexpr std::size_t parserDepth = maxJsonNesting + 1;

// What a reader makes of an array or object of the document; `ignored` where it reads none:
// the value of a key it does not know, or one of another type than it expects.
enum class Shape {
    library,
    records,
    record,
    forest,
    node,
    attachments,
    attachment,
    notebook,
    ignored
};

// `shape` when a value of the given type can have it, else `ignored`.
Shape fitting(Shape shape, bool isArray) {
    const bool list =
        shape == Shape::records || shape == Shape::forest || shape == Shape::attachments;
    return shape != Shape::ignored && list == isArray ? shape : Shape::ignored;
}

// The shape of `inner`, an array or object as told, reached from `outer` by `step`.
Shape shapeWithin(Shape outer, const JsonStep& step) {
    const auto named = [&](std::string_view name) {
        return step.key && *step.key == name;
    };
    Shape inner = Shape::ignored;
    switch (outer) {
    case Shape::library:
        inner = named("records") ? Shape::records : Shape::ignored;
        break;
    case Shape::record:
    case Shape::notebook:
        inner = named("roots") ? Shape::forest : Shape::ignored;
        break;
    case Shape::node:
        inner = named("children")      ? Shape::forest
                : named("attachments") ? Shape::attachments
                                       : Shape::ignored;
        break;
    case Shape::records:
        inner = Shape::record;
        break;
    case Shape::forest:
        inner = Shape::node;
        break;
    case Shape::attachments:
        inner = Shape::attachment;
        break;
    case Shape::attachment:
    case Shape::ignored:
        break;
    }
    return fitting(inner, step.intoArray);
}

// A key the reader does not know, as a place names it: short enough for one line.
std::string shownKey(const std::string& key) {
    if (key.empty())
        return "\"\"";
    constexpr std::size_t longest = 32;
    std::size_t end = 0;
    while (end < key.size()) {
        const int length = std::abs(utf8SequenceAt(key, end));
        if (end + length > longest)
            return key.substr(0, end) + "…";
        end += length;
    }
    return key;
}

// The parser found an array or object nested deeper than it reads. A chain of nodes is named
// as such; anything else is named by the value where the reader's shapes end, the place to look.
[[noreturn]] void failTooDeep(std::string_view json, Shape top) {
    const std::string nested =
        "JSON 嵌套层级过深（数组与对象超过 " + std::to_string(maxJsonNesting) + " 层）";
    const auto nesting = nestingAtDepth(json, parserDepth);
    if (!nesting)
        fail(Path{}, nested);
    std::vector<Path> path(1);
    path.reserve(nesting->steps.size() + 1); // each place points at the one before it
    std::string unknownKey;
    Shape shape = fitting(top, nesting->outermostIsArray);
    for (const JsonStep& step : nesting->steps) {
        if (shape == Shape::ignored)
            break;
        shape = shapeWithin(shape, step);
        if (!step.key)
            path.push_back(path.back().at(step.index));
        else if (shape == Shape::ignored)
            path.push_back(path.back().field((unknownKey = shownKey(*step.key)).c_str()));
        else
            path.push_back(path.back().field(step.key->c_str()));
    }
    if (shape != Shape::ignored)
        fail(Path{}, "嵌套层级过深（节点超过 " + std::to_string(maxNodeDepth) + " 层）");
    fail(path.back(), nested);
}

ParsedJson parse(simdjson::dom::parser& parser, std::string_view json, Shape top) {
    json = withoutByteOrderMark(json);
    if (parser.allocate(json.size(), parserDepth) != simdjson::SUCCESS)
        throw Error("JSON", 2, "未能读取数据：文件过大。");
    ParsedJson parsed = parseJson(parser, json, false);
    const auto error = parsed.error;
    if (error == simdjson::DEPTH_ERROR)
        failTooDeep(json, top);
    if (error != simdjson::SUCCESS)
        fail(Path{}, std::string("不是有效的 JSON（") + simdjson::error_message(error) + "）");
    return parsed;
}

} // namespace

Library decodeLibrary(std::string_view json) {
    simdjson::dom::parser parser;
    const ParsedJson parsed = parse(parser, json, Shape::library);
    Path top;
    Fields f(parsed.root, top, libraryKey::names);
    Path recordsPath = f.at(libraryKey::records);
    Library library;
    array list = asArray(f.required(libraryKey::records), recordsPath);
    library.records.reserve(list.size());
    std::size_t i = 0;
    for (element r : list)
        library.records.push_back(readRecord(r, recordsPath.at(i++), parsed.beyondRange));
    library.active = f.read(libraryKey::active, readUuid);
    return library;
}

Record decodeRecord(std::string_view json) {
    simdjson::dom::parser parser;
    const ParsedJson parsed = parse(parser, json, Shape::record);
    return readRecord(parsed.root, Path{}, parsed.beyondRange);
}

Forest decodeThoughts(std::string_view json) {
    simdjson::dom::parser parser;
    return readForest(parse(parser, json, Shape::forest).root, Path{}, 1);
}

Notebook decodeNotebook(std::string_view json) {
    simdjson::dom::parser parser;
    Path top;
    Fields f(parse(parser, json, Shape::notebook).root, top, notebookKey::names);
    return Notebook{readForest(f.required(notebookKey::roots), f.at(notebookKey::roots), 1)};
}

} // namespace pondril
