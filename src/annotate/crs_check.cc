// The Core Rule Set over logged requests. Each thread that evaluates gets an
// engine of its own (a ModSecurity and a RulesSet loaded from the same rules
// text): the library keeps per-engine state, such as its in-memory
// collections, that it does not lock, so no engine is ever shared between
// threads. Rule loading happens once on the starting thread to catch errors
// before the load; every other thread loads the same text again on its first
// request.
//
// libmodsecurity is opened only when --crs asks for it: linked in, it and the
// forty libraries it needs (curl, GnuTLS, ICU, Kerberos, ...) would be mapped
// into every run, and a run under a tight address-space limit could not even
// start. Its C interface is looked up by name; the matched rules come back
// through the server log callback as the library's own RuleMessage records,
// whose layout is that of the installed headers.
#include "annotate/crs_check.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <modsecurity/modsecurity.h>
#include <modsecurity/rule_message.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "annotate/annotator.h"

const char CRS_DEFAULT_RULES_DIR[] = "/usr/share/modsecurity-crs/rules";

int32_t crs_flagged_count = 0;
int32_t crs_refused_count = 0;

namespace {

// The Host every request is given: no log format of the program keeps the
// one the client sent, and a fixed name keeps the Host rules quiet.
constexpr char FIXED_HOST[] = "localhost";

// Rules that fire only because a log line lacks what the request had; the
// README lists each with why.
constexpr int REMOVED_RULES[] = {
    920180,  // POST without Content-Length or Transfer-Encoding: no log keeps request headers
    920300,  // missing Accept header: the log keeps no Accept
};

// Rules that do not judge the request but add up what others found; our
// own last rule of phase 2, which reports the score, among them.
bool
is_tally_rule(int id)
{
    return id >= 949000 && id < 950000;
}
constexpr int SCORE_RULE_ID = 949999;

const char *const CATEGORY_LABELS[CRS_CATEGORY_COUNT] = {
    "CRS SQLi",    "CRS XSS",     "CRS LFI",      "CRS RFI",     "CRS RCE",     "CRS PHP",
    "CRS NodeJS", "CRS Session Fixation", "CRS Generic", "CRS Protocol", "CRS Scanner", "CRS Other",
};

// The category of an attack-* tag; -1 for a tag that names none.
int
category_of_tag(const std::string &tag)
{
    static const std::pair<const char *, int> TAGS[] = {
        {"attack-sqli", CRS_SQLI},
        {"attack-xss", CRS_XSS},
        {"attack-lfi", CRS_LFI},
        {"attack-rfi", CRS_RFI},
        {"attack-rce", CRS_RCE},
        {"attack-injection-php", CRS_PHP},
        {"attack-injection-nodejs", CRS_NODEJS},
        {"attack-fixation", CRS_FIXATION},
        {"attack-generic", CRS_GENERIC},
        {"attack-protocol", CRS_PROTOCOL},
        {"attack-deprecated-header", CRS_PROTOCOL},
        {"attack-multipart-header", CRS_PROTOCOL},
        {"attack-reputation-scanner", CRS_SCANNER},
        {"attack-reputation-crawler", CRS_SCANNER},
        {"attack-reputation-scripting", CRS_SCANNER},
    };
    if (tag.compare(0, 7, "attack-") != 0)
        return -1;
    for (const auto &[name, category] : TAGS) {
        if (tag == name)
            return category;
    }
    return CRS_OTHER;
}

// The category of a rule by the file it comes from (its id's first three
// digits), for a matched rule whose message carries no tags: the library
// leaves them out of the messages of some operators, such as libinjection's.
int
category_of_rule(int id)
{
    switch (id / 1000) {
    case 941: return CRS_XSS;
    case 942: return CRS_SQLI;
    case 930: return CRS_LFI;
    case 931: return CRS_RFI;
    case 932: return CRS_RCE;
    case 933: return CRS_PHP;
    case 934: return CRS_NODEJS;
    case 943: return CRS_FIXATION;
    case 944: return CRS_RCE;
    case 913: return CRS_SCANNER;
    case 911:
    case 920:
    case 921: return CRS_PROTOCOL;
    default: return CRS_OTHER;
    }
}

struct Setup {
    bool enabled = false;
    int level = 1;
    std::string rules_text;
    bool memo = true;
};
Setup setup;

// The library's C interface and the one C++ member the log callback needs
// (ModSecurity::setServerLogCb with log properties), as opened at run time.
using LogCallback = void (*)(void *, const void *);
struct Library {
    void *(*init)();
    const char *(*who_am_i)(void *security);
    void (*set_log_properties)(void *security, LogCallback cb, int properties);
    void *(*create_rules_set)();
    int (*rules_add)(void *rules, const char *text, const char **error);
    void *(*new_transaction)(void *security, void *rules, void *data);
    int (*process_connection)(void *t, const char *client, int client_port, const char *server, int server_port);
    int (*process_uri)(void *t, const char *uri, const char *method, const char *version);
    int (*add_request_header)(void *t, const unsigned char *key, const unsigned char *value);
    int (*process_request_headers)(void *t);
    int (*process_request_body)(void *t);
    void (*transaction_cleanup)(void *t);
    // The engine that told the library's version, kept like the others.
    void *probe;
};
Library lib;

// The RuleMessage property of the log callback (modsecurity.h).
constexpr int RULE_MESSAGE_LOG_PROPERTY = 2;
constexpr char LIBRARY_NAME[] = "libmodsecurity.so.3";

// Opens the library; false with the reason in error.
bool
open_library(std::string &error)
{
    void *handle = dlopen(LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        error = why != nullptr ? why : LIBRARY_NAME;
        return false;
    }
    bool ok = true;
    auto find = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
        if (fn == nullptr && ok) {
            error = std::string(LIBRARY_NAME) + ": " + name;
            ok = false;
        }
    };
    find(lib.init, "msc_init");
    find(lib.who_am_i, "msc_who_am_i");
    find(lib.set_log_properties, "_ZN11modsecurity11ModSecurity14setServerLogCbEPFvPvPKvEi");
    find(lib.create_rules_set, "msc_create_rules_set");
    find(lib.rules_add, "msc_rules_add");
    find(lib.new_transaction, "msc_new_transaction");
    find(lib.process_connection, "msc_process_connection");
    find(lib.process_uri, "msc_process_uri");
    find(lib.add_request_header, "msc_add_request_header");
    find(lib.process_request_headers, "msc_process_request_headers");
    find(lib.process_request_body, "msc_process_request_body");
    find(lib.transaction_cleanup, "msc_transaction_cleanup");
    if (!ok)
        return false;
    // The records the library hands back are read with the layout of the
    // headers the program was built with: only that version will do.
    if (lib.probe == nullptr)
        lib.probe = lib.init();
    std::string version = lib.probe != nullptr ? lib.who_am_i(lib.probe) : "";
    std::string wanted = "ModSecurity v" MODSECURITY_VERSION " ";
    if (version.compare(0, wanted.size(), wanted) != 0) {
        error = "Version " + version + " statt der Version " MODSECURITY_VERSION ", mit der quendril gebaut wurde";
        return false;
    }
    return true;
}

