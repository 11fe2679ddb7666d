// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "BatchOptions.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <ostream>
#include <string_view>
#include <system_error>
#include <thread>

#include "model/CodePage.h"
#include "model/NumberText.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Turns the arguments of a kst99-batch call into a BatchOptions and prints the help.
// ParseBatchOptions goes through the arguments once from left to right, with OptionValue moving
// its index past a value given separately, and then checks the combinations that can be judged
// only when every argument is known. It returns nothing when the run may go on, and otherwise the
// exit status to end with: 2 from UsageError, or 0 or 3 from Told. The table of output kinds
// drives the help, the matching of options and the order of the requests. Each request keeps a
// pointer into that table, so the table must outlive the options.
int UsageError(std::ostream& err, const std::string& message) {
    // The message names the program first, so that it can be told apart when several programs
    // share standard error.
    err << kBatchProgram << ": " << message << '\n' << "Try '" << kBatchProgram << " --help'.\n";
    // Returning the status here lets a caller report and leave in one statement, as in return
    // UsageError(...).
    return 2;
}

// The exit status after --help or --version: 0 once the text is out, 3 when
// standard output could not take it (a full disk, a closed pipe).
int Told(std::ostream& out, std::ostream& err) {
    // The text may still sit in the stream's buffer, where a full disk does not show. Only after
    // the flush does the stream's state tell whether the text went out.
    out.flush();
    if (out) return 0;
    err << kBatchProgram << ": standard output could not be written\n";
    return 3;
}

// A missing folder in the path of an output file: refused before anything runs.
std::optional<std::string> MissingFolder(const std::string& path) {
    // A bare name such as "out.csv" has an empty parent and goes into the current folder, so it
    // passes; "a/out.csv" gives "a", which has to exist.
    const fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // With the error code the test does not throw: a folder that cannot be examined counts as
    // missing.
    if (folder.empty() || fs::is_directory(folder, ec)) return std::nullopt;
    return "no such folder: '" + folder.string() + "'";
}

// The N of -j N: a whole number from 1 to kMaxBatchJobs, nothing else.
std::optional<int> JobCount(std::string_view text) {
    int value = 0;
    // from_chars skips no spaces and takes no '+', so " 4" and "+4" fail, and so does an empty
    // text. A number too large for int comes back as an error, not as a wrapped value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached, or "4x" would pass as 4. "-3" parses as a number and is refused by
    // the lower limit.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxBatchJobs)
        return std::nullopt;
    return value;
}

// Whether an option's empty value ("--csv=", "--csv ''") is a value or none.
enum class EmptyValue { Taken, Missing };

// The value of option `name`, which `arguments[i]` gives: the rest of the
// argument after a long option's '=' or a short option's letter ("--csv=OUT",
// "-j4"), or, for the option alone, the next argument, which is taken (`i`
// moves on to it). Nothing when the option alone is the last argument, or
// when the value is empty and `empty` says that it counts as none.
std::optional<std::string> OptionValue(std::span<const std::string> arguments, std::size_t& i, std::string_view name,
                                       EmptyValue empty) {
    // The reference is bound before i can move, so it stays on the option while the next argument
    // is being taken.
    const std::string& argument = arguments[i];
    std::string value;
    // The caller must have made sure that the argument begins with the name, and that a '='
    // follows a long one, because that character is skipped unseen. "--csv=OUT" is cut at 5 + 1
    // and gives "OUT"; "-j4" is cut at 2 and gives "4"; "--csv=" is cut at its very end and gives
    // an empty value.
    if (argument.size() > name.size()) {
        value = argument.substr(name.size() + (name.starts_with("--") ? 1 : 0));
    } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it begins with, which is how "-" can be given as a
        // value. The caller's loop then steps over it.
        value = arguments[++i];
    } else {
        return std::nullopt;
    }
    // With Taken, an empty value goes back to the caller, whose own check then words the refusal.
    if (value.empty() && empty == EmptyValue::Missing) return std::nullopt;
    return value;
}

