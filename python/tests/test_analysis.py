# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# The analysis from Python: bit for bit what kst99-batch computes, the same
# in parallel, results that let go of their storage, and results that know
# their problem.
import csv
import gc
import math
import subprocess
import weakref

import numpy
import pytest

import kst99

RANDOM_PROBLEMS = 60


@pytest.fixture
def random_problems(make_random_problems, tmp_path):
    folder = tmp_path / "problems"
    folder.mkdir()
    subprocess.run([make_random_problems, str(folder), str(RANDOM_PROBLEMS), "21"], check=True)
    return sorted(folder.glob("*.kst"))


def same_bits(a, b):
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b) or (math.isnan(a) and math.isnan(b))


def test_analyse_gives_the_batchs_numbers_bit_for_bit(batch, random_problems, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    subprocess.run([batch, "--csv", str(out), "--profiles", str(out), *map(str, random_problems)],
                   capture_output=True, check=False)
    outcomes = set()
    for path in random_problems:
        result = kst99.analyse(kst99.read(path))
        outcomes.add(result.outcome)
        with open(out / (path.stem + ".csv")) as f:
            steps = list(csv.DictReader(f))
        assert len(steps) == result.last_step + 1, path.name
        for row in steps:
            s = int(row["step"])
            assert same_bits(float(row["force_kN"]), result.force[s]), (path.name, s)
            assert same_bits(float(row["displacement_m"]), result.displacement[s]), (path.name, s)
            assert int(row["passes"]) == result.passes[s]
            assert result.converged[s] == (int(row["passes"]) <= 1000)
        with open(out / (path.stem + ".profiles.csv")) as f:
            profile = list(csv.DictReader(f))
        nodes = result.depth.shape[0]
        assert len(profile) == result.last_step * nodes, path.name
        for i, row in enumerate(profile):
            s, node = int(row["step"]), i % nodes
            assert s == i // nodes + 1
            assert same_bits(float(row["depth_m"]), result.depth[node]), (path.name, s, node)
            assert same_bits(float(row["displacement_m"]), result.node_displacement[s, node]), (path.name, s, node)
    assert outcomes == {"completed", "abandoned"}, "the random problems cover both outcomes"


def test_analyse_many_gives_analyse_s_results_in_input_order(random_problems):
    problems = [kst99.read(p) for p in random_problems]
    alone = [kst99.analyse(p.copy()) for p in problems]
    for jobs in (1, 3, None):
        together = kst99.analyse_many([p.copy() for p in problems], jobs=jobs)
        assert len(together) == len(alone)
        for a, b in zip(alone, together):
            assert a.outcome == b.outcome and a.last_step == b.last_step and a.messages == b.messages
            for name in ("force", "displacement", "passes", "node_displacement", "axial_force", "shaft_force",
                         "unit_friction", "mobilised", "state", "set", "depth", "element_layer"):
                assert numpy.array_equal(getattr(a, name), getattr(b, name), equal_nan=True), name
                assert getattr(a, name).tobytes() == getattr(b, name).tobytes(), name
            assert a.mesh_advice == b.mesh_advice
            assert a.capacity.compression == b.capacity.compression


@pytest.mark.parametrize("problems,jobs,error", [
    ([kst99.Problem(), "pile.kst"], None, kst99.InputTypeError),
    ([kst99.Problem()], 0, kst99.InputError),
    ([kst99.Problem()], 2.0, kst99.InputTypeError),
    (5, None, TypeError),
])
def test_analyse_many_refuses_wrong_input(problems, jobs, error):
    with pytest.raises(error):
        kst99.analyse_many(problems, jobs=jobs)


def test_analyse_refuses_what_is_no_problem():
    with pytest.raises(kst99.InputTypeError, match="kst99.Problem"):
        kst99.analyse("examples/new-problem.kst")


def test_result_shapes_follow_steps_nodes_and_elements():
    p = kst99.Problem()
    p.element_count = 40
    r = kst99.analyse(p)
    assert r.outcome == "completed" and r.last_step == 20
    assert r.force.shape == (21,) and r.node_displacement.shape == (21, 41) and r.shaft_force.shape == (21, 40)
    assert r.depth[-1] == pytest.approx(30.0)
    assert not r.node_displacement.flags.writeable
    assert numpy.all(r.node_displacement[0] == 0)
    assert list(p.step_displacements) == list(r.displacement)


def test_an_abandoned_analysis_ends_at_its_last_step():
    p = kst99.Problem()
    p.layers.shear_strength = [0.0] * 3
    p.layers.stress_ratio = [0.0] * 3
    p.point_resistance = 0.0
    r = kst99.analyse(p)
    assert r.outcome == "abandoned" and r.last_step == 0
    assert r.node_displacement.shape == (1, 1001) and list(r.element_layer[[0, 999]]) == [1, 3]
    assert r.messages and r.messages[0].startswith("step 1: Error : Total resistance practically zero.")
    assert not p.results_valid


def test_results_and_problems_are_freed_once_unreferenced():
    p = kst99.Problem()
    r = kst99.analyse(p)
    arrays = [r.node_displacement, r.shaft_force, r.depth]
    dead_result = weakref.ref(r)
    dead_problem = weakref.ref(p)
    layer = p.layers[0]
    del r, p
    gc.collect()
    assert dead_result() is not None, "the arrays keep their result"
    assert dead_problem() is not None, "a layer view keeps its problem"
    del arrays, layer
    gc.collect()
    assert dead_result() is None
    assert dead_problem() is None


def test_many_results_are_freed():
    refs = [weakref.ref(r) for r in kst99.analyse_many([kst99.Problem() for _ in range(4)], jobs=2)]
    gc.collect()
    assert all(ref() is None for ref in refs)


def test_a_result_knows_whether_its_problem_changed(tmp_path):
    p = kst99.Problem()
    r = kst99.analyse(p)
    assert r.is_current(p) and not r.is_current(p.copy())
    with pytest.raises(kst99.StaleResultError, match="not one of this problem"):
        kst99.report(p.copy(), r, tmp_path / "report.pdf")
    p.circumference = 2.0
    assert not r.is_current(p)
    with pytest.raises(kst99.StaleResultError, match="changed since"):
        kst99.report(p, r, tmp_path / "report.pdf")
    assert not (tmp_path / "report.pdf").exists()


def test_report_writes_the_batchs_pdf(batch, examples, tmp_path, monkeypatch):
    pytest.importorskip("kst99._report", reason="a build without Qt has no report")
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1766700000")
    example = next(e for e in examples if e.name == "layered-soil.kst")
    out = tmp_path / "batch"
    out.mkdir()
    subprocess.run([batch, "--report", str(out), str(example)], check=False, capture_output=True)
    p = kst99.read(example)
    r = kst99.analyse(p)
    kst99.report(p, r, tmp_path / "layered-soil.pdf")
    made = tmp_path / "layered-soil.pdf"
    assert made.read_bytes().startswith(b"%PDF")
    # The same pages: Qt's PDF writer varies the moment and the order of its
    # font subsets from run to run, so the texts of the pages are compared.
    pages = [subprocess.run(["pdftotext", "-layout", str(pdf), "-"], check=True, capture_output=True).stdout
             for pdf in (made, out / "layered-soil.pdf")]
    assert b"Response of Pile Top" in pages[0]
    assert pages[0] == pages[1]


@pytest.mark.parametrize("paper,error", [("a3", kst99.InputError), (4, kst99.InputTypeError)])
def test_report_refuses_an_unknown_paper(paper, error, tmp_path):
    p = kst99.Problem()
    with pytest.raises(error):
        kst99.report(p, kst99.analyse(p), tmp_path / "r.pdf", paper=paper)


def test_to_frame_gives_pandas_frames():
    pandas = pytest.importorskip("pandas")
    p = kst99.Problem()
    p.element_count = 10
    r = kst99.analyse(p)
    steps = r.to_frame()
    assert isinstance(steps, pandas.DataFrame) and list(steps["displacement_m"]) == list(r.displacement)
    assert r.node_frame().shape[0] == 21 * 11 and r.element_frame().shape[0] == 21 * 10
