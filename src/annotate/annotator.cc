// Each entry's URL path and user agent are folded to lower case once; every
// rule pattern is then looked for in that one folded copy with a single scan
// that, at each position, tries only the patterns starting with that byte.
// The results are those of search_in_string for every pattern.
#include "annotate/annotator.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "input/store/entry_store.h"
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
    // One bit per pair of bytes that some pattern starts with: most places
    // of a text start no pattern, and this tells so without a look at the
    // candidates.
    uint64_t pairs[65536 / 64];

    template <size_t N>
    explicit PatternIndex(const Pattern (&patterns)[N])
    {
        static_assert(N <= 64);
        memset(first, 0, sizeof first);
        memset(pairs, 0, sizeof pairs);
        size_t used = 0;
        for (int byte = 0; byte < 256; byte++) {
            first[byte][0] = static_cast<unsigned char>(used);
            for (const Pattern &p : patterns) {
                if (static_cast<unsigned char>(p.text[0]) == byte)
                    candidates[used++] = {p.text, strlen(p.text), p.group};
            }
            first[byte][1] = static_cast<unsigned char>(used - first[byte][0]);
        }
        for (const Pattern &p : patterns) {
            unsigned pair = pair_at(p.text);
            pairs[pair / 64] |= uint64_t{1} << (pair % 64);
        }
    }

    static unsigned pair_at(const char *text)
    {
        return static_cast<unsigned char>(text[0]) | static_cast<unsigned>(static_cast<unsigned char>(text[1])) << 8;
    }

    // Marks in hits every group with a pattern in text[0 .. len); text[len]
    // is its terminating NUL.
    void scan(const char *text, size_t len, bool *hits) const
    {
        for (size_t i = 0; i < len; i++) {
            unsigned pair = pair_at(text + i);
            if ((pairs[pair / 64] >> (pair % 64) & 1) == 0)
                continue;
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
// counts its percent signs on the same walk: rule 12 looks at all of it, not
// only at the part the pattern rules see.
size_t
fold_and_count_path(char *dest, const char *path, size_t length, int *percent_signs)
{
    int percents = 0;
    size_t n = 0;
    for (; n < SEARCH_TEXT_LIMIT && n < length; n++) {
        char c = path[n];
        percents += c == '%';
        dest[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    dest[n] = '\0';
    size_t folded = n;
    for (; n < length; n++)
        percents += path[n] == '%';
    *percent_signs = percents;
    return folded;
}

// The labels, one per rule bit, in the order the rules are tried.
const char *const RULE_LABELS[ANNOTATION_RULE_COUNT] = {
    "Long Payload",   "Git Access",        "Config Access", "WP Attack",     "DB Tool Access",
    "Admin Access",   "Path Traversal",    "SQL Injection", "XSS Attempt",   "Sensitive File",
    "Scanner/Bot",    "Heavy Encoding",    "Malformed Request", "Rare Method", "Blocked Access",
    "Rate Limited",   "Failed Auth",       "Shell Access",  "API Error",
};

enum Rule {
    R_LONG_PAYLOAD,
    R_GIT,
    R_CONFIG,
    R_WP,
    R_DB_TOOL,
    R_ADMIN,
    R_TRAVERSAL,
    R_SQL,
    R_XSS,
    R_SENSITIVE,
    R_SCANNER,
    R_HEAVY_ENCODING,
    R_MALFORMED,
    R_RARE_METHOD,
    R_BLOCKED,
    R_RATE_LIMITED,
    R_FAILED_AUTH,
    R_SHELL,
    R_API_ERROR,
};

constexpr uint32_t
bit(Rule r)
{
    return uint32_t{1} << r;
}

// A log holds few distinct user agents and paths, each on many lines, so
// what the patterns find in a text is remembered per thread, in a small table
// indexed by a hash of its bytes; a hit is confirmed by comparing the whole
// text. Longer texts are always scanned.
constexpr size_t MEMO_TEXT = 256;
constexpr size_t MEMO_SLOTS = 256;

struct TextMemo {
    uint16_t length;
    bool used;
    uint32_t groups;  // one bit per Group found
    int percent_signs;
    char text[MEMO_TEXT];
};

uint64_t
load_word(const char *p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

size_t
memo_slot(const char *text, size_t length)
{
    uint64_t h = length * 0x9E3779B97F4A7C15ull;
    if (length >= 8) {
        h ^= load_word(text) * 0xC2B2AE3D27D4EB4Full;
        h ^= load_word(text + length - 8) * 0x165667B19E3779F9ull;
        h ^= load_word(text + length / 2 - 4) * 0x27D4EB2F165667C5ull;
    } else {
        for (size_t i = 0; i < length; i++)
            h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ull;
    }
    return static_cast<size_t>(h >> 40) & (MEMO_SLOTS - 1);
}

uint32_t
scan_groups(const PatternIndex &index, const char *folded, size_t length)
{
    bool hits[GROUP_COUNT] = {};
    index.scan(folded, length, hits);
    uint32_t groups = 0;
    for (int g = 0; g < GROUP_COUNT; g++)
        if (hits[g])
            groups |= uint32_t{1} << g;
    return groups;
}

// The groups the path's patterns find and its percent signs.
uint32_t
path_groups(const char *path, size_t length, int *percent_signs)
{
    thread_local TextMemo memo[MEMO_SLOTS];
    TextMemo *m = nullptr;
    if (length < MEMO_TEXT) {
        m = &memo[memo_slot(path, length)];
        if (m->used && m->length == length && memcmp(m->text, path, length) == 0) {
            *percent_signs = m->percent_signs;
            return m->groups;
        }
    }
    char folded[SEARCH_TEXT_LIMIT + 1];
    size_t folded_len = fold_and_count_path(folded, path, length, percent_signs);
    uint32_t groups = scan_groups(url_index(), folded, folded_len);
    if (m != nullptr) {
        *m = {static_cast<uint16_t>(length), true, groups, *percent_signs, {}};
        memcpy(m->text, path, length);
    }
    return groups;
}

// The groups the agent's patterns find.
uint32_t
agent_groups(const char *agent, size_t length)
{
    thread_local TextMemo memo[MEMO_SLOTS];
    TextMemo &m = memo[memo_slot(agent, length)];
    if (m.used && m.length == length && memcmp(m.text, agent, length) == 0)
        return m.groups;
    char folded[SEARCH_TEXT_LIMIT + 1];
    uint32_t groups = scan_groups(agent_index(), folded, fold_ascii(folded, agent, length < SEARCH_TEXT_LIMIT ? length : SEARCH_TEXT_LIMIT));
    m = {static_cast<uint16_t>(length), true, groups, 0, {}};
    memcpy(m.text, agent, length);
    return groups;
}

}  // namespace

uint32_t
match_annotation_rules(const ParsedLine &e)
{
    int percent_signs;
    uint32_t groups = path_groups(e.url_path, e.url_path_length, &percent_signs) |
                      agent_groups(e.user_agent, e.user_agent_length);
    bool hits[GROUP_COUNT];
    for (int g = 0; g < GROUP_COUNT; g++)
        hits[g] = (groups >> g & 1) != 0;
    int status = e.status_code;
    char method[METHOD_WIDTH];
    memcpy(method, e.method, e.method_length);
    method[e.method_length] = '\0';

    uint32_t rules = 0;
    if (e.url_path_length > 256)
        rules |= bit(R_LONG_PAYLOAD);
    const Group pattern_groups[] = {G_GIT,       G_CONFIG, G_WP,  G_DB_TOOL,   G_ADMIN,
                                    G_TRAVERSAL, G_SQL,    G_XSS, G_SENSITIVE, G_SCANNER};
    for (int k = 0; k < 10; k++)
        if (hits[pattern_groups[k]])
            rules |= uint32_t{1} << (R_GIT + k);
    if (percent_signs > 10)
        rules |= bit(R_HEAVY_ENCODING);
    if (strcmp(method, "ATYPICAL") == 0)
        rules |= bit(R_MALFORMED);
    else if (is_rare_method(method))
        rules |= bit(R_RARE_METHOD);
    if (status == 403 && hits[G_BLOCKED])
        rules |= bit(R_BLOCKED);
    if (status == 429)
        rules |= bit(R_RATE_LIMITED);
    if (hits[G_AUTH] && (status == 401 || status == 403))
        rules |= bit(R_FAILED_AUTH);
    if (hits[G_SHELL])
        rules |= bit(R_SHELL);
    if (hits[G_API] && status >= 400 && status <= 499)
        rules |= bit(R_API_ERROR);
    return rules;
}

size_t
render_annotation(uint32_t rules, char *text)
{
    // The labels joined with commas, the whole cut at the field's width.
    constexpr size_t LIMIT = ANNOTATION_WIDTH - 1;
    size_t len = 0;
    text[0] = '\0';
    for (int r = 0; r < ANNOTATION_RULE_COUNT; r++) {
        if ((rules & (uint32_t{1} << r)) == 0)
            continue;
        const char *label = RULE_LABELS[r];
        if (len == 0) {
            size_t n = strnlen(label, LIMIT);
            memcpy(text, label, n);
            len = n;
        } else if (len < LIMIT) {
            text[len++] = ',';
            size_t n = strnlen(label, LIMIT - len);
            memcpy(text + len, label, n);
            len += n;
        }
        text[len] = '\0';
    }
    return len;
}

const char *
annotation_text(uint32_t rules)
{
    // Few of the possible sets of rules ever fire together, so each set's
    // text is made the first time it is asked for and shared from then on.
    static std::atomic<const char *> texts[1u << ANNOTATION_RULE_COUNT];
    std::atomic<const char *> &slot = texts[rules & ((1u << ANNOTATION_RULE_COUNT) - 1)];
    const char *text = slot.load(std::memory_order_acquire);
    if (text != nullptr)
        return text;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    text = slot.load(std::memory_order_relaxed);
    if (text == nullptr) {
        char *made = new char[ANNOTATION_WIDTH];
        render_annotation(rules, made);
        slot.store(made, std::memory_order_release);
        text = made;
    }
    return text;
}

int
count_rule_hits(uint32_t rules)
{
    return __builtin_popcount(rules);
}

void
annotate_suspicious_entries()
{
    // The rules ran on every entry as it was parsed; what is left is the
    // report of that pass, at the place the operator expects it.
    if (flag_verbose) {
        printf("DEBUG: Prüfe %d Einträge auf verdächtige Muster...\n", total_entries);
        printf("DEBUG: Analyse abgeschlossen. %d verdächtige Muster erkannt.\n", suspicious_patterns_count);
    }
}

namespace {

EntryLabel
annotation_label_of(const ParsedLine &fields, const char *, size_t)
{
    return {match_annotation_rules(fields), nullptr};
}

void
add_rule_hits(const EntryBlock &, int hits)
{
    suspicious_patterns_count += hits;
}

constexpr EntryLabeller ANNOTATION_LABELLER = {annotation_label_of, count_rule_hits, annotation_text,
                                               add_rule_hits, annotate_suspicious_entries};

}  // namespace

const EntryLabeller &
annotation_labeller()
{
    return ANNOTATION_LABELLER;
}
