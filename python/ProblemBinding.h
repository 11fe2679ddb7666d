// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The Python side of one problem record: the record itself, whether it
// refuses values that need correction, and what lets a result tell whether it
// still belongs to the record's input.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>

#include "model/Problem.h"

namespace kst::python {

struct PyProblem {
    std::unique_ptr<Problem> record = std::make_unique<Problem>();
    bool strict = false;
    // Distinct for every problem object made in this process.
    std::uint64_t identity = 0;
    // Counts the changes of the input; a result remembers the one it analysed.
    std::uint64_t revision = 0;
};

// A new identity for a problem object.
std::uint64_t NextProblemIdentity();

// The module's exception and warning classes, made once at import.
struct ModuleErrors {
    pybind11::object error;              // kst99.Error
    pybind11::object inputError;         // kst99.InputError (ValueError)
    pybind11::object inputTypeError;     // kst99.InputTypeError (TypeError)
    pybind11::object dataFileError;      // kst99.DataFileError (ValueError)
    pybind11::object staleResultError;   // kst99.StaleResultError (ValueError)
    pybind11::object correctionWarning;  // kst99.CorrectionWarning (UserWarning)
};
ModuleErrors& Errors();

// Raises `type` with `message` (UTF-8).
[[noreturn]] void Raise(const pybind11::object& type, const std::string& message);

// Tells a correction: a CorrectionWarning, or InputError under strict.
// Raises error_already_set when the warning is turned into an error.
void TellCorrection(const PyProblem& problem, const std::string& note);

// The Python problem class, its layer and step views, read and write.
void BindProblem(pybind11::module_& module);

// analyse, analyse_many and the Result class.
void BindAnalysis(pybind11::module_& module);

// The Python problem object held by `object`; InputTypeError when it is no problem.
PyProblem& ProblemOf(pybind11::handle object, const char* argument);

}  // namespace kst::python
