#ifndef CONSOLE_DATA_MENU_H
#define CONSOLE_DATA_MENU_H

// The data menu: table, export, top lists, annotated view.
void menu_show_entries();

#endif  // CONSOLE_DATA_MENU_H
