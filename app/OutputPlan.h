// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#pragma once
// The check that no output of a kst99-batch call replaces an input or another
// output of the same call, made one input after another as the inputs are
// taken.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BatchOutputs.h"
#include "InputList.h"

namespace kst {

// The outputs of a call, planned one input after another. Every input and
// every output file is known by two 64-bit digests: of its device and inode
// (which also catch links and other names), and of its folder's canonical
// path with its own name. So that what the plan keeps does not grow with the
// inputs, the digests of the inputs and of their outputs go into two filters
// of a few bytes per digest that can only answer "not planned" or "perhaps";
// a "perhaps" is settled by planning the inputs before it anew from the list,
// which also finds who took the file for the message. An output is refused
// when it would replace an input taken before it or another output of the
// call; an input is refused when an output of the call has been planned onto
// it.
class OutputPlan {
public:
    // How the filters are sized: to the inputs of the call, or to nothing, so
    // that every digest is settled by planning anew (a check of that path).
    enum class Filters { Sized, Saturated };

    // `inputs` must outlive the plan; the refusals name them.
    OutputPlan(const InputList& inputs, std::span<const BatchOutputRequest> requests,
               std::span<const CallOutputRequest> calls, Filters filters = Filters::Sized);
    ~OutputPlan();
    OutputPlan(const OutputPlan&) = delete;
    OutputPlan& operator=(const OutputPlan&) = delete;

    // The targets of input `file`, named `input`, targets[r] for request r.
    // The inputs are planned in order; an input planned before only gets its
    // targets again. False when an output of `file`, or `file` itself, is
    // refused: the lines that tell why are in Refusals(). With `stream`, sets
    // it to whether `input` is a stream input (IsStreamInput), from the same
    // look at the file that planning makes.
    bool Plan(std::size_t file, const std::string& input, std::vector<BatchOutputTarget>& targets,
              bool* stream = nullptr);

    // Whether some output replaces a file (neither shared nor made in order).
    bool ReplacesFiles() const;

    // One line per refusal, each told once.
    const std::string& Refusals() const { return refusals_; }

private:
    struct Keys;
    // Who took a file first: input `file`, or its output of request `role - kFirstRequest`.
    struct Owner {
        std::size_t file;
        std::uint32_t role;
    };
    // The owner of `key` among the inputs before `file` and their outputs,
    // then `file` itself and its outputs before request `request`, found by
    // planning them anew; `inputs`/`outputs` say which owners to look for.
    std::optional<Owner> FindOwner(std::uint64_t key, std::size_t file, std::size_t request, bool inputs, bool outputs,
                                   std::string& name);
    // The digests of output `r` of `input` at `output`: of its path (0 when
    // shared) and of its node (0 when it does not exist).
    void OutputKeys(std::size_t r, const std::filesystem::path& output, bool shared, std::uint64_t keys[2]);

    const InputList& inputs_;
    std::span<const BatchOutputRequest> requests_;
    std::vector<std::string> folders_;  // canonical folder of each request; empty: not a folder
    std::vector<bool> shared_;          // each request's argument, not a folder, is written into
    std::unique_ptr<Keys> keys_;
    std::string refusals_;
    bool refused_ = false;
    std::size_t planned_ = 0;  // inputs planned
};

}  // namespace kst
