#pragma once

#include "model/Uuid.hpp"

#include <string>

namespace pondril {

// One stored file of a node: `filename` names the file inside the Attachments folder.
struct Attachment {
    Uuid id;
    std::string name;     // shown to the user
    std::string filename; // the stored file's name
    bool image = false;   // shown as a picture

    bool operator==(const Attachment&) const = default;
};

} // namespace pondril
