#ifndef CONSOLE_FILTER_MENU_H
#define CONSOLE_FILTER_MENU_H

// The filter-management menu; returns on b or m (q ends the program).
void menu_filter_management();

// Lists the filters and deletes at most one.
void menu_delete_filters();

// Asks, then removes every filter.
void menu_reset_filters();

#endif  // CONSOLE_FILTER_MENU_H
