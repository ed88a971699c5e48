#ifndef CONSOLE_ADD_FILTER_DIALOG_H
#define CONSOLE_ADD_FILTER_DIALOG_H

// The add-filter dialog; returns NAV_BACK or NAV_MAIN_MENU (q ends the program).
int menu_set_filters();

#endif  // CONSOLE_ADD_FILTER_DIALOG_H
