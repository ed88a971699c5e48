/*
 * Draws and erases a load's progress line on standard error, at a limited rate. The reading side
 * only stores path, size and offset in atomics; the committing side calls progress_tick, which
 * checks the timing and has draw turn those values into text. The other state is plain and
 * unlocked, so ticks and clears must not run at the same time. progress_begin resets everything
 * before a load, and progress_end turns ticks off again.
 */
#include "input/read/load_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/store/terminal_text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DEFAULT_DELAY_MS = 1000;
constexpr int REDRAW_MS = 200;

bool enabled = false;
bool shown = false;
Clock::time_point started;
Clock::time_point last_draw;
int delay_ms = DEFAULT_DELAY_MS;

// Written by the reader, read by the committer.
std::atomic<const std::string *> file{nullptr};
std::atomic<uint64_t> file_size{0};
std::atomic<uint64_t> file_read{0};

int
terminal_width()
{
    // Asked at every draw, so the line follows a resized window.
    struct winsize ws;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return 80;
}

// Writes the whole text to standard error, unbuffered.
void
write_stderr(const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, p, left);
        // Short writes continue with the rest; a failed one drops it, so a broken terminal cannot
        // stall the load.
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string
with_thousands(int64_t value)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A dot goes in wherever a multiple of three digits remains: 1234567 becomes 1.234.567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

void
draw(int64_t lines, Clock::time_point now)
{
    // Pairs with the release store in progress_file, so the string behind the pointer is fully
    // visible here.
    const std::string *path = file.load(std::memory_order_acquire);
    uint64_t size = file_size.load(std::memory_order_relaxed);
    uint64_t read = file_read.load(std::memory_order_relaxed);
    double seconds = std::chrono::duration<double>(now - started).count();
    // Size and offset are loaded separately and a file may grow while it is read, hence the cap at
    // 100; an empty file shows 0.
    int share = size > 0 ? static_cast<int>(read >= size ? 100 : read * 100 / size) : 0;
    int64_t rate = seconds > 0 ? static_cast<int64_t>(static_cast<double>(lines) / seconds) : 0;
    char tail[128];
    snprintf(tail, sizeof tail, " %3d %% | %s Zeilen | %s Zeilen/s", share, with_thousands(lines).c_str(),
             with_thousands(rate).c_str());
    // The line is only drawn when standard error is a terminal, so the name
    // is always escaped, wherever standard output goes.
    std::string name = path != nullptr ? escape_control_bytes(*path) : std::string();
    // The line must never wrap, or erasing it would leave its first part:
    // the file name gives way, from its start.
    size_t width = static_cast<size_t>(terminal_width());
    // 6 is "Lade " plus one column left free. With 80 columns and a 40-byte tail, 34 bytes remain
    // for the name.
    size_t room = width > strlen(tail) + 6 ? width - strlen(tail) - 6 : 0;
    if (name.size() > room)
        name = room > 3 ? "..." + name.substr(name.size() - (room - 3)) : std::string();
    std::string text = "\r\033[K" + std::string("Lade ") + name + tail;
    // The 4 bytes of "\r\033[K" take no column. If the tail alone is too wide, 80 columns keep 83
    // bytes, 79 of them visible.
    if (text.size() - 4 >= width)
        text.resize(width > 1 ? width + 3 : 4);
    write_stderr(text);
    shown = true;
    last_draw = now;
}

}  // namespace

void
progress_begin()
{
    enabled = isatty(STDERR_FILENO) == 1;
    shown = false;
    delay_ms = DEFAULT_DELAY_MS;
    const char *setting = getenv("QUENDRIL_PROGRESS_DELAY_MS");
    if (setting != nullptr && setting[0] >= '0' && setting[0] <= '9')
        delay_ms = atoi(setting);
    started = Clock::now();
    // Backdated so that the redraw interval does not hold up the first draw, even with a delay of
    // 0.
    last_draw = started - std::chrono::milliseconds(REDRAW_MS);
    file.store(nullptr);
}

void
progress_file(const std::string *path, uint64_t size)
{
    file_size.store(size, std::memory_order_relaxed);
    file_read.store(0, std::memory_order_relaxed);
    file.store(path, std::memory_order_release);
}

void
progress_read(uint64_t offset)
{
    file_read.store(offset, std::memory_order_relaxed);
}

void
progress_tick(int64_t lines)
{
    if (!enabled)
        return;
    Clock::time_point now = Clock::now();
    if (now - started < std::chrono::milliseconds(delay_ms) ||
        now - last_draw < std::chrono::milliseconds(REDRAW_MS))
        return;
    draw(lines, now);
}

void
progress_clear()
{
    // Without this check the escape sequence would also reach a standard error that is no
    // terminal.
    if (!shown)
        return;
    write_stderr("\r\033[K");
    shown = false;
}

void
progress_end()
{
    progress_clear();
    enabled = false;
}
