#ifndef CONSOLE_FILTER_DOCS_H
#define CONSOLE_FILTER_DOCS_H

// Prints the fixed filter documentation page.
void print_filter_examples();

#endif  // CONSOLE_FILTER_DOCS_H
