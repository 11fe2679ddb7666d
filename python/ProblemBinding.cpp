// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ProblemBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/FileAccess.h"
#include "model/CodePage.h"
#include "model/InputRules.h"
#include "model/NumberText.h"

namespace py = pybind11;

namespace kst::python {

// Numbers start at 1, so 0, the value in a PyResult before ResultFor fills it in, matches no
// problem. The counter is atomic, so two threads cannot draw the same number.
std::uint64_t NextProblemIdentity() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// Filled in when the module is initialised, which Raise and TellCorrection depend on. As it is not
// deleted, no static destructor releases Python objects after the interpreter is gone.
ModuleErrors& Errors() {
    static ModuleErrors* errors = new ModuleErrors;  // lives as long as the interpreter
    return *errors;
}

// Sets the Python error and throws error_already_set, which picks that error up so that pybind11
// can restore it at the boundary of the call. It does not return, so code after a check may take
// the checked condition as given. The interpreter's lock must be held.
void Raise(const py::object& type, const std::string& message) {
    PyErr_SetString(type.ptr(), message.c_str());
    throw py::error_already_set();
}

// Returns only if the caller may go on. It throws for a strict problem, and also when a warning
// filter turns the warning into an exception, for which PyErr_WarnEx returns non-zero. Callers
// therefore tell their corrections before they store anything, so that a refusal leaves the
// problem as it was.
void TellCorrection(const PyProblem& problem, const std::string& note) {
    if (problem.strict) Raise(Errors().inputError, note + " (refused: the problem is strict)");
    if (PyErr_WarnEx(Errors().correctionWarning.ptr(), note.c_str(), 1) != 0) throw py::error_already_set();
}

// The reference points into the Python object and is good for as long as that object lives.
// `argument` opens the message, as in "problems[2] must be a kst99.Problem, not int".
PyProblem& ProblemOf(py::handle object, const char* argument) {
    if (!py::isinstance<PyProblem>(object))
        Raise(Errors().inputTypeError, std::string(argument) + " must be a kst99.Problem, not " +
                                           std::string(py::str(py::type::of(object).attr("__name__"))));
    return object.cast<PyProblem&>();
}

namespace {

// The input changed: no step holds a result any more.
void Changed(PyProblem& problem) {
    // Belongs after a store into the input. The raised revision makes earlier Results no longer
    // current and keeps an analysis under way from storing its displacements. This happens even
    // when the value assigned equals the old one.
    ClearResults(*problem.record);
    ++problem.revision;
}

std::string TypeName(py::handle value) { return py::str(py::type::of(value).attr("__name__")); }

// A real given from Python: a float, an int or anything with __float__ but a
// text or a bool; InputTypeError otherwise.
double TakeReal(py::handle value, const std::string& what) {
    // bool has to be named because it is a subclass of int. PyNumber_Check lets through objects
    // that offer a conversion, but also a complex number, which the conversion below then refuses.
    if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
        !(PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr()) || PyNumber_Check(value.ptr())))
        Raise(Errors().inputTypeError, "the " + what + " must be a real number, not " + TypeName(value));
    const double x = PyFloat_AsDouble(value.ptr());
    // -1.0 is both a proper value and the sign of failure, so the pending error decides. It is
    // cleared and replaced by a message that names the value being set.
    if (x == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        Raise(Errors().inputTypeError, "the " + what + " must be a real number, not " + TypeName(value));
    }
    return x;
}

// An integer given from Python (int or anything with __index__, not a bool),
// saturated into 64 bits.
std::int64_t TakeInteger(py::handle value, const std::string& what) {
    // PyIndex_Check refuses a float, even 3.0, and accepts numpy's integers.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        Raise(Errors().inputTypeError, "the " + what + " must be an integer, not " + TypeName(value));
    // PyNumber_Index returns a new reference, hence the steal. An exception raised by the object's
    // own __index__ is passed on unchanged.
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    // On overflow the function returns -1 without setting an error, so the flag is looked at
    // before n. 2**70 becomes the largest 64-bit value, which the caller's rule then clamps like
    // another number that is too large; as a layer count it ends as 10.
    const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (overflow > 0) return std::numeric_limits<std::int64_t>::max();
    if (overflow < 0) return std::numeric_limits<std::int64_t>::min();
    return n;
}

