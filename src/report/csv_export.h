#ifndef REPORT_CSV_EXPORT_H
#define REPORT_CSV_EXPORT_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "input/store/log_entry.h"

// What a refused export name does with the rest of the operator's line: the
// console's clear_input_buffer, handed in by the caller, since the export
// reads the console only for the name.
using DropInputLine = void (*)();

// Writes the passing entries to "<name>.csv"; with name null asks for the name
// on the console (drop_line drops the rest of a refused line). Reports every
// outcome; never ends the process.
void export_filtered_entries(const char *name, DropInputLine drop_line);

// Room for an export path: a name of at most 90 characters and ".csv".
constexpr size_t EXPORT_PATH_SIZE = 90 + sizeof ".csv";

// The export's path: "<name>.csv", the name cut to 90 characters; with name
// null the name is asked for on the console. Returns false (after the
// console's message, and drop_line) when no name could be read.
bool choose_export_path(const char *name, char *path, DropInputLine drop_line);

// "%04d-%02d-%02dT%02d:%02d:%02d" of t and the zone offset ("+00:00" for
// NO_ZONE_OFFSET, else the line's own, such as "+02:00"), cut to size.
void format_iso8601_time(char *buffer, size_t size, LogTime t, int16_t zone = NO_ZONE_OFFSET);

// The header line of the CSV file, line break included.
const char *csv_header();

// Appends the CSV row of e, line break included, to out.
void append_entry_row(std::string &out, const Entry &e);

// Writes the CSV row of e to out.
void write_entry_row(FILE *out, const Entry &e);

// Writes text as one quoted CSV field, double quotes doubled.
void write_csv_field(FILE *out, const char *text);

// Size of the buffer that format_tag_text fills.
constexpr size_t TAG_TEXT_SIZE = 256;

// The tag column's text of an annotation: its comma-separated labels as a
// list of quoted strings between "[ " and " ]"; no labels give "[  ]".
// Returns the length written into buffer (TAG_TEXT_SIZE bytes).
size_t format_tag_text(char *buffer, const char *annotation);

#endif  // REPORT_CSV_EXPORT_H
