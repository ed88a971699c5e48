// The page is made whole in memory first (it holds aggregates only, a few
// hundred kilobytes at most), then put in place the way the export puts its
// CSV: staged, and the target changed only once all of it is there, keeping
// the target's owner, mode, access list, attributes and other names.
#include "report/report_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "annotate/annotator.h"
#include "filter/filter_echo.h"
#include "input/read/log_loader.h"
#include "report/html_page.h"
#include "report/staged_file.h"

std::string
report_path(const char *file)
{
    std::string path = file;
    size_t slash = path.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= base)
        path += ".html";
    return path;
}

bool
write_report_file(const std::string &path, const std::string &page)
{
    StagedFile staged;
    PlaceResult result = PlaceResult::cannot_create;
    if (staged.open(path.c_str())) {
        staged.write(page.data(), page.size());
        result = staged.commit(path.c_str());
    }
    switch (result) {
    case PlaceResult::cannot_create:
        fprintf(stderr, "ERROR: Kann Bericht '%s' nicht erstellen!\n", path.c_str());
        return false;
    case PlaceResult::write_failed:
        fprintf(stderr, "ERROR: Fehler beim Schreiben des Berichts '%s'!\n", path.c_str());
        return false;
    case PlaceResult::placed:
        break;
    }
    return true;
}

bool
write_html_report(const char *file, ReportSink &sink, const char *input_path)
{
    // What the mode printed stands before the report's line, also where
    // both streams go to one file.
    fflush(stdout);
    if (file[0] == '\0') {
        fputs("ERROR: --report= braucht einen Dateinamen, es wird kein Bericht geschrieben.\n", stderr);
        return false;
    }
    std::string path = report_path(file);
    ReportRun run;
    run.input_path = input_path;
    run.suspicious_patterns = suspicious_patterns_count;
    run.skipped_lines = skips_malformed() ? skipped_lines() : -1;
    char *text = nullptr;
    size_t size = 0;
    FILE *args = open_memstream(&text, &size);
    if (args != nullptr) {
        write_filter_args(args);
        fclose(args);
        run.filter_args.assign(text, size);
        free(text);
        // The echo's closing blank and line break are no part of the arguments.
        while (!run.filter_args.empty() && (run.filter_args.back() == '\n' || run.filter_args.back() == ' '))
            run.filter_args.pop_back();
    }
    std::string page = render_report_page(sink.finish(), run);
    if (!write_report_file(path, page))
        return false;
    fprintf(stderr, "INFO: HTML-Bericht nach '%s' geschrieben.\n", path.c_str());
    return true;
}
