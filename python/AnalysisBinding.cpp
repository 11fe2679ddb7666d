// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// analyse, analyse_many and the Result: the analysis runs on a copy of the
// record with the interpreter's lock released, and its results reach Python
// as numpy arrays that share the result's own storage.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProblemBinding.h"
#include "analysis/AnalysisWork.h"
#include "analysis/PileResults.h"
#include "analysis/RunAnalysis.h"
#include "model/NumberText.h"

namespace py = pybind11;

namespace kst::python {
namespace {

// The rows of one result's [step, node] and [step, element] arrays: the bulk
// of its storage, reused from result to result through RowsPool, so that an
// analysis writes into memory already at hand instead of fresh pages.
struct Rows {
    // Stored row after row: with 100 steps and 1000 elements the two node arrays hold 101 x 1001
    // doubles and the four element arrays 101 x 1000, together 4,849,616 bytes.
    std::vector<double> nodeDisplacement, axialForce;                     // rows x nodes
    std::vector<double> springForce, unitFriction, mobilised, springSet;  // rows x elements
    // Counts capacity, not size: Analyse shrinks the vectors when a run stops early, which keeps
    // the memory allocated, and the pool has to account for what is really held.
    std::size_t Bytes() const {
        return (nodeDisplacement.capacity() + axialForce.capacity() + springForce.capacity() + unitFriction.capacity() +
                mobilised.capacity() + springSet.capacity()) *
               sizeof(double);
    }
};

// Rows given back by results that ended, up to kHeldBytes of them.
class RowsPool {
public:
    // Hands out the storage given back last, or an empty Rows when none is held. Old numbers are
    // still in the vectors, so the taker has to overwrite whatever it will show. What is
    // subtracted here equals what Give added, because nothing touches a Rows while it waits in
    // free_.
    std::unique_ptr<Rows> Take() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return std::make_unique<Rows>();
        std::unique_ptr<Rows> rows = std::move(free_.back());
        free_.pop_back();
        held_ -= rows->Bytes();
        return rows;
    }
    // Storage that would lift the total above kHeldBytes is not kept and is freed with the
    // pointer. At about 4.6 MiB for a result of 100 steps and 1000 elements, 13 of that size fit
    // (63,045,008 of 67,108,864 bytes) and a fourteenth is dropped.
    void Give(std::unique_ptr<Rows> rows) {
        const std::size_t bytes = rows->Bytes();
        std::lock_guard lock(mutex_);
        if (held_ + bytes > kHeldBytes) return;
        held_ += bytes;
        free_.push_back(std::move(rows));
    }

private:
    static constexpr std::size_t kHeldBytes = std::size_t{64} << 20;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Rows>> free_;
    std::size_t held_ = 0;
};
RowsPool& Pool() {
    static RowsPool* pool = new RowsPool;  // outlives every result
    return *pool;
}

// What one analysis gave, in plain storage that its arrays point into.
// Rows are steps 0..lastStep (row 0 is the unloaded pile the analysis starts
// from); columns are nodes 0..n or elements 1..n (column 0 is element 1).
struct PyResult {
    // Stays at one address for the life of the result: Analyse works on it through a reference and
    // _report_input hands out its raw pointer, as it does for summary.
    std::unique_ptr<Problem> record = std::make_unique<Problem>();  // the problem as analysed, its results included
    std::unique_ptr<AnalysisSummary> summary = std::make_unique<AnalysisSummary>();
    // Identity tells which problem the result belongs to, revision which state of its input.
    // is_current and _report_input compare both, StoreResults the revision.
    std::uint64_t problemIdentity = 0;
    std::uint64_t problemRevision = 0;
    std::vector<std::string> messages;
    // rows is lastStep + 1 and nodes is elements + 1. The view helpers take their shapes from
    // these three, so the vectors must have matching lengths by the time Analyse returns.
    int rows = 0;
    int nodes = 0;
    int elements = 0;

