#include "console/filter_menu.h"

void menu_filter_management() {}
