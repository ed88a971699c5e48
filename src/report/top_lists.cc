#include "report/top_lists.h"

void show_top_x_ips() {}
void show_top_user_agents() {}