    std::vector<double> force, displacement, pointForce, shaftForce;
    std::vector<std::int32_t> passes, pointState;
    std::vector<bool> converged;
    std::vector<double> depth, elementTop, elementBottom;
    std::vector<std::int32_t> elementLayer;
    // Must stay declared ahead of the six references below: members are initialised in declaration
    // order, and the references bind to the vectors inside this Rows. They hold for the life of
    // the result because rowStorage is not replaced before the destructor.
    std::unique_ptr<Rows> rowStorage = Pool().Take();
    std::vector<double>& nodeDisplacement = rowStorage->nodeDisplacement;
    std::vector<double>& axialForce = rowStorage->axialForce;
    std::vector<double>& springForce = rowStorage->springForce;
    std::vector<double>& unitFriction = rowStorage->unitFriction;
    std::vector<double>& mobilised = rowStorage->mobilised;
    std::vector<double>& springSet = rowStorage->springSet;
    std::vector<std::int8_t> springState;  // rows x elements
    PileCapacity capacity{};
    std::vector<std::string> advice;

    PyResult() = default;
    // The references and the numpy views point at this object's own storage, so it is neither
    // copied nor moved.
    PyResult(const PyResult&) = delete;
    PyResult& operator=(const PyResult&) = delete;
    // An array made by View holds a reference to the Result, so this runs after the last of them
    // is gone, and none still looks at the rows when another result takes them.
    ~PyResult() { Pool().Give(std::move(rowStorage)); }
};

// Scratch of one thread, reused by every analysis it makes.
struct Scratch {
    AnalysisWork work;
    StepResults step;
};
// The scratch is made at the thread's first analysis and freed when the thread ends. A calling
// thread keeps it from one analyse call to the next, whereas the pool threads of AnalyseMany are
// started per call and begin with a new one. Its contents last until the next analysis on the same
// thread, so whatever a result needs has to be copied out.
Scratch& ThreadScratch() {
    thread_local std::unique_ptr<Scratch> scratch = std::make_unique<Scratch>();
    return *scratch;
}

// Copies each solved step out of the work record into the result's rows.
class ResultObserver final : public AnalysisObserver {
public:
    // Holds references, so the record, the scratch and the result must outlive it; Analyse keeps
    // it as a local for one run. `problem` is the result's own record, which RunAnalysis also
    // works on.
    ResultObserver(const Problem& problem, Scratch& scratch, PyResult& result)
        : problem_(problem), scratch_(scratch), result_(result) {}

    // In the batch's words: the step the message arose in, then the message.
    void ShowAnalysisMessage(const char* text) override {
        // Trailing line ends go, since the message becomes one item of a list. The step number is
        // read from the record at the moment of the call: with resultStepCount at 7, "no
        // equilibrium\n" is kept as "step 7: no equilibrium".
        std::string message(text);
        while (!message.empty() && message.back() == '\n') message.pop_back();
        result_.messages.push_back("step " + std::to_string(problem_.resultStepCount) + ": " + message);
    }

    // TakeStepResults fills the thread's StepResults from the work record, and the rest copies it
    // into row `step` of the result's arrays. Analyse must have sized them for steps 0..stepCount
    // before the run, as nothing but the geometry is allocated here. With 1000 elements, step 2
    // starts at index 2 x 1001 = 2002 in the node arrays and at 2 x 1000 = 2000 in the element
    // arrays.
    void StepSolved(int step) override {
        StepResults& s = scratch_.step;
        TakeStepResults(problem_, scratch_.work, step, s);
        PyResult& r = result_;
        const std::size_t nodes = r.nodes;
        const std::size_t elements = r.elements;
        // Depths and layers per element are taken from the first solved step and not again. The
        // flag also tells Analyse whether it has to work them out itself.
        if (!geometry_) {
            r.elementTop.assign(s.elementTop, s.elementTop + elements);
            r.elementBottom.assign(s.elementBottom, s.elementBottom + elements);
            r.elementLayer.assign(s.elementLayer, s.elementLayer + elements);
            geometry_ = true;
        }
        r.pointForce[step] = s.pointForce;
        r.shaftForce[step] = s.shaftForce;
        r.pointState[step] = s.pointState;
        std::copy(s.nodeDisplacement, s.nodeDisplacement + nodes, r.nodeDisplacement.begin() + step * nodes);
        std::copy(s.nodeAxialForce, s.nodeAxialForce + nodes, r.axialForce.begin() + step * nodes);
        const std::size_t at = step * elements;
        std::copy(s.shaftSpringForce, s.shaftSpringForce + elements, r.springForce.begin() + at);
        std::copy(s.unitFriction, s.unitFriction + elements, r.unitFriction.begin() + at);
        std::copy(s.mobilised, s.mobilised + elements, r.mobilised.begin() + at);
        std::copy(s.set, s.set + elements, r.springSet.begin() + at);
        for (std::size_t e = 0; e < elements; ++e) r.springState[at + e] = static_cast<std::int8_t>(s.state[e]);
    }
    // Nothing is left to do at the end of a run: the outcome and the last step reach the result
    // through the AnalysisSummary given to RunAnalysis.
    void AnalysisAbandoned() override {}
    void AnalysisCompleted() override {}

