// Writes a library.json of synthetic maps of about NODES nodes in all, for measuring the program
// on a big library. With one record (the default) the map is unfolded, and the first root's
// first child, a node with children near the top, is named "MEASURE" so that a search finds it;
// the topmost leaf below it is named "DELETEME", and the topmost branch of 100 to 120 nodes
// "MOVEBRANCH", for a delete and a drop.
// With RECORDS records the nodes are shared out among them as the benchmarks' libraries are.
// With "wide", the one map has a single root whose 8 children each hold an eighth of it, 5 to
// 11 children a node.
//   pondril_synthetic_library OUT.json NODES [RECORDS | wide]
#include "editor/Tree.hpp"
#include "model/Library.hpp"
#include "model/ModelJson.hpp"
#include "support/Synthetic.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

using namespace pondril;

namespace {

void name(Forest& roots, const std::optional<Uuid>& id, const std::string& text) {
    if (id)
        mutate(roots, *id, [&](Thought& node) { node.text = text; });
}

Library oneBigMap(Forest roots) {
    if (!roots.empty() && !roots[0].children.empty()) {
        roots[0].children[0].text = "MEASURE";
        name(roots, test::firstBranchSized(roots[0].children[0].children, 1, 1), "DELETEME");
    }
    name(roots, test::firstBranchSized(roots, 100, 120), "MOVEBRANCH");
    Library library;
    library.records.emplace_back(Uuid::random(), "大图", std::move(roots), Date::now());
    library.active = library.records[0].id;
    return library;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: pondril_synthetic_library OUT.json NODES [RECORDS | wide]\n";
        return 2;
    }
    const std::size_t nodes = std::strtoul(argv[2], nullptr, 10);
    const bool wide = argc == 4 && std::string_view(argv[3]) == "wide";
    const std::size_t records = argc == 4 && !wide ? std::strtoul(argv[3], nullptr, 10) : 1;
    Library library;
    if (wide) {
        library = oneBigMap(test::wideForest(nodes, 7));
    } else if (records <= 1) {
        Forest roots = test::syntheticForest(nodes, 7);
        test::unfoldAll(roots);
        library = oneBigMap(std::move(roots));
    } else {
        test::SyntheticOptions options;
        options.nodes = nodes;
        options.records = records;
        library = test::syntheticLibrary(options);
    }
    std::size_t written = 0;
    for (const Record& record : library.records)
        written += test::countNodes(record.roots);
    std::ofstream out(argv[1], std::ios::binary);
    out << encodeLibrary(library);
    out.close();
    if (!out) {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }
    std::cout << written << " nodes in " << library.records.size() << " records\n";
    return 0;
}