int NeedsArgument(std::ostream& err, std::string_view name) {
    return UsageError(err, "option " + std::string(name) + " needs an argument");
}

}  // namespace

// Default for -j, kept in the range that JobCount accepts: from 1 to kMaxBatchJobs.
int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the cores this process may use, not those of the machine: bound to
    // 2 cores out of 16, it gives 2. The call fails when the system's mask does not fit into
    // cpu_set_t, and the count below takes over.
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return std::min(count, kMaxBatchJobs);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when the number is unknown; one file at a time then still
    // works.
    return hardware > 0 ? std::min(static_cast<int>(hardware), kMaxBatchJobs) : 1;
}

// The lines of the output kinds and the list of suffixes come from the table, so a new kind shows
// up by itself. All other options are plain text here and must be kept in step with
// ParseBatchOptions by hand.
void PrintBatchHelp(std::ostream& out, std::span<const BatchOutputKind> kinds) {
    out << "Usage: " << kBatchProgram << " [options] FILE.kst...\n"
        << "Analyses each pile data file without a window, several at a time (-j).\n"
        << "Each file is read into a new problem, so no file inherits values from another.\n"
        << "The input '-' is standard input; its '# FILE' line says '-'.\n"
        << "\n"
        << "Standard output, for each file: a line '# FILE', one line per step from step 0\n"
        << "to the last computed step in the data file's step format (step, force kN,\n"
        << "pile-top displacement m), then 'completed' or 'abandoned at step N'; a file\n"
        << "that could not be read or was refused gets '# FILE' and 'not read'.\n"
        << "Messages of the analysis ('FILE: step N: ...'), warnings and errors go to\n"
        << "standard error.\n"
        << "\n"
        << "Options:\n";
    // The column where the explanations start. The fixed lines further down are spaced by hand to
    // the same column, so a change here means changing them too.
    constexpr std::size_t kIndent = 24;
    for (const BatchOutputKind& kind : kinds) {
        std::string head = std::string("  ") + kind.option + " " + kind.argument;
        // A head of 15 characters gets 9 spaces. One of 24 or more gets a single space, which also
        // keeps the unsigned subtraction from going below zero.
        head.append(head.size() < kIndent ? kIndent - head.size() : 1, ' ');
        for (const char* c = kind.help; *c != '\0'; ++c) {
            head += *c;
            // A line break inside a kind's help text is followed by the indent, so its further
            // lines stay in the column.
            if (*c == '\n') head.append(kIndent, ' ');
        }
        out << head << '\n';
    }
    // These options belong to the whole call and are not in the table; CallOption and the flag
    // tests in ParseBatchOptions take them.
    out << "  --table OUT.csv       one table of all inputs of the call, in input order:\n"
        << "                        file,step,force_kN,displacement_m,passes\n"
        << "  --db STUDY.sqlite     the study in an SQLite database (schema: man page):\n"
        << "                        each input's name, SHA-256, summary, warnings and\n"
        << "                        steps, written in transactions of many inputs; a\n"
        << "                        crash leaves every input it lists complete\n"
        << "  --db-detail           also the nodes and elements of every step\n"
        << "  --resume              with --db: an input whose name and bytes the\n"
        << "                        database holds completely is not analysed again\n"
        << "  --files-from LIST     the inputs named in LIST too, one per line ('-':\n"
        << "                        standard input); -0, --null: separated by NULs\n";
    out << "  --summary OUT.csv     one row per input of the call, in input order, also\n"
        << "                        for files not read (one file for the whole call; a\n"
        << "                        folder gets summary.csv): file, outcome (completed,\n"
        << "                        abandoned, not read), last_step, message (why not\n"
        << "                        read, or the analysis's messages), warnings (the\n"
        << "                        corrections and the mesh advice), elements,\n"
        << "                        capacity_compression_kN (shaft down + point),\n"
        << "                        capacity_tension_kN (shaft up), max_force_kN (the\n"
        << "                        largest top force), displacement_at_max_force_m,\n"
        << "                        max_displacement_m, final_force_kN,\n"
        << "                        final_displacement_m (of the last computed step),\n"
        << "                        shaft_force_at_max_kN, point_force_at_max_kN (the\n"
        << "                        step of the largest force), steps_not_converged,\n"
        << "                        passes (of all steps); fields quoted as RFC 4180\n"
        << "  --strict              refuse a file that needed any correction when read:\n"
        << "                        it is not analysed and the exit status is 3\n"
        << "  -j, --jobs N          analyse N files at a time (default: the number of\n"
        << "                        available cores; -j 1: one after the other); every\n"
        << "                        output is the same for every N, in input order\n"
        << "  -h, --help            this text\n"
        << "  --version             the version and the installation's identification\n"
        << "Options of two dashes also take their argument as --csv=OUT.csv; '--' ends\n"
        << "the options.\n"
        << "\n"
        << "An option whose argument is an existing folder writes one file per input into\n"
        << "it, named after the input (NAME.kst gives NAME) with the option's suffix:\n"
        << "  ";
    for (std::size_t i = 0; i < kinds.size(); ++i) out << (i ? ", " : "") << "NAME" << kinds[i].suffix;
    out << ".\n"
        << "The argument '-' writes to standard output. An output that would replace an\n"
        << "input or another output of the same call is refused. A file is replaced only\n"
        << "once its new text is complete: it is written to a temporary file in the\n"
        << "folder of the file, forced to disk and renamed over it, keeping its\n"
        << "permissions; through a link, the file the link names is replaced and the link\n"
        << "stays. Standard output, a descriptor (/dev/stdout, /dev/fd/N), a pipe or a\n"
        << "device is written into in place, and several outputs may share it: for each\n"
        << "file its step table comes first, then its outputs in the order listed above.\n"
        << "With several input files every other output argument must be a folder, '-',\n"
        << "a descriptor, a pipe or a device.\n"
        << "\n"
        << "A file is read with the corrections the program's window makes: counts and\n"
        << "values are corrected into their ranges, records whose number names no step or\n"
        << "layer are ignored, and a value is read up to the first character that cannot\n"
        << "continue its number. Each correction is told on standard error as\n"
        << "'FILE: warning: ...'. So is advice on the element count (a layer thinner than\n"
        << "an element, elements too long for the shaft stiffness), which changes\n"
        << "nothing: the analysis runs as the file says, and --strict does not refuse it.\n"
        << "\n"
        << "Exit status:\n"
        << "  0  every file was read and its analysis completed\n"
        << "  1  every file was read, and some analysis was abandoned (the pile's answer)\n"
        << "  2  usage error; nothing was read or written\n"
        << "  3  some file could not be read, is not a data file or was refused under\n"
        << "     --strict, or some output could not be written; 3 wins over 1, and the\n"
        << "     other files still run\n"
        << "SIGINT, SIGTERM and SIGHUP end a run cleanly: the files taken are written\n"
        << "whole, no temporary file is left, and the program ends by the signal.\n";
}

