#ifndef REPORT_TOP_LISTS_H
#define REPORT_TOP_LISTS_H

// The 20 most frequent client addresses / user agents among the passing entries.
void show_top_x_ips();
void show_top_user_agents();

#endif  // REPORT_TOP_LISTS_H
