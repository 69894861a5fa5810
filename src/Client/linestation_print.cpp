// The settings and label dialogs opened from the window.
#include "linestation.h"

#include "printset.h"
#include "sysconfig.h"

void LineStation::slot_click_config()
{
    // The dialog deletes itself when it closes; exec() hands back its result first.
    auto* dialog = new SysConfig(this);
    if (dialog->exec() == QDialog::Accepted)
        apply_settings();
}

void LineStation::slot_click_print_config()
{
    PrintSet dialog(this);
    dialog.exec();
}
