/*
 * Checks which formats each input file is given from an nginx configuration, and which option the
 * hint suggests for a refused first line. The first tests write empty files to a temporary
 * directory, install a chooser through choose and ask formats_for_file for the result. The hint
 * test calls first_line_hint directly and steers it through the environment variable and
 * set_hint_nginx_conf. Both the chooser and the hint's configuration outlast a test, so the
 * fixture resets them.
 */
#include "input/format/format_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/read/block_reader.h"
#include "input/read/log_loader.h"
#include "test_support.h"

namespace {

// $request_time between the request and the status keeps the presets from matching, so a hint for
// TIMED_LINE has to come from a configuration.
const char TIMED[] = "$remote_addr - $remote_user [$time_local] \"$request\" $request_time $status "
                     "$body_bytes_sent \"$http_referer\" \"$http_user_agent\"";
const char TIMED_LINE[] = "203.0.113.7 - - [17/May/2025:10:05:03 +0200] \"GET / HTTP/1.1\" 0.004 200 5 \"-\" \"UA\"\n";

class FormatChoice : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override
    {
        set_format_chooser(nullptr);
        set_hint_nginx_conf(nullptr);
        // Nothing can lie below /dev/null, so the hint finds no configuration there, whatever is
        // installed on the machine.
        setenv("QUENDRIL_NGINX_CONF", "/dev/null/nginx.conf", 1);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(0, system(cmd.c_str()));
    }

    // The choice for the files of input_path, set as the load's chooser.
    bool choose(const std::string &input_path, const NginxConf &conf, std::shared_ptr<const FormatList> given,
                std::string &error)
    {
        // The chooser is installed only on success; after a failure the one set before stays in
        // force.
        FormatChooser chooser;
        if (!choose_formats_by_conf(input_files_of(input_path.c_str()), conf, std::move(given), chooser,
                                    error))
            return false;
        set_format_chooser(std::move(chooser));
        return true;
    }

    NginxConf conf_of(const std::string &text)
    {
        NginxConf conf;
        std::string error;
        // The path is only a name for the text, which is never written to disk; it comes back in
        // error messages. EXPECT is used because ASSERT needs a function returning void.
        EXPECT_TRUE(parse_nginx_conf_text(text, dir + "/nginx.conf", false, conf, error)) << error;
        return conf;
    }

    std::string dir;
};

TEST_F(FormatChoice, EachFileGetsItsAccessLogsFormatsElseTheGivenOnes)
{
    // The files can be empty, as the choice goes by path and not by content. They lie in dir while
    // the configuration says /srv, so the match must hold across directories.
    write_file(dir + "/a.log", "");
    write_file(dir + "/b.log", "");
    NginxConf conf = conf_of(std::string("log_format timed '") + TIMED + "';\n" +
                             "access_log /srv/a.log timed;\naccess_log /srv/a.log;\n");
    auto given = std::make_shared<FormatList>(1);
    std::string error;
    ASSERT_TRUE(choose(dir, conf, given, error)) << error;
    std::shared_ptr<const FormatList> a = formats_for_file(dir + "/a.log");
    ASSERT_NE(nullptr, a);
    // Both access_log directives for a.log count, in their order; the one without a format name
    // stands for "combined". ASSERT stops the test before the indexing below if the list is
    // shorter.
    ASSERT_EQ(2u, a->size());
    EXPECT_EQ("timed", (*a)[0].name);
    EXPECT_EQ("combined", (*a)[1].name);
    EXPECT_EQ(given, formats_for_file(dir + "/b.log"));
    // A file that was not there when the input was looked at.
    EXPECT_EQ("timed", formats_for_file(dir + "/a.log.1")->front().name);
    ASSERT_TRUE(choose(dir, conf, nullptr, error));
    EXPECT_EQ(nullptr, formats_for_file(dir + "/b.log"));
}

TEST_F(FormatChoice, AFormatTheInputNeedsMustCompile)
{
    write_file(dir + "/a.log", "");
    NginxConf conf = conf_of("log_format bad '$remote_addr';\naccess_log /srv/a.log bad;\n"
                             "access_log /srv/other.log bad;\n");
    std::string error;
    EXPECT_FALSE(choose(dir, conf, nullptr, error));
    EXPECT_EQ(0u, error.find("ERROR: Log-Format bad (" + dir + "/nginx.conf:1): ")) << error;
    EXPECT_EQ('\n', error.back());
    error.clear();
    // The same configuration passes when the input holds neither of the logs written with the bad
    // format, since only needed formats are compiled.
    EXPECT_TRUE(choose(dir + "/none", conf, nullptr, error)) << error;
}

TEST_F(FormatChoice, TheHintNamesTheOptionThatReadsTheLine)
{
    std::string conf = dir + "/hint.conf";
    write_file(conf, std::string("log_format timed '") + TIMED + "';\naccess_log /srv/t.log timed;\n");
    setenv("QUENDRIL_NGINX_CONF", conf.c_str(), 1);
    // Leaves out the closing NUL but keeps the line break.
    const size_t n = sizeof TIMED_LINE - 1;
    EXPECT_EQ("INFO: Die erste Zeile von 'logs/t.log' passt zum Log-Format 'timed', versuchen Sie: --nginx-conf=" +
                  conf + "\n",
              first_line_hint("logs/t.log", TIMED_LINE, n));
    // No access_log writes u.log, so the configuration alone would not settle its format and the
    // hint must name it too.
    EXPECT_EQ("INFO: Die erste Zeile von 'u.log' passt zum Log-Format 'timed', versuchen Sie: --nginx-conf=" + conf +
                  " --log-format=timed\n",
              first_line_hint("u.log", TIMED_LINE, n));
    EXPECT_EQ("", first_line_hint("u.log", "no log line\n", 12));
    // With the run's own configuration given, its format's name is enough.
    set_hint_nginx_conf(std::make_shared<const NginxConf>(conf_of(std::string("log_format timed '") + TIMED + "';")));
    EXPECT_EQ("INFO: Die erste Zeile von 'u.log' passt zum Log-Format 'timed', versuchen Sie: --log-format=timed\n",
              first_line_hint("u.log", TIMED_LINE, n));
    set_hint_nginx_conf(nullptr);
    // Without a readable configuration only the presets are tried.
    setenv("QUENDRIL_NGINX_CONF", (dir + "/missing.conf").c_str(), 1);
    EXPECT_EQ("", first_line_hint("logs/t.log", TIMED_LINE, n));
}

}  // namespace
