#include "console/add_filter_dialog.h"

#include "console/console_input.h"

int menu_set_filters() { return NAV_BACK; }
