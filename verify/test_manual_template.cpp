// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
// Filling the verification manual's template: the text that a template and its
// values give, and the faults that keep a template and the program from
// drifting apart (a placeholder without a value, a value never used).
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "ManualTemplate.h"

namespace kst::verify {
namespace {

// Runs a table of small templates through FillTemplate and compares what comes back. Each entry
// holds a template and a function that puts values, rows and blocks into a fresh TemplateValues,
// so no case sees another's values. An entry without expected faults must give its text exactly.
// An entry with faults is judged by their number, order and wording alone, and its expected text
// is not looked at.
struct Fill {
    const char* name;
    const char* text;
    std::function<void(TemplateValues&)> values;
    const char* expected;             // the filled text, when no faults are expected
    std::vector<const char*> faults;  // each expected fault contains one of these, in order
};

// Adds one row per cell, each holding a single value named n. An empty list adds no row and does
// not declare the block either.
void Rows(TemplateValues& v, const char* block, const std::vector<std::string>& cells) {
    for (const std::string& c : cells) v.AddRow(block).Set("n", c);
}

// The names must stay distinct even after every character other than a letter or digit has become
// an underscore, because they serve as test names.
const Fill kFills[] = {
    {"a value, used twice",
     "u = {{u}} mm ({{u}})\n",
     [](TemplateValues& v) { v.Set("u", "1.5"); },
     "u = 1.5 mm (1.5)\n",
     {}},
    {"text without tags stays as it is",
     "| a | b |\n|---|---|\n",
     [](TemplateValues&) {},
     "| a | b |\n|---|---|\n",
     {}},
    {"a block on lines of its own, once per row",
     "|---|\n{{#rows}}\n| {{n}} |\n{{/rows}}\nend\n",
     [](TemplateValues& v) {
         // The lines holding only a block tag must vanish with their line breaks; an empty line
         // left behind would end the Markdown table.
         Rows(v, "rows", {"10", "100"});
     },
     "|---|\n| 10 |\n| 100 |\nend\n",
     {}},
    {"a block within a line keeps the line's end",
     "orders: {{#o}}{{n}}, {{/o}}\nnext\n",
     [](TemplateValues& v) {
         // The separator belongs to the block's body, so it also follows the last row: "2, 1, ".
         Rows(v, "o", {"2", "1"});
     },
     "orders: 2, 1, \nnext\n",
     {}},
    {"a declared block without rows",
     "a\n{{#rows}}\n| {{n}} |\n{{/rows}}\nb\n",
     [](TemplateValues& v) { v.DeclareBlock("rows"); },
     "a\nb\n",
     {}},
    {"a row's value and an outer one of the same name",
     "{{n}}: {{#rows}}{{n}}{{/rows}}",
     [](TemplateValues& v) {
         // The n outside the block gives x, while inside it each row's own n wins.
         v.Set("n", "x");
         Rows(v, "rows", {"1", "2"});
     },
     "x: 12",
     {}},
    {"comments leave nothing, nor their line break",
     "{{! words }}\n{{! more }}\na{{! inside }}\nb\n",
     [](TemplateValues&) {},
     "a\nb\n",
     {}},
    {"a block inside a block",
     "{{#p}}{{name}}:{{#c}} {{n}}{{/c}};{{/p}}",
     [](TemplateValues& v) {
         // A row is itself a TemplateValues, which is what lets it carry rows of an inner block.
         TemplateValues& p = v.AddRow("p");
         p.Set("name", "case 1");
         Rows(p, "c", {"a", "b"});
     },
     "case 1: a b;",
     {}},

    {"a placeholder without a value", "k = {{k}} kN/m", [](TemplateValues&) {}, "", {"placeholder {{k}} has no value"}},
    {"a value the template never uses",
     "k = {{k}} kN/m",
     [](TemplateValues& v) {
         v.Set("k", "1");
         // Only this value is at fault; k is used, so exactly one fault is expected.
         v.Set("case1.tolerance", "1e-07");
     },
     "",
     {"value case1.tolerance is never used"}},
    {"a block without rows", "{{#rows}}{{n}}{{/rows}}", [](TemplateValues&) {}, "", {"block rows has no rows"}},
    {"a block the template never uses",
     "words",
     [](TemplateValues& v) { Rows(v, "rows", {"1"}); },
     "",
     {"block rows is never used"}},
    {"a row's value the block never uses",
     "{{#rows}}| {{n}} |{{/rows}}",
     [](TemplateValues& v) {
         Rows(v, "rows", {"1"});
         // Rows are counted from 1 in the fault, and only the second one carries the extra value.
         v.AddRow("rows").Set("n", "2").Set("order", "2.00");
     },
     "",
     {"row 2 of the block rows: the value order is never used"}},
    {"a row's placeholder without a value",
     "{{#rows}}| {{n}} | {{order}} |{{/rows}}",
     [](TemplateValues& v) { Rows(v, "rows", {"1"}); },
     "",
     {"row 1 of the block rows: the placeholder {{order}}"}},
    {"an outer value is not seen inside a block",
     "{{#rows}}{{k}}{{/rows}}",
     [](TemplateValues& v) {
         // One mistake gives two faults here: the row lacks k, and the outer k goes unused. The
         // empty row is needed, since a block without rows is a fault of another kind.
         v.Set("k", "1");
         v.AddRow("rows");
     },
     "",
     {"row 1 of the block rows: the placeholder {{k}} has no value", "the value k is never used"}},
    {"a value set twice",
     "{{k}}",
     [](TemplateValues& v) {
         // Setting the name again does not stop the filling function; the repeat comes out later
         // among the faults of FillTemplate.
         v.Set("k", "1");
         v.Set("k", "2");
     },
     "",
     {"the value k is set twice"}},
    {"a tag that is not closed", "a {{k", [](TemplateValues&) {}, "", {"not closed with }}"}},
    {"a block that is not closed",
     "{{#rows}}{{n}}",
     [](TemplateValues& v) { Rows(v, "rows", {"1"}); },
     "",
     {"block rows is not closed"}},
    {"a close without its open", "a{{/rows}}", [](TemplateValues&) {}, "", {"closes a block that is not open"}},
    {"an empty tag", "a{{}}b", [](TemplateValues&) {}, "", {"an empty tag"}},
};

class TemplateFill : public ::testing::TestWithParam<Fill> {};

TEST_P(TemplateFill, GivesTheTextOrNamesTheFaults) {
    const Fill& f = GetParam();
    TemplateValues values;
    f.values(values);
    const FilledTemplate filled = FillTemplate(f.text, values);
    if (f.faults.empty()) {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(filled.faults.empty()) << filled.faults.front();
        EXPECT_EQ(filled.text, f.expected);
        return;
    }
    // Must be an ASSERT: the loop below indexes both lists by the same i and would run past the
    // end of a shorter one. The message needs its own guard, because this check can also fail with
    // no faults at all.
    ASSERT_EQ(filled.faults.size(), f.faults.size()) << (filled.faults.empty() ? "" : filled.faults.front());
    for (std::size_t i = 0; i < f.faults.size(); ++i)
        EXPECT_NE(filled.faults[i].find(f.faults[i]), std::string::npos) << filled.faults[i];
}

INSTANTIATE_TEST_SUITE_P(verification_manual, TemplateFill, ::testing::ValuesIn(kFills),
                         [](const ::testing::TestParamInfo<Fill>& row) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "a value, used twice" becomes "a_value__used_twice". The
                             // cast is there because isalnum is undefined for negative char
                             // values.
                             std::string name;
                             for (const char* c = row.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
}  // namespace kst::verify
