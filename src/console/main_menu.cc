#include "console/main_menu.h"

void show_status() {}
void show_main_menu() {}
