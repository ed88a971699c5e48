#include "console/filter_docs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "filter/filter_args.h"
#include "filter/filter_set.h"
#include "test_support.h"

namespace
{

// The fixture sits in tests/fixtures of the repository, two levels above this
// source file.
std::string
fixture_path(const std::string &name)
{
    std::string here = __FILE__;
    std::string root = here.substr(0, here.rfind("/src/console/"));
    return root + "/tests/fixtures/" + name;
}

TEST(PrintFilterExamples, PrintsTheWholePageExactly)
{
    std::string expected = read_file(fixture_path("filter_docs_page.txt"));
    ASSERT_FALSE(expected.empty()) << "fixture missing: " << fixture_path("filter_docs_page.txt");
    EXPECT_EQ(capture_stdout(print_filter_examples), expected);
}

// The words of the page that begin with "--" and hold no placeholder: the
// lines of the filter list and every example line below it. The general
// forms at the top (wert1, START:END) are no filter arguments.
std::vector<std::string>
example_arguments(const std::string &page)
{
    std::vector<std::string> words;
    std::istringstream lines(page);
    std::string line;
    bool examples = false;
    while (std::getline(lines, line)) {
        if (line == "VERFÜGBARE FILTER:")
            examples = true;
        if (!examples || line.rfind("  --", 0) != 0)
            continue;
        std::istringstream in(line);
        std::string word;
        while (in >> word)
            if (word.rfind("--", 0) == 0 && word.find("START:END") == std::string::npos)
                words.push_back(word);
    }
    return words;
}

TEST(PrintFilterExamples, EveryExampleArgumentIsAcceptedByTheFilterParser)
{
    std::vector<std::string> words = example_arguments(capture_stdout(print_filter_examples));
    ASSERT_GT(words.size(), 30u);
    for (const std::string &word : words) {
        reset_run_state();
        int recognised = 0;
        // A time range with a warning asks for a confirmation; 1 accepts it.
        std::string out = with_stdin("1\n1\n1\n", [&] { recognised = parse_filter_argument(word.c_str()); });
        EXPECT_EQ(recognised, 1) << word;
        EXPECT_GT(filter_total(), 0) << word;
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << word << "\n" << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << word << "\n" << out;
    }
    reset_run_state();
}

} // namespace
