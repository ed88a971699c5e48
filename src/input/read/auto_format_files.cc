#include "input/read/auto_format_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "input/format/auto_format.h"
#include "input/read/gzip_reader.h"
#include "input/read/log_loader.h"
#include "input/store/terminal_text.h"

namespace {

// More than the first lines of any log take; a file of longer lines is
// judged by those that fit.
constexpr size_t SAMPLE_BYTES = 16 << 20;
constexpr size_t CHUNK = 1 << 16;

size_t
count_lines(const char *p, size_t n)
{
    size_t lines = 0;
    for (const char *end = p + n; (p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p))));
         p++)
        lines++;
    return lines;
}

// The formats of a file: the chosen one first, then the others in their
// order, one list for every file with that choice.
std::shared_ptr<const FormatList>
list_with_first(const FormatList &candidates, int first)
{
    auto list = std::make_shared<FormatList>();
    if (first >= 0)
        list->push_back(candidates[static_cast<size_t>(first)]);
    for (size_t i = 0; i < candidates.size(); i++)
        if (static_cast<int>(i) != first)
            list->push_back(candidates[i]);
    return list;
}

}  // namespace

bool
read_first_lines(const std::string &path, std::string &out)
{
    out.clear();
    struct stat st;
    // Anything but a regular file (a FIFO above all) is read once only, by
    // the load.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::unique_ptr<GzipReader> gzip(strstr(path.c_str(), ".gz") != nullptr ? new GzipReader(f) : nullptr);
    size_t lines = 0;
    std::unique_ptr<char[]> chunk(new char[CHUNK]);
    while (lines < AUTO_SAMPLE_LINES && out.size() < SAMPLE_BYTES) {
        size_t got = gzip ? gzip->read(chunk.get(), CHUNK) : fread(chunk.get(), 1, CHUNK, f);
        if (got == 0)
            break;
        out.append(chunk.get(), got);
        lines += count_lines(chunk.get(), got);
    }
    bool failed = !gzip && ferror(f);
    gzip.reset();
    fclose(f);
    return !failed;
}

void
choose_formats_automatically(const char *input_path, const FormatList &candidates)
{
    auto chosen = std::make_shared<std::map<std::string, std::shared_ptr<const FormatList>>>();
    std::map<int, std::shared_ptr<const FormatList>> lists;
    auto list_of = [&](int first) {
        auto known = lists.find(first);
        if (known != lists.end())
            return known->second;
        return lists[first] = list_with_first(candidates, first);
    };
    // Standard error may be a terminal when standard output is not.
    auto shown = [](const std::string &text) { return isatty(STDERR_FILENO) ? escape_control_bytes(text) : text; };
    for (const std::string &path : input_files_of(input_path)) {
        std::string sample;
        AutoChoice choice;
        if (read_first_lines(path, sample))
            choice = choose_format_of_lines(candidates, sample.data(), sample.size());
        (*chosen)[path] = list_of(choice.chosen);
        if (choice.chosen >= 0) {
            // After what the run printed so far, where both go to one file.
            fflush(stdout);
            fprintf(stderr, "INFO: Datei '%s': Log-Format '%s' (%zu von %zu Zeilen)\n", shown(path).c_str(),
                    shown(candidates[static_cast<size_t>(choice.chosen)].name).c_str(), choice.matched,
                    choice.lines);
        }
    }
    // A file not looked at above (one that came later, or no regular file)
    // tries the candidates in their order.
    std::shared_ptr<const FormatList> fallback = list_of(-1);
    set_format_chooser([chosen, fallback](const std::string &path) -> std::shared_ptr<const FormatList> {
        auto known = chosen->find(path);
        return known != chosen->end() ? known->second : fallback;
    });
}
