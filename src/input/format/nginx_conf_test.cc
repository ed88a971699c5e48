/*
 * Checks the reader of nginx configurations and the lookup from a log file to the formats that
 * write it. The tests that need real files use a fixture whose check() writes a table entry to
 * disk, reads it back and compares flattened strings; the others parse text held in memory.
 * Temporary paths are replaced before comparing, so expected messages can be written as constants.
 * Error and warning texts are compared word for word, which means that rewording a message in the
 * reader breaks the matching entries here.
 */
#include "input/format/nginx_conf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

// A configuration as files in a fresh directory: the first is the one read.
struct ConfCase {
    // Printed with failing comparisons; since all cases share one loop, this is what tells them
    // apart in the output.
    const char *what;
    // Pairs of name and content. At least one is needed, because check() reads files[0] as the
    // main file. A name may hold subdirectories, such as "conf.d/a.conf", which are created as
    // needed.
    std::vector<std::pair<std::string, std::string>> files;
    // Each format as "name|escape|text|origin", each access_log as
    // "path|format|origin"; origins relative to the directory.
    std::vector<std::string> formats;
    // Compared in order, like formats, and only when error is empty. In a case that expects a
    // failure, an empty list here says nothing about what was read before the error.
    std::vector<std::string> access_logs;
    // Non-empty: reading fails with exactly this text, the directory
    // written as "D".
    std::string error;
    // The includes passed over, the directory written as "D".
    std::vector<std::string> warnings = {};
};

// Replaces each occurrence of from, left to right. from must not be empty: an empty string is
// found at every position, so the loop would not end.
std::string
replace_all(std::string text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. With from "/t/0/" and to "", "/t/0/nginx.conf:3" becomes "nginx.conf:3" and
    // the search resumes at 0.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Gives each test a temporary directory of its own and check(), which runs one ConfCase in a
// numbered subdirectory of it.
class NginxConfRead : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the directory is fresh and counter
    // starts at 0 again.
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override
    {
        // Permissions are restored first, since rm cannot empty a directory it may not enter or
        // write. The two commands are joined by ";", so rm runs even if chmod fails, and the
        // status checked below is that of rm alone.
        std::string cmd = "chmod -R u+rwx '" + dir + "'; rm -rf '" + dir + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }

    // Writes the files of one case, reads the first and compares warnings, then either the error
    // or the formats and access logs. A failing ASSERT leaves only this function, so the caller's
    // loop still runs the remaining cases.
    void check(const ConfCase &c)
    {
        std::string case_dir = dir + "/" + std::to_string(counter++);
        ASSERT_EQ(0, mkdir(case_dir.c_str(), 0755));
        for (const auto &[name, text] : c.files) {
            std::string path = case_dir + "/" + name;
            // The path contains at least the slash put before name, so rfind finds one. For
            // "conf.d/dir.conf/x" this creates a directory called dir.conf, which matches the glob
            // *.conf but cannot be read as a file; one case relies on that. For a plain name it is
            // case_dir itself, which mkdir -p accepts although it exists.
            size_t slash = path.rfind('/');
            std::string cmd = "mkdir -p '" + path.substr(0, slash) + "'";
            ASSERT_EQ(0, system(cmd.c_str()));
            write_file(path, text);
        }
        // New objects for each case, so nothing read by the previous one can show up in the
        // comparison.
        NginxConf conf;
        std::string error;
        bool ok = read_nginx_conf(case_dir + "/" + c.files[0].first, conf, error);
        std::vector<std::string> warnings;
        for (const std::string &w : conf.warnings)
            warnings.push_back(replace_all(w, case_dir, "D"));
        // Compared before the branch on error because a case can expect both: a missing include
        // gives a warning, and the format it might have defined is then reported as unknown.
        EXPECT_EQ(c.warnings, warnings) << c.what;
        // An expected error ends the check here. What the reader collected up to the failure is
        // deliberately left uncompared.
        if (!c.error.empty()) {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(c.error, replace_all(error, case_dir, "D")) << c.what;
            return;
        }
        // Stops before the lists are compared, because after an unexpected failure they would be
        // incomplete and bury the message that matters.
        ASSERT_TRUE(ok) << c.what << ": " << error;
        std::vector<std::string> formats, logs;
        // Each struct is flattened into one string, so that a mismatch prints readable text and no
        // comparison operator is needed for the structs.
        for (const ConfLogFormat &f : conf.formats)
            formats.push_back(f.name + "|" + f.escape + "|" + f.text + "|" +
                              replace_all(f.origin, case_dir + "/", ""));
        // The path keeps a "D" in place of the case directory, while the origin loses the
        // directory with its slash. An access_log in conf.d/b.conf, second line, thus ends in
        // "|conf.d/b.conf:2".
        for (const ConfAccessLog &l : conf.access_logs)
            logs.push_back(replace_all(l.path, case_dir, "D") + "|" + l.format + "|" +
                           replace_all(l.origin, case_dir + "/", ""));
        EXPECT_EQ(c.formats, formats) << c.what;
        EXPECT_EQ(c.access_logs, logs) << c.what;
    }

    std::string dir;
    // Names the next case directory: "0", "1" and so on.
    int counter = 0;
};