// The note for a real `given` that its rule turned into `corrected`, or empty when it stays.
std::string RealNote(const std::string& what, double given, double corrected) {
    // NaN fails the comparison because it is unequal to itself. The finite test does the same for
    // an infinity, which would equal itself if a rule let it through.
    if (corrected == given && std::isfinite(given)) return {};
    ValueFault fault = ValueFault::BelowLeast;
    // NaN is tested first: comparisons with it are false, so it would otherwise be reported as
    // below the least value. An infinity exceeds kMaxMagnitude and counts as beyond the limit.
    // What remains, such as a thickness of 0.0001 where at least 0.001 is allowed, is below the
    // least.
    if (std::isnan(given)) {
        fault = ValueFault::NotANumber;
    } else if (std::fabs(given) > kMaxMagnitude) {
        fault = ValueFault::BeyondLimit;
    }
    return ValueCorrectionNote(what, FormatGeneral(given), fault, corrected);
}

// Stores real values as a group: every value corrected by its rule, every
// correction told (strict: refused before anything is stored), then all stored.
struct RealChange {
    double* slot;
    double value;
};
// With two bad values among ten, a strict problem throws at the first note and keeps its ten old
// values. The slots point into the problem's record, and the results are cleared once for the
// whole group.
void StoreReals(PyProblem& problem, const std::vector<RealChange>& changes, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) TellCorrection(problem, note);
    for (const RealChange& change : changes) *change.slot = change.value;
    Changed(problem);
}

// The path of a single number: read it, apply its rule, note a difference, store. It goes through
// StoreReals as a group of one, which gives it the same order of telling, storing and clearing
// results as an array. `slot` has to be a field of this problem's own record.
void SetReal(PyProblem& problem, double& slot, py::handle value, const std::string& what, double (*rule)(double)) {
    const double given = TakeReal(value, what);
    const double corrected = rule(given);
    std::vector<std::string> notes;
    if (std::string note = RealNote(what, given, corrected); !note.empty()) notes.push_back(std::move(note));
    StoreReals(problem, {{&slot, corrected}}, notes);
}

// A count given from Python, clamped by `rule` into its range [low, high].
void SetCount(PyProblem& problem, std::int32_t& slot, py::handle value, const std::string& what,
              std::int32_t (*rule)(std::int64_t), int low, int high) {
    const std::int64_t given = TakeInteger(value, what);
    const std::int32_t corrected = rule(given);
    // The comparison is made in 64 bits, so a given value beyond 32 bits is seen as different. A
    // layer count of 15 gives "the layer count is 15, outside its range 1 to 10; 10 is used". The
    // note is told before the slot is written, so a strict problem keeps its old count.
    if (corrected != given)
        TellCorrection(problem, "the " + what + " is " + std::to_string(given) + ", outside its range " +
                                    std::to_string(low) + " to " + std::to_string(high) + "; " +
                                    std::to_string(corrected) + " is used");
    slot = corrected;
    Changed(problem);
}

// A text given from Python as the record keeps it: Windows-1252 bytes, a
// character the code page lacks and any control character as '?' (as the
// window types it), a file name without its folder, cut to 39 characters.
void SetTextField(PyProblem& problem, char (&field)[kTextCapacity], py::handle value, const std::string& what,
                  bool bareName) {
    if (!PyUnicode_Check(value.ptr()))
        Raise(Errors().inputTypeError, "the " + what + " must be a str, not " + TypeName(value));
    // This encoding puts the low byte first and adds no byte-order mark, so the bytes pair up
    // directly into UTF-16 units.
    const py::bytes wide =
        py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(value.ptr(), "utf-16-le", "surrogatepass"));
    if (!wide) throw py::error_already_set();
    const std::string wideBytes = wide;
    std::u16string text(wideBytes.size() / 2, u'\0');
    // The casts to unsigned char keep a byte above 0x7F from being sign-extended over the high
    // byte: the bytes AC 20 become 0x20AC.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(wideBytes[2 * i]) |
                                        (static_cast<unsigned char>(wideBytes[2 * i + 1]) << 8));
    std::string bytes = ToCodePage(text);
    const std::string given = py::str(value);
    std::vector<std::string> notes;
    // Turning the bytes back into text and comparing finds a replaced character without looking at
    // them singly. It has to come before the folder or the tail is cut, which would make the two
    // texts differ for another reason.
    if (CodePageToUtf8(bytes) != given)
        notes.push_back("the " + what + " holds characters that a data file cannot keep; they are stored as '?'");
    if (bareName) {
        // The folder goes before the length is cut. The other way round, a long path would use up
        // the 39 characters and lose the file name at its end.
        std::string bare = BareFileName(bytes);
        if (bare != bytes) notes.push_back("the " + what + " names a folder; '" + CodePageToUtf8(bare) + "' is used");
        bytes = bare;
    }
    // Windows-1252 has one byte per character, so the number of bytes is the number of characters.
    if (bytes.size() > static_cast<std::size_t>(kMaxTextLength)) {
        bytes.resize(kMaxTextLength);
        notes.push_back("the " + what + " is longer than 39 characters; it is cut to '" + CodePageToUtf8(bytes) + "'");
    }
    // One text can give up to three notes. They are told before SetText, so a strict problem keeps
    // its old text.
    for (const std::string& note : notes) TellCorrection(problem, note);
    SetText(field, bytes);
    Changed(problem);
}

