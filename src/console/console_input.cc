#include "console/console_input.h"

#include "process_end.h"

int read_menu_input() { return NAV_QUIT; }
int handle_menu_shortcuts(int code) { if (code == NAV_QUIT) end_process(0); return code; }