// Covers joining, quoting, nesting, includes, Lua blocks, nginx -T dumps and the error messages,
// one small configuration per case.
TEST_F(NginxConfRead, ReadsFormatsAndAccessLogsAsNginxDoes)
{
    const ConfCase cases[] = {
        {"pieces are joined, comments dropped, the start line is the origin",
         {{"nginx.conf",
           "# main config\n"
           "http {\n"
           "    log_format  main  '$remote_addr - $remote_user [$time_local] \"$request\" '  # first\n"
           "                      '$status $body_bytes_sent \"$http_referer\" '\n"
           "                      '\"$http_user_agent\" \"$http_x_forwarded_for\"';\n"
           "    access_log  /var/log/nginx/access.log  main;\n"
           "}\n"}},
         {"main|default|$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent "
          "\"$http_referer\" \"$http_user_agent\" \"$http_x_forwarded_for\"|nginx.conf:3"},
         {"/var/log/nginx/access.log|main|nginx.conf:6"},
         ""},
        {"quotes and escapes: double quotes, \\\" \\' \\\\ \\t, other backslashes kept, bare words, ${}",
         {{"nginx.conf",
           "log_format q \"a\\\"b\" 'c\\'d' e\\\\f \"\\t\" '\\x22' ${host}x \"#not a comment\";\n"}},
         {"q|default|a\"bc'de\\f\t\\x22${host}x#not a comment|nginx.conf:1"},
         {},
         ""},
        {"escape= before the text",
         {{"nginx.conf",
           "log_format j escape=json '{\"a\":\"$remote_addr\"}';\nlog_format n escape=none $status;\n"}},
         {"j|json|{\"a\":\"$remote_addr\"}|nginx.conf:1", "n|none|$status|nginx.conf:2"},
         {},
         ""},
        {"access_log params, off, syslog, no format name, every nesting level",
         {{"nginx.conf",
           "http {\n"
           "  access_log /l/a.log combined buffer=32k flush=5m;\n"
           "  server {\n"
           "    access_log /l/b.log combined gzip=4 if=$loggable;\n"
           "    access_log syslog:server=unix:/dev/log;\n"
           "    location / { access_log off; }\n"
           "    location /x { if ($x) { access_log \"/l/c.log\" combined gzip; } }\n"
           "  }\n"
           "  access_log /l/d.log;\n"
           "}\n"}},
         {},
         {"/l/a.log|combined|nginx.conf:2", "/l/b.log|combined|nginx.conf:4", "/l/c.log|combined|nginx.conf:7",
          "/l/d.log|combined|nginx.conf:9"},
         ""},
        {"a format defined after its use",
         {{"nginx.conf", "access_log /l/a.log late;\nlog_format late '$remote_addr [$time_local] \"$request\" $status';\n"}},
         {"late|default|$remote_addr [$time_local] \"$request\" $status|nginx.conf:2"},
         {"/l/a.log|late|nginx.conf:1"},
         ""},
        {"include with a glob relative to the main file's directory, sorted, nested, in place",
         {{"nginx.conf", "http {\n  include conf.d/*.conf;\n  access_log /l/last.log f2;\n}\n"},
          {"conf.d/b.conf", "log_format f2 $remote_addr;\naccess_log /l/b.log f1;\n"},
          {"conf.d/a.conf", "log_format f1 $status;\ninclude snippets/s.inc;\n"},
          {"conf.d/skip.txt", "this is not read {"},
          {"snippets/s.inc", "access_log /l/s.log;\n"}},
         {"f1|default|$status|conf.d/a.conf:1", "f2|default|$remote_addr|conf.d/b.conf:1"},
         {"/l/s.log|combined|snippets/s.inc:1", "/l/b.log|f1|conf.d/b.conf:2", "/l/last.log|f2|nginx.conf:3"},
         ""},
        {"a glob that matches nothing is no error; stream, map and types are passed over",
         {{"nginx.conf",
           "include none/*.conf;\n"
           "stream { log_format basic '$remote_addr'; access_log /l/stream.log basic; }\n"
           "http { types { text/html html; } map $a $b { access_log 1; } access_log /l/h.log; }\n"}},
         {},
         {"/l/h.log|combined|nginx.conf:3"},
         ""},
        {"an undefined format name",
         {{"nginx.conf", "http {\n  access_log /l/a.log missing;\n}\n"}},
         {},
         {},
         "D/nginx.conf:2: access_log nennt das unbekannte log_format \"missing\""},
        {"a format name in a stream block does not define it for http",
         {{"nginx.conf", "stream { log_format s $remote_addr; }\nhttp { access_log /l/a.log s; }\n"}},
         {},
         {},
         "D/nginx.conf:2: access_log nennt das unbekannte log_format \"s\""},
        {"an unknown escape", {{"nginx.conf", "log_format x escape=html $status;"}}, {}, {},
         "D/nginx.conf:1: unbekanntes escape=\"html\" (erlaubt: default, json, none)"},
        {"a format defined twice",
         {{"nginx.conf", "log_format x $status;\n\nlog_format x $remote_addr;\n"}},
         {},
         {},
         "D/nginx.conf:3: log_format \"x\" ist schon in D/nginx.conf:1 definiert"},
        {"combined is predefined", {{"nginx.conf", "log_format combined $status;"}}, {}, {},
         "D/nginx.conf:1: log_format \"combined\" ist in nginx vordefiniert"},
        {"log_format without text", {{"nginx.conf", "log_format x;"}}, {}, {},
         "D/nginx.conf:1: log_format braucht einen Namen und einen Text"},
        {"a missing semicolon at the end", {{"nginx.conf", "http {\n access_log /a.log\n}\n"}}, {}, {},
         "D/nginx.conf:3: unerwartetes \"}\""},
        {"an unclosed block", {{"nginx.conf", "http {\n server {\n }\n"}}, {}, {},
         "D/nginx.conf:4: unerwartetes Dateiende, \"}\" erwartet"},
        {"an unclosed quote", {{"nginx.conf", "log_format x '$status;\n\n"}}, {}, {},
         "D/nginx.conf:3: unerwartetes Dateiende, \";\" oder \"}\" erwartet"},
        {"a stray closing brace", {{"nginx.conf", "access_log /a.log;\n}\n"}}, {}, {},
         "D/nginx.conf:2: unerwartetes \"}\""},
        {"text straight after a closing quote", {{"nginx.conf", "log_format x '$status'x;"}}, {}, {},
         "D/nginx.conf:1: unerwartetes Zeichen \"x\" nach einem Anführungszeichen"},
        {"a lone semicolon", {{"nginx.conf", "http { ; }"}}, {}, {}, "D/nginx.conf:1: unerwartetes \";\""},
        {"a parse error inside an included file names that file",
         {{"nginx.conf", "http {\n include inc.conf;\n}\n"}, {"inc.conf", "\n\nlog_format x 'a'b;\n"}},
         {},
         {},
         "D/inc.conf:3: unerwartetes Zeichen \"b\" nach einem Anführungszeichen"},
        {"an include of a file that is missing, or of a glob's file that does not read, is passed over",
         {{"nginx.conf",
           "\ninclude /etc/nginx/mime.types;\nhttp {\n include conf.d/*.conf;\n"
           " log_format main '$remote_addr';\n access_log /l/a.log main;\n}\n"},
          {"conf.d/dir.conf/x", ""}},
         {"main|default|$remote_addr|nginx.conf:5"},
         {"/l/a.log|main|nginx.conf:6"},
         "",
         {"D/nginx.conf:2: eingebundene Datei '/etc/nginx/mime.types' kann nicht gelesen werden, übersprungen",
          "D/nginx.conf:4: eingebundene Datei 'D/conf.d/dir.conf' kann nicht gelesen werden, übersprungen"}},
        {"a format that only a missing include could define is an error after the warning",
         {{"nginx.conf", "include formats.conf;\naccess_log /l/a.log main;\n"}},
         {},
         {},
         "D/nginx.conf:2: access_log nennt das unbekannte log_format \"main\"",
         {"D/nginx.conf:1: eingebundene Datei 'D/formats.conf' kann nicht gelesen werden, übersprungen"}},
        {"an include loop names the include",
         {{"nginx.conf", "include a.conf;\n"}, {"a.conf", "\ninclude ./nginx.conf;\n"}}, {}, {},
         "D/a.conf:2: include bindet die Datei 'D/./nginx.conf' in sich selbst ein"},
        {"Lua blocks are read as Lua: quotes, long brackets, comments and braces in them end nothing",
         {{"nginx.conf",
           "http {\n"
           "  init_by_lua_block { require \"resty.core\" local t = { a = '}' } }\n"
           "  server {\n"
           "    access_by_lua_block {\n"
           "      local s = \"it's \\\" } \" .. 'a \\' \"' -- don't } count\n"
           "      local l = [[ ' \" } ]] .. [==[ ]] ]=] } ]==]\n"
           "      --[[ a comment ' }\n"
           "      over lines ]] --[=[ ]] ]=]\n"
           "      if x then ngx.say(\"{\") end\n"
           "    }\n"
           "    set_by_lua_block $v { return \"x\" }\n"
           "    log_by_lua_block { local a = 'one \\\n } two' local b = \"\\z\n   } \" }\n"
           "    access_log /l/a.log lua;\n"
           "  }\n"
           "}\n"
           "stream { preread_by_lua_block { local q = \"'\" } }\n"
           "log_format lua '$remote_addr';\n"}},
         {"lua|default|$remote_addr|nginx.conf:19"},
         {"/l/a.log|lua|nginx.conf:15"},
         ""},
        {"an open Lua block names the line it opens on",
         {{"nginx.conf", "http {\n content_by_lua_block {\n local t = {\n}\n"}}, {}, {},
         "D/nginx.conf:5: unerwartetes Dateiende im Lua-Block ab Zeile 2"},
        {"an open long bracket names the line it opens on",
         {{"nginx.conf", "content_by_lua_block {\n local s = [=[ ]] }\n}\n"}}, {}, {},
         "D/nginx.conf:4: unerwartetes Dateiende in einer langen Lua-Klammer ab Zeile 2"},
        {"an open Lua string names its line",
         {{"nginx.conf", "content_by_lua_block {\n\n local s = 'it''s }\n}\n"}}, {}, {},
         "D/nginx.conf:3: Zeichenkette im Lua-Block nicht beendet"},
        {"the output of nginx -T is read as the files it names, includes from the dump",
         {{"dump.txt",
           "nginx: the configuration file /etc/nginx/nginx.conf syntax is ok\n"
           "nginx: configuration file /etc/nginx/nginx.conf test is successful\n"
           "# configuration file /etc/nginx/nginx.conf:\n"
           "http {\n"
           "    include mime.types;\n"
           "    include /etc/nginx/conf.d/*.conf;\n"
           "    include snippets/gone.conf;\n"
           "    access_log /var/log/nginx/access.log main;\n"
           "}\n"
           "\n"
           "# configuration file /etc/nginx/mime.types:\n"
           "types { text/html html; }\n"
           "\n"
           "# configuration file /etc/nginx/conf.d/b.conf:\n"
           "server { access_log /var/log/nginx/b.log main; }\n"
           "\n"
           "# configuration file /etc/nginx/conf.d/a.conf:\n"
           "log_format main '$remote_addr [$time_local]';\n"
           "nginx: [warn] a verdict of nginx -t that 2>&1 put here\n"
           "# configuration file /etc/nginx/other/c.conf:\n"
           "access_log /var/log/nginx/never.log;\n"
           "# configuration file /etc/nginx/conf.d/b.conf:\n"
           "server { access_log /var/log/nginx/second-copy.log main; }\n"}},
         {"main|default|$remote_addr [$time_local]|dump.txt:18"},
         {"/var/log/nginx/b.log|main|dump.txt:15", "/var/log/nginx/access.log|main|dump.txt:8"},
         "",
         {"D/dump.txt:7: eingebundene Datei '/etc/nginx/snippets/gone.conf' fehlt in der Ausgabe von nginx -T, "
          "übersprungen"}},
        {"an error in a dumped file names the dump's line",
         {{"dump.txt",
           "# configuration file /etc/nginx/nginx.conf:\n"
           "include conf.d/*.conf;\n"
           "# configuration file /etc/nginx/conf.d/x.conf:\n"
           "\n"
           "log_format x 'a'b;\n"}},
         {},
         {},
         "D/dump.txt:5: unerwartetes Zeichen \"b\" nach einem Anführungszeichen"},
        {"a mark after other text is a comment, no dump",
         {{"nginx.conf", "access_log /l/a.log;\n# configuration file /etc/nginx/x.conf:\naccess_log /l/b.log;\n"}},
         {},
         {"/l/a.log|combined|nginx.conf:1", "/l/b.log|combined|nginx.conf:3"},
         ""},
        {"a block in an included file must close there",
         {{"nginx.conf", "http {\n include open.conf;\n}\n"}, {"open.conf", "server {\n"}},
         {},
         {},
         "D/open.conf:2: unerwartetes Dateiende, \"}\" erwartet"},
    };
    for (const ConfCase &c : cases)
        check(c);
}