namespace {

// The output kind whose setting option `argument` is, alone or with "=VALUE".
const BatchOutputKind* SettingOf(std::span<const BatchOutputKind> kinds, std::string_view argument) {
    for (const BatchOutputKind& kind : kinds) {
        // A kind may have no setting option. The test must come first, as a string_view cannot be
        // made from a null pointer.
        if (kind.settingOption == nullptr) continue;
        const std::string_view option(kind.settingOption);
        // The '=' must follow the name directly, so that a longer option which merely begins with
        // this name is not taken for it. The size is compared before the character behind the name
        // is read.
        if (argument == option ||
            (argument.starts_with(option) && argument.size() > option.size() && argument[option.size()] == '='))
            return &kind;
    }
    return nullptr;
}

// The field of the option of the whole call that `argument` gives (alone or
// with "=VALUE"), or null.
std::string* CallOption(BatchOptions& options, std::string_view argument) {
    // Without a '=' find gives npos and the whole argument is the name. Whole names are compared,
    // so "--db-detail" is not mistaken for "--db"; "--db=a=b" is cut at its first '=' and gives
    // "--db".
    const std::string_view option = argument.substr(0, argument.find('='));
    if (option == "--summary") return &options.summary;
    if (option == "--table") return &options.table;
    if (option == "--db") return &options.database;
    if (option == "--files-from") return &options.filesFrom;
    return nullptr;
}

}  // namespace

