#include "update/update_device.h"

#include "app/projects.h"
#include "image/image_compiler.h"
#include "update/boot_dialog.h"

namespace quorvel {

bool run_update_device(AppState& state, Messenger& messenger, TFBoot& boot) {
    auto images = image::Build_Images(state.Project_Folder);
    if (!images) {
        messenger.error(images.message());
        return false;
    }
    // Opening the dialog after a failed save would send stale images.
    if (Status saved = image::Save_Images(bin_folder(state), *images); !saved) {
        messenger.error(saved.message());
        return false;
    }
    boot.Form_Type = 1;  // update over Ethernet (UDP)
    boot.exec();
    return true;
}

}  // namespace quorvel
