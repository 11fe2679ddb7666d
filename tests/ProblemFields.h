// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The record's field behind a row of the general grid or a column of the layer
// grid, for tests that check what a commit stored.

#include "model/Problem.h"

namespace kst {

// The field of general-grid row 3..9 as a double; 0 for the other rows.
inline double GeneralField(const Problem& p, int row) {
    switch (row) {
        case 3:
            return p.layerCount;
        case 4:
            return p.stepCount;
        case 5:
            return p.elementCount;
        case 6:
            return p.axialStiffness;
        case 7:
            return p.circumference;
        case 8:
            return p.pointResistance;
        case 9:
            return p.pointQuake;
        default:
            return 0;
    }
}

// The property of layer-grid column 1..5 for layer index `layer`.
inline double LayerField(const Problem& p, int col, int layer) {
    const double* arrays[] = {nullptr,           p.layerThickness,   p.layerShearStrength,
                              p.layerUnitWeight, p.layerStressRatio, p.layerQuake};
    return arrays[col][layer];
}

}  // namespace kst