    bool HasGeometry() const { return geometry_; }

private:
    const Problem& problem_;
    Scratch& scratch_;
    PyResult& result_;
    bool geometry_ = false;
};

// Analyses `result.record` (a copy of the problem) on this thread; no Python is touched.
void Analyse(PyResult& r) {
    Scratch& scratch = ThreadScratch();
    Problem& problem = *r.record;
    // Set before the run, because StepSolved reads both as its row lengths.
    r.nodes = problem.elementCount + 1;
    r.elements = problem.elementCount;
    // Room for a complete run with row 0 included: 20 steps give 21 rows. The surplus is cut off
    // below if the analysis stops early.
    const std::size_t steps = problem.stepCount + 1;
    r.pointForce.assign(steps, 0.0);
    r.shaftForce.assign(steps, 0.0);
    r.pointState.assign(steps, 0);
    // Every solved step writes its row in full; row 0, the unloaded pile, is zero.
    for (auto* rows : {&r.nodeDisplacement, &r.axialForce}) {
        // The vectors come from the pool, so resize may leave an earlier result's numbers in
        // place. Clearing row 0 is enough, since rows beyond the last solved step are cut off at
        // the end.
        rows->resize(steps * r.nodes);
        std::fill_n(rows->begin(), r.nodes, 0.0);
    }
    for (auto* rows : {&r.springForce, &r.unitFriction, &r.mobilised, &r.springSet}) {
        rows->resize(steps * r.elements);
        std::fill_n(rows->begin(), r.elements, 0.0);
    }
    r.springState.assign(steps * r.elements, 0);

    ResultObserver observer(problem, scratch, r);
    RunAnalysis(problem, scratch.work, observer, r.summary.get());
    const AnalysisSummary& summary = *r.summary;
    // An analysis of 20 steps that fails in step 13 has lastStep 12 and so 13 rows, steps 0 to 12.
    r.rows = summary.lastStep + 1;
    // Copied out of the scratch, which the next analysis on this thread overwrites.
    r.depth.assign(scratch.work.nodeDepth, scratch.work.nodeDepth + r.nodes);
    r.capacity = EvaluateCapacity(problem, scratch.work);
    if (!observer.HasGeometry()) {
        // No step was solved: the elements from the nodes, their layers from
        // the capacity's count of elements per layer, which follow one another down.
        r.elementTop.assign(r.depth.begin(), r.depth.end() - 1);
        // Node depths of 0, 1, 2, 3 give the tops 0, 1, 2 and the bottoms 1, 2, 3.
        r.elementBottom.assign(r.depth.begin() + 1, r.depth.end());
        r.elementLayer.clear();
        // Layers with 3 and 5 elements give 1, 1, 1, 2, 2, 2, 2, 2.
        for (int k = 0; k < r.capacity.layerCount; ++k)
            r.elementLayer.insert(r.elementLayer.end(), r.capacity.layerElements[k], k + 1);
        // Brings the list to one entry per element: a shortfall is filled with the last layer's
        // number, a surplus is cut.
        r.elementLayer.resize(r.elements, r.capacity.layerCount);
    }
    r.advice = MeshAdvice(problem);

    r.force.assign(problem.stepForce, problem.stepForce + r.rows);
    r.displacement.assign(problem.stepDisplacement, problem.stepDisplacement + r.rows);
    r.passes.assign(summary.passes, summary.passes + r.rows);
    r.converged.resize(r.rows);
    for (int step = 0; step < r.rows; ++step) r.converged[step] = !StepNotConverged(summary, step);
    // Trims the arrays to the computed rows so that their lengths agree with the view shapes.
    // Whole rows go from the end, so the others stay where they are. Nothing may resize these
    // vectors afterwards: a reallocation would leave numpy views pointing at freed memory.
    for (auto* rows : {&r.pointForce, &r.shaftForce}) rows->resize(r.rows);
    r.pointState.resize(r.rows);
    for (auto* rows : {&r.nodeDisplacement, &r.axialForce}) rows->resize(r.rows * r.nodes);
    for (auto* rows : {&r.springForce, &r.unitFriction, &r.mobilised, &r.springSet}) rows->resize(r.rows * r.elements);
    r.springState.resize(r.rows * r.elements);
}

// A result made for `problem` as it stands now, ready to be analysed.
std::unique_ptr<PyResult> ResultFor(const PyProblem& problem) {
    // Copy, identity and revision are taken together while the interpreter's lock is held, so the
    // two numbers describe exactly the input in the copy. From here on the analysis does not need
    // the PyProblem, which Python code may change meanwhile.
    auto result = std::make_unique<PyResult>();
    *result->record = *problem.record;
    result->problemIdentity = problem.identity;
    result->problemRevision = problem.revision;
    return result;
}

// Gives the problem its results, as Calculate gives them to the window's
// record, unless its input changed while the analysis ran.
void StoreResults(PyProblem& problem, const PyResult& result) {
    // If a setter raised the revision from 5 to 6 during the run, the displacements belong to the
    // old input and the problem does not get them; the Result still has them. The interpreter's
    // lock must be held, as the setters change the same record under it.
    if (problem.revision != result.problemRevision) return;
    Problem& record = *problem.record;
    const Problem& analysed = *result.record;
    std::copy(std::begin(analysed.stepDisplacement), std::end(analysed.stepDisplacement), record.stepDisplacement);
    // pointQuake is an input, yet it is copied back too, so the problem ends with the value in the
    // analysed record. The revision is left alone, which keeps the new result current.
    record.pointQuake = analysed.pointQuake;
    record.resultStepCount = analysed.resultStepCount;
    record.resultsValid = analysed.resultsValid;
}

// A read-only numpy array over `data`, kept alive by `owner` (the Result).
template <typename T>
py::array View(py::handle owner, const T* data, std::vector<py::ssize_t> shape) {
    // Empty strides mean a contiguous array in row order, the way Analyse lays out the rows.
    // Passing `owner` as the base makes numpy share `data` instead of copying it, and the array's
    // reference to the owner keeps the memory alive after the caller drops the Result.
    py::array array(py::dtype::of<T>(), shape, {}, data, owner);
    array.attr("flags").attr("writeable") = false;
    return array;
}
// A vector<bool> packs its flags into bits and has no array of bool to point at, so this one is a
// copy and needs no owner. The flag is cleared last because mutable_data refuses a read-only
// array.
py::array BoolView(const std::vector<bool>& values) {
    py::array_t<bool> array(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), array.mutable_data());
    array.attr("flags").attr("writeable") = false;
    return array;
}

