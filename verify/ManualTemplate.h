// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The words of the verification manual live in a template (verification.md.in)
// that the program fills with the numbers it computes:
//   {{name}}               a value, set with Set(name, text)
//   {{#name}}…{{/name}}    a block, written once for each row added with
//                          AddRow(name); inside it the placeholders name the
//                          row's own values
//   {{! words }}           a comment, left out of the text
// A block's or a comment's tag that begins a line and is directly followed by a
// line break takes the line break with it: a tag on a line of its own leaves
// no empty line, and a block within a line keeps the line's end.
// Filling fails, naming every fault, when a placeholder has no value or a block
// no rows, when a value (or a row's value) is never used by the template, when a
// name is set twice, or when a tag is malformed: the template and the program
// cannot drift apart unnoticed.

#include <map>
#include <string>
#include <vector>

namespace kst::verify {

class TemplateValues {
public:
    TemplateValues& Set(const std::string& name, std::string value);
    // Adds a row to a block and returns it, to be given its values.
    TemplateValues& AddRow(const std::string& block);
    // Declares a block that may stay without rows.
    void DeclareBlock(const std::string& block);

private:
    friend struct TemplateFiller;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<TemplateValues>> blocks_;
    std::vector<std::string> faults_;  // names set twice
};

struct FilledTemplate {
    std::string text;
    std::vector<std::string> faults;  // empty when template and values agree
};

FilledTemplate FillTemplate(const std::string& text, const TemplateValues& values);

}  // namespace kst::verify
