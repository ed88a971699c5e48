/*
 * Checks the annotator in two ways: hand-picked lines with known labels, and a slow reference
 * version of the rules compared with the real ones over thousands of lines. The rules run while a
 * line is loaded, so the fixture tests load log text and then read the labels from the stored
 * entry and the hits from the global counter. The entry store and the counter are shared by the
 * whole process, which is why they are reset around each fixture test and before each single-line
 * load. The search and rendering tests need no entries and call their functions directly.
 */
#include "annotate/annotator.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "input/store/entry_store.h"
#include "test_support.h"
#include "verbose.h"

namespace {

// A log line with the given request target, status and user agent.
std::string
line_with(const std::string &method, const std::string &path, int status, const std::string &agent = "Mozilla/5.0")
{
    // The default agent matches no scanner pattern, so the labels a test sees come from the
    // method, path and status it passed in.
    return "1.2.3.4 - - [31/Aug/2025:00:11:42 +0000] \"" + method + " " + path + " HTTP/1.1\" " +
           std::to_string(status) + " 10 \"-\" \"" + agent + "\"\n";
}

class Annotator : public testing::Test {
protected:
    void SetUp() override { reset_run_state(); }
    void TearDown() override { reset_run_state(); }

    // Loads one line into a fresh store, annotates it and returns its labels.
    static std::string labels_of(const std::string &line)
    {
        // Without this reset the hit counter would add up over several calls in one test. In
        // JoinsLabelsInRuleOrderAndCountsEveryHit it reads 2, then 1, then 2, once per line.
        reset_run_state();
        load_lines(line);
        // The line has to load: after the reset a rejected line would leave no entry, and the
        // index would be -1.
        return entry_at(total_entries - 1).annotation();
    }
};

TEST(SearchInString, FoldsAsciiLettersOnly)
{
    EXPECT_EQ(1, search_in_string("ABC", "b"));
    EXPECT_EQ(1, search_in_string("abc", "ABC"));
    EXPECT_EQ(1, search_in_string("", ""));
    EXPECT_EQ(1, search_in_string("abc", ""));
    EXPECT_EQ(0, search_in_string("", "a"));
    // In UTF-8 the two letters differ in their second byte, 0x84 against 0xa4. Folding touches A-Z
    // only, so they stay different, while the next check shows that identical non-ASCII bytes
    // still match.
    EXPECT_EQ(0, search_in_string("\xc3\x84", "\xc3\xa4"));  // Ä and ä
    EXPECT_EQ(1, search_in_string("x\xc3\x84y", "\xc3\x84Y"));
    EXPECT_EQ(0, search_in_string("ab", "abc"));
}

TEST(SearchInString, SeesOnlyTheFirst511CharactersOfTheText)
{
    // 507 + 4 = 511, so the Z is the last character looked at. One more character of padding
    // pushes it out, yet "wxy" still matches because it ends exactly at 508 + 3 = 511.
    std::string text = std::string(507, 'a') + "WXYZ";
    EXPECT_EQ(1, search_in_string(text.c_str(), "wxyz"));
    text = std::string(508, 'a') + "WXYZ";
    EXPECT_EQ(0, search_in_string(text.c_str(), "wxyz"));
    EXPECT_EQ(1, search_in_string(text.c_str(), "wxy"));
}

TEST(SearchInString, IgnoresPatternCharactersAfterThe255th)
{
    // The pattern is cut to its 255 leading a's, which the 300 a's of the text contain. The tail
    // would prevent a match if it took part.
    std::string pattern = std::string(255, 'a') + "NOT IN THE TEXT";
    std::string text(300, 'a');
    EXPECT_EQ(1, search_in_string(text.c_str(), pattern.c_str()));
}

TEST_F(Annotator, CountsThePathLengthForLongPayload)
{
    // The slash counts too: 1 + 255 = 256 is still allowed, and 257 is the first length that gets
    // the label.
    EXPECT_EQ("", labels_of(line_with("GET", std::string("/") + std::string(255, 'a'), 200)));
    EXPECT_EQ("Long Payload", labels_of(line_with("GET", std::string("/") + std::string(256, 'a'), 200)));
}

TEST_F(Annotator, NeedsElevenPercentSignsForHeavyEncoding)
{
    // Ten separators give ten percent signs. The second path writes its first letter as %41, which
    // makes eleven.
    EXPECT_EQ("", labels_of(line_with("GET", "/a%20b%20c%20d%20e%20f%20g%20h%20i%20j%20k", 200)));
    EXPECT_EQ("Heavy Encoding", labels_of(line_with("GET", "/%41%20b%20c%20d%20e%20f%20g%20h%20i%20j%20k", 200)));
}

TEST_F(Annotator, JoinsLabelsInRuleOrderAndCountsEveryHit)
{
    // Two rules fire on one path: the folded "/admin" alone, and "admin" together with status 403.
    EXPECT_EQ("Admin Access,Blocked Access", labels_of(line_with("GET", "/ADMIN/", 403)));
    EXPECT_EQ(2, suspicious_patterns_count);
    EXPECT_EQ(1, entry_at(0).annotated());
    EXPECT_EQ("Git Access", labels_of(line_with("GET", "/.git/config", 200)));
    EXPECT_EQ(1, suspicious_patterns_count);
    EXPECT_EQ("Git Access,Blocked Access", labels_of(line_with("GET", "/.git/config", 403)));
    EXPECT_EQ(2, suspicious_patterns_count);
}

TEST_F(Annotator, LabelsMethods)
{
    // Methods are compared with case, unlike paths and agents, so the lower-case form gets no
    // label.
    EXPECT_EQ("", labels_of(line_with("propfind", "/", 207)));
    EXPECT_EQ("Rare Method", labels_of(line_with("PROPFIND", "/", 207)));
    EXPECT_EQ("Rare Method", labels_of(line_with("MKCOL", "/", 201)));
    EXPECT_EQ("Malformed Request", labels_of(line_with("\\x16\\x03", "/", 400)));
    // A request whose method reads "ATYPICAL" is malformed, never rare.
    EXPECT_EQ("Malformed Request", labels_of(line_with("ATYPICAL", "/", 400)));
}

TEST_F(Annotator, TiesStatusRulesToTheirStatus)
{
    EXPECT_EQ("API Error", labels_of(line_with("GET", "/api/users", 404)));
    // API Error covers 400 to 499 only, so a server error on the same path stays unlabelled.
    EXPECT_EQ("", labels_of(line_with("GET", "/api/users", 500)));
    EXPECT_EQ("Rate Limited", labels_of(line_with("GET", "/", 429)));
    EXPECT_EQ("Failed Auth", labels_of(line_with("POST", "/Login", 401)));
    EXPECT_EQ("", labels_of(line_with("POST", "/Login", 200)));
    EXPECT_EQ("Config Access,Blocked Access", labels_of(line_with("GET", "/.env", 403)));
}

TEST_F(Annotator, CutsTheLabelsAt63Characters)
{
    // The path is 20 + 250 + 4 = 274 characters long, enough for Long Payload as well. The five
    // labels joined take 68 characters, so the cut at 63 drops " File".
    std::string path = "/../select%20<script" + std::string(250, 'a') + ".bak";
    std::string labels = labels_of(line_with("GET", path, 200));
    EXPECT_EQ("Long Payload,Path Traversal,SQL Injection,XSS Attempt,Sensitive", labels);
    EXPECT_EQ(63u, labels.size());
    // Hits are counted from the rules that fired, not from the shortened text, so the cut label
    // still counts.
    EXPECT_EQ(5, suspicious_patterns_count);
}

TEST_F(Annotator, LooksForPatternsInTheFirst511CharactersOnly)
{
    // The git pattern starts after 601 characters and goes unseen. The path length and the percent
    // signs are taken from the whole path, so those two rules still fire.
    std::string hidden = std::string("/") + std::string(600, 'a') + "/.git/%41%41%41%41%41%41%41%41%41%41%41";
    EXPECT_EQ("Long Payload,Heavy Encoding", labels_of(line_with("GET", hidden, 200)));
}

TEST_F(Annotator, ScansTheUserAgent)
{
    EXPECT_EQ("Scanner/Bot", labels_of(line_with("GET", "/", 200, "sqlmap/1.7 (https://sqlmap.org)")));
    EXPECT_EQ("Scanner/Bot", labels_of(line_with("GET", "/", 200, "Mozilla/5.0 Nmap Scripting Engine")));
    // The agent pattern is "curl/" with its slash, and the path is not searched for scanner names,
    // so neither part of this line matches.
    EXPECT_EQ("", labels_of(line_with("GET", "/curl", 200, "curl")));
}

TEST_F(Annotator, TellsItsWorkUnderVerbose)
{
    // One entry with two hits, Git Access and Blocked Access, gives the 1 and the 2 in the
    // expected messages.
    load_lines(line_with("GET", "/.git/", 403));
    flag_verbose = 1;
    EXPECT_EQ("DEBUG: Prüfe 1 Einträge auf verdächtige Muster...\n"
              "DEBUG: Analyse abgeschlossen. 2 verdächtige Muster erkannt.\n",
              capture_stdout(annotate_suspicious_entries));
}

TEST(RenderAnnotation, JoinsTheLabelsInRuleOrderCutToTheField)
{
    char text[ANNOTATION_WIDTH];
    EXPECT_EQ(0u, render_annotation(0, text));
    EXPECT_STREQ("", text);
    // Bits follow rule order from zero: bit 1 is Git Access and bit 14 is Blocked Access.
    // Reordering the rules changes these numbers.
    render_annotation((1u << 1) | (1u << 14), text);
    EXPECT_STREQ("Git Access,Blocked Access", text);
    // Every rule at once: the joined labels, cut after 63 characters.
    EXPECT_EQ(63u, render_annotation((1u << ANNOTATION_RULE_COUNT) - 1, text));
    // The cut goes by characters, not by labels: the first five labels with their commas fill
    // exactly 63, so the text ends in a comma.
    EXPECT_STREQ("Long Payload,Git Access,Config Access,WP Attack,DB Tool Access,", text);
    EXPECT_STREQ(text, annotation_text((1u << ANNOTATION_RULE_COUNT) - 1));
}

// The eighteen rules written plainly, one search_in_string call per pattern,
// as the reference the one-pass annotator must agree with.
bool
url_has(const Entry &e, std::initializer_list<const char *> patterns)
{
    for (const char *p : patterns) {
        if (search_in_string(e.url_path(), p))
            return true;
    }
    return false;
}

// The order of the pushes is part of the check, since the joined text is compared as a whole. A
// new rule has to be added here at the place its bit has in the annotator.
std::vector<std::string>
reference_rules(const Entry &e)
{
    std::vector<std::string> labels;
    int status = e.status_code();
    int percents = 0;
    for (const char *c = e.url_path(); *c; c++)
        percents += *c == '%';
    if (strlen(e.url_path()) > 256)
        labels.push_back("Long Payload");
    if (url_has(e, {".git/", "/.git"}))
        labels.push_back("Git Access");
    if (url_has(e, {".env", ".config", "config.php"}))
        labels.push_back("Config Access");
    if (url_has(e, {"wp-admin", "wp-login", "wp-config"}))
        labels.push_back("WP Attack");
    if (url_has(e, {"phpmyadmin", "phpMyAdmin", "adminer"}))
        labels.push_back("DB Tool Access");
    if (url_has(e, {"/admin", "/manager", "/console"}))
        labels.push_back("Admin Access");
    if (url_has(e, {"../", "..\\", "%2e%2e%2f", "%2e%2e%5c"}))
        labels.push_back("Path Traversal");
    if (url_has(e, {"select%20", "union%20", "insert%20", "delete%20", "drop%20", "' or ", "' and ", "1=1",
                    "1' or '1'='1"}))
        labels.push_back("SQL Injection");
    if (url_has(e, {"<script", "%3cscript", "javascript:", "onerror=", "onload=", "alert("}))
        labels.push_back("XSS Attempt");
    if (url_has(e, {".bak", ".old", ".backup", ".sql", ".log", ".key", ".pem"}))
        labels.push_back("Sensitive File");
    for (const char *p : {"nmap", "sqlmap", "nikto", "dirb", "gobuster", "whatweb", "masscan", "python-requests",
                          "curl/", "wget/"}) {
        if (search_in_string(e.user_agent(), p)) {
            labels.push_back("Scanner/Bot");
            // One label per entry, however many tool names the agent contains.
            break;
        }
    }
    if (percents > 10)
        labels.push_back("Heavy Encoding");
    if (strcmp(e.method(), "ATYPICAL") == 0) {
        labels.push_back("Malformed Request");
    } else {
        for (const char *m : {"PROPFIND", "MKCOL", "COPY", "MOVE", "LOCK"}) {
            if (strcmp(e.method(), m) == 0)
                labels.push_back("Rare Method");
        }
    }
    // "admin" has no slash here, so this is wider than the Admin Access rule: /wp-admin with 403
    // is blocked access without being admin access.
    if (status == 403 && url_has(e, {"admin", ".git", ".env"}))
        labels.push_back("Blocked Access");
    if (status == 429)
        labels.push_back("Rate Limited");
    if (url_has(e, {"login", "signin", "auth"}) && (status == 401 || status == 403))
        labels.push_back("Failed Auth");
    if (url_has(e, {".php?", "shell", "backdoor", "cmd=", "exec=", "system="}))
        labels.push_back("Shell Access");
    if (url_has(e, {"/api/"}) && status >= 400 && status <= 499)
        labels.push_back("API Error");
    return labels;
}

std::string
joined_and_cut(const std::vector<std::string> &labels)
{
    std::string joined;
    for (const std::string &l : labels)
        joined += (joined.empty() ? "" : ",") + l;
    // 63 characters plus the terminator fill the 64-byte annotation field.
    return joined.substr(0, 63);
}

// The lines of the sample access log, with "-" byte counts made 0 so that
// every line loads.
std::string
sample_log_lines()
{
    std::string here = __FILE__;
    // If the compiled path holds no "/src/", rfind gives npos and the whole path is kept. The file
    // then does not open, the result is empty and the caller skips its test.
    std::string path = here.substr(0, here.rfind("/src/")) + "/tests/fixtures/apache_logs";
    std::ifstream in(path);
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        // Looks for the quote that ends the request, a three-digit status and a lone dash: '" 304
        // - "' becomes '" 304 0 "'. The bound keeps the furthest index read, i + 8, inside the
        // line.
        for (size_t i = 0; i + 9 <= line.size(); i++) {
            if (line[i] == '"' && line[i + 1] == ' ' && isdigit(static_cast<unsigned char>(line[i + 2])) &&
                line.compare(i + 5, 4, " - \"") == 0) {
                line[i + 6] = '0';
                break;
            }
        }
        text += line + "\n";
    }
    return text;
}

