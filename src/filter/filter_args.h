#ifndef FILTER_FILTER_ARGS_H
#define FILTER_FILTER_ARGS_H

// Parses one "--kind=value1,!value2" word into the global filter set.
// Returns 1 when the kind was recognised, 0 otherwise. Never ends the process.
int parse_filter_argument(const char *arg);

// Splits a value list at commas and hands each item to the adder of keyword.
void parse_filter_values(const char *values, const char *keyword);

// The adders: item without its "!" and leading blanks.
void add_parsed_status_filter(const char *item, int is_exclude);
void add_parsed_ip_filter(const char *item, int is_exclude);
void add_parsed_method_filter(const char *item, int is_exclude);
void add_parsed_useragent_filter(const char *item, int is_exclude);
void add_parsed_url_filter(const char *item, int is_exclude);
void add_parsed_timerange_filter(const char *item, int is_exclude);
void add_parsed_annotated_filter(const char *item, int is_exclude);
void add_parsed_annotation_filter(const char *item, int is_exclude);

// -1 for "*", the number when within min..max, else -2 after the range message.
int parse_time_component(const char *text, const char *name, int min, int max);

#endif  // FILTER_FILTER_ARGS_H