std::string GetText(const char (&field)[kTextCapacity]) { return CodePageToUtf8(FieldText(field)); }

// A read-only copy of `count` values.
py::array_t<double> ArrayOf(const double* values, int count) {
    // The copy does not follow later changes of the problem. Being read-only, it makes
    // p.step_forces[3] = 5 fail with an error instead of changing a temporary array and leaving
    // the problem as it was.
    py::array_t<double> array(count);
    std::copy(values, values + count, array.mutable_data());
    array.attr("flags").attr("writeable") = false;
    return array;
}

// The five layer properties: their names, the words of their corrections and their rules.
constexpr const char* kLayerNames[] = {"thickness", "shear_strength", "unit_weight", "stress_ratio", "quake"};
constexpr const char* kLayerWords[] = {"thickness", "shear strength", "unit weight", "stress ratio", "quake"};
// The position in these tables is the property number used by Slots, LayerWhat and the loops in
// BindProblem, and kLayerDocs follows the same order. A new property has to go to the same place
// in each of them, and the loops' bound of 5 has to rise with it.
double (*const kLayerRules[])(double) = {ClampLayerThickness, ClampLayerShearStrength, ClampLayerUnitWeight,
                                         ClampLayerStressRatio, ClampLayerQuake};
// Gives the first slot of a property's array in the record, indexed from layer 0. The default
// branch serves number 4, the quake, so callers must keep to 0..4.
double* Slots(Problem& problem, int property) {
    switch (property) {
        case 0:
            return problem.layerThickness;
        case 1:
            return problem.layerShearStrength;
        case 2:
            return problem.layerUnitWeight;
        case 3:
            return problem.layerStressRatio;
        default:
            return problem.layerQuake;
    }
}

// Layers are counted from 1 in messages: property 1 and index 0 give "shear strength of layer 1".
// Steps, in StepWhat, already start at 0 and are not shifted.
std::string LayerWhat(int property, int layer) {
    return std::string(kLayerWords[property]) + " of layer " + std::to_string(layer + 1);
}
std::string StepWhat(int step) { return "force of step " + std::to_string(step); }

// Takes a whole array from Python for `count` slots: a sequence of real
// numbers of exactly that length; `what(i)` names slot i in a correction.
void SetRealArray(PyProblem& problem, double* slots, int count, py::handle value, const std::string& name,
                  const std::function<std::string(int)>& what, double (*rule)(double)) {
    if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()))
        Raise(Errors().inputTypeError, name + " must be a sequence of real numbers, not " + TypeName(value));
    // asarray takes lists, tuples and arrays alike and picks the element type, which the next test
    // reads. Booleans, complex numbers and mixed objects have kinds other than f, i and u and are
    // refused before the forced cast below could convert them.
    py::array given = py::module_::import("numpy").attr("asarray")(value);
    const char kind = given.dtype().kind();
    if (kind != 'f' && kind != 'i' && kind != 'u')
        Raise(Errors().inputTypeError,
              name + " must hold real numbers, not values of numpy type " + std::string(py::str(given.dtype())));
    // The length must fit exactly; nothing is padded or cut. With a step_count of 20, step_forces
    // needs 21 values because step 0 counts too.
    if (given.ndim() != 1 || given.shape(0) != count)
        Raise(Errors().inputError,
              name + " needs " + std::to_string(count) + " values (the count says so), not " +
                  (given.ndim() == 1 ? std::to_string(given.shape(0))
                                     : "an array of " + std::to_string(given.ndim()) + " dimensions"));
    // After the test of the kind, the cast merely changes the number format, such as from int64 or
    // float32 to double.
    const auto reals = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(given);
    std::vector<RealChange> changes;
    std::vector<std::string> notes;
    for (int i = 0; i < count; ++i) {
        const double x = reals.at(i);
        const double corrected = rule(x);
        if (std::string note = RealNote(what(i), x, corrected); !note.empty()) notes.push_back(std::move(note));
        changes.push_back({slots + i, corrected});
    }
    StoreReals(problem, changes, notes);
}

