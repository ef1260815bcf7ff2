// The one check that keeps every map storable: an edit that would nest nodes deeper than the
// store can write and read back is refused before it changes the map.
#include "editor/App.hpp"

#include "model/ModelJson.hpp"
#include "model/NestingLimit.hpp"

#include <QLabel>

namespace pondril {

bool App::refuseTooDeep(const Forest& changed) {
    if (!changeNestsTooDeep(roots, changed))
        return false;
    status->setText(QString("未执行：节点最多嵌套 %1 层，再深一层将无法保存").arg(maxNodeDepth));
    return true;
}

} // namespace pondril
