#ifndef CONSOLE_MAIN_MENU_H
#define CONSOLE_MAIN_MENU_H

// The status panel: preview, store size, active filters, counts. Returns
// how many entries pass the filters.
int show_status();

// The main menu, ending with the prompt "Auswahl: ".
void show_main_menu();

#endif  // CONSOLE_MAIN_MENU_H
