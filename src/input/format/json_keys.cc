#include "input/format/json_keys.h"

#include <cstring>

namespace {

// No format nests its objects deeper.
constexpr int MAX_TEMPLATE_DEPTH = 32;

// The key names common in JSON access logs of nginx and other servers.
const JsonKeyName COMMON_KEYS[] = {
    {"time", JSON_TIME, 0},
    {"timestamp", JSON_TIME, 1},
    {"@timestamp", JSON_TIME, 2},
    {"time_iso8601", JSON_TIME, 3},
    {"time_local", JSON_TIME, 4},
    {"msec", JSON_TIME, 5},
    {"ts", JSON_TIME, 6},
    {"remote_addr", JSON_ADDRESS, 0},
    {"client", JSON_ADDRESS, 1},
    {"client_ip", JSON_ADDRESS, 2},
    {"ip", JSON_ADDRESS, 3},
    {"remote_ip", JSON_ADDRESS, 4},
    {"x_forwarded_for", JSON_FORWARDED, 5},
    {"request", JSON_REQUEST, 0},
    {"method", JSON_METHOD, 0},
    {"request_method", JSON_METHOD, 1},
    {"uri", JSON_URI, 0},
    {"request_uri", JSON_URI, 1},
    {"path", JSON_URI, 2},
    {"url", JSON_URI, 3},
    {"status", JSON_STATUS, 0},
    {"status_code", JSON_STATUS, 1},
    {"body_bytes_sent", JSON_BYTES, 0},
    {"bytes_sent", JSON_BYTES, 1},
    {"bytes", JSON_BYTES, 2},
    {"size", JSON_BYTES, 3},
    {"http_referer", JSON_REFERRER, 0},
    {"referer", JSON_REFERRER, 1},
    {"referrer", JSON_REFERRER, 2},
    {"http_user_agent", JSON_USER_AGENT, 0},
    {"user_agent", JSON_USER_AGENT, 1},
    {"agent", JSON_USER_AGENT, 2},
    {"host", JSON_HOST, 0},
    {"server_name", JSON_HOST, 1},
};

// The nginx variables that fill a field, with their rank among those of
// one field.
const JsonKeyName FIELD_VARIABLES[] = {
    {"remote_addr", JSON_ADDRESS, 0},
    {"realip_remote_addr", JSON_ADDRESS, 1},
    {"http_x_real_ip", JSON_FORWARDED, 2},
    {"http_x_forwarded_for", JSON_FORWARDED, 3},
    {"time_local", JSON_TIME, 0},
    {"time_iso8601", JSON_TIME, 1},
    {"msec", JSON_TIME, 2},
    {"request", JSON_REQUEST, 0},
    {"request_method", JSON_METHOD, 0},
    {"request_uri", JSON_URI, 0},
    {"uri", JSON_URI, 1},
    {"status", JSON_STATUS, 0},
    {"body_bytes_sent", JSON_BYTES, 0},
    {"bytes_sent", JSON_BYTES, 1},
    {"http_referer", JSON_REFERRER, 0},
    {"http_user_agent", JSON_USER_AGENT, 0},
    {"host", JSON_HOST, 0},
    {"server_name", JSON_HOST, 1},
};

bool
is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ---- the format text as a template of keys ----

// A small reader of the format text, which is JSON but for the variables in
// place of values.
class TemplateReader {
public:
    explicit TemplateReader(const std::string &text) : s_(text) {}

    bool read(JsonKeys &keys)
    {
        keys.levels.emplace_back();
        skip_blanks();
        if (!object(keys, 0, 0))
            return false;
        skip_blanks();
        return i_ == s_.size();
    }

private:
    void skip_blanks()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            i_++;
    }

    bool take(char c)
    {
        skip_blanks();
        if (i_ < s_.size() && s_[i_] == c) {
            i_++;
            return true;
        }
        return false;
    }

