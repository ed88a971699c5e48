#ifndef VERBOSE_H
#define VERBOSE_H

#include <cstdint>

// 1 once "-v" has been scanned on the command line; gates every DEBUG line
// except the store's free report.
extern int32_t flag_verbose;

#endif  // VERBOSE_H
