// The library as the thinking aids see it: the stored records with the open map's live edits.
#include "editor/App.hpp"

#include <algorithm>

namespace pondril {

std::vector<Record> App::currentSnapshot() const {
    std::vector<Record> snapshot = records;
    // A previewed bin record is not part of the library; the active record then stays as it was
    // last folded into `records`.
    if (deletedPath)
        return snapshot;
    auto open = std::find_if(snapshot.begin(), snapshot.end(),
                             [&](const Record& record) { return record.id == active; });
    if (open != snapshot.end())
        open->roots = roots;
    return snapshot;
}

} // namespace pondril