// When a status comes back, the options may be only partly filled and are not to be used.
std::optional<int> ParseBatchOptions(std::span<const std::string> arguments, std::span<const BatchOutputKind> kinds,
                                     BatchOptions& options, std::ostream& out, std::ostream& err) {
    // Start from the defaults, so that an object used before carries nothing over.
    options = {};
    options.jobs = AvailableCores();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Inputs are everything after "--", an empty argument, an argument without a leading dash,
        // and the standard stream's name alone, which begins with a dash but is no option.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == kStandardStream) {
            options.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            // After this, "-a.kst" is an input, and so is a second "--".
            optionsEnded = true;
            continue;
        }
        // Acts at its place in the order: a mistake before it is reported instead, and what
        // follows it is not looked at.
        if (argument == "--help" || argument == "-h") {
            PrintBatchHelp(out, kinds);
            return Told(out, err);
        }
        if (argument == "--version") {
            out << kBatchProgram << ' ' << KST99_VERSION_TEXT << '\n'
                << "Licensed User: " << CodePageToUtf8(InstallationIdentification()) << '\n';
            return Told(out, err);
        }
        if (argument == "--strict") {
            options.strict = true;
            continue;
        }
        // "--jobsx" matches none of these forms and ends as an unknown option. "-j=4" does match,
        // but its value is "=4", which JobCount refuses.
        if (argument == "-j" || argument == "--jobs" || argument.starts_with("--jobs=") ||
            (argument.starts_with("-j") && !argument.starts_with("--"))) {
            const std::string_view name = argument.starts_with("--") ? "--jobs" : "-j";
            // Taken lets an empty value reach JobCount, so that "--jobs=" is answered with the
            // permitted range.
            const std::optional<std::string> value = OptionValue(arguments, i, name, EmptyValue::Taken);
            if (!value) return NeedsArgument(err, name);
            const std::optional<int> jobs = JobCount(*value);
            if (!jobs) {
                return UsageError(err, "the number of files at a time must be a whole number from 1 to " +
                                           std::to_string(kMaxBatchJobs) + ": '" + *value + "'");
            }
            // A repeated -j is no error: the last one counts, unlike the output options, which may
            // be given once.
            options.jobs = *jobs;
            continue;
        }
        if (const BatchOutputKind* setting = SettingOf(kinds, argument)) {
            const std::optional<std::string> value =
                OptionValue(arguments, i, setting->settingOption, EmptyValue::Taken);
            if (!value) return NeedsArgument(err, setting->settingOption);
            std::string error;
            // The value is not kept in the options: takeSetting gets it directly, and on refusal
            // it supplies the text of the usage error.
            if (!setting->takeSetting(*value, error)) return UsageError(err, error);
            continue;
        }
        if (std::string* target = CallOption(options, argument)) {
            // Reduced to the bare name, since OptionValue finds the value by the name's length and
            // the messages quote it.
            const std::string option = argument.substr(0, argument.find('='));
            const std::optional<std::string> value = OptionValue(arguments, i, option, EmptyValue::Missing);
            if (!value) return NeedsArgument(err, option);
            // An empty field means not given yet. That holds because Missing above keeps an empty
            // value from being stored.
            if (!target->empty()) return UsageError(err, "option " + option + " given twice");
            *target = *value;
            continue;
        }
        // Flags match only as a whole, so "--resume=1" ends as an unknown option. Giving one twice
        // changes nothing.
        if (argument == "--db-detail" || argument == "--resume" || argument == "--null" || argument == "-0") {
            bool& flag = argument == "--db-detail" ? options.databaseDetail
                         : argument == "--resume"  ? options.resume
                                                   : options.nullSeparated;
            flag = true;
            continue;
        }
        const BatchOutputKind* found = nullptr;
        for (const BatchOutputKind& kind : kinds) {
            const std::string_view option(kind.option);
            // Only options of two dashes take their value after '='; a short one needs it as the
            // next argument.
            if (argument == option || (argument.size() > option.size() && argument.starts_with(option) &&
                                       argument[option.size()] == '=' && option.starts_with("--")))
                found = &kind;
        }
        if (found == nullptr) return UsageError(err, "unknown option '" + argument + "'");
        const std::optional<std::string> value = OptionValue(arguments, i, found->option, EmptyValue::Missing);
        if (!value) return NeedsArgument(err, found->option);
        for (const BatchOutputRequest& request : options.requests) {
            // Both pointers lead into the same table, so comparing addresses tells whether it is
            // the same kind.
            if (request.kind == found) return UsageError(err, std::string("option ") + found->option + " given twice");
        }
        std::error_code ec;
        // Whether the argument is a folder is settled here once, and the checks below rely on it.
        // The standard stream is not looked up on disk, and a path that cannot be examined counts
        // as no folder.
        options.requests.push_back({found, *value, *value != kStandardStream && fs::is_directory(*value, ec)});
    }
    // From here on the checks concern several options together. They wait for the end of the loop
    // because "--resume --db S" is as good as the other order.
    if (options.inputs.empty() && options.filesFrom.empty()) return UsageError(err, "no data file given");
    if (options.database.empty()) {
        for (const auto& [flag, name] :
             {std::pair{options.resume, "--resume"}, {options.databaseDetail, "--db-detail"}})
            if (flag) return UsageError(err, std::string("option ") + name + " needs --db");
    } else if (options.database == kStandardStream || IsSharedTarget(options.database)) {
        return UsageError(err, "the study database of --db must be a file: '" + options.database + "'");
    }
    // The separator concerns only the list, so without one it is refused rather than ignored.
    if (options.nullSeparated && options.filesFrom.empty()) return UsageError(err, "option --null needs --files-from");
    // Standard input can be read through only once, so "--files-from - -" would leave nothing for
    // one of the two.
    if (options.filesFrom == kStandardStream &&
        std::find(options.inputs.begin(), options.inputs.end(), kStandardStream) != options.inputs.end())
        return UsageError(err, "standard input cannot be both the list of --files-from and an input");
    // The outputs of each file in the order of the kinds, as the help lists them.
    std::stable_sort(options.requests.begin(), options.requests.end(),
                     [](const BatchOutputRequest& a, const BatchOutputRequest& b) { return a.kind < b.kind; });

    for (const BatchOutputRequest& request : options.requests) {
        if (request.folder) continue;
        // The list has not been read at this point, so --files-from counts as several files even
        // if it names a single one. One plain file could not hold the output of each input.
        if ((options.inputs.size() > 1 || !options.filesFrom.empty()) && !IsSharedTarget(request.argument)) {
            return UsageError(err, std::string("with several data files the argument of ") + request.kind->option +
                                       " must be an existing folder: '" + request.argument + "'");
        }
        // back() needs a non-empty text, which Missing guaranteed when the request was made.
        const char last = request.argument.back();
        // An existing folder has already been passed over above, so a closing slash can only name
        // one that is not there.
        if (last == '/') return UsageError(err, "no such folder: '" + request.argument + "'");
        // A target that is written into in place needs no folder for a temporary file.
        if (IsSharedTarget(request.argument)) continue;
        if (const std::optional<std::string> missing = MissingFolder(request.argument))
            return UsageError(err, *missing);
    }
    // The outputs of the whole call get the same folder check, with an empty field standing for an
    // option not given. Several inputs are no obstacle here, since each of these is one file for
    // all of them.
    for (const std::string* call : {&options.summary, &options.table, &options.database}) {
        if (call->empty() || *call == kStandardStream || IsSharedTarget(*call)) continue;
        if (const std::optional<std::string> missing = MissingFolder(*call)) return UsageError(err, *missing);
    }

    // No status means that the options are complete and the run may start.
    return std::nullopt;
}

}  // namespace kst
