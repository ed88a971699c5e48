/*
 * Checks that format arguments resolve to built-in names, literal format text or, through a lookup
 * callback, formats from an nginx configuration, with one list reused across the calls.
 */
#include "input/format/log_format_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LogFormatNames, ResolvesNamesEscapesAndTheConfigurationFirst)
{
    FormatList formats;
    std::string error;
    ASSERT_TRUE(resolve_log_format_args({"escape=json  main", "$remote_addr [$time_local] \"$request\" $status"}, nullptr,
                                        formats, error));
    ASSERT_EQ(2u, formats.size());
    EXPECT_EQ("main", formats[0].name);
    EXPECT_EQ(ESCAPE_JSON, formats[0].escape);
    // Literal format text serves as its own name.
    EXPECT_EQ("$remote_addr [$time_local] \"$request\" $status", formats[1].name);

    NamedConfFormat conf{"main", "none", "$remote_addr [$time_local] \"$request\" $status", "nginx.conf:3"};
    auto lookup = [&](const std::string &name) { return name == "main" ? &conf : nullptr; };
    ASSERT_TRUE(resolve_log_format_args({"main", "combined"}, lookup, formats, error));
    // The list still held main with ESCAPE_JSON, so this also shows that a call replaces old
    // entries.
    EXPECT_EQ(ESCAPE_NONE, formats[0].escape);
    EXPECT_EQ(4u, formats[0].variables.size());
    EXPECT_EQ("combined", formats[1].name);

    // The lookup captures conf by reference, so the next call sees this text without a time
    // variable.
    conf.text = "$remote_addr";
    EXPECT_FALSE(resolve_log_format_args({"main"}, lookup, formats, error));
    EXPECT_EQ(0u, error.find("ERROR: Log-Format main (nginx.conf:3): es fehlt die Zeit")) << error;
}

}  // namespace
