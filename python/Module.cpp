// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// The module kst99._core: the problem, the analysis and their results on the
// engine without Qt. The package kst99 (kst99/__init__.py) exports it.
#include <pybind11/pybind11.h>

#include "ProblemBinding.h"
#include "model/CodePage.h"

namespace py = pybind11;

namespace {

// Creates an exception class, publishes it as an attribute of the module and returns it for
// Errors(). `bases` may be one class or a tuple of classes. The qualified name makes a traceback
// show kst99.InputError rather than the name of the extension module.
py::object NewError(py::module_& m, const char* name, py::object bases, const char* doc) {
    const std::string qualified = std::string("kst99.") + name;
    py::object type =
        py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr));
    // A null result means that Python has already set an error, which is passed on.
    if (!type) throw py::error_already_set();
    m.attr(name) = type;
    return type;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    using kst::python::Errors;
    m.doc() = "KST99: the axially loaded pile, its analysis and its data file.";
    m.attr("__version__") = KST99_VERSION_TEXT;
    auto& errors = Errors();
    // Error comes first because its class goes into the base tuples below. The four errors that
    // follow pair it with a built-in class, so "except ValueError" catches an InputError too.
    errors.error =
        NewError(m, "Error", py::reinterpret_borrow<py::object>(PyExc_Exception), "Base class of the errors of kst99.");
    errors.inputError = NewError(m, "InputError", py::make_tuple(errors.error, py::handle(PyExc_ValueError)),
                                 "A value that cannot be used: refused under strict, or an array of the wrong length.");
    errors.inputTypeError = NewError(m, "InputTypeError", py::make_tuple(errors.error, py::handle(PyExc_TypeError)),
                                     "A value of the wrong type.");
    errors.dataFileError = NewError(m, "DataFileError", py::make_tuple(errors.error, py::handle(PyExc_ValueError)),
                                    "A file or text that is not a KST99 data file.");
    errors.staleResultError =
        NewError(m, "StaleResultError", py::make_tuple(errors.error, py::handle(PyExc_ValueError)),
                 "A result used with a problem it is not the result of, or one that changed since.");
    // Derived from UserWarning and not from Error: where a filter turns the warning into an
    // exception, "except kst99.Error" does not catch it.
    errors.correctionWarning =
        NewError(m, "CorrectionWarning", py::reinterpret_borrow<py::object>(PyExc_UserWarning),
                 "A value was corrected into its range, as the window's cells and the batch correct it.");
    m.attr("installation_identification") = kst::CodePageToUtf8(kst::InstallationIdentification());
    kst::python::BindProblem(m);
    kst::python::BindAnalysis(m);
}
