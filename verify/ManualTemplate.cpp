// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "ManualTemplate.h"

#include <set>
#include <string_view>

namespace kst::verify {

// Fills a text template with named values and gathers each disagreement between the two as a
// fault. The setters build a tree of values and block rows and note name clashes as they happen;
// FillTemplate then hands the tree to TemplateFiller, which scans the text from left to right and
// calls itself for each row of a block. Most faults let the scan go on, so one run can report many
// of them; an unclosed tag or block ends the scan of its level. The text is written even when
// there are faults, so a caller has to look at the fault list first.
TemplateValues& TemplateValues::Set(const std::string& name, std::string value) {
    if (values_.count(name) || blocks_.count(name)) faults_.push_back("the value " + name + " is set twice");
    // The later value replaces the earlier one, though the clash has been noted.
    values_[name] = std::move(value);
    return *this;
}

// The returned row lives in the block's vector. Adding another row to the same block may move it,
// so give a row its values before the next call.
TemplateValues& TemplateValues::AddRow(const std::string& block) {
    if (values_.count(block)) faults_.push_back("the block " + block + " is also set as a value");
    return blocks_[block].emplace_back();
}

void TemplateValues::DeclareBlock(const std::string& block) {
    if (values_.count(block)) faults_.push_back("the block " + block + " is also set as a value");
    // Looking the name up creates an empty list of rows, which Fill accepts and writes as nothing.
    blocks_[block];
}

struct TemplateFiller {
    std::vector<std::string>& faults;

    // Fills `text` from `values`; `where` names the row for the faults.
    std::string Fill(std::string_view text, const TemplateValues& values, const std::string& where) {
        for (const std::string& f : values.faults_) faults.push_back(where + f);
        // Names are tracked per level: a placeholder inside a block is looked up in its row and
        // not in the values around the block.
        std::set<std::string> used;
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t open = text.find("{{", at);
            if (open == std::string_view::npos) {
                out.append(text.substr(at));
                break;
            }
            out.append(text.substr(at, open - at));
            const std::size_t close = text.find("}}", open + 2);
            if (close == std::string_view::npos) {
                faults.push_back(where + "a tag is not closed with }}");
                break;
            }
            const std::string tag(text.substr(open + 2, close - open - 2));
            at = close + 2;
            const bool startsLine = open == 0 || text[open - 1] == '\n';
            const auto takeLineBreak = [&](bool tagStartsLine) {
                if (tagStartsLine && at < text.size() && text[at] == '\n') ++at;
            };
            if (tag.empty()) {
                faults.push_back(where + "an empty tag {{}}");
            } else if (tag[0] == '!') {
                takeLineBreak(startsLine);
            } else if (tag[0] == '/') {
                faults.push_back(where + "{{" + tag + "}} closes a block that is not open");
            } else if (tag[0] == '#') {
                const std::string name = tag.substr(1);
                used.insert(name);
                const std::string end = "{{/" + name + "}}";
                // The first closing tag of that name ends the block, so a block may hold blocks of
                // other names but not one of its own.
                const std::size_t endAt = text.find(end, at);
                if (endAt == std::string_view::npos) {
                    faults.push_back(where + "the block " + name + " is not closed");
                    break;
                }
                takeLineBreak(startsLine);
                const std::string_view body = text.substr(at, endAt - at);
                at = endAt + end.size();
                // By now the position stands behind the closing tag, so this drops the line break
                // of the closing tag's line, as the call above did for the opening one.
                takeLineBreak(endAt == 0 || text[endAt - 1] == '\n');
                const auto rows = values.blocks_.find(name);
                if (rows == values.blocks_.end()) {
                    faults.push_back(where + "the block " + name + " has no rows");
                    continue;
                }
                for (std::size_t r = 0; r < rows->second.size(); ++r)
                    out += Fill(body, rows->second[r],
                                where + "row " + std::to_string(r + 1) + " of the block " + name + ": ");
            } else {
                used.insert(tag);
                const auto value = values.values_.find(tag);
                if (value == values.values_.end())
                    faults.push_back(where + "the placeholder {{" + tag + "}} has no value");
                else
                    out += value->second;
            }
        }
        // When an unclosed tag or block ended the scan, names used only in the unread rest are
        // reported here as well.
        for (const auto& [name, value] : values.values_)
            if (!used.count(name)) faults.push_back(where + "the value " + name + " is never used by the template");
        for (const auto& [name, rows] : values.blocks_)
            if (!used.count(name)) faults.push_back(where + "the block " + name + " is never used by the template");
        return out;
    }
};

FilledTemplate FillTemplate(const std::string& text, const TemplateValues& values) {
    FilledTemplate filled;
    TemplateFiller filler{filled.faults};
    filled.text = filler.Fill(text, values, "");
    return filled;
}

}  // namespace kst::verify
