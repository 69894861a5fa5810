// The configuration dialog of the logged-in camera, opened from the window.
#include "linestation.h"

#include "deviceconfig.h"
#include "loginsequence.h"

void LineStation::slot_click_device_config_modify()
{
    if (!m_bLoggedIn)
        return;
    // The dialog deletes itself when it closes.
    auto* dialog = new DeviceConfig(this, m_pLogin->sub_type());
    dialog->exec();
}
