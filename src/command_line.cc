#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "annotate/annotator.h"
#include "console/console_input.h"
#include "console/data_menu.h"
#include "console/filter_menu.h"
#include "console/main_menu.h"
#include "filter/filter_args.h"
#include "filter/filter_count_sink.h"
#include "filter/filter_eval.h"
#include "help_text.h"
#include "input/store/entry_store.h"
#include "input/format/line_parser.h"
#include "input/format/auto_format.h"
#include "input/format/log_format.h"
#include "input/read/log_loader.h"
#include "input/format/format_choice.h"
#include "input/format/nginx_conf.h"
#include "input/store/terminal_text.h"
#include "report/csv_export.h"
#include "report/csv_stream.h"
#include "report/report_file.h"
#include "report/report_sink.h"
#include "verbose.h"

namespace {

// What the argument scan decided.
struct RunOptions {
    const char *input_path = "/var/log/nginx";
    bool interactive = false;
    bool export_mode = false;
    bool filter_mode = false;
    bool help = false;
    bool has_export_name = false;
    char export_name[90] = {};
    // The file of --report=, null without one.
    const char *report_file = nullptr;
    std::vector<std::string> log_formats;  // the --log-format values, in order
    // Set by --nginx-conf: the configuration whose access logs say how each
    // file of the input was written.
    const char *nginx_conf = nullptr;
};

// "--report=FILE" is an option of its own wherever it stands, also among the
// filter arguments after -f; the last one given counts.
bool
take_report_argument(const char *arg, RunOptions &opt)
{
    if (!starts_with(arg, "--report="))
        return false;
    opt.report_file = arg + strlen("--report=");
    return true;
}

// Takes an argument of the new options; false for any other.
bool
take_format_option(const char *arg, RunOptions &opt)
{
    if (starts_with(arg, "--log-format=")) {
        opt.log_formats.push_back(arg + strlen("--log-format="));
        return true;
    }
    return false;
}

// --nginx-conf or --nginx-conf=FILE at argv[i]; true when it is one of them.
// As after -i, a path that directly follows is the input (the logs of the
// server whose configuration this is) and i moves past it: otherwise a path
// written after the option would be passed over without a word.
bool
take_nginx_conf_option(int argc, char **argv, int &i, RunOptions &opt)
{
    const char *arg = argv[i];
    if (strcmp(arg, "--nginx-conf") == 0)
        opt.nginx_conf = default_nginx_conf_path();
    else if (starts_with(arg, "--nginx-conf="))
        opt.nginx_conf = arg + strlen("--nginx-conf=");
    else
        return false;
    if (i + 1 < argc && argv[i + 1][0] != '-') {
        opt.input_path = argv[++i];
        if (flag_verbose)
            printf("DEBUG: Path set via --nginx-conf flag: %s\n", opt.input_path);
    }
    return true;
}

void
scan_arguments(int argc, char **argv, int first, RunOptions &opt)
{
    for (int i = first; i < argc; i++) {
        const char *arg = argv[i];
        if (strcmp(arg, "-i") == 0) {
            opt.interactive = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                opt.input_path = argv[++i];
                if (flag_verbose)
                    printf("DEBUG: Path set via -i flag: %s\n", opt.input_path);
            }
        } else if (strcmp(arg, "-e") == 0) {
            opt.export_mode = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                snprintf(opt.export_name, sizeof opt.export_name, "%s", argv[++i]);
                opt.has_export_name = true;
            }
        } else if (strcmp(arg, "-f") == 0) {
            opt.filter_mode = true;
            while (i + 1 < argc && starts_with(argv[i + 1], "--")) {
                const char *next = argv[++i];
                if (take_report_argument(next, opt) || take_format_option(next, opt)) {
                    // Options of their own, not filters.
                } else if (starts_with(next, "--input=")) {
                    opt.input_path = strchr(next, '=') + 1;
                    if (flag_verbose)
                        printf("DEBUG: Path overridden via --input flag: %s\n", opt.input_path);
                } else if (take_nginx_conf_option(argc, argv, i, opt)) {
                    // Not a filter: -f goes on with the arguments after it.
                } else {
                    parse_filter_argument(next);
                }
            }
        } else if (take_report_argument(arg, opt)) {
            continue;
        } else if (starts_with(arg, "--input=")) {
            opt.input_path = strchr(arg, '=') + 1;
            if (flag_verbose)
                printf("DEBUG: Path set via --input flag: %s\n", opt.input_path);
        } else if (take_format_option(arg, opt)) {
        } else if (take_nginx_conf_option(argc, argv, i, opt)) {
        } else if (starts_with(arg, "--")) {
            parse_filter_argument(arg);
            opt.filter_mode = true;
        } else if (strcmp(arg, "-v") == 0) {
            flag_verbose = 1;
        } else if (strcmp(arg, "-h") == 0) {
            opt.help = true;
        }
    }
}