// The message for the main file has no line number, as no line of any file is at fault, and it is
// the same for a missing path and for a directory.
TEST_F(NginxConfRead, UnreadableMainFileIsNamed)
{
    // Both calls share these, so the second comparison also shows that error is replaced rather
    // than added to.
    NginxConf conf;
    std::string error;
    EXPECT_FALSE(read_nginx_conf(dir + "/nope.conf", conf, error));
    EXPECT_EQ("'" + dir + "/nope.conf' kann nicht gelesen werden", error);
    // A directory opens but does not read.
    EXPECT_FALSE(read_nginx_conf(dir, conf, error));
    EXPECT_EQ("'" + dir + "' kann nicht gelesen werden", error);
}

// Tries the FIFO in both roles, as the main file and as an include. If the reader did open it, the
// test would hang instead of failing.
TEST_F(NginxConfRead, RegularFilesOnlyLeavesAFifoUnopened)
{
    // Opened for reading without a writer, this FIFO would block forever.
    std::string fifo = dir + "/nginx.conf";
    // The mode lets the owner read it, so the refusal below must come from the file type and not
    // from missing permission.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    NginxConf conf;
    std::string error;
    EXPECT_FALSE(read_nginx_conf(fifo, conf, error, true));
    EXPECT_EQ("'" + fifo + "' kann nicht gelesen werden", error);
    // Included, it is passed over like any unreadable file.
    write_file(dir + "/main.conf", "include nginx.conf;\naccess_log /l/a.log;\n");
    // main.conf is a regular file and may be opened. Its relative include resolves against the
    // directory of main.conf, which leads to the FIFO made above.
    EXPECT_TRUE(read_nginx_conf(dir + "/main.conf", conf, error, true)) << error;
    // Must hold before warnings[0] is touched; with an empty vector that access would be
    // undefined.
    ASSERT_EQ(1u, conf.warnings.size());
    EXPECT_EQ(dir + "/main.conf:1: eingebundene Datei '" + fifo + "' kann nicht gelesen werden, übersprungen",
              conf.warnings[0]);
    // The directive after the skipped include is still read, so a passed-over file does not end
    // the parsing.
    EXPECT_EQ(1u, conf.access_logs.size());
}