    // The raw text of a string at the cursor, without its quotes.
    bool string(std::string &out)
    {
        if (!take('"'))
            return false;
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] != '"')
            i_ += s_[i_] == '\\' ? 2 : 1;
        if (i_ >= s_.size())
            return false;
        out = s_.substr(start, i_ - start);
        i_++;
        return true;
    }

    // Cuts a value's text into its variables and the literals between them.
    static void pieces_of(const std::string &value, JsonKey &key)
    {
        std::string literal;
        size_t i = 0;
        while (i < value.size()) {
            if (value[i] != '$') {
                literal += value[i++];
                continue;
            }
            std::string name;
            size_t j = i + 1;
            if (j < value.size() && value[j] == '{') {
                size_t close = value.find('}', j);
                if (close == std::string::npos) {
                    literal += value[i++];
                    continue;
                }
                name = value.substr(j + 1, close - j - 1);
                j = close + 1;
            } else {
                while (j < value.size() && is_name_char(value[j]))
                    name += value[j++];
            }
            if (name.empty()) {
                literal += value[i++];
                continue;
            }
            JsonPiece piece;
            piece.literal = literal;
            literal.clear();
            for (const JsonKeyName &v : FIELD_VARIABLES) {
                if (name == v.name) {
                    piece.role = v.role;
                    piece.rank = v.rank;
                    break;
                }
            }
            key.pieces.push_back(piece);
            i = j;
        }
        key.tail = literal;
    }

    bool object(JsonKeys &keys, int level, int depth)
    {
        if (depth > MAX_TEMPLATE_DEPTH || !take('{'))
            return false;
        if (take('}'))
            return true;
        do {
            JsonKey key;
            if (!string(key.name) || !take(':'))
                return false;
            skip_blanks();
            if (i_ >= s_.size())
                return false;
            char c = s_[i_];
            if (c == '"') {
                std::string value;
                if (!string(value))
                    return false;
                pieces_of(value, key);
            } else if (c == '{') {
                key.child = static_cast<int>(keys.levels.size());
                keys.levels.emplace_back();
                if (!object(keys, key.child, depth + 1))
                    return false;
            } else {
                // A bare variable, number or word: up to the next "," or "}".
                size_t start = i_;
                while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}')
                    i_++;
                std::string value = s_.substr(start, i_ - start);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\n'))
                    value.pop_back();
                pieces_of(value, key);
            }
            keys.levels[static_cast<size_t>(level)].keys.push_back(std::move(key));
        } while (take(','));
        return take('}');
    }

    const std::string &s_;
    size_t i_ = 0;
};

// Keys are looked up for every member of every line: the names are sorted
// into buckets by length once, so that a key is compared with the few of
// its own length.
}  // namespace

const JsonKeyName *
find_common_json_key(const char *k, size_t n)
{
    constexpr size_t LONGEST = 16;
    struct Buckets {
        std::vector<const JsonKeyName *> by_length[LONGEST + 1];
        Buckets()
        {
            for (const JsonKeyName &c : COMMON_KEYS)
                by_length[strlen(c.name)].push_back(&c);
        }
    };
    static const Buckets buckets;
    if (n > LONGEST)
        return nullptr;
    for (const JsonKeyName *c : buckets.by_length[n]) {
        // A loop: the names are too short for a call of memcmp to pay.
        size_t i = 0;
        while (i < n && c->name[i] == k[i])
            i++;
        if (i == n)
            return c;
    }
    return nullptr;
}

std::shared_ptr<const JsonKeys>
common_json_keys()
{
    static const std::shared_ptr<const JsonKeys> keys = [] {
        auto k = std::make_shared<JsonKeys>();
        k->levels.emplace_back();
        k->common = true;
        return k;
    }();
    return keys;
}

std::shared_ptr<const JsonKeys>
json_keys_of_format(const std::string &text)
{
    auto keys = std::make_shared<JsonKeys>();
    TemplateReader reader(text);
    if (!reader.read(*keys))
        return nullptr;
    return keys;
}