// Number of processors this process may run on.
int UsableProcessors() {
    cpu_set_t set;
    // The affinity mask can hold fewer processors than the machine has, for example 4 of 16 for a
    // pinned process. If it cannot be read, the hardware count is used, which may be 0 for unknown
    // and is then raised to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Copies under the interpreter's lock, analyses without it and stores under it again. `problem`
// stays usable across the gap because the caller's argument holds the object, and the part without
// the lock works on `result` alone.
py::object AnalyseOne(py::handle object) {
    PyProblem& problem = ProblemOf(object, "problem");
    std::unique_ptr<PyResult> result = ResultFor(problem);
    {
        py::gil_scoped_release release;
        Analyse(*result);
    }
    StoreResults(problem, *result);
    return py::cast(std::move(result));
}

py::list AnalyseMany(py::iterable problems, py::object jobs) {
    // References of its own are kept because `problems` may be a generator whose items nobody else
    // holds, and StoreResults needs the objects again at the end.
    std::vector<py::object> objects;
    for (py::handle item : problems) objects.push_back(py::reinterpret_borrow<py::object>(item));
    std::vector<std::unique_ptr<PyResult>> results;
    results.reserve(objects.size());
    // The whole input is checked and copied before an analysis starts, so an item that is not a
    // Problem fails at once, named by its position such as problems[2]. A problem listed twice
    // gets two results.
    for (std::size_t i = 0; i < objects.size(); ++i)
        results.push_back(ResultFor(ProblemOf(objects[i], ("problems[" + std::to_string(i) + "]").c_str())));
    int threads = UsableProcessors();
    if (!jobs.is_none()) {
        // bool is a subclass of int in Python, so True would otherwise pass as 1.
        if (PyBool_Check(jobs.ptr()) || !PyLong_Check(jobs.ptr()))
            Raise(Errors().inputTypeError, "jobs must be an integer or None");
        const long long n = jobs.cast<long long>();
        if (n < 1) Raise(Errors().inputError, "jobs must be at least 1, not " + std::to_string(n));
        // The cap bounds the number of threads and makes the cast to int fit: 5000 becomes 1024.
        threads = static_cast<int>(std::min<long long>(n, 1024));
    }
    // No more threads than problems: 8 jobs for 3 problems start 3. An empty input gives 0, which
    // takes the single-thread branch, where the loop ends at once and the returned list is empty.
    threads = static_cast<int>(std::min<std::size_t>(threads, results.size()));
    std::exception_ptr failure;
    {
        py::gil_scoped_release release;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        std::exception_ptr firstFailure;
        std::atomic_flag failureTaken = ATOMIC_FLAG_INIT;
        // A worker draws the next index and analyses that result in place, so the results stay in
        // input order however the work is spread. The counter may run past the size, which ends
        // the loop of the worker that drew it. No Python object may be touched in here, as the
        // interpreter's lock is released.
        auto worker = [&] {
            try {
                for (std::size_t i; !failed && (i = next++) < results.size();) Analyse(*results[i]);
            } catch (...) {
                // An exception that leaves a thread's function ends the process, so it is carried
                // over instead. The other workers finish the analysis they are in and take no new
                // one. test_and_set returns false to one thread alone, so firstFailure has a
                // single writer, and it is read after the joins.
                failed = true;
                if (!failureTaken.test_and_set()) firstFailure = std::current_exception();
            }
        };
        if (threads <= 1) {
            // Runs on the calling thread, whose scratch then serves later calls as well.
            worker();
        } else {
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t) pool.emplace_back(worker);
            for (std::thread& t : pool) t.join();
        }
        failure = firstFailure;
    }
    // Rethrown once the interpreter's lock is held again, which turning it into a Python exception
    // needs. Nothing has been stored yet, so after a failure no problem of the batch has received
    // results.
    if (failure) std::rethrow_exception(failure);
    py::list list;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The revision is compared per problem, so one whose input changed meanwhile is passed
        // over while the others get their results.
        StoreResults(objects[i].cast<PyProblem&>(), *results[i]);
        list.append(py::cast(std::move(results[i])));
    }
    return list;
}

