#ifndef REPORT_ATTACKER_VIEW_H
#define REPORT_ATTACKER_VIEW_H

#include <cstddef>

#include "report/attack_sink.h"

// How many attackers --attackers shows without a number.
constexpr size_t DEFAULT_ATTACKER_COUNT = 20;
// The largest number --attackers= takes.
constexpr size_t MAX_ATTACKER_COUNT = 100000;

// Prints the top attackers of data (at most count), what each rule's
// flagged requests were answered with, and the possibly successful requests
// (at most count groups), on standard output. Texts from the log are
// escaped as the entry table escapes them when standard output is a
// terminal, and written as they are otherwise.
void print_attack_view(const AttackData &data, size_t count);

#endif  // REPORT_ATTACKER_VIEW_H
