#include "report/csv_export.h"

// The Timesketch export. Each row is put together in a buffer on the stack
// and handed in one piece to a stdio stream with a large buffer, so the
// export allocates nothing per entry and makes few write calls. Write
// failures are sticky in the stream's error flag, which is checked after
// every row and once more at the close, so a full disk or a broken device is
// reported instead of a success.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "annotate/crs_check.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "report/input_target.h"

namespace {

// Large enough that a million rows take a few hundred write calls.
constexpr size_t EXPORT_BUFFER_SIZE = 1 << 20;
char export_buffer[EXPORT_BUFFER_SIZE];

// Room for the name the operator types or the caller gives.
constexpr int NAME_LIMIT = 90;
static_assert(EXPORT_PATH_SIZE == NAME_LIMIT + sizeof ".csv");

const char CSV_HEADER[] =
    "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,parsing_timestamp,tag\n";
// With --crs two columns follow the tag: the entry's CRS score and the ids of
// the rules that matched, blank-separated.
const char CSV_HEADER_CRS[] =
    "datetime,message,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,referrer,user_agent,"
    "parsing_timestamp,tag,crs_score,crs_rules\n";

// The two CRS columns at their longest: the score and eight ids of ten
// digits with blanks, quotes and commas.
constexpr size_t CRS_COLUMNS_LIMIT = 2 + 11 + 2 + CRS_MAX_RULES * 12;

// Appends the decimal text of value, as "%d" writes it, without the cost of
// a format parse per number.
char *
append_int(char *p, int32_t value)
{
    char digits[12];
    char *end = digits + sizeof digits;
    char *d = end;
    // Work in unsigned arithmetic so that INT32_MIN negates cleanly.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--d = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--d = '-';
    size_t n = static_cast<size_t>(end - d);
    memcpy(p, d, n);
    return p + n;
}

// Appends text as a quoted field: the runs between double quotes are copied
// whole, each quote twice. At most 2 * length + 2 bytes.
char *
append_quoted(char *p, const char *text, size_t length)
{
    *p++ = '"';
    const char *end = text + length;
    for (;;) {
        const char *quote = static_cast<const char *>(memchr(text, '"', static_cast<size_t>(end - text)));
        if (quote == nullptr)
            break;
        size_t run = static_cast<size_t>(quote + 1 - text);
        memcpy(p, text, run);
        p += run;
        *p++ = '"';
        text = quote + 1;
    }
    size_t rest = static_cast<size_t>(end - text);
    memcpy(p, text, rest);
    p += rest;
    *p++ = '"';
    return p;
}

char *
append_text(char *p, const char *text)
{
    return append_quoted(p, text, strlen(text));
}

// Writes two digits of a value known to lie in 0..99.
char *
two_digits(char *p, int32_t value)
{
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
}

// format_iso8601_time for the common case, without snprintf; times whose
// fields lie outside the ordinary ranges go through the formatter itself so
// that both always agree.
size_t
format_row_time(char *buffer, LogTime t, int16_t zone)
{
    bool ordinary = t.year >= 0 && t.year <= 9999 && t.month >= 0 && t.month <= 99 && t.day >= 0 &&
                    t.day <= 99 && t.hour >= 0 && t.hour <= 99 && t.minute >= 0 && t.minute <= 99 &&
                    t.second >= 0 && t.second <= 99;
    if (!ordinary) {
        format_iso8601_time(buffer, 32, t, zone);
        return strlen(buffer);
    }
    char *p = two_digits(buffer, t.year / 100);
    p = two_digits(p, t.year % 100);
    *p++ = '-';
    p = two_digits(p, t.month);
    *p++ = '-';
    p = two_digits(p, t.day);
    *p++ = 'T';
    p = two_digits(p, t.hour);
    *p++ = ':';
    p = two_digits(p, t.minute);
    *p++ = ':';
    p = two_digits(p, t.second);
    format_zone_offset(zone, p);
    return static_cast<size_t>(p + 6 - buffer);
}

// Appends at most limit characters of text to the tag text of the given
// length, keeping it terminated; returns the new length.
size_t
append_limited(char *tag, size_t length, const char *text, size_t limit)
{
    size_t n = strnlen(text, limit);
    if (length + n >= TAG_TEXT_SIZE)
        n = TAG_TEXT_SIZE - 1 - length;
    memcpy(tag + length, text, n);
    tag[length + n] = '\0';
    return length + n;
}

// The longest row: every text field made of double quotes (so doubled),
// with its quotes, the two numbers, the separators and the line feed.
constexpr size_t ROW_LIMIT =
    2 * (32 + SOURCE_FILE_WIDTH + IP_ADDRESS_WIDTH + METHOD_WIDTH + URL_PATH_WIDTH + REFERRER_WIDTH +
         USER_AGENT_WIDTH + PARSING_TIMESTAMP_WIDTH + TAG_TEXT_SIZE) +
    sizeof ",\"NGINX Audit Log\"," + 2 * 11 + 12 + 1 + CRS_COLUMNS_LIMIT;

// Appends ",score,\"id id ...\"" of the entry's CRS verdict.
char *
append_crs_columns(char *p, const Entry &e)
{
    const CrsVerdict *v = crs_verdict_of(e);
    *p++ = ',';
    p = append_int(p, v != nullptr ? v->score : 0);
    *p++ = ',';
    *p++ = '"';
    for (int i = 0; v != nullptr && i < v->rule_count; i++) {
        if (i > 0)
            *p++ = ' ';
        p = append_int(p, v->rule_ids[i]);
    }
    *p++ = '"';
    return p;
}

// Puts the CSV row of e together in row (ROW_LIMIT bytes); returns its length.
size_t
format_entry_row(char *row, const Entry &e)
{
    char datetime[32];
    char tag[TAG_TEXT_SIZE];
    char *p = append_quoted(row, datetime, format_row_time(datetime, e.time(), e.zone_offset()));
    *p++ = ',';
    p = append_text(p, e.source_file());
    memcpy(p, ",\"NGINX Audit Log\",", 19);
    p += 19;
    p = append_quoted(p, e.ip_address(), e.ip_address_length());
    *p++ = ',';
    p = append_quoted(p, e.method(), e.method_length());
    *p++ = ',';
    p = append_quoted(p, e.url_path(), e.url_path_length());
    *p++ = ',';
    p = append_int(p, e.status_code());
    *p++ = ',';
    p = append_int(p, e.bytes_sent());
    *p++ = ',';
    p = append_quoted(p, e.referrer(), e.referrer_length());
    *p++ = ',';
    p = append_quoted(p, e.user_agent(), e.user_agent_length());
    *p++ = ',';
    p = append_text(p, e.parsing_timestamp());
    *p++ = ',';
    p = append_quoted(p, tag, format_tag_text(tag, e.annotation()));
    if (crs_enabled())
        p = append_crs_columns(p, e);
    *p++ = '\n';
    return static_cast<size_t>(p - row);
}

// Reads the file name from the console: one word of at most NAME_LIMIT
// characters; the rest of the line stays for the next read. Returns 0 when
// no word could be read.
int
ask_export_name(char *name, DropInputLine drop_line)
{
    printf("Dateiname für Timesketch-Export eingeben (ohne .csv): ");
    fflush(stdout);
    // The width must match NAME_LIMIT.
    if (scanf("%90s", name) != 1) {
        puts("ERROR: Ungültiger Dateiname!");
        drop_line();
        return 0;
    }
    return 1;
}

}  // namespace

