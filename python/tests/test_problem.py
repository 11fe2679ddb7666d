# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# The problem as attributes: defaults, corrections as the window's cells make
# them (warned, or refused under strict), wrong types, arrays and their lengths.
import math
import warnings

import numpy
import pytest

import kst99


def test_new_problem_has_the_defaults():
    p = kst99.Problem()
    assert (p.layer_count, p.step_count, p.element_count, p.version) == (3, 20, 1000, 1999)
    assert (p.axial_stiffness, p.circumference, p.point_resistance, p.point_quake) == (2e6, 3.0, 100.0, 0.02)
    assert (p.file_name, p.problem_name) == ("New.kst", "New Problem")
    assert list(p.step_forces) == [200.0 * min(i, 20 - i) for i in range(21)]
    assert list(p.layers.thickness) == [10.0] * 3
    assert not p.results_valid
    assert p.user_identification == kst99.installation_identification


def set_layer_thickness(p, v):
    p.layers[0].thickness = v


def set_step_force(p, v):
    p.steps[3].force = v


def set_forces(p, v):
    p.step_forces = [v] * (p.step_count + 1)


CORRECTIONS = [
    # (what is set, value, how it is read back, stored value, warning)
    ("circumference", 0.0, lambda p: p.circumference, 0.001,
     "the circumference is 0, below its least value; 0.001 is used"),
    ("axial_stiffness", math.nan, lambda p: p.axial_stiffness, 0.1,
     "the axial stiffness is not a number; 0.1 is used"),
    ("point_resistance", -3, lambda p: p.point_resistance, 0.0,
     "the point resistance is -3, below its least value; 0 is used"),
    ("point_quake", math.inf, lambda p: p.point_quake, 1e12,
     "the point quake is inf, beyond the limit of 1e12; 1e+12 is used"),
    ("layer_count", 12, lambda p: p.layer_count, 10, "the layer count is 12, outside its range 1 to 10; 10 is used"),
    ("step_count", 0, lambda p: p.step_count, 1, "the step count is 0, outside its range 1 to 100; 1 is used"),
    ("element_count", 5, lambda p: p.element_count, 10,
     "the element count is 5, outside its range 10 to 1000; 10 is used"),
    (set_layer_thickness, -2.0, lambda p: p.layers.thickness[0], 0.001,
     "the thickness of layer 1 is -2, below its least value; 0.001 is used"),
    (set_step_force, math.nan, lambda p: p.step_forces[3], 0.0, "the force of step 3 is not a number; 0 is used"),
    (set_forces, -math.inf, lambda p: p.step_forces[20], -1e12,
     "the force of step 0 is -inf, beyond the limit of 1e12; -1e+12 is used"),
    ("file_name", "/tmp/x/pile.kst", lambda p: p.file_name, "pile.kst",
     "the file name names a folder; 'pile.kst' is used"),
    ("problem_name", "p" * 50, lambda p: p.problem_name, "p" * 39,
     "the problem name is longer than 39 characters; it is cut to '" + "p" * 39 + "'"),
    ("problem_name", "Pfahl \u2192 2\u00b2", lambda p: p.problem_name, "Pfahl ? 2\u00b2",
     "the problem name holds characters that a data file cannot keep; they are stored as '?'"),
]


def assign(p, what, value):
    if callable(what):
        what(p, value)
    else:
        setattr(p, what, value)


@pytest.mark.parametrize("what,value,read,stored,message", CORRECTIONS)
def test_a_correction_is_stored_and_warned_in_the_batchs_words(what, value, read, stored, message):
    p = kst99.Problem()
    with pytest.warns(kst99.CorrectionWarning) as told:
        assign(p, what, value)
    assert read(p) == stored
    assert str(told[0].message) == message


