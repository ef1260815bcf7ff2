// importMapFile on generated maps of 30,000 nodes, each beside a baseline that only parses
// the same bytes: expat with empty handlers for XML, simdjson for content.json. An XMind
// import cannot parse its content before inflating it out of the archive, so its fair
// baseline also opens the archive and reads the entry (BM_UnzipExpat…, BM_UnzipSimdjson…);
// the parse-only figures stay beside them. And the import of archives of many pictures,
// beside reading the same entries from the archive alone, and beside reading them and writing
// each as a new file with one flush at the end (BM_ZipReadWritePictures).

#include "import/MapImport.hpp"
#include "import/MapXML.hpp"
#include "model/FileIO.hpp"
#include "model/JsonWriter.hpp"
#include "support/Synthetic.hpp"
#include "support/TempDir.hpp"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <simdjson.h>
#include <zip.h>

#include <fcntl.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace pondril;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t imageCount = 20;

// One root over a generated forest: exactly the import's node limit.
Thought generatedMap() {
    Thought root("中心");
    root.children = test::syntheticForest(29'999, 7);
    return root;
}

// Escapes text for both element content and double-quoted attributes, e.g. a<b&"c" becomes
// a&lt;b&amp;&quot;c&quot;. Apostrophes pass through unchanged, which suffices because every
// attribute written here is in double quotes. A newline becomes &#10;, because XML attribute
// normalization would otherwise read a raw newline in TEXT="…" as a space.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// The image a generated node with attachments refers to.
std::string imageOf(const Thought& t) {
    // The first byte of the id, modulo imageCount, picks one of the entries writeArchive adds. For
    // example, a first byte of 43 gives 43 % 20 = 3, so the node refers to "attachments/img3.png".
    return "attachments/img" + std::to_string(t.id.bytes()[0] % imageCount) + ".png";
}

// Writes depth-first, as FreeMind's nesting requires: each child's whole element goes out before
// the parent's closing tag. A note becomes an HTML rich-content element.
void freeMindNode(const Thought& t, std::string& out) {
    out += "<node TEXT=\"" + xmlEscaped(t.text) + "\"";
    if (t.folded)
        out += " FOLDED=\"true\"";
    out += ">\n";
    if (t.note)
        out += "<richcontent TYPE=\"NOTE\"><html><body><p>" + xmlEscaped(*t.note) +
               "</p></body></html></richcontent>\n";
    for (const auto& c : t.children)
        freeMindNode(c, out);
    out += "</node>\n";
}

// Children are wrapped in <children><topics type="attached"> only when there are any. A node with
// attachments gets an image reference to an entry that writeArchive places in the same archive.
void xmindTopic(const Thought& t, std::string& out) {
    out += "<topic";
    if (t.folded)
        out += " branch=\"folded\"";
    out += "><title>" + xmlEscaped(t.text) + "</title>";
    if (t.note)
        out += "<notes><plain>" + xmlEscaped(*t.note) + "</plain></notes>";
    if (t.attachments)
        out += "<xhtml:img xhtml:src=\"xap:" + imageOf(t) + "\"/>";
    if (!t.children.empty()) {
        out += "<children><topics type=\"attached\">";
        for (const auto& c : t.children)
            xmindTopic(c, out);
        out += "</topics></children>";
    }
    out += "</topic>\n";
}

// Every begin has its matching end within the same call, so the writer stays balanced through the
// recursion. A note sits two objects deep, under notes.plain.content.
void jsonTopic(const Thought& t, JsonWriter& w) {
    w.beginObject();
    w.key("title");
    w.string(t.text);
    if (t.folded) {
        w.key("branch");
        w.string("folded");
    }
    if (t.note) {
        w.key("notes");
        w.beginObject();
        w.key("plain");
        w.beginObject();
        w.key("content");
        w.string(*t.note);
        w.endObject();
        w.endObject();
    }
    if (t.attachments) {
        w.key("image");
        w.beginObject();
        w.key("src");
        w.string("xap:" + imageOf(t));
        w.endObject();
    }
    if (!t.children.empty()) {
        w.key("children");
        w.beginObject();
        w.key("attached");
        w.beginArray();
        for (const auto& c : t.children)
            jsonTopic(c, w);
        w.endArray();
        w.endObject();
    }
    w.endObject();
}

// The archive holds the content entry plus imageCount fake pictures. zip_source_buffer with freep
// 0 neither copies nor frees the bytes, and libzip reads them at zip_close. So `content` and
// `picture` must stay alive until then: `content` is the caller's string, and `picture` is static.
void writeArchive(const fs::path& file, const std::string& entry, const std::string& content) {
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("zip_open failed");
    zip_file_add(z, entry.c_str(), zip_source_buffer(z, content.data(), content.size(), 0), 0);
    static const std::string picture(4096, 'p');
    for (std::size_t i = 0; i < imageCount; ++i) {
        std::string name = "attachments/img" + std::to_string(i) + ".png";
        zip_file_add(z, name.c_str(), zip_source_buffer(z, picture.data(), picture.size(), 0), 0);
    }
    // Throwing here stops Maps from being built, so no benchmark runs on a half-written archive.
    if (zip_close(z) != 0)
        throw std::runtime_error("zip_close failed");
}

// The generated files, made once for all benchmarks.
struct Maps {
    // Must stay the first member: the paths below are initialized from it in declaration order.
    test::TempDir dir;
    std::string freeMindXml, xmindXml, xmindJson;
    fs::path freeMind = dir / "generated.mm";
    fs::path xmindOld = dir / "generated-xml.xmind";
    fs::path xmindNew = dir / "generated-json.xmind";
    // The folder the import copies attachments into; it is removed after every timed import.
    fs::path assets = dir / "Attachments";

    // The same tree is written in three formats. Each text is also kept in memory so the
    // parse-only baselines read exactly the bytes the import reads from the file or from the
    // archive's entry.
    Maps() {
        Thought root = generatedMap();
        freeMindXml = "<map version=\"1.0.1\">\n";
        freeMindNode(root, freeMindXml);
        freeMindXml += "</map>\n";
        writeFileAtomically(freeMind, freeMindXml);

        xmindXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmap-content "
                   "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\"><sheet><title>生成</title>";
        xmindTopic(root, xmindXml);
        xmindXml += "</sheet></xmap-content>\n";
        writeArchive(xmindOld, "content.xml", xmindXml);

        JsonWriter w;
        w.beginArray();
        w.beginObject();
        w.key("title");
        w.string("生成");
        w.key("rootTopic");
        jsonTopic(root, w);
        w.endObject();
        w.endArray();
        xmindJson = w.take();
        writeArchive(xmindNew, "content.json", xmindJson);
    }
};

// Built on the first call, which generates and writes every file; later calls return the same
// instance.
Maps& maps() {
    static Maps instance;
    return instance;
}

// Called before the loop, so the first call's file generation stays out of the timing.
void importing(benchmark::State& state, const fs::path& file) {
    Maps& m = maps();
    std::size_t nodes = 0;
    for (auto _ : state) {
        MapImportResult result = importMapFile(file, m.assets);
        nodes = result.nodes;
        benchmark::DoNotOptimize(result);
        // The records are freed, and the copied files removed, outside the timed part.
        state.PauseTiming();
        // Assigning an empty result frees the records while timing is paused; otherwise they would
        // be freed at the end of the loop body, after ResumeTiming. Bytes processed are iterations
        // times the file size, e.g. 10 iterations of a 3 MB file count 30 MB.
        result = MapImportResult();
        fs::remove_all(m.assets);
        state.ResumeTiming();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}

// Empty handlers still make expat tokenize and dispatch every element and text run, so the
// baseline includes that cost but nothing built from it.
void XMLCALL noStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL noEnd(void*, const XML_Char*) {}
void XMLCALL noText(void*, const XML_Char*, int) {}

void expatOnly(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, noStart, noEnd);
        XML_SetCharacterDataHandler(p, noText);
        // XML_TRUE marks the buffer as the whole document. On failure the error is reported, and
        // the loop still frees the parser.
        if (XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) != XML_STATUS_OK)
            state.SkipWithError("expat failed");
        XML_ParserFree(p);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The bytes of one entry of an archive, opened for this read alone, with `spare` bytes of room
// after them; empty on failure.
std::string unzipped(const fs::path& archive, const char* entry, std::size_t spare = 0) {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    std::string out;
    zip_stat_t info;
    // zip_stat supplies the size first, so the string is sized once. A missing entry leaves f null
    // and returns an empty string, which callers treat as failure.
    zip_file_t* f = zip_stat(z, entry, 0, &info) == 0 ? zip_fopen(z, entry, 0) : nullptr;
    if (f) {
        // Reserving `spare` extra bytes leaves capacity past the data, which a simdjson parse with
        // realloc false reads as its padding.
        out.reserve(info.size + spare);
        out.resize(info.size);
        // A short read clears the string, so callers see an empty result just as for a missing
        // entry.
        if (zip_fread(f, out.data(), out.size()) != static_cast<zip_int64_t>(out.size()))
            out.clear();
        zip_fclose(f);
    }
    // Closes the read-only archive without writing anything back.
    zip_discard(z);
    return out;
}

// The element tree alone, read from bytes already in memory, freed inside the timed part.
void readingTree(benchmark::State& state, const std::string& bytes) {
    for (auto _ : state) {
        auto tree = MapXML::read(bytes);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ImportFreeMind(benchmark::State& state) {
    importing(state, maps().freeMind);
}
void BM_ExpatFreeMind(benchmark::State& state) {
    expatOnly(state, maps().freeMindXml);
}
void BM_ImportXmindXml(benchmark::State& state) {
    importing(state, maps().xmindOld);
}
void BM_ExpatXmindXml(benchmark::State& state) {
    expatOnly(state, maps().xmindXml);
}
void BM_ReadTreeFreeMind(benchmark::State& state) {
    readingTree(state, maps().freeMindXml);
}
void BM_ReadTreeXmindXml(benchmark::State& state) {
    readingTree(state, maps().xmindXml);
}
void BM_UnzipExpatXmindXml(benchmark::State& state) {
    for (auto _ : state) {
        // Opening and inflating run inside the timed part, as they do in an import of the same
        // archive.
        std::string bytes = unzipped(maps().xmindOld, "content.xml");
        XML_Parser p = XML_ParserCreate(nullptr);
        XML_SetElementHandler(p, noStart, noEnd);
        XML_SetCharacterDataHandler(p, noText);
        // An empty string counts as failure, and the check runs before expat is given the bytes.
        if (bytes.empty() ||
            XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) != XML_STATUS_OK)
            state.SkipWithError("unzip or expat failed");
        XML_ParserFree(p);
    }
}
void BM_ImportXmindJson(benchmark::State& state) {
    importing(state, maps().xmindNew);
}

void BM_SimdjsonXmindJson(benchmark::State& state) {
    const std::string& bytes = maps().xmindJson;
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        // realloc true makes simdjson copy the bytes into a padded buffer, since this string
        // guarantees no padding. The parser lives outside the loop, so its buffers are reused
        // across iterations.
        if (parser.parse(bytes.data(), bytes.size(), true).get(root))
            state.SkipWithError("simdjson failed");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_UnzipSimdjsonXmindJson(benchmark::State& state) {
    simdjson::dom::parser parser;
    for (auto _ : state) {
        // The SIMDJSON_PADDING room reserved by unzipped is what lets the parse below pass false
        // and skip that copy.
        std::string bytes = unzipped(maps().xmindNew, "content.json", simdjson::SIMDJSON_PADDING);
        simdjson::dom::element root;
        if (bytes.empty() || parser.parse(bytes.data(), bytes.size(), false).get(root))
            state.SkipWithError("unzip or simdjson failed");
        benchmark::DoNotOptimize(root);
    }
}

// An archive of `count` small pictures, each shown by a topic of its own.
struct Pictures {
    test::TempDir dir;
    fs::path file = dir / "pictures.xmind";
    fs::path assets = dir / "Attachments";

    explicit Pictures(int count) {
        // For count 2 the content is
        // [{"rootTopic":{"title":"r","children":{"attached":[{…0.png…},{…1.png…}]}}}]. Every topic
        // but the first is preceded by a comma.
        std::string json = R"([{"rootTopic":{"title":"r","children":{"attached":[)";
        for (int i = 0; i < count; ++i)
            json += std::string(i ? "," : "") + R"({"image":{"src":"xap:resources/)" +
                    std::to_string(i) + R"(.png"}})";
        json += "]}}}]";
        int error = 0;
        zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!z)
            throw std::runtime_error("zip_open failed");
        zip_file_add(z, "content.json", zip_source_buffer(z, json.data(), json.size(), 0), 0);
        // Static, so the buffer outlives zip_close, where libzip reads it.
        static const std::string picture(256, 'p');
        for (int i = 0; i < count; ++i) {
            std::string name = "resources/" + std::to_string(i) + ".png";
            zip_file_add(z, name.c_str(), zip_source_buffer(z, picture.data(), picture.size(), 0),
                         0);
        }
        if (zip_close(z) != 0)
            throw std::runtime_error("zip_close failed");
    }
};