// What one transaction's log callback gathers.
struct Matches {
    bool scored = false;
    CrsVerdict *verdict = nullptr;
};

struct Engine {
    void *security = nullptr;
    void *rules = nullptr;
};

// Every engine made, kept to the end of the process and never destroyed: the
// library's own static objects go before this file's at exit, and its
// cleanup calls would then find them gone.
std::mutex engines_lock;
std::vector<std::unique_ptr<Engine>> &engines = *new std::vector<std::unique_ptr<Engine>>;

void on_rule_message(void *data, const void *message);

// Builds an engine of the rules text; null with the parser's error in error.
std::unique_ptr<Engine>
make_engine(std::string &error)
{
    // The library's rules parser keeps global state: one load at a time.
    static std::mutex load_lock;
    std::lock_guard<std::mutex> guard(load_lock);
    auto engine = std::make_unique<Engine>();
    engine->security = lib.init();
    engine->rules = lib.create_rules_set();
    const char *why = nullptr;
    bool ok = engine->security != nullptr && engine->rules != nullptr;
    if (ok) {
        lib.set_log_properties(engine->security, on_rule_message, RULE_MESSAGE_LOG_PROPERTY);
        ok = lib.rules_add(engine->rules, setup.rules_text.c_str(), &why) >= 0;
    }
    if (!ok) {
        error = why != nullptr ? why : "";
        // The library's copy of the message, made with strdup.
        free(const_cast<char *>(why));
        // Kept like every other engine (see engines).
        std::lock_guard<std::mutex> keep(engines_lock);
        engines.push_back(std::move(engine));
        return nullptr;
    }
    return engine;
}