// Parses from memory, so the origin path is just a label used in messages.
TEST(NginxConfText, IncludesCanBeLeftOutAndDeepNestingIsRefused)
{
    NginxConf conf;
    std::string error;
    // Neither include exists, one a glob and one a plain name. Success shows that they do not stop
    // the parser from reaching the access_log behind them.
    EXPECT_TRUE(parse_nginx_conf_text("include /nonexistent/*.conf; include /nonexistent.conf; access_log /a;",
                                      "/etc/nginx/nginx.conf", false, conf, error))
        << error;
    ASSERT_EQ(1u, conf.access_logs.size());
    // 500 blocks opened on one line and none closed. The message expected is the one about depth,
    // not the one about the end of the file, so the limit has to strike before the text runs out.
    // Only refusal at 500 is pinned, not the exact limit.
    std::string deep;
    for (int i = 0; i < 500; i++)
        deep += "a{";
    EXPECT_FALSE(parse_nginx_conf_text(deep, "t.conf", false, conf, error));
    EXPECT_EQ("t.conf:1: zu tief verschachtelte Blöcke", error);
}

// One lookup: a log file's path and the name of the format expected for it.
struct MapCase {
    const char *input;
    const char *format;  // null: no access_log fits
};

// None of the log files has to exist, since the lookup is tested on path strings alone.
TEST(NginxConfMap, FilesGetTheirAccessLogsFormat)
{
    NginxConf conf;
    std::string error;
    // The formats all have the same text because only their names matter here; they must be
    // defined, or parsing fails on an unknown format. Different names reveal which directive was
    // picked.
    ASSERT_TRUE(parse_nginx_conf_text("log_format a $status; log_format b $status; log_format c $status;\n"
                                      "log_format d $status; log_format e $status;\n"
                                      "access_log /var/log/nginx/access.log a;\n"
                                      "access_log /var/log/nginx/access.log.1 b;\n"
                                      "access_log /srv/one/site.log c;\n"
                                      "access_log /srv/two/shared.log d;\n"
                                      "access_log /srv/three/shared.log e;\n"
                                      "access_log relative.log d;\n",
                                      "/etc/nginx/nginx.conf", false, conf, error))
        << error;
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    std::string here = cwd;
    // Two entries show the order of matching. "access.log.1" is both a rotation of the first
    // access_log and the exact path of the second, and b wins. "access.log.1.gz" gives a, since
    // ".1.gz" is a rotation suffix of access.log while a bare ".gz" after access.log.1 is not one.
    const MapCase cases[] = {
        {"/var/log/nginx/access.log", "a"},
        {"/var/log/nginx//./access.log", "a"},
        {"/var/log/other/../nginx/access.log", "a"},
        {"/var/log/nginx/access.log.2", "a"},
        {"/var/log/nginx/access.log.12.gz", "a"},
        {"/var/log/nginx/access.log-20250831", "a"},
        {"/var/log/nginx/access.log-20250831.gz", "a"},
        // Its own access_log path goes before a rotation of another.
        {"/var/log/nginx/access.log.1", "b"},
        {"/var/log/nginx/access.log.1.gz", "a"},
        {"/var/log/nginx/access.log.", nullptr},
        {"/var/log/nginx/access.log.gz", nullptr},
        {"/var/log/nginx/access.log-2025083", nullptr},
        {"/var/log/nginx/access.log.x", nullptr},
        {"/var/log/nginx/access.logs", nullptr},
        // Copied elsewhere: the name alone, when one path has it.
        {"/copy/access.log.3.gz", "a"},
        {"copy/site.log", "c"},
        {"site.log-20240101", "c"},
        // Two paths share the name: no choice; a relative access_log path
        // only counts by name, so the exact path is still unique here.
        {"/copy/shared.log", nullptr},
        {"/srv/two/shared.log", "d"},
        {"/x/relative.log", "d"},
        {"/x/unknown.log", nullptr},
    };
    for (const MapCase &c : cases) {
        const ConfAccessLog *log = access_log_for_file(conf, c.input);
        // Three outcomes: null was wanted, null came where a format was wanted, or the formats are
        // compared. The middle branch keeps a null pointer from being dereferenced in the last.
        if (c.format == nullptr)
            EXPECT_EQ(nullptr, log) << c.input;
        else if (log == nullptr)
            ADD_FAILURE() << c.input << ": no access_log";
        else
            EXPECT_EQ(c.format, log->format) << c.input;
    }
    // A relative input is taken against the working directory.
    ASSERT_TRUE(parse_nginx_conf_text("access_log " + here + "/logs/x.log;\naccess_log /elsewhere/x.log;",
                                      "/n.conf", false, conf, error));
    // With a working directory of /w the input becomes /w/logs/x.log and fits the first directive
    // by path. By name alone two paths end in x.log, which would give null, so a result proves the
    // input was made absolute.
    const ConfAccessLog *log = access_log_for_file(conf, "logs/x.log");
    ASSERT_NE(nullptr, log);
    // Neither directive names a format, so both are "combined" and only the origin tells them
    // apart.
    EXPECT_EQ("/n.conf:1", log->origin);
}

