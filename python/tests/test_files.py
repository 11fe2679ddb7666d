# SPDX-License-Identifier: Apache-2.0
# Copyright the KST99 developers
# Data files: read, from_text and save against the batch and the program's
# own writer; corrections in the batch's words; what is not a data file.
import os
import subprocess

import pytest

import kst99


def test_read_and_save_give_back_the_writers_bytes(examples, tmp_path):
    assert examples
    for example in examples:
        problem = kst99.read(example)
        saved = tmp_path / example.name
        problem.save(saved)
        assert saved.read_bytes() == example.read_bytes(), example.name
        assert kst99.Problem.from_text(example.read_bytes()).to_text() == problem.to_text()
        assert kst99.Problem.from_text(problem.to_text()).to_text() == problem.to_text()


def test_save_after_analyse_writes_what_the_batch_writes(batch, examples, tmp_path):
    out = tmp_path / "batch"
    out.mkdir()
    for example in examples:
        problem = kst99.read(example)
        problem.file_name = example.name  # the batch names the problem after its output
        kst99.analyse(problem)
        problem.save(tmp_path / example.name)
        subprocess.run([batch, "-o", str(out), str(example)], check=False, capture_output=True)
        assert (tmp_path / example.name).read_bytes() == (out / example.name).read_bytes(), example.name


def test_save_replaces_the_target_of_a_link_and_keeps_the_link(tmp_path):
    target = tmp_path / "target.kst"
    target.write_bytes(b"old")
    link = tmp_path / "link.kst"
    link.symlink_to(target)
    kst99.Problem().save(link)
    assert link.is_symlink()
    assert target.read_bytes() == kst99.Problem().to_text().encode("latin-1")


def test_save_into_a_missing_folder_raises_and_leaves_nothing(tmp_path):
    with pytest.raises(OSError):
        kst99.Problem().save(tmp_path / "no" / "pile.kst")
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("name", ["edited-out-of-range.kst", "edited-d-exponents.kst", "edited-long-line.kst",
                                  "edited-tab-counts.kst", "edited-empty-counts.kst"])
def test_corrections_warn_in_the_batchs_words(batch, corpus, name):
    path = str(corpus / name)
    told = subprocess.run([batch, path], capture_output=True).stderr.decode("utf-8").splitlines()
    # The batch names itself first: "kst99-batch: PATH: warning: TEXT".
    program = "kst99-batch: "
    warned = [line[len(program):].replace(": warning: ", ": ", 1) for line in told
              if line.startswith(program + path + ": warning: ")]
    assert warned, "the file needs corrections"
    with pytest.warns(kst99.CorrectionWarning) as record:
        kst99.read(path)
    # The batch tells the reader's corrections, then its advice on the mesh,
    # which is no correction and which reading a file does not warn of.
    corrections = [str(w.message) for w in record]
    assert corrections == warned[:len(corrections)]
    for advice in warned[len(corrections):]:
        assert advice.split(": ", 1)[1].startswith(("element ", "elements of ", "layer ")), advice


def test_strict_read_refuses_a_file_that_needs_corrections(corpus):
    with pytest.raises(kst99.InputError, match="refused"):
        kst99.read(corpus / "edited-out-of-range.kst", strict=True)
    assert kst99.read(corpus / "writer-layered-soil.kst", strict=True).strict


@pytest.mark.parametrize("name,message", [
    ("refused-nul.kst", "not a KST99 data file"),
    ("refused-nul-after-records.kst", "not a KST99 data file"),
    ("edited-truncated.kst", "not a complete data file"),
    ("refused-million-layers.kst", "more than one million records"),
])
def test_what_is_no_data_file_raises_data_file_error(corpus, name, message):
    with pytest.raises(kst99.DataFileError, match=message):
        kst99.read(corpus / name)
    with pytest.raises(kst99.DataFileError, match=message):
        kst99.Problem.from_text((corpus / name).read_bytes())


def test_a_missing_or_unreadable_path_raises_os_error(tmp_path):
    with pytest.raises(OSError, match="cannot be read"):
        kst99.read(tmp_path / "none.kst")
    with pytest.raises(OSError):
        kst99.read(tmp_path)


def test_from_text_refuses_a_text_of_the_wrong_type():
    with pytest.raises(kst99.InputTypeError):
        kst99.Problem.from_text(5)
