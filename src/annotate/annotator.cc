// Each entry's URL path and user agent are folded to lower case once; every
// rule pattern is then looked for in that one folded copy with a single scan
// that, at each position, tries only the patterns starting with that byte.
// The results are those of search_in_string for every pattern.
#include "annotate/annotator.h"

#include <cstdio>
#include <cstring>

#include "input/entry_store.h"
#include "verbose.h"

int32_t suspicious_patterns_count = 0;

size_t
fold_ascii(char *dest, const char *src, size_t limit)
{
    size_t n = 0;
    while (n < limit && src[n] != '\0') {
        char c = src[n];
        dest[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        n++;
    }
    dest[n] = '\0';
    return n;
}

int
folded_contains(const char *text, size_t text_len, const char *pattern, size_t pattern_len)
{
    if (pattern_len == 0)
        return 1;
    return memmem(text, text_len, pattern, pattern_len) != nullptr;
}

int
search_in_string(const char *text, const char *pattern)
{
    char folded_text[SEARCH_TEXT_LIMIT + 1];
    char folded_pattern[SEARCH_PATTERN_LIMIT + 1];
    size_t text_len = fold_ascii(folded_text, text, SEARCH_TEXT_LIMIT);
    size_t pattern_len = fold_ascii(folded_pattern, pattern, SEARCH_PATTERN_LIMIT);
    return folded_contains(folded_text, text_len, folded_pattern, pattern_len);
}

void
annotate_entry(int index, const char *label)
{
    if (index < 0 || index >= total_entries)
        return;
    LogEntry &e = all_entries[index];
    constexpr size_t LIMIT = sizeof e.annotation - 1;
    size_t len = strlen(e.annotation);
    if (len == 0) {
        size_t n = strnlen(label, LIMIT);
        memcpy(e.annotation, label, n);
        e.annotation[n] = '\0';
        e.annotated = 1;
        return;
    }
    if (len >= LIMIT)
        return;
    e.annotation[len++] = ',';
    size_t n = strnlen(label, LIMIT - len);
    memcpy(e.annotation + len, label, n);
    e.annotation[len + n] = '\0';
}

namespace {

// The pattern groups of the rules that look into the URL path or the user
// agent. Rules 14 and 16 have groups of their own, combined with a status test.
enum Group {
    G_GIT,
    G_CONFIG,
    G_WP,
    G_DB_TOOL,
    G_ADMIN,
    G_TRAVERSAL,
    G_SQL,
    G_XSS,
    G_SENSITIVE,
    G_BLOCKED,
    G_AUTH,
    G_SHELL,
    G_API,
    G_SCANNER,
    GROUP_COUNT
};

struct Pattern {
    const char *text;  // already folded to lower case
    Group group;
};

const Pattern URL_PATTERNS[] = {
    {".git/", G_GIT},        {"/.git", G_GIT},

    {".env", G_CONFIG},      {".config", G_CONFIG},      {"config.php", G_CONFIG},

    {"wp-admin", G_WP},      {"wp-login", G_WP},         {"wp-config", G_WP},

    // "phpMyAdmin" folds to the same text as "phpmyadmin".
    {"phpmyadmin", G_DB_TOOL}, {"adminer", G_DB_TOOL},

    {"/admin", G_ADMIN},     {"/manager", G_ADMIN},      {"/console", G_ADMIN},

    {"../", G_TRAVERSAL},    {"..\\", G_TRAVERSAL},      {"%2e%2e%2f", G_TRAVERSAL},
    {"%2e%2e%5c", G_TRAVERSAL},

    {"select%20", G_SQL},    {"union%20", G_SQL},        {"insert%20", G_SQL},
    {"delete%20", G_SQL},    {"drop%20", G_SQL},         {"' or ", G_SQL},
    {"' and ", G_SQL},       {"1=1", G_SQL},             {"1' or '1'='1", G_SQL},

    {"<script", G_XSS},      {"%3cscript", G_XSS},       {"javascript:", G_XSS},
    {"onerror=", G_XSS},     {"onload=", G_XSS},         {"alert(", G_XSS},

    {".bak", G_SENSITIVE},   {".old", G_SENSITIVE},      {".backup", G_SENSITIVE},
    {".sql", G_SENSITIVE},   {".log", G_SENSITIVE},      {".key", G_SENSITIVE},
    {".pem", G_SENSITIVE},

    {"admin", G_BLOCKED},    {".git", G_BLOCKED},        {".env", G_BLOCKED},

    {"login", G_AUTH},       {"signin", G_AUTH},         {"auth", G_AUTH},

    {".php?", G_SHELL},      {"shell", G_SHELL},         {"backdoor", G_SHELL},
    {"cmd=", G_SHELL},       {"exec=", G_SHELL},         {"system=", G_SHELL},

    {"/api/", G_API},
};

const Pattern AGENT_PATTERNS[] = {
    {"nmap", G_SCANNER},     {"sqlmap", G_SCANNER},      {"nikto", G_SCANNER},
    {"dirb", G_SCANNER},     {"gobuster", G_SCANNER},    {"whatweb", G_SCANNER},
    {"masscan", G_SCANNER},  {"python-requests", G_SCANNER}, {"curl/", G_SCANNER},
    {"wget/", G_SCANNER},
};

// Patterns indexed by their first byte, so a scan position tries only the few
// that can start there.
struct PatternIndex {
    struct Candidate {
        const char *text;
        size_t len;
        Group group;
    };
    Candidate candidates[64];
    unsigned char first[256][2];  // offset and count into candidates

    template <size_t N>
    explicit PatternIndex(const Pattern (&patterns)[N])
    {
        static_assert(N <= 64);
        memset(first, 0, sizeof first);
        size_t used = 0;
        for (int byte = 0; byte < 256; byte++) {
            first[byte][0] = static_cast<unsigned char>(used);
            for (const Pattern &p : patterns) {
                if (static_cast<unsigned char>(p.text[0]) == byte)
                    candidates[used++] = {p.text, strlen(p.text), p.group};
            }
            first[byte][1] = static_cast<unsigned char>(used - first[byte][0]);
        }
    }

    // Marks in hits every group with a pattern in text[0 .. len).
    void scan(const char *text, size_t len, bool *hits) const
    {
        for (size_t i = 0; i < len; i++) {
            const unsigned char *slot = first[static_cast<unsigned char>(text[i])];
            for (unsigned k = 0; k < slot[1]; k++) {
                const Candidate &c = candidates[slot[0] + k];
                // Every pattern has at least three bytes; testing the second
                // one inline spares most calls of memcmp.
                if (c.len <= len - i && text[i + 1] == c.text[1] &&
                    memcmp(text + i + 2, c.text + 2, c.len - 2) == 0)
                    hits[c.group] = true;
            }
        }
    }
};

const PatternIndex &
url_index()
{
    static const PatternIndex index(URL_PATTERNS);
    return index;
}

const PatternIndex &
agent_index()
{
    static const PatternIndex index(AGENT_PATTERNS);
    return index;
}

bool
is_rare_method(const char *method)
{
    static const char *const rare[] = {"PROPFIND", "MKCOL", "COPY", "MOVE", "LOCK"};
    for (const char *m : rare) {
        if (strcmp(method, m) == 0)
            return true;
    }
    return false;
}

// Folds the first SEARCH_TEXT_LIMIT bytes of the path like fold_ascii, and
// measures the whole path on the same walk: rules 1 and 12 look at all of it,
// not only at the part the pattern rules see.
size_t
fold_and_measure_path(char *dest, const char *path, size_t *length, int *percent_signs)
{
    int percents = 0;
    size_t n = 0;
    for (; n < SEARCH_TEXT_LIMIT && path[n] != '\0'; n++) {
        char c = path[n];
        percents += c == '%';
        dest[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    dest[n] = '\0';
    size_t folded = n;
    for (; path[n] != '\0'; n++)
        percents += path[n] == '%';
    *length = n;
    *percent_signs = percents;
    return folded;
}

void
hit(int index, const char *label)
{
    annotate_entry(index, label);
    suspicious_patterns_count++;
}

void
annotate_one(int index)
{
    const LogEntry &e = all_entries[index];
    char path[SEARCH_TEXT_LIMIT + 1];
    char agent[SEARCH_TEXT_LIMIT + 1];
    size_t full_length;
    int percent_signs;
    size_t path_len = fold_and_measure_path(path, e.url_path, &full_length, &percent_signs);
    size_t agent_len = fold_ascii(agent, e.user_agent, SEARCH_TEXT_LIMIT);
    bool hits[GROUP_COUNT] = {};
    url_index().scan(path, path_len, hits);
    agent_index().scan(agent, agent_len, hits);
    int status = e.status_code;

    if (full_length > 256)
        hit(index, "Long Payload");
    if (hits[G_GIT])
        hit(index, "Git Access");
    if (hits[G_CONFIG])
        hit(index, "Config Access");
    if (hits[G_WP])
        hit(index, "WP Attack");
    if (hits[G_DB_TOOL])
        hit(index, "DB Tool Access");
    if (hits[G_ADMIN])
        hit(index, "Admin Access");
    if (hits[G_TRAVERSAL])
        hit(index, "Path Traversal");
    if (hits[G_SQL])
        hit(index, "SQL Injection");
    if (hits[G_XSS])
        hit(index, "XSS Attempt");
    if (hits[G_SENSITIVE])
        hit(index, "Sensitive File");
    if (hits[G_SCANNER])
        hit(index, "Scanner/Bot");
    if (percent_signs > 10)
        hit(index, "Heavy Encoding");
    if (strcmp(e.method, "ATYPICAL") == 0)
        hit(index, "Malformed Request");
    else if (is_rare_method(e.method))
        hit(index, "Rare Method");
    if (status == 403 && hits[G_BLOCKED])
        hit(index, "Blocked Access");
    if (status == 429)
        hit(index, "Rate Limited");
    if (hits[G_AUTH] && (status == 401 || status == 403))
        hit(index, "Failed Auth");
    if (hits[G_SHELL])
        hit(index, "Shell Access");
    if (hits[G_API] && status >= 400 && status <= 499)
        hit(index, "API Error");
}

}  // namespace

void
annotate_suspicious_entries()
{
    if (flag_verbose)
        printf("DEBUG: Prüfe %d Einträge auf verdächtige Muster...\n", total_entries);
    // The store is far larger than any cache: fetch the fields the rules read
    // a few entries ahead, so the walk does not stall on every record.
    constexpr int AHEAD = 6;
    for (int i = 0; i < total_entries; i++) {
        if (i + AHEAD < total_entries) {
            const LogEntry &next = all_entries[i + AHEAD];
            __builtin_prefetch(next.url_path);
            __builtin_prefetch(next.user_agent);
            __builtin_prefetch(next.user_agent + 64);
            __builtin_prefetch(&next.status_code);
        }
        annotate_one(i);
    }
    if (flag_verbose)
        printf("DEBUG: Analyse abgeschlossen. %d verdächtige Muster erkannt.\n", suspicious_patterns_count);
}
