// The models the main frame hands to what it draws. Start-up fills one with the process's models
// and passes it to drawFrame every frame; a null member means that part has no model (tests draw
// the frame with only the models they drive).
#pragma once

namespace tweaks {
class Model;
}
namespace updater {
class Model;
}

namespace ui {

struct Models {
    // The tweaks model the first-run wizard's usage buttons load their preset into.
    tweaks::Model* tweaks = nullptr;
    // The updater model behind the header's update pill.
    updater::Model* updater = nullptr;
};

} // namespace ui
