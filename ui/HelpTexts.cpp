// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "HelpTexts.h"

#include <initializer_list>
#include <string_view>

namespace kst {
namespace {

// Puts the pieces together in order with nothing between them, so each piece must bring its own
// spaces and line breaks. The views point at string literals in the callers and the result owns
// its characters, so nothing refers back to the list after the return.
std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text.append(piece);
    return text;
}

}  // namespace

// Each paragraph is one long line, broken only at its end, which leaves the wrapping to the box
// that shows it. A piece that stops in mid-sentence therefore needs its trailing space: without it
// "axial loads " and "applied" would run together.
std::string MainHelpText() {
    return Join({
        "KST99 is a program for the analysis of an axially loaded pile.  The program ",
        "calculates the axial displacements as a function of axial loads ",
        "applied at the top of the pile.\n",
        "Input consists of the properties of soil layers along the pile shaft, ",
        "and the axial force applied at the top of the pile, in a number of ",
        "loading steps. Input data are assembled in a datafile of type *.kst.\n",
        "Output is given on the screen, in the form of the response of the top ",
        "of the pile. Input and output data can be printed, and output data ",
        "can also be written to the datafile of the problem, by saving it after ",
        "the analysis.\n",
        // Notice block.
        "\nNotice.\n",
        "The results rest on a simple model: a pile of constant axial stiffness, ",
        "elasto-plastic shaft springs whose strength grows linearly with the ",
        "effective vertical stress, and a compression-only point spring. ",
        "They are only as good as the soil data and the model. ",
        "Check them against load tests, other methods and engineering judgement ",
        "before they are used in a design. The program comes without any warranty.\n",
    });
}

// The ten entries follow the rows of the general data grid from 0 to 9, with the file name at 1,
// the layer count at 3 and the step count at 4, so a change in the row order belongs here too.
// Lines are broken by hand, and continuation lines carry their own indent.
std::string GeneralHelpText() {
    return Join({
        "General data.\n\n",
        "- Licensed User : Identification of the user. This can not be modified by\n",
        "     the user. It is printed on all output.\n",
        "- File Name : Name of the datafile on disk; all files are of the type *.kst.\n",
        "- Problem Name : Identification of the problem, printed on all output.\n",
        "- Number of soil layers : Number of soil layers along pile shaft. All soil\n",
        "     properties are constant in each layer.\n",
        "- Number of loading steps : Number of steps with given axial force at the\n",
        "     top of the pile.\n",
        "- Number of elements : Number of elements (of equal length) into which the\n",
        "     pile is subdivided for the numerical solution.\n",
        "- EA : Axial stiffness of the pile, product of modulus of elasticity and area.\n",
        "- Circumference : Active circumference of the pile, with shear stress transfer\n",
        "     to the soil.\n",
        "- Point Resistance : Maximum compressive force at the point of the pile.\n",
        "- Quake : Displacement corresponding to point resistance.\n\n",
    });
}

// The entries h, c, w, f and q follow columns 1 to 5 of the layer grid. The rule at the end, in
// numbers: with c = 10, f = 0.5 and s = 40 the maximum shear stress is 10 + 0.5 * 40 = 30, reached
// at displacement q, and at half of q the stress is 15.
std::string LayersHelpText() {
    return Join({
        "Properties of Layers.\n\n",
        "This table gives the properties of the layers and the soils in each\n",
        "layer.\n\n",
        "- h : Thickness of layer.\n",
        "- c : Shear strength in the absence of lateral stress.\n",
        "- w : Effective unit weight of soil (for water w=0).\n",
        "- f : Ratio of shear strength to vertical effective stress, f=Ko*tan(delta),\n",
        "      where Ko is the ratio of horizontal to vertical effective stress,\n",
        "      and delta is the friction angle between pile and soil.\n",
        "- q : Quake, displacement corresponding to maximum shear stress.\n\n",
        "The shear stress at a certain depth depends upon the local displacement,\n",
        "   with respect to the soil. When the displacement is zero the shear stress\n",
        "   is zero. The shear stress increases linearly with the displacement, up to\n",
        "   a maximum value.\n\n",
        "The maximum shear stress at a depth z is c+f*s, where s is the\n",
        "   effective vertical stress at that depth, which is calculated by the\n",
        "   program. This requires a displacement of magnitude q, the quake.\n",
    });
}

// F is the total load after a step, not an increment: entries of 100 and then 150 mean 150 at the
// top of the pile after the second step, not 250.
std::string StepsHelpText() {
    return Join({
        "Steps.\n\n",
        "This table gives the total axial force applied at the top\n",
        "of the pile, after each loading step.\n\n",
        "- F : Axial force.\n\n",
    });
}

}  // namespace kst