// A layer or a step seen through its problem; valid while the count holds it.
struct LayerView {
    // Keeps the Python Problem alive for as long as the view exists.
    py::object owner;
    int index;
    // The index is checked at each access, since the layer count can shrink after the view was
    // made. A view of layer 5 raises IndexError once the count is 3 and works again when the count
    // goes back to 5.
    PyProblem& Problem_() const {
        PyProblem& problem = owner.cast<PyProblem&>();
        if (index >= problem.record->layerCount)
            Raise(py::reinterpret_borrow<py::object>(PyExc_IndexError),
                  "layer " + std::to_string(index + 1) + " is no longer in use (the problem has " +
                      std::to_string(problem.record->layerCount) + " layers)");
        return problem;
    }
};
struct LayerList {
    py::object owner;
};
struct StepView {
    py::object owner;
    int step;
    PyProblem& Problem_() const {
        PyProblem& problem = owner.cast<PyProblem&>();
        // stepCount is the number of the last step, so a step equal to it is still valid, whereas
        // a layer index equal to layerCount is already outside.
        if (step > problem.record->stepCount)
            Raise(py::reinterpret_borrow<py::object>(PyExc_IndexError),
                  "step " + std::to_string(step) + " is no longer in use (the last step is " +
                      std::to_string(problem.record->stepCount) + ")");
        return problem;
    }
};
struct StepList {
    py::object owner;
};

// Index `i` of a sequence of `count`, negative from the end; IndexError outside.
int SequenceIndex(py::ssize_t i, int count, const char* what) {
    // With 3 layers, -1 becomes 2, while -4 becomes -1 and is refused. IndexError is the type
    // Python expects from a sequence for an index outside it.
    if (i < 0) i += count;
    if (i < 0 || i >= count)
        Raise(py::reinterpret_borrow<py::object>(PyExc_IndexError), std::string(what) + " index out of range");
    return static_cast<int>(i);
}

// Reads a whole data file's text into `problem`: corrections as warnings
// after `where` (strict: refused), a file that is no data file as DataFileError.
void ReadInto(PyProblem& problem, std::string_view bytes, const std::string& where) {
    // The text is read into a record of its own, which replaces the problem's after the outcome is
    // known to be good and the corrections have been told. A file that ends early or a strict
    // refusal thus leaves the problem untouched.
    auto read = std::make_unique<Problem>();
    InitNewProblem(*read);
    std::vector<std::string> corrections;
    const DataFileRead outcome = ReadDataFileText(bytes, *read, &corrections);
    std::string reason;
    switch (outcome) {
        case DataFileRead::Read:
            break;
        case DataFileRead::EndedEarly:
            reason = "not a complete data file (it ends before the last record its counts call for)";
            break;
        case DataFileRead::HoldsNul:
            reason = "not a KST99 data file";
            break;
        case DataFileRead::TooLarge:
            reason = "not a KST99 data file: it is larger than 64 MiB";
            break;
        case DataFileRead::TooManyRecords:
            reason = "not a KST99 data file: its counts call for more than one million records";
            break;
    }
    // An empty reason stands for success, so a new failing outcome has to set one in the switch
    // above.
    if (!reason.empty()) Raise(Errors().dataFileError, where + reason);
    // The corrections are in the code page and are turned into UTF-8 for Python. A strict problem
    // throws at the first of them.
    for (const std::string& correction : corrections) TellCorrection(problem, where + CodePageToUtf8(correction));
    *problem.record = *read;
    // Comes after the record was replaced, so the problem starts without valid results, whatever
    // the file brought with it.
    Changed(problem);
}

// The bytes Save writes for the record (which, as Save does, zeroes the
// displacements of a record without valid results).
std::string DataFileBytes(Problem& record) {
    std::ostringstream stream;
    // The classic locale fixes the point as decimal sign and leaves digits ungrouped, whatever
    // global locale the host program has set.
    stream.imbue(std::locale::classic());
    WriteDataFile(record, stream);
    return std::move(stream).str();
}

// A path given from Python (str, bytes or os.PathLike) in the file system's bytes.
std::string PathBytes(py::handle path) {
    // fsencode restores the original bytes of a name that Python could not decode, and raises
    // TypeError for other types.
    py::object fspath = py::module_::import("os").attr("fsencode");
    return py::bytes(fspath(path));
}

