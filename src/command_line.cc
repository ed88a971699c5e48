#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "annotate/annotator.h"
#include "annotate/crs_check.h"
#include "console/console_input.h"
#include "console/data_menu.h"
#include "console/filter_menu.h"
#include "console/main_menu.h"
#include "filter/filter_args.h"
#include "filter/filter_count_sink.h"
#include "filter/filter_eval.h"
#include "filter/time_pattern.h"
#include "filter/filter_set.h"
#include "help_text.h"
#include "input/store/entry_store.h"
#include "input/format/line_parser.h"
#include "input/format/auto_format.h"
#include "input/format/log_format_names.h"
#include "input/read/auto_format_files.h"
#include "input/read/log_loader.h"
#include "input/format/format_choice.h"
#include "input/format/nginx_conf.h"
#include "input/store/terminal_text.h"
#include "report/attack_sink.h"
#include "report/attacker_view.h"
#include "report/csv_export.h"
#include "report/csv_stream.h"
#include "report/input_target.h"
#include "report/report_file.h"
#include "report/crs_section.h"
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
    bool skip_malformed = false;           // --skip-malformed
    // Set by --nginx-conf: the configuration whose access logs say how each
    // file of the input was written.
    const char *nginx_conf = nullptr;
    // How many attackers --attackers shows, 0 without it; the text of a
    // number it could not take.
    size_t attackers = 0;
    const char *attackers_refused = nullptr;
    // --crs[=LEVEL], --crs-rules=DIR and --crs-score=MIN, as given; checked
    // once the scan is done.
    bool crs = false;
    const char *crs_level = nullptr;
    const char *crs_rules = nullptr;
    const char *crs_score = nullptr;
};