thread_local Engine *thread_engine_slot = nullptr;

Engine &
thread_engine()
{
    Engine *&mine = thread_engine_slot;
    if (mine == nullptr) {
        std::string error;
        std::unique_ptr<Engine> made = make_engine(error);
        // The same text loaded once already on the starting thread.
        if (!made) {
            fprintf(stderr, "ERROR: CRS-Regeln konnten nicht erneut geladen werden: %s\n", error.c_str());
            abort();
        }
        std::lock_guard<std::mutex> guard(engines_lock);
        mine = made.get();
        engines.push_back(std::move(made));
    }
    return *mine;
}

std::mutex messages_lock;
std::map<int32_t, std::string> rule_messages;

// Every matched rule that logs, in matching order, on the thread of its
// transaction.
void
on_rule_message(void *data, const void *message)
{
    if (data == nullptr || message == nullptr)
        return;
    Matches &matches = *static_cast<Matches *>(data);
    const auto &m = *static_cast<const modsecurity::RuleMessage *>(message);
    CrsVerdict &verdict = *matches.verdict;
    if (m.m_ruleId == SCORE_RULE_ID) {
        verdict.score = atoi(m.m_message.c_str());
        matches.scored = true;
        return;
    }
    if (is_tally_rule(m.m_ruleId))
        return;
    bool tagged = false;
    for (const std::string &tag : m.m_tags) {
        int category = category_of_tag(tag);
        if (category >= 0) {
            verdict.categories |= uint32_t{1} << category;
            tagged = true;
        }
    }
    if (!tagged)
        verdict.categories |= uint32_t{1} << category_of_rule(m.m_ruleId);
    for (int i = 0; i < verdict.rule_count; i++) {
        if (verdict.rule_ids[i] == m.m_ruleId)
            return;
    }
    if (verdict.rule_count < CRS_MAX_RULES)
        verdict.rule_ids[verdict.rule_count++] = m.m_ruleId;
    std::lock_guard<std::mutex> guard(messages_lock);
    rule_messages.emplace(m.m_ruleId, m.m_message);
}

// The rules files of a directory, REQUEST-*.conf in name order; false when
// the directory cannot be read.
bool
list_rules_files(const std::string &dir, std::vector<std::string> &files)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return false;
    errno = 0;
    while (struct dirent *entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name.compare(0, 8, "REQUEST-") == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0)
            files.push_back(name);
    }
    bool ok = errno == 0;
    closedir(d);
    std::sort(files.begin(), files.end());
    return ok;
}

// Everything the engine is given besides the rules: detection only, no
// logs, no bodies, bounded regular expressions, the paranoia level, and the
// setup the rules ask for.
std::string
rules_text(int level, const std::string &dir, const std::vector<std::string> &files)
{
    // No body is ever given. SecRequestBodyAccess stays unset: set to Off,
    // the library skips phase 2 altogether.
    std::string text = "SecRuleEngine DetectionOnly\n"
                       "SecResponseBodyAccess Off\n"
                       "SecAuditEngine Off\n"
                       "SecPcreMatchLimit 1000\n"
                       "SecPcreMatchLimitRecursion 1000\n"
                       "SecDefaultAction \"phase:1,log,auditlog,pass\"\n"
                       "SecDefaultAction \"phase:2,log,auditlog,pass\"\n";
    text += "SecAction \"id:900000,phase:1,nolog,pass,t:none,setvar:tx.paranoia_level=" + std::to_string(level) +
            "\"\n";
    text += "SecAction \"id:900990,phase:1,nolog,pass,t:none,setvar:tx.crs_setup_version=334\"\n";
    for (const std::string &f : files)
        text += "Include \"" + dir + "/" + f + "\"\n";
    for (int id : REMOVED_RULES)
        text += "SecRuleRemoveById " + std::to_string(id) + "\n";
    text += "SecAction \"id:" + std::to_string(SCORE_RULE_ID) +
            ",phase:2,pass,log,t:none,msg:'%{tx.anomaly_score}'\"\n";
    return text;
}