// Near misses belong here as well as hits: "/..%2F" encodes only the slash and matches no
// traversal pattern, and both sides must agree on that too.
const char *const ATTACK_LINES[] = {
    "GET /.git/HEAD", "GET /.GIT/config", "GET /app/.env.bak", "GET /wp-login.php?redirect=x",
    "GET /phpMyAdmin/index.php", "GET /adminer.php", "GET /manager/html", "GET /Console/",
    "GET /..%2F..%2Fetc/passwd", "GET /a/..\\..\\win.ini", "GET /%2E%2E%2Fetc", "GET /%2e%2e%5cboot.ini",
    "GET /item?id=1%20UNION%20SELECT%20a", "GET /q?x=1'%20or%201=1", "GET /q?x=' or 'a", "GET /q?x=' AND 1",
    "GET /s?q=<ScRiPt>alert(1)", "GET /s?q=%3Cscript%3E", "GET /j?u=JavaScript:x", "GET /i?x=onError=y",
    "GET /b?onload=z", "GET /dump.SQL", "GET /server.key", "GET /cert.pem", "GET /site.old", "GET /db.backup",
    "GET /shell.php?cmd=id", "GET /x?exec=ls&system=1", "GET /backdoor", "GET /api/v1/x",
    "GET /%41%42%43%44%45%46%47%48%49%4a%4b", "PROPFIND /", "MOVE /a", "COPY /b", "LOCK /c", "MKCOL /d",
    "\\x16\\x03\\x01", "", "ABCDEFGHIJK /x", "GET /auth/signin",
};

