# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# The programs and files the tests compare the module with, named by ctest
# in the environment; a test that needs one that is not given is skipped.
import os
import pathlib

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (ctest sets it)")
    return path


@pytest.fixture
def batch():
    return program("KST99_BATCH")


@pytest.fixture
def make_random_problems():
    return program("KST99_MAKE_RANDOM_PROBLEMS")


@pytest.fixture
def examples():
    return sorted((SOURCE / "examples").glob("*.kst"))


@pytest.fixture
def corpus():
    return SOURCE / "fuzz" / "corpus"
