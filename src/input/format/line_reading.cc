/*
 * Reads a line with the built-in parser or by JSON keys, where a format has no template steps or
 * they did not fit. match_log_format gets only yes or no from here; the message finds the reason
 * by reading the line again. Whatever is not READ_BUILTIN is read as JSON, so json_keys must be
 * set.
 */
#include "input/format/line_reading.h"

#include "input/format/json_line.h"
#include "input/store/terminal_text.h"

LogFormat
builtin_format()
{
    // The steps stay empty, so match_log_format hands the line straight to match_by_reading.
    LogFormat f;
    f.name = BUILTIN_FORMAT_NAME;
    f.reading = READ_BUILTIN;
    return f;
}

LogFormat
json_common_format()
{
    LogFormat f;
    f.name = JSON_FORMAT_NAME;
    f.escape = ESCAPE_JSON;
    f.reading = READ_JSON;
    f.json_keys = common_json_keys();
    return f;
}

void
read_by_keys_when_object(LogFormat &format, const std::string &text)
{
    std::shared_ptr<const JsonKeys> keys = json_keys_of_format(text);
    if (keys == nullptr)
        return;
    // Compiled steps are kept: a line is tried as text first, then by keys if, say, their order
    // differs.
    format.reading = READ_JSON;
    format.json_keys = std::move(keys);
}

bool
match_by_reading(const LogFormat &format, const char *line, size_t length, ParsedLine &out, FormatMismatch &miss)
{
    // Where the text of a JSON format failed is kept for the message.
    if (format.steps.empty())
        miss.variable = 0;
    if (format.reading == READ_BUILTIN)
        return parse_log_fields(line, length, out) == PARSE_OK;
    return read_json_line(*format.json_keys, line, length, out) == JSON_LINE_OK;
}

std::string
reading_mismatch_text(const LogFormat &format, const char *line, size_t length)
{
    std::string text = "Format " + shown_text(format.name) + ": ";
    if (format.reading == READ_BUILTIN) {
        ParsedLine scratch;
        ParseResult result = parse_log_fields(line, length, scratch);
        // Reached after a failed match, so the last branch takes whatever refusal is left.
        text += result == PARSE_NO_TIMESTAMP ? "Der Fehler ist beim Prüfen des Timestamps aufgetreten.\n"
                : result == PARSE_NO_METHOD  ? "Der Fehler ist beim Prüfen der HTTP-Methode aufgetreten.\n"
                : result == PARSE_NO_REFERRER ? "Der Fehler ist beim Prüfen des Referrer-Feldes aufgetreten.\n"
                                              : "Der Fehler ist beim Prüfen des User-Agent aufgetreten.\n";
        return text;
    }
    ParsedLine scratch;
    JsonLineResult result = read_json_line(*format.json_keys, line, length, scratch);
    // match_by_reading refuses a blank line too; it is reported as invalid JSON.
    if (result == JSON_LINE_BLANK)
        result = JSON_LINE_INVALID;
    text += std::string(json_refusal_text(result)) + ".\n";
    return text;
}