@pytest.mark.parametrize("what,value,read,stored,message", CORRECTIONS)
def test_strict_refuses_what_needs_a_correction_and_keeps_the_old_value(what, value, read, stored, message):
    p = kst99.Problem(strict=True)
    before = p.to_text()
    with pytest.raises(kst99.InputError, match="refused") as refused:
        assign(p, what, value)
    assert str(refused.value).startswith(message)
    assert p.to_text() == before
    assert isinstance(refused.value, ValueError)


@pytest.mark.parametrize("what,value", [
    ("circumference", 0.001), ("point_resistance", 0), ("point_resistance", -0.0), ("layer_count", 10),
    ("element_count", numpy.int64(10)), ("axial_stiffness", numpy.float32(2.5)), (set_step_force, -1e12),
    ("problem_name", "Pfahl 2\u00b3 \u00e4"), ("file_name", "pile.kst"),
])
def test_a_value_in_range_is_stored_without_a_warning(what, value):
    p = kst99.Problem(strict=True)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assign(p, what, value)


@pytest.mark.parametrize("what,value", [
    ("circumference", "1.5"), ("circumference", None), ("circumference", True), ("layer_count", 2.0),
    ("layer_count", "3"), ("problem_name", 5), ("file_name", b"pile.kst"), (set_step_force, [1.0]),
    ("step_forces", "0123"), ("step_forces", ["a"] * 21),
])
def test_a_wrong_type_raises_type_error(what, value):
    p = kst99.Problem()
    before = p.to_text()
    with pytest.raises(kst99.InputTypeError) as raised:
        assign(p, what, value)
    assert isinstance(raised.value, TypeError)
    assert p.to_text() == before


def test_a_warning_turned_into_an_error_stores_nothing():
    p = kst99.Problem()
    with warnings.catch_warnings():
        warnings.simplefilter("error", kst99.CorrectionWarning)
        with pytest.raises(kst99.CorrectionWarning):
            p.layers.quake = [0.02, 0.0, 0.03]
    assert list(p.layers.quake) == [0.02, 0.02, 0.02]


def test_arrays_follow_the_counts_and_slots_keep_their_values():
    p = kst99.Problem()
    p.layer_count = 5
    p.layers.shear_strength = [1, 2, 3, 4, 5]
    p.layer_count = 2
    assert list(p.layers.shear_strength) == [1, 2]
    assert len(p.layers) == 2 and len(p.steps) == 21
    p.layer_count = 5
    assert list(p.layers.shear_strength) == [1, 2, 3, 4, 5]
    p.step_count = 25
    assert p.step_forces.shape == (26,) and list(p.step_forces[21:]) == [0.0] * 5


@pytest.mark.parametrize("value", [[1.0] * 20, [1.0] * 22, [[1.0] * 21], 5.0])
def test_an_array_of_the_wrong_length_is_refused(value):
    p = kst99.Problem()
    with pytest.raises(kst99.InputError, match="needs 21 values"):
        p.step_forces = value


def test_arrays_are_copies_that_refuse_writes():
    p = kst99.Problem()
    forces = p.step_forces
    with pytest.raises(ValueError):
        forces[1] = 5.0
    assert not p.layers.thickness.flags.writeable


def test_a_layer_view_beyond_a_lowered_count_raises_index_error():
    p = kst99.Problem()
    third = p.layers[2]
    assert p.layers[-1].number == 3
    p.layer_count = 2
    with pytest.raises(IndexError):
        third.thickness
    with pytest.raises(IndexError):
        p.layers[2]


def test_identification_is_read_only():
    p = kst99.Problem()
    with pytest.raises(AttributeError):
        p.user_identification = "someone"


def test_a_change_clears_the_results():
    p = kst99.Problem()
    kst99.analyse(p)
    assert p.results_valid and p.step_displacements[10] > 0
    p.layers[0].quake = 0.02  # the same value: a commit all the same
    assert not p.results_valid


def test_copy_is_independent():
    p = kst99.Problem()
    q = p.copy()
    q.circumference = 2.0
    assert p.circumference == 3.0