void
format_iso8601_time(char *buffer, size_t size, LogTime t, int16_t zone)
{
    char offset[7];
    format_zone_offset(zone, offset);
    snprintf(buffer, size, "%04d-%02d-%02dT%02d:%02d:%02d%s", t.year, t.month, t.day, t.hour, t.minute, t.second,
             offset);
}

void
append_entry_row(std::string &out, const Entry &e)
{
    size_t at = out.size();
    out.resize(at + ROW_LIMIT);
    out.resize(at + format_entry_row(out.data() + at, e));
}

void
write_entry_row(FILE *out, const Entry &e)
{
    char row[ROW_LIMIT];
    fwrite_unlocked(row, 1, format_entry_row(row, e), out);
}

const char *
csv_header()
{
    return crs_enabled() ? CSV_HEADER_CRS : CSV_HEADER;
}

// The tag text of an annotation: its labels as a JSON-style list of quoted
// strings, "[ " and " ]" around them. No labels give "[  ]", an empty list
// that Timesketch reads as no tag (an empty cell would become the tag "nan").
size_t
format_tag_text(char *tag, const char *annotation)
{
    // The design's labels take at most 63 characters; the CRS categories
    // come after them.
    char copy[TAG_TEXT_SIZE];
    size_t copied = strnlen(annotation, sizeof copy - 1);
    memcpy(copy, annotation, copied);
    copy[copied] = '\0';
    size_t length = append_limited(tag, 0, "[ ", 2);
    bool first = true;
    char *rest = copy;
    while (*rest != '\0') {
        char *comma = strchr(rest, ',');
        if (comma != nullptr)
            *comma = '\0';
        if (*rest != '\0') {
            if (!first)
                length = append_limited(tag, length, ",", 1);
            length = append_limited(tag, length, "\"", 1);
            size_t room = length < 253 ? 253 - length : 0;
            length = append_limited(tag, length, rest, room);
            length = append_limited(tag, length, "\"", 1);
            first = false;
        }
        if (comma == nullptr)
            break;
        rest = comma + 1;
    }
    return append_limited(tag, length, " ]", 2);
}