int
hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The memo: request texts already evaluated, in shards so that threads
// seldom wait for each other.
constexpr size_t MEMO_SHARDS = 64;
struct MemoShard {
    std::mutex lock;
    std::unordered_map<std::string, const CrsVerdict *> verdicts;
    std::vector<std::unique_ptr<CrsVerdict>> kept;
};
MemoShard memo[MEMO_SHARDS];

// What every rule can read of a request, and the level, as one key.
std::string
memo_key(const CrsRequest &r)
{
    std::string key;
    key.reserve(r.method.size() + r.uri.size() + r.protocol.size() + r.user_agent.size() + r.referrer.size() + 8);
    key += static_cast<char>('0' + setup.level);
    for (std::string_view part : {r.method, r.uri, r.protocol, r.user_agent, r.referrer}) {
        key += '\0';
        key += part;
    }
    return key;
}

bool
is_clean(const CrsVerdict &v)
{
    return v.score == 0 && v.rule_count == 0 && !v.refused;
}

// The annotation record of an entry with a verdict: its text first, so that
// the entry's annotation pointer is the record's address.
constexpr size_t RECORD_TEXT_SIZE = 320;
struct CrsRecord {
    char text[RECORD_TEXT_SIZE];
    const CrsVerdict *verdict;
};
static_assert(std::is_standard_layout_v<CrsRecord>, "the text must be the record's first member");

struct RecordKey {
    uint32_t rules;
    const CrsVerdict *verdict;
    bool operator==(const RecordKey &o) const { return rules == o.rules && verdict == o.verdict; }
};
struct RecordKeyHash {
    size_t operator()(const RecordKey &k) const
    {
        return std::hash<const void *>()(k.verdict) ^ (static_cast<size_t>(k.rules) * 0x9E3779B97F4A7C15ull);
    }
};
std::mutex records_lock;
std::unordered_map<RecordKey, std::unique_ptr<CrsRecord>, RecordKeyHash> records;

}  // namespace

const char *
crs_category_label(int category)
{
    return category >= 0 && category < CRS_CATEGORY_COUNT ? CATEGORY_LABELS[category] : "";
}

bool
crs_start(int level, const char *rules_dir)
{
    if (rules_dir == nullptr)
        rules_dir = getenv("QUENDRIL_CRS_RULES");
    if (rules_dir == nullptr || rules_dir[0] == '\0')
        rules_dir = CRS_DEFAULT_RULES_DIR;
    std::string dir = rules_dir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::vector<std::string> files;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !list_rules_files(dir, files) ||
        access(dir.c_str(), R_OK | X_OK) != 0) {
        printf("ERROR: CRS-Regelverzeichnis %s fehlt oder ist nicht lesbar.\n", dir.c_str());
        return false;
    }
    if (files.empty()) {
        printf("ERROR: CRS-Regelverzeichnis %s enthält keine REQUEST-*.conf Regeln.\n", dir.c_str());
        return false;
    }
    std::string error;
    if (!open_library(error)) {
        printf("ERROR: libmodsecurity konnte nicht geladen werden: %s\n", error.c_str());
        return false;
    }
    setup.level = level;
    setup.rules_text = rules_text(level, dir, files);
    const char *memo_setting = getenv("QUENDRIL_CRS_MEMO");
    setup.memo = memo_setting == nullptr || strcmp(memo_setting, "0") != 0;
    std::unique_ptr<Engine> first = make_engine(error);
    if (!first) {
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
            error.pop_back();
        printf("ERROR: CRS-Regeln aus %s konnten nicht geladen werden: %s\n", dir.c_str(), error.c_str());
        return false;
    }
    // The starting thread keeps this engine; TBB may run work on it too.
    std::lock_guard<std::mutex> guard(engines_lock);
    thread_engine_slot = first.get();
    engines.push_back(std::move(first));
    setup.enabled = true;
    return true;
}

