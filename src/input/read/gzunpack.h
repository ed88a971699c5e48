#ifndef INPUT_READ_GZUNPACK_H
#define INPUT_READ_GZUNPACK_H

#include <cstdio>

// Decompresses every gzip member of in into out, one after the other. Neither
// file is opened, rewound or closed here. Of a damaged or cut-off member the
// text that zlib's inflate gives in 64 KiB pieces is written, without the piece
// in which the damage shows. Returns 0 when the input ended after a
// complete member or inside one (what was decoded is written), 1 when the
// decompressor could not be set up, 2 on a read error, 3 when the data are not
// valid gzip data (also garbage after a member), 4 on a write error.
int gzUnpackFile(FILE *in, FILE *out);

#endif  // INPUT_READ_GZUNPACK_H
