#ifndef INPUT_LOG_LOADER_H
#define INPUT_LOG_LOADER_H

// Loads the file or directory at path into the store (total_entries starts at
// 0), then annotates all entries. Prints the loader's INFO/WARNING/ERROR lines.
void load_log_file(const char *path);

// 1 when path exists and, following links, names a directory.
int is_directory(const char *path);

// 1 when a directory entry's name counts as a plain access log.
int is_log_file(const char *name);

// Load one plain or one gzip-compressed file; each prints its own lines.
void load_regular_file(const char *path);
void load_gz_file(const char *path);

#endif  // INPUT_LOG_LOADER_H
