#pragma once

#include "model/Record.hpp"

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

// Every node of `records` whose text, note or an attachment's display name contains `query`
// (trimmed of white space, compared without regard to case), one hit per node, records in list
// order and nodes in pre-order, folded branches included. A blank query finds nothing.
std::vector<SearchHit> searchLibrary(const std::vector<Record>& records, std::string_view query);

} // namespace pondril