// The report is written after the mode's own output, from what the load
// gathered beside the mode's sink; the mode's output stays as it is.
void
write_report_if_asked(const RunOptions &opt, ReportSink *report)
{
    if (report != nullptr)
        write_html_report(opt.report_file, *report, opt.input_path);
}

int
run_interactive(const RunOptions &opt)
{
    // The menus change the filters at any time: there is no one set of
    // entries for a page to show.
    if (opt.report_file != nullptr)
        fputs("WARNING: --report= wird nur ohne -i geschrieben; dieser Lauf schreibt keinen Bericht.\n", stderr);
    load_log_file(opt.input_path);
    if (total_entries == 0) {
        puts("ERROR: Keine gültigen Log-Einträge gefunden. Überprüfen Sie den Pfad und die Dateiformate.");
        cleanup_memory();
        return 1;
    }
    for (;;) {
        show_status();
        show_main_menu();
        // At the end of standard input the reader gives NAV_QUIT, which ends
        // the program here as q does.
        int choice = handle_menu_shortcuts(read_menu_input());
        if (choice == NAV_INVALID) {
            puts("ERROR: Bitte geben Sie eine gültige Zahl oder Navigation ein (1-4, b, m, q)!");
        } else if (choice == 1) {
            menu_filter_management();
        } else if (choice == 2) {
            menu_show_entries();
        } else if (choice == 3) {
            export_filtered_entries(nullptr);
        } else if (choice == 4) {
            if (flag_verbose)
                puts("DEBUG: Programmende");
            break;
        } else {
            puts("ERROR: Ungültige Auswahl! Bitte wählen Sie 1-4 oder b/m/q.");
        }
    }
    cleanup_memory();
    return 0;
}

int
run_export(const RunOptions &opt)
{
    std::unique_ptr<ReportSink> report;
    if (opt.report_file != nullptr)
        report = std::make_unique<ReportSink>();
    load_and_export(opt.input_path, opt.has_export_name ? opt.export_name : nullptr, report.get());
    write_report_if_asked(opt, report.get());
    cleanup_memory();
    return 0;
}

// Loads into sink, with the report's sink beside it when one is asked for.
void
load_with_report(const RunOptions &opt, EntrySink &sink, std::unique_ptr<ReportSink> &report)
{
    if (opt.report_file != nullptr)
        report = std::make_unique<ReportSink>();
    load_log_file_beside(opt.input_path, sink, report.get());
}

int
run_filter_result(const RunOptions &opt)
{
    std::unique_ptr<ReportSink> report;
    // Counted as the entries are parsed: none is kept.
    FilterCountSink sink;
    load_with_report(opt, sink, report);
    int passing = sink.passing();
    puts("\nFILTER-ERGEBNISSE:");
    printf("Geladen: %d Einträge\n", total_entries);
    printf("Gefiltert: %d Einträge entsprechen den Kriterien\n", passing);
    printf("Verdächtige Muster: %d automatisch erkannt\n\n", suspicious_patterns_count);
    if (passing > 0)
        puts("Verwenden Sie -e für CSV-Export oder -i für interaktive Analyse.");
    write_report_if_asked(opt, report.get());
    cleanup_memory();
    return 0;
}

