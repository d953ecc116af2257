// Export benchmark: 100,000 rows of nine columns into a new workbook, beside libxlsxwriter (constant
// memory) and openpyxl (write-only) doing the same; then the same rows appended to that workbook
// (100,000 rows in it), beside openpyxl loading it, appending and saving; and appended again once the
// workbook holds 500,000 rows, to show whether the append's memory grows with what is already there.
// Each case runs in a child process, so that its peak memory is its own.
//   bench_export [rows]

#include "export/LibXLExport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace {

// The list lengths (7, 11, 5, 6 and 5) are written out as the moduli in itemFields, and both
// Python scripts carry the same lists. When a list changes, its modulus and both scripts must
// change with it, or the cases no longer write the same rows.
const char* const Types[] = {"Rifle", "Pistol", "Shotgun", "Scope", "Knife", "Holster", "Case"};
const char* const Makes[] = {"Remington", "Beretta",   "Glock",   "Winchester", "Browning", "Ruger",
                             "Savage",    "Sig Sauer", "Benelli", "Mossberg",   "Leupold"};
const char* const Colors[] = {"Black", "Stainless", "Walnut", "Olive", "Tan"};
const char* const Calibers[] = {".308 Win", "9mm", "12 gauge", ".22 LR", "6.5 Creedmoor", "n/a"};
const char* const Stores[] = {"Sportsman's Warehouse", "Cabela's", "Local gun shop", "Online", "Gift"};
// The order here is the column order of the sheet. Index 8 is the one numeric column, and the
// cases below treat it apart from the eight text columns.
const char* const Headings[] = {"Type",
                                "Make / Manufacturer",
                                "Model",
                                "Color",
                                "Size / Caliber",
                                "Store Purchased",
                                "Owner Applied Identifiers",
                                "Serial",
                                "Price"};

// The nine texts of item i; the same in the openpyxl script below.
void itemFields(long i, std::string (&f)[9]) {
    // Everything follows from i, so the separate processes build equal rows without passing data
    // around. Item 10 gives Scope, Browning, Model 10, Black, 6.5 Creedmoor, Online, OA-000010,
    // SN00079190 and 10.10.
    char buf[64];
    f[0] = Types[i % 7];
    f[1] = Makes[(i * 7) % 11];
    std::snprintf(buf, sizeof buf, "Model %ld", i % 1000);
    f[2] = buf;
    f[3] = Colors[i % 5];
    f[4] = Calibers[i % 6];
    f[5] = Stores[(i / 3) % 5];
    std::snprintf(buf, sizeof buf, "OA-%06ld", i);
    f[6] = buf;
    // 7919 shares no factor with 100000000, so serials do not repeat within the first hundred
    // million items. Like the OA text they differ from row to row, while the type, make and color
    // come from short lists.
    std::snprintf(buf, sizeof buf, "SN%08ld", (i * 7919) % 100000000);
    f[7] = buf;
    // Multiples of 5000 give "0.00". The libxlsxwriter and openpyxl cases leave the cell of a zero
    // price out, which makes 20 missing cells in 100,000 rows.
    std::snprintf(buf, sizeof buf, "%ld.%02ld", i % 5000, i % 100);
    f[8] = buf;
}

// Owns the records that the export's queue descriptors point into, so it has to outlive the export
// call.
struct Queues {
    std::vector<LIBXLEXPORT_HEADERENTRY> headers;
    std::vector<LIBXLEXPORT_DATAENTRY> rows;
};