// "--attackers" or "--attackers=N": an option of its own wherever it stands,
// as --report= is; the last one given counts.
bool
take_attackers_argument(const char *arg, RunOptions &opt)
{
    if (strcmp(arg, "--attackers") == 0) {
        opt.attackers = DEFAULT_ATTACKER_COUNT;
        opt.attackers_refused = nullptr;
        return true;
    }
    if (!starts_with(arg, "--attackers="))
        return false;
    const char *text = arg + strlen("--attackers=");
    size_t n = 0;
    bool ok = text[0] != '\0';
    for (const char *c = text; ok && *c != '\0'; c++) {
        ok = *c >= '0' && *c <= '9';
        n = n * 10 + static_cast<size_t>(*c - '0');
        ok = ok && n <= MAX_ATTACKER_COUNT;
    }
    ok = ok && n > 0;
    opt.attackers = ok ? n : 0;
    opt.attackers_refused = ok ? nullptr : text;
    return true;
}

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
    if (strcmp(arg, "--skip-malformed") == 0) {
        opt.skip_malformed = true;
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

// Takes --crs, --crs=LEVEL, --crs-rules=DIR and --crs-score=MIN; false for
// any other argument. The score is a filter, so it sets filter mode.
bool
take_crs_option(const char *arg, RunOptions &opt)
{
    if (strcmp(arg, "--crs") == 0) {
        opt.crs = true;
    } else if (starts_with(arg, "--crs=")) {
        opt.crs = true;
        opt.crs_level = arg + strlen("--crs=");
    } else if (starts_with(arg, "--crs-rules=")) {
        opt.crs_rules = arg + strlen("--crs-rules=");
    } else if (starts_with(arg, "--crs-score=")) {
        opt.crs_score = arg + strlen("--crs-score=");
        opt.filter_mode = true;
    } else {
        return false;
    }
    return true;
}

// A whole number from low to high; false for anything else.
bool
read_whole_number(const char *text, long low, long high, long &value)
{
    char *end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// Starts the Core Rule Set when the command line asks for it; false after
// the message of a bad value or of rules that cannot be loaded. A score
// filter alone asks for the rules at level 1.
bool
start_crs_if_asked(const RunOptions &opt)
{
    if (!opt.crs && opt.crs_score == nullptr)
        return true;
    long level = 1;
    if (opt.crs_level != nullptr && !read_whole_number(opt.crs_level, 1, 4, level)) {
        printf("ERROR: Ungültige CRS-Stufe: %s (erlaubt sind 1 bis 4)\n", opt.crs_level);
        return false;
    }
    if (opt.crs_score != nullptr) {
        long minimum = 0;
        if (!read_whole_number(opt.crs_score, 0, 100000, minimum)) {
            printf("ERROR: Ungültiger CRS-Mindestscore: %s (erwartet wird eine ganze Zahl ab 0)\n", opt.crs_score);
            return false;
        }
        crs_score_minimum = static_cast<int32_t>(minimum);
    }
    return crs_start(static_cast<int>(level), opt.crs_rules);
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
                if (take_report_argument(next, opt) || take_format_option(next, opt) ||
                    take_attackers_argument(next, opt) || take_crs_option(next, opt)) {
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
        } else if (take_report_argument(arg, opt) || take_attackers_argument(arg, opt)) {
            continue;
        } else if (starts_with(arg, "--input=")) {
            opt.input_path = strchr(arg, '=') + 1;
            if (flag_verbose)
                printf("DEBUG: Path set via --input flag: %s\n", opt.input_path);
        } else if (take_format_option(arg, opt)) {
        } else if (take_crs_option(arg, opt)) {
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

// The sinks that look at the load beside the mode's own: the report's (with
// --crs its CRS section's next to it) and the attackers', each only when
// asked for.
struct BesideSinks {
    std::unique_ptr<ReportSink> report;
    std::unique_ptr<CrsReportSink> crs;
    std::unique_ptr<AttackSink> attacks;
    std::vector<std::unique_ptr<TeeSink>> tees;
    EntrySink *beside = nullptr;

    explicit BesideSinks(const RunOptions &opt)
    {
        if (opt.report_file != nullptr) {
            report = std::make_unique<ReportSink>();
            add(*report);
            if (crs_enabled()) {
                crs = std::make_unique<CrsReportSink>();
                add(*crs);
            }
        }
        if (opt.attackers > 0) {
            attacks = std::make_unique<AttackSink>(opt.attackers, opt.attackers);
            add(*attacks);
        }
    }
    void add(EntrySink &next)
    {
        if (beside == nullptr) {
            beside = &next;
            return;
        }
        tees.push_back(std::make_unique<TeeSink>(*beside, next));
        beside = tees.back().get();
    }
    EntrySink *sink() { return beside; }
};

// The attackers and the report come after the mode's own output, from what
// the load gathered beside the mode's sink; the mode's output stays as it is.
void
finish_beside(const RunOptions &opt, BesideSinks &beside)
{
    if (beside.attacks)
        print_attack_view(beside.attacks->finish(), opt.attackers);
    if (beside.report)
        write_html_report(opt.report_file, *beside.report, opt.input_path);
}

// A target known from the command line that is one of the logs to be read
// is refused before anything is loaded or written; a name asked for later
// is checked where it is asked for.
bool
refuses_a_target(const RunOptions &opt)
{
    set_run_input_path(opt.input_path);
    if (opt.report_file != nullptr && opt.report_file[0] != '\0' && !opt.interactive &&
        refuse_input_target(report_path(opt.report_file).c_str(), stderr))
        return true;
    if (opt.export_mode && opt.has_export_name) {
        char path[EXPORT_PATH_SIZE];
        choose_export_path(opt.export_name, path, clear_input_buffer);
        if (refuse_input_target(path, stdout))
            return true;
    }
    return false;
}

int
run_interactive(const RunOptions &opt)
{
    // The menus change the filters at any time: there is no one set of
    // entries for a page to show.
    if (opt.report_file != nullptr)
        fputs("WARNING: --report= wird nur ohne -i geschrieben; dieser Lauf schreibt keinen Bericht.\n", stderr);
    if (opt.attackers > 0)
        fputs("WARNING: --attackers wird nur ohne -i gezeigt; im Menü zeigt Daten anzeigen die Top-Listen.\n", stderr);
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
            export_filtered_entries(nullptr, clear_input_buffer);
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
    BesideSinks beside(opt);
    const char *name = opt.has_export_name ? opt.export_name : nullptr;
    bool refused = !load_and_export(opt.input_path, name, clear_input_buffer, beside.sink());
    if (!refused)
        finish_beside(opt, beside);
    cleanup_memory();
    return refused ? 1 : 0;
}

int
run_filter_result(const RunOptions &opt)
{
    BesideSinks beside(opt);
    // Counted as the entries are parsed: none is kept.
    FilterCountSink sink;
    load_log_file_beside(opt.input_path, sink, beside.sink());
    int passing = sink.passing();
    puts("\nFILTER-ERGEBNISSE:");
    printf("Geladen: %d Einträge\n", total_entries);
    if (opt.skip_malformed)
        printf("Übersprungen: %lld fehlerhafte Zeilen\n", static_cast<long long>(skipped_lines()));
    printf("Gefiltert: %d Einträge entsprechen den Kriterien\n", passing);
    printf("Verdächtige Muster: %d automatisch erkannt\n\n", suspicious_patterns_count);
    if (passing > 0)
        puts("Verwenden Sie -e für CSV-Export oder -i für interaktive Analyse.");
    finish_beside(opt, beside);
    cleanup_memory();
    return 0;
}

int
run_summary(const RunOptions &opt)
{
    BesideSinks beside(opt);
    DropSink sink;
    load_log_file_beside(opt.input_path, sink, beside.sink());
    puts("\nZUSAMMENFASSUNG:");
    printf("Geladen: %d Einträge aus %s\n", total_entries, opt.input_path);
    if (opt.skip_malformed)
        printf("Übersprungen: %lld fehlerhafte Zeilen\n", static_cast<long long>(skipped_lines()));
    printf("Verdächtige Muster automatisch erkannt: %d\n", suspicious_patterns_count);
    if (crs_enabled())
        printf("CRS (Stufe %d): %d Einträge ab Score %d\n", crs_level(), crs_flagged_count, CRS_THRESHOLD);
    puts("\nVerfügbare Modi:\n"
         "  -i    Interaktiver Modus für detaillierte Analyse\n"
         "  -e    CSV-Export für Timesketch\n"
         "  -f    Kommandozeilen-Filter anwenden\n"
         "  -h    Vollständige Hilfe anzeigen");
    finish_beside(opt, beside);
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
    // Every line is labelled as it is parsed; the rules are the annotator's.
    set_entry_labeller(annotation_labeller());
    // A time range with warnings asks the operator on the console.
    set_time_range_answer(read_yes_no_answer);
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
    if (opt.attackers_refused != nullptr) {
        printf("ERROR: --attackers= erwartet eine Anzahl von 1 bis %zu, nicht: %s\n", MAX_ATTACKER_COUNT,
               shown_text(opt.attackers_refused).c_str());
        cleanup_memory();
        return 1;
    }
    if (refuses_a_target(opt)) {
        cleanup_memory();
        return 1;
    }
    // The configuration first: --log-format may name one of its formats.
    NginxConf conf;
    if (opt.nginx_conf != nullptr) {
        std::string error;
        bool read = read_nginx_conf(opt.nginx_conf, conf, error);
        for (const std::string &warning : conf.warnings)
            printf("WARNING: nginx-Konfiguration %s\n", shown_text(warning).c_str());
        if (!read) {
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
        for (const LogFormat &f : *formats)
            tell_lacking_fields(f);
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
        FormatChooser chooser;
        if (!choose_formats_by_conf(input_files_of(opt.input_path), conf, given, chooser, error)) {
            fputs(error.c_str(), stdout);
            cleanup_memory();
            return 1;
        }
        set_format_chooser(std::move(chooser));
    } else if (given) {
        set_format_chooser([given](const std::string &) { return given; });
    }
    set_skip_malformed(opt.skip_malformed);
    // The rules are loaded before the logs: a rule that cannot be read ends
    // the run before any line is.
    if (!start_crs_if_asked(opt)) {
        cleanup_memory();
        return 1;
    }
    if (crs_enabled())
        set_entry_labeller(crs_labeller());
    if (opt.interactive)
        return run_interactive(opt);
    if (opt.export_mode)
        return run_export(opt);
    if (opt.filter_mode)
        return run_filter_result(opt);
    return run_summary(opt);
}
