# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# The type stubs name what the module holds, no more and no less, so that an
# editor completes every name and offers none that is not there.
import ast
import pathlib

import pytest

import kst99

STUBS = ast.parse((pathlib.Path(kst99.__file__).parent / "__init__.pyi").read_text())


def stub_names(body):
    names = set()
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return names


CLASSES = {node.name: node for node in STUBS.body if isinstance(node, ast.ClassDef)}


def test_the_stubs_name_every_public_name_of_the_package():
    assert stub_names(STUBS.body) - {"_Path", "_Reals"} == set(kst99.__all__) | {"installation_identification"}


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_the_stubs_of_a_class_name_its_public_members(name):
    runtime = getattr(kst99, name)
    public = {m for m in dir(runtime) if not m.startswith("_")} - set(dir(Exception))
    stubbed = {m for m in stub_names(CLASSES[name].body) if not m.startswith("_")}
    assert stubbed == public


def test_import_loads_no_qt_and_report_does(tmp_path):
    import subprocess
    import sys

    script = (
        "import kst99\n"
        "maps = lambda: open('/proc/self/maps').read()\n"
        "print('libQt6' in maps())\n"
        "p = kst99.Problem(); kst99.report(p, kst99.analyse(p), 'r.pdf')\n"
        "print('libQt6' in maps())\n"
    )
    out = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, check=True, capture_output=True, text=True)
    assert out.stdout.split() == ["False", "True"]
    assert (tmp_path / "r.pdf").read_bytes().startswith(b"%PDF")


def test_a_correction_warning_points_at_the_line_that_set_the_value():
    p = kst99.Problem()
    with pytest.warns(kst99.CorrectionWarning) as told:
        p.circumference = 0
    assert told[0].filename == __file__
