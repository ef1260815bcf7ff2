#pragma once

#include "model/Record.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pondril {

// One node of one record, as found by the library search or picked by the thinking aids.
struct SearchHit {
    Uuid recordID;
    Uuid nodeID;
    std::string recordTitle; // the record's title at search time
    std::string title;       // the node's text, or "未命名念头" when it is empty
    std::string detail;      // why the node matched; empty for hits made by the thinking aids
};

// The hits of one library search, in walk order. Each hit is made when it is read, so a search
// with thousands of hits copies no text until someone reads them (the window reads only the
// rows it shows). The results keep their own copy of the records they searched, which costs a
// count per record's node list, so they stay valid whatever happens to the caller's records.
class SearchResults {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = SearchHit;
        using difference_type = std::ptrdiff_t;

        const_iterator() = default;
        SearchHit operator*() const { return (*results_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class SearchResults;
        const_iterator(const SearchResults* results, std::size_t index)
            : results_(results), index_(index) {}
        const SearchResults* results_ = nullptr;
        std::size_t index_ = 0;
    };

    std::size_t size() const { return matches_.size(); }
    bool empty() const { return matches_.empty(); }
    // The hit at `index`, which must be less than size().
    SearchHit operator[](std::size_t index) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    friend SearchResults searchLibrary(std::vector<Record> records, std::string_view query);
    friend class SearchWalk;

    // What made a node a hit: its text, its note, or the attachment at `attachment`.
    enum class Reason : std::uint8_t { text, note, attachment };
    struct Match {
        const Thought* node; // inside records_, which share and so keep its list
        std::uint32_t record;
        std::uint32_t attachment;
        Reason reason;
    };

    std::vector<Record> records_;
    std::vector<Match> matches_;
};

// Every node of `records` whose text, note or an attachment's display name contains `query`
// (trimmed of white space, compared without regard to case), one hit per node, records in list
// order and nodes in pre-order, folded branches included. A blank query finds nothing.
SearchResults searchLibrary(std::vector<Record> records, std::string_view query);

} // namespace pondril
