#!/usr/bin/env python3
"""The worked study of docs/python.md: 200 variants of the shear strength c
of layer 2, and for each the capacity of the pile and its settlement under a
working load, drawn into FOLDER/layer2-strength.png.

Usage: PYTHONPATH=build/python python3 docs/python/study.py FOLDER
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy

import kst99

WORKING_LOAD = 2200.0  # kN


def variants():
    base = kst99.Problem()
    base.problem_name = "Layer 2 strength study"
    base.step_count = 10
    base.step_forces = numpy.linspace(0.0, WORKING_LOAD, 11)  # loading in ten steps to the working load
    strengths = numpy.linspace(0.0, 40.0, 200)  # c of layer 2, kN/m^2
    problems = []
    for c in strengths:
        p = base.copy()
        p.layers[1].shear_strength = c
        problems.append(p)
    return strengths, problems


def main(folder):
    strengths, problems = variants()
    results = kst99.analyse_many(problems)
    capacity = numpy.array([r.capacity.compression for r in results])
    settlement = numpy.array([r.displacement[-1] * 1000.0 if r.outcome == "completed" else numpy.nan
                              for r in results])  # mm at the working load
    carried = numpy.isfinite(settlement)

    fig, (top, bottom) = plt.subplots(2, 1, figsize=(6.4, 6.4), sharex=True, constrained_layout=True)
    top.plot(strengths, capacity, color="tab:blue")
    top.axhline(WORKING_LOAD, color="tab:red", linestyle="--", label=f"working load {WORKING_LOAD:.0f} kN")
    top.set_ylabel("capacity in compression (kN)")
    top.legend(loc="lower right")
    top.grid(True, alpha=0.3)
    bottom.plot(strengths[carried], settlement[carried], color="tab:green")
    if not carried.all():
        bottom.axvspan(strengths[0], strengths[carried][0], color="tab:red", alpha=0.1,
                       label="no equilibrium under the working load")
        bottom.legend(loc="upper right")
    bottom.set_xlabel("shear strength c of layer 2 (kN/m\u00b2)")
    bottom.set_ylabel(f"settlement at {WORKING_LOAD:.0f} kN (mm)")
    bottom.grid(True, alpha=0.3)
    fig.suptitle("Default pile, 200 variants of layer 2")
    fig.savefig(f"{folder}/layer2-strength.png", dpi=100, metadata={"Software": None})
    print(f"c from {strengths[0]:.1f} to {strengths[-1]:.1f} kN/m2: capacity {capacity[0]:.0f} to {capacity[-1]:.0f} kN,"
          f" carried from c = {strengths[carried][0]:.2f} kN/m2, settlement {numpy.nanmax(settlement):.2f} to"
          f" {numpy.nanmin(settlement):.2f} mm")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
