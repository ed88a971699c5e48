#ifndef PLAIN_TEXT_H
#define PLAIN_TEXT_H

// Small text helpers that every part of the program may use: they know
// nothing of logs, entries or the console.

#include <string>

// A printf-style text as a string, so that it can wait for its turn.
std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// 1 when text begins with prefix (byte-wise, case-sensitive).
int starts_with(const char *text, const char *prefix);

// The directory part of a path: "." for a bare name, "/" for a name in the
// root.
std::string directory_of(const std::string &path);

#endif  // PLAIN_TEXT_H