Pictures& pictures(int count) {
    // made[count] inserts a null pointer on first use, so each count is built once and kept for
    // the whole run. The unique_ptr keeps each Pictures, and its TempDir, at a fixed address.
    static std::map<int, std::unique_ptr<Pictures>> made;
    auto& p = made[count];
    if (!p)
        p = std::make_unique<Pictures>(count);
    return *p;
}

void BM_ImportXmindPictures(benchmark::State& state) {
    Pictures& p = pictures(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MapImportResult result = importMapFile(p.file, p.assets);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        // Removing the assets while paused gives every timed import an empty folder. The result is
        // destroyed at the end of the loop body, inside the timing.
        fs::remove_all(p.assets);
        state.ResumeTiming();
    }
}

// The baseline: every entry of the same archive read once, with nothing written.
void BM_ZipReadPictures(benchmark::State& state) {
    Pictures& p = pictures(static_cast<int>(state.range(0)));
    std::string buffer(65'536, '\0');
    for (auto _ : state) {
        int error = 0;
        zip_t* z = zip_open(p.file.c_str(), ZIP_RDONLY, &error);
        if (!z) {
            state.SkipWithError("zip_open failed");
            break;
        }
        // Reads count + 1 entries, since content.json is one of them. Each 256-byte picture fits
        // in one read of the reused 64 KiB buffer, and the loop ends when zip_fread returns 0, or
        // -1 on error.
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            if (!f) {
                state.SkipWithError("zip_fopen failed");
                break;
            }
            while (zip_fread(f, buffer.data(), buffer.size()) > 0) {
            }
            zip_fclose(f);
        }
        zip_discard(z);
    }
}