bool
crs_enabled()
{
    return setup.enabled;
}

void
crs_disable()
{
    setup.enabled = false;
}

int
crs_level()
{
    return setup.level;
}

std::string
crs_unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            int hi = hex_value(text[i + 2]);
            int lo = hex_value(text[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

CrsVerdict
crs_evaluate(const CrsRequest &request)
{
    Engine &engine = thread_engine();
    CrsVerdict verdict;
    std::string method = crs_unescape(request.method);
    std::string uri = crs_unescape(request.uri);
    std::string protocol = crs_unescape(request.protocol);
    // The library wants the version alone and writes "HTTP/" before it.
    std::string version = "1.1";
    if (protocol.compare(0, 5, "HTTP/") == 0)
        version = protocol.substr(5);
    else if (!protocol.empty())
        version = protocol;
    std::string agent = crs_unescape(request.user_agent);
    std::string referrer = crs_unescape(request.referrer);
    Matches matches;
    matches.verdict = &verdict;
    void *t = lib.new_transaction(engine.security, engine.rules, &matches);
    if (t == nullptr) {
        verdict.refused = true;
        return verdict;
    }
    auto text = [](const std::string &s) { return reinterpret_cast<const unsigned char *>(s.c_str()); };
    bool ok = lib.process_connection(t, "192.0.2.1", 40000, "192.0.2.2", 80) != 0;
    ok = lib.process_uri(t, uri.c_str(), method.c_str(), version.c_str()) != 0 && ok;
    ok = lib.add_request_header(t, text("Host"), text(FIXED_HOST)) != 0 && ok;
    if (request.user_agent != "-")
        ok = lib.add_request_header(t, text("User-Agent"), text(agent)) != 0 && ok;
    if (request.referrer != "-")
        ok = lib.add_request_header(t, text("Referer"), text(referrer)) != 0 && ok;
    ok = lib.process_request_headers(t) != 0 && ok;
    ok = lib.process_request_body(t) != 0 && ok;
    lib.transaction_cleanup(t);
    // A transaction that never reached the end of phase 2 did not score.
    verdict.refused = !ok || !matches.scored;
    return verdict;
}

const CrsVerdict *
crs_verdict_for(const CrsRequest &request)
{
    if (!setup.memo) {
        CrsVerdict v = crs_evaluate(request);
        if (is_clean(v))
            return nullptr;
        // Without the memo every verdict is kept on its own.
        MemoShard &shard = memo[0];
        std::lock_guard<std::mutex> guard(shard.lock);
        shard.kept.push_back(std::make_unique<CrsVerdict>(v));
        return shard.kept.back().get();
    }
    std::string key = memo_key(request);
    MemoShard &shard = memo[std::hash<std::string>()(key) % MEMO_SHARDS];
    {
        std::lock_guard<std::mutex> guard(shard.lock);
        auto found = shard.verdicts.find(key);
        if (found != shard.verdicts.end())
            return found->second;
    }
    // Evaluated outside the lock: two threads may evaluate the same request
    // at once, and both get the same verdict, so the first one kept counts.
    CrsVerdict v = crs_evaluate(request);
    std::lock_guard<std::mutex> guard(shard.lock);
    auto found = shard.verdicts.find(key);
    if (found != shard.verdicts.end())
        return found->second;
    const CrsVerdict *kept = nullptr;
    if (!is_clean(v)) {
        shard.kept.push_back(std::make_unique<CrsVerdict>(v));
        kept = shard.kept.back().get();
    }
    shard.verdicts.emplace(std::move(key), kept);
    return kept;
}

CrsRequest
crs_request_of(const ParsedLine &fields, const char *line, size_t length)
{
    CrsRequest r;
    r.method = std::string_view(fields.method, fields.method_length);
    r.uri = std::string_view(fields.url_path, fields.url_path_length);
    r.user_agent = std::string_view(fields.user_agent, fields.user_agent_length);
    r.referrer = std::string_view(fields.referrer, fields.referrer_length);
    const char *end = line + length;
    const char *p = fields.url_path + fields.url_path_length;
    // The protocol follows the URI inside the quoted request; a format that
    // keeps the URI elsewhere leaves it empty.
    if (p >= line && p < end && *p == ' ') {
        while (p < end && (*p == ' ' || *p == '\t'))
            p++;
        const char *q = p;
        while (q < end && *q != ' ' && *q != '"')
            q++;
        if (q < end && *q == '"')
            r.protocol = std::string_view(p, static_cast<size_t>(q - p));
    }
    return r;
}

CrsAnnotation
crs_annotation(uint32_t design_rules, const CrsVerdict *verdict)
{
    if (verdict == nullptr)
        return {design_rules, annotation_text(design_rules)};
    bool flagged = verdict->score >= CRS_THRESHOLD;
    uint32_t rules = design_rules | CRS_RECORD_BIT;
    if (flagged)
        rules |= verdict->categories << CRS_CATEGORY_SHIFT;
    std::lock_guard<std::mutex> guard(records_lock);
    std::unique_ptr<CrsRecord> &record = records[RecordKey{design_rules, verdict}];
    if (!record) {
        record = std::make_unique<CrsRecord>();
        record->verdict = verdict;
        size_t len = render_annotation(design_rules, record->text);
        if (flagged) {
            for (int c = 0; c < CRS_CATEGORY_COUNT; c++) {
                if ((verdict->categories & (uint32_t{1} << c)) == 0)
                    continue;
                int n = snprintf(record->text + len, RECORD_TEXT_SIZE - len, "%s%s", len > 0 ? "," : "",
                                 CATEGORY_LABELS[c]);
                len += static_cast<size_t>(n);
            }
        }
    }
    return {rules, record->text};
}

const CrsVerdict *
crs_verdict_of(const Entry &e)
{
    if ((e.label_bits() & CRS_RECORD_BIT) == 0)
        return nullptr;
    return reinterpret_cast<const CrsRecord *>(e.annotation())->verdict;
}

int
crs_score_of(const Entry &e)
{
    const CrsVerdict *v = crs_verdict_of(e);
    return v != nullptr ? v->score : 0;
}

bool
crs_flagged(const Entry &e)
{
    return crs_score_of(e) >= CRS_THRESHOLD;
}

void
crs_count_entry(const Entry &e)
{
    const CrsVerdict *v = crs_verdict_of(e);
    if (v == nullptr)
        return;
    if (v->refused)
        crs_refused_count++;
    if (v->score >= CRS_THRESHOLD)
        crs_flagged_count++;
}

namespace {

EntryLabel
crs_label_of(const ParsedLine &fields, const char *line, size_t length)
{
    uint32_t rules = match_annotation_rules(fields);
    // A request that names no method is no request the rules know.
    const CrsVerdict *verdict = nullptr;
    if (std::string_view(fields.method, fields.method_length) != ATYPICAL_METHOD)
        verdict = crs_verdict_for(crs_request_of(fields, line, length));
    CrsAnnotation a = crs_annotation(rules, verdict);
    return {a.rules, a.text};
}

// The hits and texts of the bits above the design's rules come from the
// verdict, not from the bits.
int
crs_hits_of(uint32_t rules)
{
    return count_rule_hits(rules & ANNOTATION_RULE_BITS);
}

const char *
crs_text_of(uint32_t rules)
{
    return annotation_text(rules & ANNOTATION_RULE_BITS);
}

void
crs_count_block(const EntryBlock &block, int hits)
{
    suspicious_patterns_count += hits;
    for (const Entry &e : block.entries)
        crs_count_entry(e);
}

void
crs_loaded()
{
    if (crs_refused_count > 0)
        printf("WARNING: %d Anfragen hat die CRS-Engine nicht angenommen.\n", crs_refused_count);
    annotate_suspicious_entries();
}

constexpr EntryLabeller CRS_LABELLER = {crs_label_of, crs_hits_of, crs_text_of, crs_count_block, crs_loaded};

}  // namespace

const EntryLabeller &
crs_labeller()
{
    return CRS_LABELLER;
}

std::string
crs_rule_message(int32_t rule_id)
{
    std::lock_guard<std::mutex> guard(messages_lock);
    auto found = rule_messages.find(rule_id);
    return found != rule_messages.end() ? found->second : std::string();
}
