#include "console/data_menu.h"

void menu_show_entries() {}
