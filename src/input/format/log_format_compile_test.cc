/*
 * Runs small tables of format texts through compile_log_format and compares the German texts it
 * hands back, the error of a refused format and the lacking list of an accepted one, so rewording
 * either breaks these tests.
 */
#include "input/format/log_format_compile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogFormatCompile, RefusesAFormatWithoutATimeOrMalformed)
{
    // The place in a message counts from one and points at the "$": in the third text 38
    // characters come before "${", hence 39.
    const struct {
        const char *text, *error;
    } cases[] = {
        {"$remote_addr \"$request\" $status", "es fehlt die Zeit ($time_local, $time_iso8601 oder $msec)"},
        {"$status $request_method", "es fehlt die Zeit ($time_local, $time_iso8601 oder $msec)"},
        {"$remote_addr [$time_local] \"$request\" ${", "ungültige Variable \"${\" an Stelle 39"},
        {"$remote_addr [$time_local] \"$request\" $-", "ungültiger Variablenname nach \"$\" an Stelle 39"},
    };
    for (const auto &c : cases) {
        LogFormat f;
        std::string error;
        EXPECT_FALSE(compile_log_format("x", "default", c.text, f, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
}

// A time is all a format needs; the rest is named for the operator.
TEST(LogFormatCompile, NamesTheFieldsAFormatHasNoVariableFor)
{
    // One variable can cover several fields: $request stands for method and path, so "Anfrage" is
    // named only when both are missing, otherwise "Methode" or "URL-Pfad" alone.
    // $http_x_forwarded_for or $realip_remote_addr is enough for the address.
    const struct {
        const char *text, *lacking;
    } cases[] = {
        {"$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent \"$http_referer\" "
         "\"$http_user_agent\"",
         ""},
        {"[$time_local] \"$request\" $status", "Adresse, Bytes, Referrer, User-Agent"},
        {"$msec $remote_addr", "Anfrage, Status, Bytes, Referrer, User-Agent"},
        {"$time_iso8601 \"$host$request_uri\" $status $bytes_sent \"$http_referer\" \"$http_user_agent\" "
         "$http_x_forwarded_for",
         "Methode"},
        {"$time_iso8601 $uri $request_method $status $bytes_sent $http_referer $http_user_agent $realip_remote_addr",
         ""},
        {"$time_local $request_method $status $bytes_sent $http_referer $http_user_agent $remote_addr", "URL-Pfad"},
    };
    for (const auto &c : cases) {
        LogFormat f;
        std::string error;
        // ASSERT ends the test here, as lacking means nothing after a failed compile.
        ASSERT_TRUE(compile_log_format("x", "default", c.text, f, error)) << c.text << ": " << error;
        EXPECT_EQ(c.lacking, f.lacking) << c.text;
    }
}

}  // namespace
