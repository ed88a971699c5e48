// Rows are made on the threads that parse their lines and staged in load
// order; the target changes only once the load is done and the name known.
#include "report/csv_stream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "filter/filter_eval.h"
#include "filter/filter_set.h"
#include "input/store/entry_store.h"
#include "input/read/log_loader.h"
#include "report/csv_export.h"
#include "report/input_target.h"
#include "report/report_sink.h"
#include "report/staged_file.h"

namespace {

class ExportSink : public EntrySink {
public:
    explicit ExportSink(StagedFile &out) : out_(out) { prepare_filters(); }

    void examine(EntryBlock &block) override
    {
        // The prepared filter set is only read here, on any thread.
        bool all = !any_filter_active();
        for (const Entry &e : block.entries) {
            if (all || entry_passes(e)) {
                append_entry_row(block.output, e);
                block.passing++;
            }
        }
    }

    void commit(EntryBlock &block, int32_t first_index) override
    {
        (void)first_index;
        rows_ += block.passing;
        // A failed write is kept in the staged file and reported at the
        // commit; the writes after it are not attempted.
        if (!block.output.empty())
            out_.write(block.output.data(), block.output.size());
        std::string().swap(block.output);
    }

    int rows() const { return rows_; }

private:
    StagedFile &out_;
    int rows_ = 0;
};

}  // namespace

bool
load_and_export(const char *input_path, const char *name, DropInputLine drop_line, EntrySink *beside)
{
    // Beside the target when the name is known, else where a bare name lands.
    char known[EXPORT_PATH_SIZE];
    if (name != nullptr)
        snprintf(known, sizeof known, "%.90s.csv", name);
    StagedFile staged;
    if (!staged.open(name != nullptr ? known : nullptr)) {
        StoreSink store;
        load_log_file_beside(input_path, store, beside);
        return export_filtered_entries(name, drop_line);
    }
    staged.write(csv_header(), strlen(csv_header()));
    ExportSink sink(staged);
    load_log_file_beside(input_path, sink, beside);

    char path[EXPORT_PATH_SIZE];
    if (!choose_export_path(name, path, drop_line))
        return true;
    // A name typed at the console is known only now; the staged rows go
    // with the staged file.
    if (refuse_input_target(path, stdout))
        return false;
    printf("\nINFO: Schreibe Datei %s...\n", path);
    switch (staged.commit(path)) {
    case PlaceResult::cannot_create:
        printf("ERROR: Kann Datei '%s' nicht erstellen!\n", path);
        return true;
    case PlaceResult::write_failed:
        printf("ERROR: Fehler beim Schreiben der Datei '%s'!\n", path);
        return true;
    case PlaceResult::placed:
        break;
    }
    printf("INFO: %d Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '%s' exportiert.\n",
           sink.rows(), path);
    return true;
}