// Serves the two ways of reading, ReadPath and from_text. The strict flag is set before ReadInto
// runs, so it governs the corrections of the file as well.
py::object NewProblem(bool strict) {
    auto problem = std::make_unique<PyProblem>();
    InitNewProblem(*problem->record);
    problem->strict = strict;
    problem->identity = NextProblemIdentity();
    return py::cast(std::move(problem));
}

py::object ReadPath(py::handle path, bool strict) {
    const std::string file = PathBytes(path);
    std::string bytes;
    FileError error;
    // Two kinds of failure are kept apart: a file over the size limit is no data file and raises
    // DataFileError, while other failures to read it raise OSError with the reason from FileError.
    if (!ReadWholeFile(file, kMaxDataFileBytes + 1, bytes, error)) {
        if (error.fault == FileFault::TooLarge)
            Raise(Errors().dataFileError, file + ": not a KST99 data file: it is larger than 64 MiB");
        const std::string message = file + ": cannot be read: " + error.reason;
        PyErr_SetString(PyExc_OSError, message.c_str());
        throw py::error_already_set();
    }
    // The Problem is made once the bytes are in hand. Should ReadInto throw, `object` is released
    // and the caller gets no half-read problem.
    py::object object = NewProblem(strict);
    ReadInto(object.cast<PyProblem&>(), bytes, file + ": ");
    return object;
}

std::string TextBytes(py::handle text) {
    // Bytes are taken as they are, as already being in the file's code page.
    if (PyBytes_Check(text.ptr())) return py::bytes(py::reinterpret_borrow<py::object>(text));
    if (!PyUnicode_Check(text.ptr()))
        Raise(Errors().inputTypeError, "the text must be a str or bytes, not " + TypeName(text));
    // The text of a data file, as to_text gives it: each character back to its byte.
    const std::string utf8 = py::str(text);
    const py::bytes latin =
        py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(text.ptr(), "utf-16-le", "surrogatepass"));
    if (!latin) throw py::error_already_set();
    const std::string wide = latin;
    std::string bytes;
    bytes.reserve(wide.size() / 2);
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
        const char16_t c =
            static_cast<char16_t>(static_cast<unsigned char>(wide[i]) | (static_cast<unsigned char>(wide[i + 1]) << 8));
        // ASCII has the same codes in Windows-1252, so these units, line ends included, are copied
        // straight and do not pass through ToCodePage. Other units do: the euro sign 0x20AC
        // becomes the single byte 0x80.
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else {
            bytes += ToCodePage(std::u16string_view(&c, 1));
        }
    }
    return bytes;
}

std::string ProblemRepr(const PyProblem& p) {
    const Problem& r = *p.record;
    return "kst99.Problem(problem_name='" + GetText(r.problemName) + "', file_name='" + GetText(r.fileName) +
           "', layer_count=" + std::to_string(r.layerCount) + ", step_count=" + std::to_string(r.stepCount) +
           ", element_count=" + std::to_string(r.elementCount) +
           ", axial_stiffness=" + FormatGeneral(r.axialStiffness) +
           ", circumference=" + FormatGeneral(r.circumference) +
           ", point_resistance=" + FormatGeneral(r.pointResistance) + ", point_quake=" + FormatGeneral(r.pointQuake) +
           (p.strict ? ", strict=True" : "") + ")";
}

}  // namespace

