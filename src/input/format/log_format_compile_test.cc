#include "input/format/log_format_compile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogFormatCompile, RefusesAFormatThatLacksAFieldOrIsMalformed)
{
    const struct {
        const char *text, *error;
    } cases[] = {
        {"$remote_addr [$time_local] $request_method $status", "es fehlt die Anfrage ($request oder $request_method mit $request_uri)"},
        {"[$time_local] \"$request\" $status", "es fehlt die Adresse ($remote_addr)"},
        {"$remote_addr \"$request\" $status", "es fehlt die Zeit ($time_local, $time_iso8601 oder $msec)"},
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

}  // namespace
