# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
"""KST99: the analysis of an axially loaded pile from Python.

A 1-D finite-element model of the pile with elasto-plastic shaft springs and
a compression-only point spring, loaded step by step. Units are kN and m
throughout (stresses kN/m^2, unit weights kN/m^3); displacements are positive
downward and a top force is positive when it pushes the pile down.

    import kst99
    problem = kst99.Problem()               # the defaults of a new problem
    problem.layers[1].shear_strength = 25.0  # kN/m^2
    result = kst99.analyse(problem)
    result.displacement                     # m, pile top, per step
"""

import os as _os

from ._core import (
    Capacity,
    CorrectionWarning,
    DataFileError,
    Error,
    InputError,
    InputTypeError,
    Layer,
    Layers,
    Problem,
    Result,
    StaleResultError,
    Step,
    Steps,
    __version__,
    analyse,
    analyse_many,
    installation_identification,
    read,
)

__all__ = [
    "Capacity",
    "CorrectionWarning",
    "DataFileError",
    "Error",
    "InputError",
    "InputTypeError",
    "Layer",
    "Layers",
    "Problem",
    "Result",
    "StaleResultError",
    "Step",
    "Steps",
    "__version__",
    "analyse",
    "analyse_many",
    "installation_identification",
    "read",
    "report",
]


def report(problem, result, path, paper="a4"):
    """Writes the printed report of `problem` with its `result` as a PDF file at `path`.

    The same report as ``kst99-batch --report``: general data, layer and step
    tables and, when the analysis completed, the pile-top response on a page of
    its own; `paper` is 'a4' or 'letter'. The date printed is the day of
    SOURCE_DATE_EPOCH when it is set. The file is replaced only once the new
    one is complete. Raises StaleResultError when `result` is not of `problem`
    as it stands now. Needs Qt (loaded on the first call), no display.
    """
    if not isinstance(paper, str):
        raise InputTypeError(f"paper must be a str ('a4' or 'letter'), not {type(paper).__name__}")
    if paper not in ("a4", "letter"):
        raise InputError(f"unknown paper {paper!r} (a4 or letter)")
    if not isinstance(result, Result):
        raise InputTypeError(f"result must be a kst99.Result, not {type(result).__name__}")
    capsules = result._report_input(problem)
    from . import _report

    _report.write_pdf(*capsules, _os.fsencode(path), paper)


def _pandas():
    try:
        import pandas
    except ImportError as error:  # pandas is optional
        raise ImportError("Result.to_frame() and its kin need pandas (Debian: python3-pandas)") from error
    return pandas


def _to_frame(self):
    """The response of the pile top as a pandas DataFrame, one row per step 0..last_step."""
    return _pandas().DataFrame(
        {
            "step": range(self.last_step + 1),
            "force_kN": self.force,
            "displacement_m": self.displacement,
            "passes": self.passes,
            "converged": self.converged,
            "point_force_kN": self.point_force,
            "shaft_force_kN": self.shaft_force_total,
        }
    )


def _node_frame(self):
    """Every node of every step as a pandas DataFrame (long form): step, node, depth, displacement, axial force."""
    import numpy

    steps, nodes = self.node_displacement.shape
    return _pandas().DataFrame(
        {
            "step": numpy.repeat(numpy.arange(steps), nodes),
            "node": numpy.tile(numpy.arange(nodes), steps),
            "depth_m": numpy.tile(self.depth, steps),
            "displacement_m": self.node_displacement.ravel(),
            "axial_force_kN": self.axial_force.ravel(),
        }
    )


def _element_frame(self):
    """Every element of every step as a pandas DataFrame (long form), elements numbered from 1."""
    import numpy

    steps, elements = self.shaft_force.shape
    return _pandas().DataFrame(
        {
            "step": numpy.repeat(numpy.arange(steps), elements),
            "element": numpy.tile(numpy.arange(1, elements + 1), steps),
            "top_m": numpy.tile(self.element_top, steps),
            "bottom_m": numpy.tile(self.element_bottom, steps),
            "layer": numpy.tile(self.element_layer, steps),
            "shaft_force_kN": self.shaft_force.ravel(),
            "unit_friction_kN_m2": self.unit_friction.ravel(),
            "mobilised": self.mobilised.ravel(),
            "state": self.state.ravel(),
            "set_m": self.set.ravel(),
        }
    )


Result.to_frame = _to_frame
Result.node_frame = _node_frame
Result.element_frame = _element_frame
