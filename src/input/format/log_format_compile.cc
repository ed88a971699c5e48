// A format's text is compiled once into its variables, each with the literal
// text before it, and then into the steps the matcher walks: what each value
// is made of, where it ends and which field it fills.
#include "input/format/log_format_compile.h"

#include <cstdint>

#include "input/format/entry_fields.h"
#include "input/format/line_reading.h"
#include "input/store/terminal_text.h"

namespace {

struct KnownVariable {
    const char *name;
    ValueShape shape;
    FieldRole role;
    int rank;  // among the variables of one role, the lower is taken
};

// The variables the entry is made of, and those whose values nginx computes
// as numbers, lists or times, which match only that shape. Every other
// variable, every one that carries what a client sent (headers, the user,
// the URI, arguments, cookies, the host) and every one not known here, is a
// text: it may be empty and hold blanks, commas, brackets and, escaped as
// the format escapes, quotes.
const KnownVariable KNOWN_VARIABLES[] = {
    {"remote_addr", SHAPE_ADDRESS, ROLE_ADDRESS, 0},
    {"realip_remote_addr", SHAPE_ADDRESS, ROLE_ADDRESS, 1},
    {"server_addr", SHAPE_ADDRESS, ROLE_NONE, 0},
    {"http_x_real_ip", SHAPE_TEXT, ROLE_ADDRESS, 2},
    {"http_x_forwarded_for", SHAPE_TEXT, ROLE_ADDRESS, 3},
    {"upstream_addr", SHAPE_ADDRESS_LIST, ROLE_NONE, 0},
    {"time_local", SHAPE_TIME_LOCAL, ROLE_TIME, 0},
    {"time_iso8601", SHAPE_TIME_ISO8601, ROLE_TIME, 1},
    {"msec", SHAPE_MSEC, ROLE_TIME, 2},
    {"request", SHAPE_TEXT, ROLE_REQUEST, 0},
    {"request_method", SHAPE_TEXT, ROLE_METHOD, 0},
    {"request_uri", SHAPE_TEXT, ROLE_URI, 0},
    {"uri", SHAPE_TEXT, ROLE_URI, 1},
    {"status", SHAPE_NUMBERS, ROLE_STATUS, 0},
    {"body_bytes_sent", SHAPE_NUMBERS, ROLE_BYTES, 0},
    {"bytes_sent", SHAPE_NUMBERS, ROLE_BYTES, 1},
    {"http_referer", SHAPE_TEXT, ROLE_REFERRER, 0},
    {"http_user_agent", SHAPE_TEXT, ROLE_USER_AGENT, 0},
    {"request_length", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"request_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_status", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_response_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_connect_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_header_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_queue_time", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_response_length", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_bytes_sent", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"upstream_bytes_received", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"remote_port", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"server_port", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"connection", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"connection_requests", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"pid", SHAPE_NUMBERS, ROLE_NONE, 0},
    {"gzip_ratio", SHAPE_NUMBERS, ROLE_NONE, 0},
};

}  // namespace

bool
is_variable_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool
parse_format_escape(const std::string &word, FormatEscape &escape)
{
    if (word == "default")
        escape = ESCAPE_DEFAULT;
    else if (word == "json")
        escape = ESCAPE_JSON;
    else if (word == "none")
        escape = ESCAPE_NONE;
    else
        return false;
    return true;
}

bool
compile_log_format(const std::string &name, const std::string &escape, const std::string &text, LogFormat &out,
                   std::string &error_message)
{
    LogFormat f;
    f.name = name;
    if (!parse_format_escape(escape, f.escape)) {
        error_message = "unbekanntes escape=" + shown_text(escape) + " (erlaubt: default, json, none)";
        return false;
    }
    std::string literal;
    std::vector<int> rank_of;  // of each variable, among those of its role
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            literal += text[i++];
            continue;
        }
        size_t at = i++;
        std::string var;
        if (i < text.size() && text[i] == '{') {
            size_t close = text.find('}', i + 1);
            var = close == std::string::npos ? std::string() : text.substr(i + 1, close - i - 1);
            bool valid = !var.empty();
            for (char c : var)
                valid = valid && is_variable_name_char(c);
            if (!valid) {
                error_message = "ungültige Variable \"${\" an Stelle " + std::to_string(at + 1);
                return false;
            }
            i = close + 1;
        } else {
            while (i < text.size() && is_variable_name_char(text[i]))
                var += text[i++];
            if (var.empty()) {
                error_message = "ungültiger Variablenname nach \"$\" an Stelle " + std::to_string(at + 1);
                return false;
            }
        }
        FormatVariable v;
        v.name = var;
        v.literal = literal;
        literal.clear();
        int rank = 0;
        for (const KnownVariable &k : KNOWN_VARIABLES) {
            if (var == k.name) {
                v.shape = k.shape;
                v.role = k.role;
                rank = k.rank;
                break;
            }
        }
        f.variables.push_back(v);
        rank_of.push_back(rank);
    }
    f.tail = literal;

    // Of several variables for one field the first of its kind in rank wins.
    int ranks[ROLE_USER_AGENT + 1];
    for (int &r : ranks)
        r = 1 << 30;
    for (size_t k = 0; k < f.variables.size(); k++) {
        const FormatVariable &v = f.variables[k];
        if (v.role == ROLE_NONE)
            continue;
        int rank = rank_of[k];
        if (rank >= ranks[v.role])
            continue;
        ranks[v.role] = rank;
        int index = static_cast<int>(k);
        switch (v.role) {
        case ROLE_ADDRESS: f.address = index; break;
        case ROLE_TIME: f.time = index; break;
        case ROLE_REQUEST: f.request = index; break;
        case ROLE_METHOD: f.method = index; break;
        case ROLE_URI: f.uri = index; break;
        case ROLE_STATUS: f.status = index; break;
        case ROLE_BYTES: f.bytes = index; break;
        case ROLE_REFERRER: f.referrer = index; break;
        case ROLE_USER_AGENT: f.user_agent = index; break;
        case ROLE_NONE: break;
        }
    }
    if (f.time < 0) {
        error_message = "es fehlt die Zeit ($time_local, $time_iso8601 oder $msec)";
        return false;
    }
    // With the whole request logged, the method and URI are read from it.
    if (f.request >= 0)
        f.method = f.uri = -1;
    std::vector<std::string> lacking;
    if (f.address < 0)
        lacking.push_back("Adresse");
    if (f.request < 0 && f.method < 0 && f.uri < 0)
        lacking.push_back("Anfrage");
    else if (f.request < 0 && f.method < 0)
        lacking.push_back("Methode");
    else if (f.request < 0 && f.uri < 0)
        lacking.push_back("URL-Pfad");
    if (f.status < 0)
        lacking.push_back("Status");
    if (f.bytes < 0)
        lacking.push_back("Bytes");
    if (f.referrer < 0)
        lacking.push_back("Referrer");
    if (f.user_agent < 0)
        lacking.push_back("User-Agent");
    for (const std::string &field : lacking)
        f.lacking += (f.lacking.empty() ? "" : ", ") + field;
    for (int chosen : {f.request, f.method, f.uri, f.status, f.bytes, f.referrer, f.user_agent})
        if (chosen >= 0)
            f.variables[static_cast<size_t>(chosen)].fills = true;
    // Every source of the address fills: which one gives it is known only
    // from the line.
    for (FormatVariable &v : f.variables)
        if (v.role == ROLE_ADDRESS)
            v.fills = true;

    std::vector<uint32_t> literal_at_index;
    for (const FormatVariable &v : f.variables) {
        literal_at_index.push_back(static_cast<uint32_t>(f.literals.size()));
        f.literals += v.literal;
    }
    literal_at_index.push_back(static_cast<uint32_t>(f.literals.size()));
    f.literals += f.tail;
    size_t n = f.variables.size();
    for (size_t k = 0; k < n; k++) {
        const FormatVariable &v = f.variables[k];
        const std::string &next = k + 1 < n ? f.variables[k + 1].literal : f.tail;
        MatchStep s;
        s.shape = v.shape;
        s.role = v.role;
        s.fills = v.fills;
        s.address_source = static_cast<uint8_t>(address_source_of(v.name.data(), v.name.size()));
        s.is_time = static_cast<int>(k) == f.time;
        s.last = k + 1 == n;
        s.before_size = static_cast<uint32_t>(v.literal.size());
        s.next_at = literal_at_index[k + 1];
        s.next_size = static_cast<uint32_t>(next.size());
        for (size_t b = 0; b < next.size() && b < 8; b++) {
            s.next_word |= uint64_t{static_cast<unsigned char>(next[b])} << (8 * b);
            s.next_mask |= uint64_t{0xFF} << (8 * b);
        }
        s.next_first = next.empty() ? '\0' : next[0];
        if (v.shape == SHAPE_NUMBERS && next.size() == 1 && !s.last)
            s.end = END_NUMBERS_THEN_BYTE;
        else if (v.shape == SHAPE_NUMBERS)
            s.end = END_NUMBERS;
        else if (v.shape == SHAPE_ADDRESS_LIST)
            s.end = END_ADDRESS_LIST;
        else if (v.shape == SHAPE_ADDRESS)
            s.end = END_ADDRESS;
        else if (v.shape != SHAPE_TEXT)
            s.end = END_TIME;
        else if (s.last)
            s.end = END_AT_TAIL;
        else if (next.empty()) {
            // Another variable follows at once: the value ends where that
            // one's can begin, a number at its digit, a URI at its "/";
            // any other text leaves this one empty.
            const FormatVariable &after = f.variables[k + 1];
            if (after.shape != SHAPE_TEXT && after.shape != SHAPE_ADDRESS && after.shape != SHAPE_ADDRESS_LIST)
                s.end = END_BEFORE_NUMBER;
            else if (after.role == ROLE_URI || after.name == "uri")
                s.end = END_BEFORE_SLASH;
            else
                s.end = END_ADJACENT;
        } else if (next[0] == '"' && f.escape == ESCAPE_DEFAULT)
            s.end = END_AT_QUOTE;
        else
            s.end = END_AT_LITERAL;
        // An address ends at a blank, a comma or a quote, unless the literal
        // after it begins with a byte that an address may hold.
        bool inside_address = !next.empty() && next[0] != ' ' && next[0] != ',' && next[0] != '"' && next[0] != '\t';
        s.can_choose = s.end == END_AT_LITERAL || s.end == END_NUMBERS || s.end == END_NUMBERS_THEN_BYTE ||
                       s.end == END_ADDRESS_LIST || (s.end == END_ADDRESS && inside_address);
        f.steps.push_back(s);
    }
    if (f.escape == ESCAPE_JSON)
        read_by_keys_when_object(f, text);
    out = std::move(f);
    return true;
}