void BindProblem(py::module_& m) {
    py::class_<PyProblem> problem(m, "Problem", R"(A pile problem: the pile, the soil layers and the loading steps.

Units are kN and m throughout (stresses kN/m^2, unit weights kN/m^3).
Displacements are positive downward; a top force is positive pushing down.
Setting a value corrects it into its range as the window's cells do and
warns with kst99.CorrectionWarning; with strict=True it raises
kst99.InputError instead. A wrong type raises kst99.InputTypeError.)");

    // The factory returns a unique_ptr, which pybind11 takes over as the holder of the new object.
    problem.def(py::init([](bool strict) {
                    auto p = std::make_unique<PyProblem>();
                    InitNewProblem(*p->record);
                    p->strict = strict;
                    p->identity = NextProblemIdentity();
                    return p;
                }),
                py::kw_only(), py::arg("strict") = false,
                "A new problem with the defaults: 3 layers, 20 steps loading to 2000 kN and back, 1000 elements.");

    problem.def_static(
        "from_text",
        [](py::handle text, bool strict) {
            py::object object = NewProblem(strict);
            ReadInto(object.cast<PyProblem&>(), TextBytes(text), "");
            return object;
        },
        py::arg("text"), py::kw_only(), py::arg("strict") = false,
        "The problem a data file's text (str or bytes) holds, read as the batch reads it.");

    // The problem is taken as non-const because writing can zero the displacements in its record.
    problem.def(
        "to_text", [](PyProblem& p) { return CodePageToUtf8(DataFileBytes(*p.record)); },
        "The data file's text as save() writes it (Windows-1252 characters).");
    problem.def(
        "save",
        [](PyProblem& p, py::handle path) {
            const std::string file = PathBytes(path);
            // The bytes are built while the interpreter's lock is held, and the write to disk runs
            // without it. A change that another thread makes to the problem during the write
            // cannot get into the file.
            const std::string bytes = DataFileBytes(*p.record);
            FileError error;
            bool written;
            {
                py::gil_scoped_release release;
                written = ReplaceFile(file, bytes, error);
            }
            // Tested outside the scope above, because raising the OSError needs the interpreter's
            // lock back.
            if (!written) {
                const std::string message = file + ": not written: " + error.reason;
                PyErr_SetString(PyExc_OSError, message.c_str());
                throw py::error_already_set();
            }
        },
        py::arg("path"),
        "Writes the data file as Save does: the same bytes, the old file replaced only once the new one is\n"
        "complete on disk. The displacements are written only while results_valid is true, zeros otherwise.");
    problem.def(
        "copy",
        [](const PyProblem& p) {
            // The copy gets an identity of its own, so a Result of the original is not current for
            // it, although the stored displacements come along.
            auto copy = std::make_unique<PyProblem>();
            *copy->record = *p.record;
            copy->strict = p.strict;
            copy->identity = NextProblemIdentity();
            return copy;
        },
        "An independent copy (its results included).");
    // copy() is already independent of its source, so a shallow and a deep copy come to the same
    // and the memo goes unused.
    problem.def("__copy__", [](py::object self) { return self.attr("copy")(); });
    problem.def(
        "__deepcopy__", [](py::object self, py::handle) { return self.attr("copy")(); }, py::arg("memo"));
    problem.def("__repr__", &ProblemRepr);

    problem.def_property_readonly(
        "strict", [](const PyProblem& p) { return p.strict; }, "Whether a value that needs correction is refused.");
    problem.def_property_readonly(
        "user_identification", [](const PyProblem& p) { return GetText(p.record->userIdentification); },
        "The installation's identification text (read-only).");
    problem.def_property(
        "file_name", [](const PyProblem& p) { return GetText(p.record->fileName); },
        [](PyProblem& p, py::handle v) { SetTextField(p, p.record->fileName, v, "file name", true); },
        "Name of the problem's data file, without folder (at most 39 characters).");
    problem.def_property(
        "problem_name", [](const PyProblem& p) { return GetText(p.record->problemName); },
        [](PyProblem& p, py::handle v) { SetTextField(p, p.record->problemName, v, "problem name", false); },
        "Free name of the problem (at most 39 characters).");
    problem.def_property(
        "layer_count", [](const PyProblem& p) { return p.record->layerCount; },
        [](PyProblem& p, py::handle v) {
            SetCount(p, p.record->layerCount, v, "layer count", ClampLayerCount, kMinLayerCount, kMaxLayerCount);
        },
        "Number of soil layers, 1..10. Layers beyond the count keep their values.");
    problem.def_property(
        "step_count", [](const PyProblem& p) { return p.record->stepCount; },
        [](PyProblem& p, py::handle v) {
            SetCount(p, p.record->stepCount, v, "step count", ClampStepCount, kMinStepCount, kMaxStepCount);
        },
        "Number of the last loading step, 1..100; the steps are 0..step_count.");
    problem.def_property(
        "element_count", [](const PyProblem& p) { return p.record->elementCount; },
        [](PyProblem& p, py::handle v) {
            SetCount(p, p.record->elementCount, v, "element count", ClampElementCount, kMinElementCount,
                     kMaxElementCount);
        },
        "Number of pile elements, 10..1000.");
    problem.def_property(
        "version", [](const PyProblem& p) { return p.record->version; },
        [](PyProblem& p, py::handle v) {
            SetCount(p, p.record->version, v, "version", ClampVersion, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max());
        },
        "Data version number, carried to and from the data file (1999 for a new problem).");

    // One row describes one scalar of the pile. `field` is a pointer to a member of Problem, so
    // the same getter and setter code serves each row.
    struct PileValue {
        const char* name;
        const char* words;
        double Problem::*field;
        double (*rule)(double);
        const char* doc;
    };
    static const PileValue kPileValues[] = {
        {"axial_stiffness", "axial stiffness", &Problem::axialStiffness, ClampAxialStiffness,
         "Axial stiffness EA of the pile, kN (at least 0.1)."},
        {"circumference", "circumference", &Problem::circumference, ClampCircumference,
         "Active circumference of the shaft, m (at least 0.001)."},
        {"point_resistance", "point resistance", &Problem::pointResistance, ClampPointResistance,
         "Largest compressive force of the point, kN (at least 0)."},
        {"point_quake", "point quake", &Problem::pointQuake, ClampPointQuake,
         "Displacement at which the point reaches its resistance, m (at least 0.001)."},
    };
    // The lambdas capture the row, or just its member pointer, by value and look the record up at
    // each call. A new row in the table is enough to give a property its correction, warning and
    // strict refusal.
    for (const PileValue& value : kPileValues) {
        problem.def_property(
            value.name, [field = value.field](const PyProblem& p) { return (*p.record).*field; },
            [value](PyProblem& p, py::handle v) { SetReal(p, (*p.record).*value.field, v, value.words, value.rule); },
            value.doc);
    }

    // The length follows step_count at the time of the call: once step_count goes from 20 to 30,
    // reading gives 31 values and assigning needs 31.
    problem.def_property(
        "step_forces", [](const PyProblem& p) { return ArrayOf(p.record->stepForce, p.record->stepCount + 1); },
        [](PyProblem& p, py::handle v) {
            SetRealArray(p, p.record->stepForce, p.record->stepCount + 1, v, "step_forces", StepWhat, ClampStepForce);
        },
        "Top force F of steps 0..step_count, kN (read-only copy; assign a whole sequence to change it).");
    problem.def_property_readonly(
        "step_displacements",
        [](const PyProblem& p) { return ArrayOf(p.record->stepDisplacement, p.record->stepCount + 1); },
        "Pile-top displacement after steps 0..step_count, m, as the last analysis left it (read-only).");
    problem.def_property_readonly(
        "results_valid", [](const PyProblem& p) { return p.record->resultsValid; },
        "True while step_displacements hold a completed analysis of the current input.");
    // The list holds `self`, so it keeps the problem alive even when the caller drops it, and it
    // asks the problem for the count at each use.
    problem.def_property_readonly(
        "layers", [](py::object self) { return LayerList{self}; }, "The layers in use, as objects and as arrays.");
    problem.def_property_readonly(
        "steps", [](py::object self) { return StepList{self}; }, "The loading steps 0..step_count.");

    py::class_<LayerList> layers(m, "Layers", "The layers in use, top down; each property also as an array.");
    layers.def("__len__", [](const LayerList& l) { return l.owner.cast<PyProblem&>().record->layerCount; });
    layers.def("__getitem__", [](const LayerList& l, py::ssize_t i) {
        return LayerView{l.owner, SequenceIndex(i, l.owner.cast<PyProblem&>().record->layerCount, "layer")};
    });
    // The views are made up front from the count at this moment, so changing layer_count inside a
    // loop does not disturb the iteration. A view whose layer has gone out of use raises when its
    // values are read.
    layers.def("__iter__", [](const LayerList& l) {
        py::list views;
        for (int i = 0; i < l.owner.cast<PyProblem&>().record->layerCount; ++i) views.append(LayerView{l.owner, i});
        return py::iter(views);
    });
    layers.def("__repr__", [](const LayerList& l) {
        return "<kst99.Layers of " + std::to_string(l.owner.cast<PyProblem&>().record->layerCount) + " layers>";
    });
    static const char* const kLayerDocs[] = {
        "Thickness h, m (at least 0.001).",
        "Shear strength c without lateral stress, kN/m^2 (at least 0).",
        "Effective unit weight w, kN/m^3 (at least 0).",
        "Ratio f of shear strength to vertical effective stress (at least 0).",
        "Quake q: displacement at which the shear stress reaches its maximum, m (at least 0.001).",
    };
    py::class_<LayerView> layer(m, "Layer", "One soil layer of a problem, seen through it.");
    // Answers from the view itself without the check in Problem_(), so it also works for a layer
    // no longer in use.
    layer.def_property_readonly(
        "number", [](const LayerView& v) { return v.index + 1; }, "Layer number, 1 at the top.");
    layer.def("__repr__", [](const LayerView& v) {
        const Problem& r = *v.Problem_().record;
        std::string text = "kst99.Layer(number=" + std::to_string(v.index + 1);
        // Slots takes a non-const record; the cast serves that signature, and the values are
        // merely read here.
        for (int k = 0; k < 5; ++k)
            text +=
                std::string(", ") + kLayerNames[k] + "=" + FormatGeneral(Slots(const_cast<Problem&>(r), k)[v.index]);
        return text + ")";
    });
    // Registers a property on both classes: for k = 1, layers.shear_strength is an array over the
    // layers in use and layer.shear_strength the number of one layer. k is captured by value,
    // since the loop variable is gone when the lambdas run.
    for (int k = 0; k < 5; ++k) {
        layers.def_property(
            kLayerNames[k],
            [k](const LayerList& l) {
                Problem& r = *l.owner.cast<PyProblem&>().record;
                return ArrayOf(Slots(r, k), r.layerCount);
            },
            [k](const LayerList& l, py::handle v) {
                PyProblem& p = l.owner.cast<PyProblem&>();
                SetRealArray(
                    p, Slots(*p.record, k), p.record->layerCount, v, std::string("layers.") + kLayerNames[k],
                    [k](int i) { return LayerWhat(k, i); }, kLayerRules[k]);
            },
            (std::string(kLayerDocs[k]) + " One value per layer in use (read-only copy; assign a whole sequence).")
                .c_str());
        layer.def_property(
            kLayerNames[k], [k](const LayerView& v) { return Slots(*v.Problem_().record, k)[v.index]; },
            [k](const LayerView& v, py::handle value) {
                PyProblem& p = v.Problem_();
                SetReal(p, Slots(*p.record, k)[v.index], value, LayerWhat(k, v.index), kLayerRules[k]);
            },
            kLayerDocs[k]);
    }

    py::class_<StepList> steps(m, "Steps", "The loading steps 0..step_count.");
    // Step 0 is included, so a step_count of 20 gives a length of 21; steps[0] is step 0 and
    // steps[-1] the last step.
    steps.def("__len__", [](const StepList& s) { return s.owner.cast<PyProblem&>().record->stepCount + 1; });
    steps.def("__getitem__", [](const StepList& s, py::ssize_t i) {
        return StepView{s.owner, SequenceIndex(i, s.owner.cast<PyProblem&>().record->stepCount + 1, "step")};
    });
    steps.def("__iter__", [](const StepList& s) {
        py::list views;
        for (int i = 0; i <= s.owner.cast<PyProblem&>().record->stepCount; ++i) views.append(StepView{s.owner, i});
        return py::iter(views);
    });
    steps.def("__repr__", [](const StepList& s) {
        return "<kst99.Steps 0.." + std::to_string(s.owner.cast<PyProblem&>().record->stepCount) + ">";
    });
    py::class_<StepView> step(m, "Step", "One loading step of a problem, seen through it.");
    step.def_property_readonly(
        "number", [](const StepView& v) { return v.step; }, "Step number, 0..step_count.");
    // Setting one force goes through SetReal and so clears the results of the whole problem and
    // raises its revision, as assigning the array does. A view of a step no longer in use is
    // refused before the value is looked at.
    step.def_property(
        "force", [](const StepView& v) { return v.Problem_().record->stepForce[v.step]; },
        [](const StepView& v, py::handle value) {
            PyProblem& p = v.Problem_();
            SetReal(p, p.record->stepForce[v.step], value, StepWhat(v.step), ClampStepForce);
        },
        "Top force F, kN; positive pushes down, negative is tension.");
    // Reads the record as it stands; whether the number comes from a completed analysis of the
    // present input is told by results_valid.
    step.def_property_readonly(
        "displacement", [](const StepView& v) { return v.Problem_().record->stepDisplacement[v.step]; },
        "Pile-top displacement after the step, m, as the last analysis left it.");
    step.def("__repr__", [](const StepView& v) {
        const Problem& r = *v.Problem_().record;
        return "kst99.Step(number=" + std::to_string(v.step) + ", force=" + FormatGeneral(r.stepForce[v.step]) +
               ", displacement=" + FormatGeneral(r.stepDisplacement[v.step]) + ")";
    });

    // strict stays with the problem returned, so it applies to the corrections of the file and to
    // later assignments alike.
    m.def("read", &ReadPath, py::arg("path"), py::kw_only(), py::arg("strict") = false,
          "Reads a data file as the batch reads it: corrections warn with CorrectionWarning (strict: refused\n"
          "with InputError), a file that is not a data file raises DataFileError, one that cannot be read OSError.");
}

}  // namespace kst::python
