// Label printing from the window: the label designer.
#include "linestation.h"

#include "printset.h"

void LineStation::slot_click_print_config()
{
    PrintSet dialog(this);
    dialog.exec();
}