void
write_csv_field(FILE *out, const char *text)
{
    // Runs between double quotes go out whole; each quote is written twice.
    putc_unlocked('"', out);
    const char *end = text + strlen(text);
    for (;;) {
        const char *quote = static_cast<const char *>(memchr(text, '"', static_cast<size_t>(end - text)));
        if (quote == nullptr)
            break;
        fwrite_unlocked(text, 1, static_cast<size_t>(quote + 1 - text), out);
        putc_unlocked('"', out);
        text = quote + 1;
    }
    fwrite_unlocked(text, 1, static_cast<size_t>(end - text), out);
    putc_unlocked('"', out);
}

bool
choose_export_path(const char *name, char *path, DropInputLine drop_line)
{
    char base[NAME_LIMIT + 1];
    if (name != nullptr)
        snprintf(base, sizeof base, "%s", name);
    else if (!ask_export_name(base, drop_line))
        return false;
    snprintf(path, EXPORT_PATH_SIZE, "%s.csv", base);
    return true;
}

bool
export_filtered_entries(const char *name, DropInputLine drop_line)
{
    char path[EXPORT_PATH_SIZE];
    if (!choose_export_path(name, path, drop_line))
        return true;
    if (refuse_input_target(path, stdout))
        return false;
    printf("\nINFO: Schreibe Datei %s...\n", path);

    // A file made here goes again when it cannot be written whole: a failed
    // write leaves nothing new behind.
    struct stat before;
    bool existed = lstat(path, &before) == 0;
    FILE *out = fopen(path, "w");
    if (out == nullptr) {
        printf("ERROR: Kann Datei '%s' nicht erstellen!\n", path);
        return true;
    }
    setvbuf(out, export_buffer, _IOFBF, sizeof export_buffer);

    fputs_unlocked(csv_header(), out);
    int rows = 0;
    prepare_filters();
    // The filters are tested on all threads, the rows written in order on
    // this one. A failed write leaves the rest unwritten: the stream cannot
    // take more.
    for_each_passing_entry(1 << 16, [&](int32_t i) {
        if (ferror_unlocked(out))
            return false;
        write_entry_row(out, entry_at(i));
        rows++;
        return true;
    });
    bool write_failed = ferror_unlocked(out) != 0;
    // fclose flushes the last part of the buffer, so it can fail too.
    if (fclose(out) != 0)
        write_failed = true;

    if (write_failed) {
        if (!existed)
            unlink(path);
        printf("ERROR: Fehler beim Schreiben der Datei '%s'!\n", path);
        return true;
    }
    printf("INFO: %d Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '%s' exportiert.\n", rows,
           path);
    return true;
}