// The unavoidable part of the import's work on pictures: every entry read, written as a new
// file without a name and linked in under a fresh one, and one flush of the file system.
void BM_ZipReadWritePictures(benchmark::State& state) {
    Pictures& p = pictures(static_cast<int>(state.range(0)));
    std::string buffer(65'536, '\0');
    for (auto _ : state) {
        fs::create_directories(p.assets);
        int folder = ::open(p.assets.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int error = 0;
        zip_t* z = zip_open(p.file.c_str(), ZIP_RDONLY, &error);
        if (!z || folder < 0) {
            state.SkipWithError("zip_open or open failed");
            break;
        }
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            // O_TMPFILE creates an unnamed file inside the folder. linkat through /proc/self/fd
            // with AT_SYMLINK_FOLLOW later gives it a name, the usual Linux way to publish a
            // finished file.
            int out = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
            if (!f || out < 0) {
                state.SkipWithError("zip_fopen or openat failed");
                break;
            }
            for (zip_int64_t n; (n = zip_fread(f, buffer.data(), buffer.size())) > 0;)
                if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n)
                    state.SkipWithError("write failed");
            zip_fclose(f);
            std::string link = "/proc/self/fd/" + std::to_string(out);
            // A fresh random name per entry, so links never collide, even within one iteration.
            std::string name = Uuid::random().toString() + ".png";
            if (::linkat(AT_FDCWD, link.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
                state.SkipWithError("linkat failed");
            ::close(out);
        }
        zip_discard(z);
        // One syncfs flushes the whole file system that holds the folder, instead of one fsync per
        // written file.
        if (::syncfs(folder) != 0)
            state.SkipWithError("syncfs failed");
        ::close(folder);
        state.PauseTiming();
        fs::remove_all(p.assets);
        state.ResumeTiming();
    }
}

} // namespace

// Benchmarks run in registration order: the picture archives of 500 and 2000 entries first, then
// each import beside its baselines.
BENCHMARK(BM_ImportXmindPictures)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadPictures)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadWritePictures)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFreeMind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatFreeMind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTreeFreeMind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXmindXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatXmindXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipExpatXmindXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTreeXmindXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXmindJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonXmindJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipSimdjsonXmindJson)->Unit(benchmark::kMillisecond);