std::string OutcomeName(const PyResult& r) {
    return r.summary->outcome == AnalysisOutcome::Completed ? "completed" : "abandoned";
}

}  // namespace

// The array properties take `self` as a py::object rather than a PyResult&, because View needs the
// Python object itself as the array's base.
void BindAnalysis(py::module_& m) {
    py::class_<PileCapacity>(m, "Capacity", "What the pile can carry at its element count, from the input alone; kN.")
        .def_readonly("shaft_down", &PileCapacity::shaftDown, "Sum of the shaft capacities downward, kN.")
        .def_readonly("shaft_up", &PileCapacity::shaftUp, "Sum of the shaft capacities upward, kN.")
        .def_readonly("point", &PileCapacity::point, "Point resistance, kN.")
        .def_readonly("compression", &PileCapacity::compression, "shaft_down + point, kN.")
        .def_readonly("tension", &PileCapacity::tension, "shaft_up, kN.")
        .def_property_readonly(
            "layer_share",
            [](const PileCapacity& c) {
                // A new array at each access; it is a copy, so writing to it leaves the capacity
                // as it is.
                py::array_t<double> a(c.layerCount);
                std::copy(c.layerShare, c.layerShare + c.layerCount, a.mutable_data());
                return a;
            },
            "Each layer's share of shaft_down, 0..1 (all 0 when shaft_down is 0).")
        .def_property_readonly(
            "layer_elements",
            [](const PileCapacity& c) {
                py::array_t<std::int32_t> a(c.layerCount);
                std::copy(c.layerElements, c.layerElements + c.layerCount, a.mutable_data());
                return a;
            },
            "Number of elements that take each layer.")
        .def("__repr__", [](const PileCapacity& c) {
            return "kst99.Capacity(compression=" + FormatGeneral(c.compression) +
                   ", tension=" + FormatGeneral(c.tension) + ", shaft_down=" + FormatGeneral(c.shaftDown) +
                   ", shaft_up=" + FormatGeneral(c.shaftUp) + ", point=" + FormatGeneral(c.point) + ")";
        });

    py::class_<PyResult> result(m, "Result", R"(What one analysis gave.

Per step (steps 0..last_step; step 0 is the unloaded pile, not computed):
force (kN), displacement (m, of the pile top), passes, converged,
point_force (kN), shaft_force_total (kN), point_state.
Per node, [step, node] for nodes 0..n from the top: node_displacement (m),
axial_force (kN, compression positive); depth (m) is per node alone.
Per element, [step, element] for elements 1..n (column 0 is element 1):
shaft_force (kN), unit_friction (kN/m^2), mobilised (-1..1), state
(0 elastic, +1 slipping down, -1 slipping up), set (m, permanent set);
element_top, element_bottom (m) and element_layer are per element alone.
Arrays are read-only views into the result.)");
    // The shape helpers pass `self` on as the owner. `values` must be a vector inside that same
    // result, since `self` is what keeps its memory alive.
    auto steps1 = [](py::object self, const auto& values) {
        const PyResult& r = self.cast<const PyResult&>();
        return View(self, values.data(), {r.rows});
    };
    result.def_property_readonly("outcome", &OutcomeName,
                                 "'completed', or 'abandoned' when a step found no equilibrium.");
    result.def_property_readonly(
        "last_step", [](const PyResult& r) { return r.summary->lastStep; },
        "The last step computed: step_count when completed, the one before the failing step when abandoned.");
    // Converted to a new Python list at each access, so changing that list does not change the
    // result.
    result.def_readonly("messages", &PyResult::messages, "The analysis's messages, each after its step.");
    result.def_readonly("capacity", &PyResult::capacity, "What the pile can carry (kst99.Capacity).");
    result.def_readonly("mesh_advice", &PyResult::advice, "Advice on the element count, in the batch's words.");
    result.def_property_readonly(
        "force", [steps1](py::object self) { return steps1(self, self.cast<const PyResult&>().force); },
        "Top force of each step, kN.");
    result.def_property_readonly(
        "displacement", [steps1](py::object self) { return steps1(self, self.cast<const PyResult&>().displacement); },
        "Pile-top displacement after each step, m.");
    result.def_property_readonly(
        "passes", [steps1](py::object self) { return steps1(self, self.cast<const PyResult&>().passes); },
        "Passes of the status iteration in each step (0 for step 0; 1001: not converged).");
    result.def_property_readonly(
        "converged", [](py::object self) { return BoolView(self.cast<const PyResult&>().converged); },
        "Whether each step settled within the pass limit.");
    result.def_property_readonly(
        "point_force", [steps1](py::object self) { return steps1(self, self.cast<const PyResult&>().pointForce); },
        "Force of the point spring in each step, kN (never negative).");
    result.def_property_readonly(
        "shaft_force_total",
        [steps1](py::object self) { return steps1(self, self.cast<const PyResult&>().shaftForce); },
        "Sum of the shaft spring forces in each step, kN.");
    result.def_property_readonly(
        "point_state", [steps1](py::object self) { return steps1(self, self.cast<const PyResult&>().pointState); },
        "State of the point in each step: 0 elastic, +1 resistance reached, -1 separated.");
    result.def_property_readonly(
        "depth",
        [](py::object self) {
            const PyResult& r = self.cast<const PyResult&>();
            return View(self, r.depth.data(), {r.nodes});
        },
        "Depth of each node below the pile top, m.");
    auto perElement = [](py::object self, const auto& values) {
        const PyResult& r = self.cast<const PyResult&>();
        return View(self, values.data(), {r.elements});
    };
    result.def_property_readonly(
        "element_top",
        [perElement](py::object self) { return perElement(self, self.cast<const PyResult&>().elementTop); },
        "Depth of the top of each element, m.");
    result.def_property_readonly(
        "element_bottom",
        [perElement](py::object self) { return perElement(self, self.cast<const PyResult&>().elementBottom); },
        "Depth of the bottom of each element, m.");
    result.def_property_readonly(
        "element_layer",
        [perElement](py::object self) { return perElement(self, self.cast<const PyResult&>().elementLayer); },
        "Layer number (1..layer_count) that each element takes.");
    auto byNode = [](py::object self, const std::vector<double>& values) {
        const PyResult& r = self.cast<const PyResult&>();
        return View(self, values.data(), {r.rows, r.nodes});
    };
    result.def_property_readonly(
        "node_displacement",
        [byNode](py::object self) { return byNode(self, self.cast<const PyResult&>().nodeDisplacement); },
        "Displacement of each node after each step, m, [step, node].");
    result.def_property_readonly(
        "axial_force", [byNode](py::object self) { return byNode(self, self.cast<const PyResult&>().axialForce); },
        "Axial force at each node after each step, kN, compression positive, [step, node].");
    auto byElement = [](py::object self, const auto& values) {
        const PyResult& r = self.cast<const PyResult&>();
        return View(self, values.data(), {r.rows, r.elements});
    };
    result.def_property_readonly(
        "shaft_force",
        [byElement](py::object self) { return byElement(self, self.cast<const PyResult&>().springForce); },
        "Force of each shaft spring, kN, positive resisting downward movement, [step, element].");
    result.def_property_readonly(
        "unit_friction",
        [byElement](py::object self) { return byElement(self, self.cast<const PyResult&>().unitFriction); },
        "Shaft friction of each element, kN/m^2, [step, element].");
    result.def_property_readonly(
        "mobilised", [byElement](py::object self) { return byElement(self, self.cast<const PyResult&>().mobilised); },
        "Share of each spring's capacity in its force's direction, -1..1, [step, element].");
    result.def_property_readonly(
        "state", [byElement](py::object self) { return byElement(self, self.cast<const PyResult&>().springState); },
        "State of each shaft spring: 0 elastic, +1 slipping down, -1 slipping up, [step, element].");
    result.def_property_readonly(
        "set", [byElement](py::object self) { return byElement(self, self.cast<const PyResult&>().springSet); },
        "Permanent set of each shaft spring at the time of the step, m, [step, element].");
    result.def(
        "is_current",
        [](const PyResult& r, py::handle object) {
            const PyProblem& problem = ProblemOf(object, "problem");
            // Identity alone would miss a later change, and revision alone would mix up two
            // problems that have changed equally often.
            return problem.identity == r.problemIdentity && problem.revision == r.problemRevision;
        },
        py::arg("problem"), "Whether this result is of `problem` as it stands now.");
    // Hands the analysed record and its summary to native code once the result is known to match
    // the problem's present input. Identity is compared first, because revisions of different
    // problems say nothing about each other.
    result.def("_report_input", [](const PyResult& r, py::handle object) {
        const PyProblem& problem = ProblemOf(object, "problem");
        if (problem.identity != r.problemIdentity)
            Raise(Errors().staleResultError, "the result is not one of this problem");
        if (problem.revision != r.problemRevision)
            Raise(Errors().staleResultError, "the problem changed since it was analysed; analyse it again");
        // The capsules hold plain pointers without a destructor: the result goes on owning both
        // objects and must be kept alive while a capsule is in use. Whoever unpacks one has to ask
        // for the same name.
        return py::make_tuple(py::capsule(r.record.get(), "kst99.Problem"),
                              py::capsule(r.summary.get(), "kst99.AnalysisSummary"));
    });
    result.def("__repr__", [](const PyResult& r) {
        return "<kst99.Result " + OutcomeName(r) + ", last_step=" + std::to_string(r.summary->lastStep) +
               ", top displacement " + FormatGeneral(r.displacement.empty() ? 0.0 : r.displacement.back()) + " m, " +
               std::to_string(r.elements) + " elements>";
    });

    m.def("analyse", &AnalyseOne, py::arg("problem"),
          "Analyses the problem (without holding the interpreter's lock) and returns its Result. The problem\n"
          "keeps the displacements, as after Calculate, unless its input changed meanwhile.");
    m.def("analyse_many", &AnalyseMany, py::arg("problems"), py::kw_only(), py::arg("jobs") = py::none(),
          "Analyses every problem, `jobs` at a time (None: every usable processor), and returns their results\n"
          "in input order; each is the one analyse would give.");
}

}  // namespace kst::python
