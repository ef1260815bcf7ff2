// Writes a library.json whose one record holds a synthetic map of about NODES nodes, all
// unfolded, for measuring the program on a big map. The first root's first child, a node with
// children near the top, is named "MEASURE" so that a search finds it.
//   pondril_synthetic_library OUT.json NODES
#include "model/Library.hpp"
#include "model/ModelJson.hpp"
#include "support/Synthetic.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>

using namespace pondril;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pondril_synthetic_library OUT.json NODES\n";
        return 2;
    }
    Forest roots = test::syntheticForest(std::strtoul(argv[2], nullptr, 10), 7);
    test::unfoldAll(roots);
    if (!roots.empty() && !roots[0].children.empty())
        roots[0].children[0].text = "MEASURE";
    const std::size_t nodes = test::countNodes(roots);
    Library library;
    library.records.emplace_back(Uuid::random(), "大图", std::move(roots), Date::now());
    library.active = library.records[0].id;
    std::ofstream out(argv[1], std::ios::binary);
    out << encodeLibrary(library);
    out.close();
    if (!out) {
        std::cerr << "could not write " << argv[1] << "\n";
        return 1;
    }
    std::cout << nodes << " nodes\n";
    return 0;
}
