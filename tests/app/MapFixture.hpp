#pragma once

#include "AppHarness.hpp"
#include "model/ModelJson.hpp"

#include <QLabel>

#include <map>
#include <string>

namespace pondril::test {

// An App launched on one record whose nodes are named by their text, so that tests can set
// up a map, pick nodes by name and compare whole forests as short strings.
struct MapFixture {
    AppHarness h;
    std::map<std::string, Uuid> id;

    Thought node(const std::string& text, Forest children = {}, bool folded = false) {
        Thought t(text);
        t.children = std::move(children);
        t.folded = folded;
        id[text] = t.id;
        return t;
    }

    App& open(Forest roots) {
        Library library;
        library.records.emplace_back(Uuid::random(), "图", std::move(roots), Date{10});
        library.active = library.records[0].id;
        h.writeStorageFile("library.json", encodeLibrary(library));
        return h.launch();
    }

    App& app() { return *h.app; }
    Forest stored() const { return decodeLibrary(h.readLibraryFile()).records.at(0).roots; }
    std::string status() {
        h.finishSaves();
        return app().status->text().toStdString();
    }

    // "A(B,C+)": children in brackets, '+' for a folded node, '_' for an empty text.
    static std::string shape(const Forest& forest) {
        std::string out;
        for (const Thought& t : forest) {
            if (!out.empty())
                out += ",";
            out += (t.text.empty() ? "_" : t.text) + (t.folded ? "+" : "");
            if (!t.children.empty())
                out += "(" + shape(t.children) + ")";
        }
        return out;
    }
    std::string shape() { return shape(app().roots); }
};

} // namespace pondril::test