Queues buildQueues(long rows) {
    Queues q;
    q.headers.resize(9);
    // The records are plain C structures filled field by field. Clearing them leaves whatever is
    // not set below at zero or as an empty text.
    std::memset(q.headers.data(), 0, q.headers.size() * sizeof(LIBXLEXPORT_HEADERENTRY));
    for (int k = 0; k < 9; ++k) {
        q.headers[k].LXLHL_COLNUMBER = std::int16_t(k + 1);
        std::strcpy(q.headers[k].LXLHL_HEADERTEXT, Headings[k]);
        std::strcpy(q.headers[k].LXLHL_PICTURE, k == 8 ? "@N-14.2" : "@S80");
        q.headers[k].LXLHL_ALIGNHORIZ = k == 8 ? 3 : 1;
    }
    q.rows.resize(std::size_t(rows));
    // strncpy adds no terminator to a text that fills its limit, so the zero bytes laid down here
    // also serve as the end of the text.
    std::memset(q.rows.data(), 0, q.rows.size() * sizeof(LIBXLEXPORT_DATAENTRY));
    std::string f[9];
    for (long i = 0; i < rows; ++i) {
        itemFields(i, f);
        for (int k = 0; k < 9; ++k)
            std::strncpy(q.rows[std::size_t(i)].LXLDL_COL[k], f[k].c_str(), 199);
    }
    return q;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The second number in statm is the resident size in pages; with 4096-byte pages each counts as 4
// KB. The result is in KB, like ru_maxrss, so that the two can be subtracted. If the file cannot
// be read it is 0, and the whole peak then counts as the case's own.
long currentRssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The figures a child reports through its pipe.
struct Figures {
    // The defaults mean "did not run": ran() rejects them and print() reports a failure. A child
    // sends this structure through the pipe as raw bytes, so it must hold plain values only, no
    // strings or pointers. The peak and the status are filled in by the parent.
    double wall = -1;
    long rssBeforeKb = 0; // resident before the measured work (the caller's queues)
    long peakKb = 0;
    int status = -1;
};

// Measures one export, into a new workbook or below the existingRows rows of one already there.
// The return value becomes the child's exit status, so 0 has to mean success.
int taburexCase(const char* path, long rows, bool append, long existingRows, Figures& out) {
    Queues q = buildQueues(rows);
    LIBXLEXPORTGRP_TYPE group;
    // The texts in the group are padded with spaces and carry no terminator, which is why the path
    // and title are copied without their zero byte. The fill also puts space bytes into the
    // numeric members, so the numbers must be assigned after it.
    std::memset(&group, ' ', sizeof group);
    group.PIN_TITLEROW = group.PIN_TITLECOL = 1;
    group.PIN_SUBTITLEROW = group.PIN_SUBTITLECOL = group.PIN_SUBTITLEROW2 = group.PIN_SUBTITLECOL2 = 0;
    group.PIN_DATACOLUMNINITIAL = 1;
    group.PIN_OPENAFTEREXPORTING = 0;
    group.POUT_LASTDATAROW = group.POUT_LASTDATACOL = 0;
    std::memcpy(group.PINOUT_XLSFILENAME, path, std::strlen(path));
    if (append) {
        // This is the row of the headings. With 100,003 rows present they go to row 100,008,
        // leaving four empty rows, and the last data row is 200,008.
        group.PIN_DATAROWINITIAL = std::int32_t(existingRows + 5); // below what is there
    } else {
        // Headings in row 3 put the data in row 4 onwards, so the new workbook ends at row rows +
        // 3, the count main starts from. The title goes to the second column, as in the other two
        // writers.
        group.PIN_DATAROWINITIAL = 3;
        std::memcpy(group.PIN_TITLE, "Inventory List - 05/02/24 - 10:30", 33);
        group.PIN_TITLECOL = 2;
    }
    static const LIBXLEXPORT_FIELD headerFields[] = LIBXLEXPORT_HEADER_FIELDS;
    static const LIBXLEXPORT_FIELD dataFields[] = LIBXLEXPORT_DATA_FIELDS;
    LIBXLEXPORT_QUEUE hq{9, sizeof(LIBXLEXPORT_HEADERENTRY), q.headers.data(), 4, headerFields};
    LIBXLEXPORT_QUEUE dq{std::uint32_t(rows), sizeof(LIBXLEXPORT_DATAENTRY), q.rows.data(), 20, dataFields};
    // Taken once the queues are built and before the clock starts, so neither their memory nor the
    // time to build them is charged to the export.
    out.rssBeforeKb = currentRssKb();
    char result[LIBXLEXPORT_RESULT_MAX + 1];
    const auto start = std::chrono::steady_clock::now();
    // A result other than 0 means failure, with the message in the buffer. The time is already
    // stored by then, but the exit status of 1 makes the parent report the case as failed.
    const std::size_t n = LibXLExportXLS(&group, &hq, &dq, result, sizeof result);
    out.wall = seconds(start);
    if (n != 0) {
        std::fprintf(stderr, "export failed: %s\n", result);
        return 1;
    }
    return 0;
}

#ifdef HAVE_XLSXWRITER
// Writes the same sheet as the new-workbook export, from the same queues. Rows and columns count
// from 0 here, so the title is in row 0, the headings in row 2 and the data from row 3.
int xlsxwriterCase(const char* path, long rows, Figures& out) {
    Queues q = buildQueues(rows);
    out.rssBeforeKb = currentRssKb();
    const auto start = std::chrono::steady_clock::now();
    lxw_workbook_options options = {};
    // In this mode the library keeps only the current row in memory, so rows have to be written
    // from top to bottom; a cell for an earlier row would be lost.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(path, &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet 1");
    lxw_format* title = workbook_add_format(wb);
    format_set_font_name(title, "Arial");
    format_set_font_size(title, 12);
    format_set_bold(title);
    lxw_format* heading = workbook_add_format(wb);
    format_set_font_name(heading, "Arial");
    format_set_font_size(heading, 10);
    format_set_bold(heading);
    lxw_format* left = workbook_add_format(wb);
    format_set_align(left, LXW_ALIGN_LEFT);
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format_index(money, 4);
    for (int k = 0; k < 9; ++k)
        worksheet_set_column(ws, lxw_col_t(k), lxw_col_t(k), 20, k == 8 ? nullptr : left);
    worksheet_write_string(ws, 0, 1, "Inventory List - 05/02/24 - 10:30", title);
    for (int k = 0; k < 9; ++k)
        worksheet_write_string(ws, 2, lxw_col_t(k), q.headers[k].LXLHL_HEADERTEXT, heading);
    for (long r = 0; r < rows; ++r) {
        const LIBXLEXPORT_DATAENTRY& e = q.rows[std::size_t(r)];
        for (int k = 0; k < 8; ++k)
            if (e.LXLDL_COL[k][0])
                worksheet_write_string(ws, lxw_row_t(3 + r), lxw_col_t(k), e.LXLDL_COL[k], left);
        const double price = std::strtod(e.LXLDL_COL[8], nullptr);
        if (price != 0)
            worksheet_write_number(ws, lxw_row_t(3 + r), 8, price, money);
    }
    // Closing is what assembles the file and frees the workbook, so the clock stops only after it.
    const lxw_error error = workbook_close(wb);
    out.wall = seconds(start);
    return error == LXW_NO_ERROR ? 0 : 1;
}
#endif

// Takes the path and the row count as arguments. The clock starts after the imports, so loading
// Python and openpyxl is not in the time, though it is in the peak memory. The only output must be
// the elapsed seconds, because the parent parses what is printed.
const char* const OpenpyxlScript = R"PY(
import sys, time, openpyxl
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font, Alignment
path, rows = sys.argv[1], int(sys.argv[2])
types = ["Rifle", "Pistol", "Shotgun", "Scope", "Knife", "Holster", "Case"]
makes = ["Remington", "Beretta", "Glock", "Winchester", "Browning", "Ruger", "Savage", "Sig Sauer", "Benelli", "Mossberg", "Leupold"]
colors = ["Black", "Stainless", "Walnut", "Olive", "Tan"]
calibers = [".308 Win", "9mm", "12 gauge", ".22 LR", "6.5 Creedmoor", "n/a"]
stores = ["Sportsman's Warehouse", "Cabela's", "Local gun shop", "Online", "Gift"]
headings = ["Type", "Make / Manufacturer", "Model", "Color", "Size / Caliber", "Store Purchased", "Owner Applied Identifiers", "Serial", "Price"]
start = time.monotonic()
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Sheet 1")
for k in range(9):
    ws.column_dimensions[chr(65 + k)].width = 20
title_font = Font(name="Arial", size=12, bold=True)
heading_font = Font(name="Arial", size=10, bold=True)
left = Alignment(horizontal="left")
def cell(value, **style):
    c = WriteOnlyCell(ws, value=value)
    for k, v in style.items():
        setattr(c, k, v)
    return c
ws.append([None, cell("Inventory List - 05/02/24 - 10:30", font=title_font)])
ws.append([])
ws.append([cell(h, font=heading_font) for h in headings])
for i in range(rows):
    f = [types[i % 7], makes[(i * 7) % 11], "Model %d" % (i % 1000), colors[i % 5], calibers[i % 6],
         stores[(i // 3) % 5], "OA-%06d" % i, "SN%08d" % ((i * 7919) % 100000000), "%d.%02d" % (i % 5000, i % 100)]
    price = float(f[8])
    ws.append([cell(x, alignment=left) for x in f[:8]] + [cell(price, number_format="#,##0.00") if price else None])
wb.save(path)
print(time.monotonic() - start)
)PY";

// The third argument is the first row to write, counted from 1. Loading and saving the whole
// workbook are inside the measured time, and the file is saved over itself, so it needs a copy of
// its own.
const char* const OpenpyxlAppendScript = R"PY(
import sys, time, openpyxl
path, rows, first = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
types = ["Rifle", "Pistol", "Shotgun", "Scope", "Knife", "Holster", "Case"]
makes = ["Remington", "Beretta", "Glock", "Winchester", "Browning", "Ruger", "Savage", "Sig Sauer", "Benelli", "Mossberg", "Leupold"]
colors = ["Black", "Stainless", "Walnut", "Olive", "Tan"]
calibers = [".308 Win", "9mm", "12 gauge", ".22 LR", "6.5 Creedmoor", "n/a"]
stores = ["Sportsman's Warehouse", "Cabela's", "Local gun shop", "Online", "Gift"]
start = time.monotonic()
wb = openpyxl.load_workbook(path)
ws = wb.worksheets[0]
for i in range(rows):
    f = [types[i % 7], makes[(i * 7) % 11], "Model %d" % (i % 1000), colors[i % 5], calibers[i % 6],
         stores[(i // 3) % 5], "OA-%06d" % i, "SN%08d" % ((i * 7919) % 100000000), "%d.%02d" % (i % 5000, i % 100)]
    r = first + i
    for k in range(8):
        ws.cell(row=r, column=k + 1, value=f[k])
    price = float(f[8])
    if price:
        c = ws.cell(row=r, column=9, value=price)
        c.number_format = "#,##0.00"
wb.save(path)
print(time.monotonic() - start)
)PY";

// Runs one case in a child process; the child reports its figures through a pipe.
template <typename Body> Figures inChild(Body body) {
    // These defaults are what the caller gets if no pipe can be made.
    Figures f;
    int fds[2];
    if (pipe(fds) != 0)
        return f;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures mine;
        const int rc = body(mine);
        // _exit leaves the stdio buffers inherited from the parent alone; a normal exit could
        // print the parent's pending output a second time. Status 3 tells a failed write apart
        // from a failed case.
        if (write(fds[1], &mine, sizeof mine) != sizeof mine)
            _exit(3);
        _exit(rc);
    }
    // The parent has to close its writing end before it reads. Otherwise a child that dies without
    // reporting would leave the read waiting for ever instead of reaching the end of the pipe.
    close(fds[1]);
    if (read(fds[0], &f, sizeof f) != sizeof f)
        f.wall = -1;
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one child, where getrusage for children would give the largest
    // of all those waited for so far. On Linux ru_maxrss is in KB.
    wait4(pid, &status, 0, &usage);
    f.peakKb = usage.ru_maxrss;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return f;
}

// Runs an openpyxl script with these arguments; its figures are the time it prints and its peak.
Figures openpyxlCase(const char* script, const std::vector<std::string>& args) {
    Figures f;
    int fds[2];
    if (access("/usr/bin/python3", X_OK) != 0 || pipe(fds) != 0)
        return f;
    const pid_t pid = fork();
    if (pid == 0) {
        // The script's standard output becomes the pipe; its error output still goes to the
        // terminal, so a Python traceback stays visible.
        dup2(fds[1], 1);
        close(fds[0]);
        // With -c, sys.argv[0] is "-c" and the caller's arguments start at sys.argv[1], as the
        // scripts expect.
        std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"),
                                const_cast<char*>(script)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/usr/bin/python3", argv.data());
        // Reached only if execv fails, since a successful call does not return.
        _exit(127);
    }
    close(fds[1]);
    // At most 63 bytes are read into the zeroed buffer, so the text atof sees is always
    // terminated.
    char buf[64] = {};
    ssize_t n = 0; // everything the script prints, up to its end
    for (ssize_t got; n < ssize_t(sizeof buf - 1) && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) != 0;)
        if (got > 0)
            n += got;
        else if (errno != EINTR)
            break;
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A script that fails, for instance because openpyxl is not installed, exits with another
    // status, and its output is not taken for a time.
    f.wall = n > 0 && f.status == 0 ? std::atof(buf) : -1;
    f.peakKb = usage.ru_maxrss;
    return f;
}

// Requiring a time above zero also keeps the ratios in main from dividing by zero.
bool ran(const Figures& f) {
    return f.status == 0 && f.wall > 0;
}

// A peak of 61,440 KB over 40,960 KB before the work gives 20 MB.
double ownMb(const Figures& f) {
    return (f.peakKb - f.rssBeforeKb) / 1024.0;
}

const char* yesNo(bool claim) {
    return claim ? "yes" : "NO";
}

// Pass own only for cases that record rssBeforeKb; the Python cases leave it at 0.
void print(const std::string& name, const Figures& f, bool own) {
    if (f.status != 0 || f.wall < 0) {
        std::printf("%-36s  failed or not available (status %d)\n", name.c_str(), f.status);
        return;
    }
    std::printf("%-36s  %8.2f s  peak %7.1f MB", name.c_str(), f.wall, f.peakKb / 1024.0);
    if (own)
        std::printf("  own %6.1f MB (beyond the queues' %.1f MB)", (f.peakKb - f.rssBeforeKb) / 1024.0,
                    f.rssBeforeKb / 1024.0);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/bench_export-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string created = std::string(folder) + "/new.xlsx";
    const std::string appended = std::string(folder) + "/append.xlsx";
    const std::string pyAppended = std::string(folder) + "/openpyxl-append.xlsx";
    const std::string lxw = std::string(folder) + "/xlsxwriter.xlsx";
    const std::string py = std::string(folder) + "/openpyxl.xlsx";
    std::printf("%ld rows x 9 columns\n", rows);

    const Figures mineNew =
        inChild([&](Figures& f) { return taburexCase(created.c_str(), rows, false, 0, f); });
    print("taburex, new workbook", mineNew, true);
#ifdef HAVE_XLSXWRITER
    const Figures lxwNew = inChild([&](Figures& f) { return xlsxwriterCase(lxw.c_str(), rows, f); });
    print("libxlsxwriter constant_memory, new", lxwNew, true);
#else
    // Left at its defaults, so the comparison with libxlsxwriter is skipped in the goals below.
    const Figures lxwNew;
    std::printf("%-36s  not built (libxlsxwriter-dev missing)\n", "libxlsxwriter constant_memory, new");
#endif
    const Figures pyNew = openpyxlCase(OpenpyxlScript, {py, std::to_string(rows)});
    print("openpyxl write_only, new", pyNew, false);

    // Appends to the workbook just made, which holds rows + 3 rows; openpyxl appends to a copy of it.
    const std::string copyForPython = "cp '" + created + "' '" + pyAppended + "'";
    // The appends change their file in place, so each program gets its own copy and both start
    // from the same content. If the first workbook was not written, cp fails and the program ends
    // with 2.
    const std::string copy = "cp '" + created + "' '" + appended + "'";
    if (std::system(copy.c_str()) != 0 || std::system(copyForPython.c_str()) != 0)
        return 2;
    // The title, an empty row and the headings come before the data.
    long inWorkbook = rows + 3;
    auto appendOnce = [&] {
        const Figures f =
            inChild([&](Figures& out) { return taburexCase(appended.c_str(), rows, true, inWorkbook, out); });
        inWorkbook += 5 + rows; // the headings below a gap, then the rows
        return f;
    };
    // Kept before the append, because appendOnce moves inWorkbook on.
    const long firstSize = inWorkbook;
    const Figures mineAppend = appendOnce();
    print("taburex, append to " + std::to_string(firstSize) + " rows", mineAppend, true);
    // The copy ends at row rows + 3, so starting at rows + 5 leaves one empty row between.
    const Figures pyAppend =
        openpyxlCase(OpenpyxlAppendScript, {pyAppended, std::to_string(rows), std::to_string(rows + 5)});
    print("openpyxl, load + append + save", pyAppend, false);
    // Grow the workbook to five times the rows, then append once more.
    bool grown = ran(mineAppend);
    // For 100,000 rows the count goes from 200,008 through 300,013 and 400,018 to 500,023, which
    // takes three more appends. A failed one ends the loop, and the large append is then reported
    // as not run.
    while (grown && inWorkbook < 5 * rows)
        grown = ran(appendOnce());
    const long lastSize = inWorkbook;
    const Figures mineAppendLarge = grown ? appendOnce() : Figures{};
    print("taburex, append to " + std::to_string(lastSize) + " rows", mineAppendLarge, true);

    std::printf("\ngoals (from the figures above)\n");
    if (ran(lxwNew) && ran(mineNew))
        std::printf("  new faster than libxlsxwriter:        %s (%.2fx its time)\n",
                    yesNo(mineNew.wall < lxwNew.wall), mineNew.wall / lxwNew.wall);
    if (ran(pyNew) && ran(mineNew))
        std::printf("  new 20x faster than openpyxl:         %s (%.1fx)\n",
                    yesNo(mineNew.wall * 20 <= pyNew.wall), pyNew.wall / mineNew.wall);
    if (ran(mineAppend))
        std::printf("  append to %ld rows under 1.5 s:   %s (%.2f s)\n", firstSize,
                    yesNo(mineAppend.wall < 1.5), mineAppend.wall);
    if (ran(pyAppend) && ran(mineAppend))
        std::printf("  append faster than openpyxl's:        %.1fx (openpyxl %.1f s load + append + save)\n",
                    pyAppend.wall / mineAppend.wall, pyAppend.wall);
    if (ran(mineNew) && ran(mineAppend) && ran(mineAppendLarge)) {
        const double most = std::max({ownMb(mineNew), ownMb(mineAppend), ownMb(mineAppendLarge)});
        std::printf(
            "  own peak memory under 50 MB:          %s (new %.1f MB, append to %ld rows %.1f MB, to %ld "
            "rows %.1f MB)\n",
            yesNo(most < 50), ownMb(mineNew), firstSize, ownMb(mineAppend), lastSize, ownMb(mineAppendLarge));
        // Within a tenth (or 2 MB) of each other while the workbook grew fivefold.
        const double grew = ownMb(mineAppendLarge) - ownMb(mineAppend);
        // The allowance is the larger of 2 MB and a tenth: 12 MB for the first append allows 2 MB
        // more, 30 MB allows 3 MB. Using less memory than the first append also passes.
        std::printf("  append memory flat in existing rows:  %s (%+.1f MB from %ld to %ld rows)\n",
                    yesNo(grew <= std::max(2.0, 0.1 * ownMb(mineAppend))), grew, firstSize, lastSize);
    }
    // rmdir removes only an empty folder, so any further file a case creates there has to be added
    // to this list. For a file that was not made, unlink fails without effect.
    for (const std::string& p : {created, appended, pyAppended, lxw, py})
        unlink(p.c_str());
    rmdir(folder);
    // Missed goals do not change the exit status; they show only in the printed lines.
    return 0;
}
