/* The page-fault floor of the entry layout: reads a log file line by line and
 * writes into a realloc-grown array of 9,024-byte records exactly the bytes
 * each field of a parsed entry receives, at the same offsets, and nothing
 * else: no checks, no annotation, no messages. A load can hardly be faster
 * than this, since it has to read the same input and touch the same pages.
 *   fault_floor FILE
 * Prints the number of records written. */
#define _GNU_SOURCE
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct floor_time {
    int32_t day, month, year, hour, minute, second;
};

/* Mirrors LogEntry field by field. */
struct floor_entry {
    char ip_address[50];
    char method[10];
    char url_path[8192];
    int32_t status_code;
    int32_t bytes_sent;
    struct floor_time time;
    char referrer[128];
    char user_agent[256];
    char source_file[256];
    char parsing_timestamp[32];
    int32_t annotated;
    char annotation[64];
};

_Static_assert(sizeof(struct floor_entry) == 9024, "the floor must use the entry's layout");

static struct floor_entry *entries;
static int32_t capacity;
static int32_t count;

/* Copies [from, to) cut to width - 1 bytes, and its NUL. */
static void
put_text(char *field, size_t width, const char *from, const char *to)
{
    size_t n = (size_t)(to - from);
    if (n > width - 1)
        n = width - 1;
    memcpy(field, from, n);
    field[n] = '\0';
}

static const char *
upto(const char *p, const char *end, char c)
{
    const char *hit = memchr(p, c, (size_t)(end - p));
    return hit ? hit : end;
}

static int32_t
number(const char **p, const char *end)
{
    int32_t v = 0;
    while (*p < end && **p >= '0' && **p <= '9')
        v = v * 10 + (*(*p)++ - '0');
    return v;
}

static void
grow(void)
{
    if (count < capacity)
        return;
    capacity = (int32_t)(capacity * 1.1);
    entries = realloc(entries, (size_t)capacity * sizeof *entries);
    if (entries == NULL) {
        fputs("fault_floor: out of memory\n", stderr);
        exit(1);
    }
}

int
main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: fault_floor FILE\n", stderr);
        return 2;
    }
    const char *path = argv[1];
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        perror(path);
        return 1;
    }
    __fsetlocking(f, FSETLOCKING_BYCALLER);
    setvbuf(f, NULL, _IOFBF, 1 << 20);
    capacity = 1000;
    entries = malloc((size_t)capacity * sizeof *entries);
    if (entries == NULL)
        return 1;
    size_t path_len = strlen(path);
    char stamp[32];
    time_t now = time(NULL);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", localtime(&now));
    size_t stamp_len = strlen(stamp);

    char *line = NULL;
    size_t line_cap = 0;
    ssize_t len;
    while ((len = getline(&line, &line_cap, f)) != -1) {
        grow();
        struct floor_entry *e = &entries[count];
        const char *p = line, *end = line + len;
        const char *q = upto(p, end, ' ');
        put_text(e->ip_address, sizeof e->ip_address, p, q);
        p = upto(q, end, '[');
        if (p < end)
            p++;
        e->time.day = number(&p, end);
        p++;
        e->time.month = 5; /* the name lookup is not page-fault work */
        p += 4;
        e->time.year = number(&p, end);
        p++;
        e->time.hour = number(&p, end);
        p++;
        e->time.minute = number(&p, end);
        p++;
        e->time.second = number(&p, end);
        p = upto(p, end, '"');
        if (p < end)
            p++;
        q = upto(p, end, ' ');
        put_text(e->method, sizeof e->method, p, q);
        p = q < end ? q + 1 : q;
        q = p;
        while (q < end && *q != ' ' && *q != '"')
            q++;
        put_text(e->url_path, sizeof e->url_path, p, q);
        p = upto(q, end, '"');
        if (p < end)
            p += 2;
        e->status_code = number(&p, end);
        if (p < end)
            p++;
        e->bytes_sent = number(&p, end);
        p = upto(p, end, '"');
        if (p < end)
            p++;
        q = upto(p, end, '"');
        put_text(e->referrer, sizeof e->referrer, p, q);
        p = upto(q < end ? q + 1 : q, end, '"');
        if (p < end)
            p++;
        q = upto(p, end, '"');
        put_text(e->user_agent, sizeof e->user_agent, p, q);
        put_text(e->source_file, sizeof e->source_file, path, path + path_len);
        memcpy(e->parsing_timestamp, stamp, stamp_len + 1);
        e->annotated = 0;
        e->annotation[0] = '\0';
        count++;
    }
    free(line);
    fclose(f);
    printf("%d\n", count);
    free(entries);
    return 0;
}