// The padded lines move "/.git" across the search limit: with 505 x's it ends at 1 + 505 + 5 = 511
// and is seen, with 506 it is not.
TEST_F(Annotator, AgreesWithOneSearchPerPatternOnRealAndAttackLines)
{
    std::string text = sample_log_lines();
    if (text.empty())
        GTEST_SKIP() << "the sample access log is not there";
    const int statuses[] = {200, 401, 403, 404, 429, 500};
    const char *const agents[] = {"Mozilla/5.0", "sqlmap/1.7", "Nikto", "curl/8.0", "Wget/1.21", "python-requests/2",
                                  "DirBuster", "masscan/1.3", "WhatWeb/0.5", "gobuster/3", "nmap"};
    int n = 0;
    for (const char *request : ATTACK_LINES) {
        for (int status : statuses) {
            // The counter runs on across requests. With six statuses and eleven agents the pairing
            // shifts from one request to the next, so a status is not tied to one agent.
            std::string agent = agents[n++ % (sizeof agents / sizeof agents[0])];
            text += "6.6.6.6 - - [31/Aug/2025:00:11:42 +0000] \"" + std::string(request) + " HTTP/1.1\" " +
                    std::to_string(status) + " 0 \"-\" \"" + agent + "\"\n";
        }
    }
    // Patterns on both sides of the 511-character window.
    for (int pad = 500; pad < 515; pad++)
        text += "6.6.6.6 - - [31/Aug/2025:00:11:42 +0000] \"GET /" + std::string(pad, 'x') +
                "/.git/shell HTTP/1.1\" 403 0 \"-\" \"" + std::string(pad / 3, 'y') + "nikto\"\n";

    load_lines(text);
    // Guards against a comparison that passes because the sample lines were rejected by the
    // loader.
    ASSERT_GT(total_entries, 10000);
    int expected_hits = 0;
    int flagged = 0;
    for (int i = 0; i < total_entries; i++) {
        const Entry &e = entry_at(i);
        std::vector<std::string> labels = reference_rules(e);
        expected_hits += static_cast<int>(labels.size());
        flagged += !labels.empty();
        EXPECT_EQ(joined_and_cut(labels), e.annotation()) << "entry " << i << ": " << e.method() << " " << e.url_path();
        EXPECT_EQ(labels.empty() ? 0 : 1, e.annotated()) << "entry " << i;
    }
    // Everything came in through one load, so the counter must equal the sum of the uncut
    // reference labels.
    EXPECT_EQ(expected_hits, suspicious_patterns_count);
    // Agreement on empty labels alone would prove little, so a fair number of entries must be
    // flagged.
    EXPECT_GT(flagged, 200);
}

}  // namespace