int
run_summary(const RunOptions &opt)
{
    std::unique_ptr<ReportSink> report;
    DropSink sink;
    load_with_report(opt, sink, report);
    puts("\nZUSAMMENFASSUNG:");
    printf("Geladen: %d Einträge aus %s\n", total_entries, opt.input_path);
    printf("Verdächtige Muster automatisch erkannt: %d\n", suspicious_patterns_count);
    puts("\nVerfügbare Modi:\n"
         "  -i    Interaktiver Modus für detaillierte Analyse\n"
         "  -e    CSV-Export für Timesketch\n"
         "  -f    Kommandozeilen-Filter anwenden\n"
         "  -h    Vollständige Hilfe anzeigen");
    write_report_if_asked(opt, report.get());
    cleanup_memory();
    return 0;
}

}  // namespace

int
run_quendril(int argc, char **argv)
{
    if (argc < 2) {
        // An exec with an empty argument vector leaves no name to show.
        print_help(argc > 0 ? argv[0] : "quendril");
        return 1;
    }
    puts("\nNGINX QUENDRIL - Advanced Log Analysis Tool");

    RunOptions opt;
    int first = 1;
    if (argv[1][0] != '-') {
        opt.input_path = argv[1];
        first = 2;
    }
    allocate_initial_memory();
    scan_arguments(argc, argv, first, opt);

    if (opt.help) {
        print_help(argv[0]);
        cleanup_memory();
        return 0;
    }
    if (opt.interactive && opt.export_mode) {
        puts("ERROR: Nur ein Hauptmodus kann gleichzeitig verwendet werden (-i, -e, oder -f).");
        printf("Verwenden Sie %s -h für Details.\n", argv[0]);
        cleanup_memory();
        return 1;
    }
    // The configuration first: --log-format may name one of its formats.
    NginxConf conf;
    if (opt.nginx_conf != nullptr) {
        std::string error;
        if (!read_nginx_conf(opt.nginx_conf, conf, error)) {
            printf("ERROR: nginx-Konfiguration %s\n", shown_text(error).c_str());
            cleanup_memory();
            return 1;
        }
    }
    // --log-format=auto chooses among the others given, the presets, the
    // configuration's formats and JSON, file by file.
    bool choose_automatically = false;
    for (auto it = opt.log_formats.begin(); it != opt.log_formats.end();) {
        if (*it == AUTO_FORMAT_NAME) {
            choose_automatically = true;
            it = opt.log_formats.erase(it);
        } else {
            ++it;
        }
    }
    std::shared_ptr<const FormatList> given;
    if (!opt.log_formats.empty()) {
        // A format that cannot be read is refused before anything is loaded.
        auto formats = std::make_shared<FormatList>();
        std::string error;
        auto lookup = [&conf](const std::string &name) { return find_conf_format(conf, name); };
        if (!resolve_log_format_args(opt.log_formats, lookup, *formats, error)) {
            fputs(error.c_str(), stdout);
            cleanup_memory();
            return 1;
        }
        given = formats;
    }
    if (choose_automatically) {
        if (opt.nginx_conf != nullptr)
            set_hint_nginx_conf(std::make_shared<const NginxConf>(conf));
        choose_formats_automatically(opt.input_path, auto_format_candidates(given ? *given : FormatList(),
                                                                            opt.nginx_conf ? &conf : nullptr));
    } else if (opt.nginx_conf != nullptr) {
        set_hint_nginx_conf(std::make_shared<const NginxConf>(conf));
        std::string error;
        if (!choose_formats_by_conf(opt.input_path, conf, given, error)) {
            fputs(error.c_str(), stdout);
            cleanup_memory();
            return 1;
        }
    } else if (given) {
        set_format_chooser([given](const std::string &) { return given; });
    }
    if (opt.interactive)
        return run_interactive(opt);
    if (opt.export_mode)
        return run_export(opt);
    if (opt.filter_mode)
        return run_filter_result(opt);
    return run_summary(opt);
}