// Three directives write /l/x.log, with b, no name and b again; the expected list has b once, at
// its first place, followed by "combined".
TEST(NginxConfMap, SeveralFormatsIntoOneFileAreAllGivenInOrder)
{
    NginxConf conf;
    std::string error;
    ASSERT_TRUE(parse_nginx_conf_text("log_format a $status; log_format b $status;\n"
                                      "server { access_log /l/x.log b; }\n"
                                      "server { access_log /l/x.log; }\n"
                                      "server { access_log /l/x.log b; access_log /l/y.log a; }\n",
                                      "/n.conf", false, conf, error));
    // The input is a rotated name, so rotation applies to this list as well. The extra parentheses
    // keep the commas in the braces from being split into macro arguments.
    EXPECT_EQ((std::vector<std::string>{"b", "combined"}), conf_formats_for_file(conf, "/l/x.log.1"));
    // Found by file name only; the formats of x.log must not slip in, although one server block
    // writes both files.
    EXPECT_EQ((std::vector<std::string>{"a"}), conf_formats_for_file(conf, "/copied/y.log"));
    EXPECT_TRUE(conf_formats_for_file(conf, "/l/z.log").empty());
}

TEST(LexicallyAbsolutePath, Normalises)
{
    // The root keeps its slash, although a trailing slash is dropped elsewhere.
    EXPECT_EQ("/", lexically_absolute_path("/"));
    // A ".." at the root has nothing to remove and stays at the root.
    EXPECT_EQ("/", lexically_absolute_path("/.."));
    EXPECT_EQ("/var/log/nginx", lexically_absolute_path("/var/log/nginx/"));
    // The empty and "." components vanish, leaving var, log, nginx; the ".." then takes nginx away
    // again.
    EXPECT_EQ("/var/log", lexically_absolute_path("//var/./log/nginx/.."));
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    // The directories a and b need not exist, as ".." is resolved on the text: a/b/.. becomes a.
    // The working directory goes through the same function, so both sides are normalised alike.
    EXPECT_EQ(lexically_absolute_path(cwd) + "/a", lexically_absolute_path("./a/b/.."));
}

}  // namespace
