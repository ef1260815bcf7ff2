// The library as the thinking aids see it: the stored records with the open map's live edits.
#include "editor/App.hpp"

#include <algorithm>

namespace pondril {

std::vector<Record> App::currentSnapshot() const {
    std::vector<Record> snapshot = records;
    if (const Record* open = snapshotOpenRecord())
        snapshot[static_cast<std::size_t>(open - records.data())].roots = roots;
    return snapshot;
}

const Record* App::snapshotOpenRecord() const {
    // A previewed bin record is not part of the library; the active record then stays as it was
    // last folded into `records`.
    if (deletedPath)
        return nullptr;
    return activeRecord();
}

} // namespace pondril
