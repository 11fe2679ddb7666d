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
