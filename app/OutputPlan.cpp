// SPDX-License-Identifier: Apache-2.0
// Copyright the KST99 developers
#include "OutputPlan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "BatchOptions.h"
#include "datafile/FileAccess.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

// A 64-bit digest of `bytes` (FNV-1a), tagged so that paths and nodes never meet.
std::uint64_t Digest(std::string_view bytes, std::uint64_t tag) {
    std::uint64_t hash = 14695981039346656037ull ^ tag;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A set of digests that answers "not added" for certain and "perhaps added"
// otherwise (a Bloom filter): kBitsPerDigest bits per digest it was sized
// for, kProbes bits set per digest, so that a digest never added is taken for
// one about once in a million lookups.
class DigestFilter {
public:
    static constexpr std::size_t kBitsPerDigest = 32;
    static constexpr int kProbes = 12;

    // Room for `digests` digests; `saturated`: none, and every lookup answers "perhaps".
    DigestFilter(std::size_t digests, bool saturated) : saturated_(saturated) {
        if (saturated) return;
        const std::size_t bits = std::bit_ceil(std::max<std::size_t>(digests * kBitsPerDigest, 1 << 12));
        words_.assign(bits / 64, 0);
        mask_ = bits - 1;
    }
    void Add(std::uint64_t digest) {
        if (saturated_) return;
        std::uint64_t probe = Mix(digest);
        const std::uint64_t step = Mix(probe) | 1;
        for (int p = 0; p < kProbes; ++p, probe += step) words_[(probe & mask_) >> 6] |= 1ull << (probe & 63);
    }
    bool MayHold(std::uint64_t digest) const {
        if (saturated_) return true;
        std::uint64_t probe = Mix(digest);
        const std::uint64_t step = Mix(probe) | 1;
        for (int p = 0; p < kProbes; ++p, probe += step) {
            if ((words_[(probe & mask_) >> 6] & (1ull << (probe & 63))) == 0) return false;
        }
        return true;
    }

private:
    // splitmix64's finaliser: FNV-1a's low bits alone are not spread enough.
    static std::uint64_t Mix(std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    }
    bool saturated_;
    std::vector<std::uint64_t> words_;
    std::uint64_t mask_ = 0;
};

}  // namespace

// What the plan knows of the files of the call.
struct OutputPlan::Keys {
    static constexpr std::uint32_t kInput = 0;
    static constexpr std::uint32_t kStandardOutput = 1;
    static constexpr std::uint32_t kFirstCall = 2;  // + the call output's index
    static constexpr std::uint32_t kFirstRequest = 64;

    Keys(std::size_t inputDigests, std::size_t outputDigests, bool saturated)
        : inputs(inputDigests, saturated), outputs(outputDigests, saturated) {}

    // Standard output and the outputs of the whole call, known exactly.
    std::unordered_map<std::uint64_t, Owner> fixed;
    std::vector<const char*> callOptions;
    DigestFilter inputs;              // the inputs planned
    DigestFilter outputs;             // the outputs of the inputs planned
    std::string lastFolder;           // the folder last made canonical, as given
    std::string lastCanonicalFolder;  // and made canonical

    // The key of `path` by its folder made canonical, with its own name.
    std::uint64_t PathKey(const fs::path& path) {
        fs::path folder = path.parent_path();
        if (folder.empty()) folder = ".";
        if (folder.native() != lastFolder) {
            std::error_code ec;
            fs::path canonical = fs::weakly_canonical(folder, ec);
            if (ec) canonical = fs::absolute(folder, ec).lexically_normal();
            lastFolder = folder.native();
            lastCanonicalFolder = canonical.native();
        }
        const fs::path name = path.filename();
        std::string whole = lastCanonicalFolder;
        if (name != "." && name != "..") {
            whole += '/';
            whole += name.native();
        } else {
            whole = (fs::path(lastCanonicalFolder) / name).lexically_normal().native();
        }
        return Digest(whole, 1);
    }

    // The key of the file at `path` by device and inode; 0 when it does not exist.
    static std::uint64_t NodeKey(const fs::path& path) {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 ? NodeKey(status) : 0;
    }
    static std::uint64_t NodeKey(const struct stat& status) {
        const std::uint64_t node[2] = {static_cast<std::uint64_t>(status.st_dev),
                                       static_cast<std::uint64_t>(status.st_ino)};
        return Digest(std::string_view(reinterpret_cast<const char*>(node), sizeof node), 2);
    }

    // The key by which an input is known: its node when it exists, else its path.
    std::uint64_t InputKey(const std::string& input, std::uint64_t node) { return node != 0 ? node : PathKey(input); }

    const Owner* Fixed(std::uint64_t key) const {
        const auto found = fixed.find(key);
        return found != fixed.end() ? &found->second : nullptr;
    }
};

OutputPlan::OutputPlan(const InputList& inputs, std::span<const BatchOutputRequest> requests,
                       std::span<const CallOutputRequest> calls, Filters filters)
    : inputs_(inputs), requests_(requests) {
    // Inputs are kept only to be checked against later outputs of inputs; an
    // output has a path and perhaps a node.
    keys_ = std::make_unique<Keys>(requests.empty() ? 0 : inputs.Count(), 2 * inputs.Count() * requests.size(),
                                   filters == Filters::Saturated);
    // Standard output redirected to a file: replacing that file would lose
    // what went to standard output.
    struct stat standardOutput {};
    if (::fstat(STDOUT_FILENO, &standardOutput) == 0 && S_ISREG(standardOutput.st_mode)) {
        const fs::path path("/dev/fd/1");
        std::error_code ec;
        const fs::path canonical = fs::weakly_canonical(path, ec);
        if (!ec) keys_->fixed.emplace(keys_->PathKey(canonical), Owner{0, Keys::kStandardOutput});
        if (const std::uint64_t node = Keys::NodeKey(path)) keys_->fixed.emplace(node, Owner{0, Keys::kStandardOutput});
    }
    for (const CallOutputRequest& call : calls) {
        const std::uint32_t role = Keys::kFirstCall + static_cast<std::uint32_t>(keys_->callOptions.size());
        keys_->callOptions.push_back(call.option);
        const fs::path output = CallOutputPath(call);
        if (IsSharedTarget(output)) continue;
        const std::uint64_t found[2] = {keys_->PathKey(output), Keys::NodeKey(output)};
        const Owner* taken = nullptr;
        for (const std::uint64_t key : found) {
            if (taken == nullptr && key != 0) taken = keys_->Fixed(key);
        }
        if (taken != nullptr) {
            refusals_ += std::string(kBatchProgram) + ": refused: " + call.option + " output '" + output.string() +
                         "' would overwrite " +
                         (taken->role == Keys::kStandardOutput
                              ? std::string("standard output")
                              : std::string("the ") + keys_->callOptions[taken->role - Keys::kFirstCall] + " output") +
                         '\n';
            refused_ = true;
            continue;
        }
        for (const std::uint64_t key : found) {
            if (key != 0) keys_->fixed.emplace(key, Owner{0, role});
        }
    }
    for (const BatchOutputRequest& request : requests) {
        std::string folder;
        if (request.folder) {
            std::error_code ec;
            fs::path canonical = fs::weakly_canonical(request.argument, ec);
            folder = ec ? request.argument : canonical.native();
        }
        folders_.push_back(std::move(folder));
        shared_.push_back(!request.folder && IsSharedTarget(request.argument));
    }
}

OutputPlan::~OutputPlan() = default;

bool OutputPlan::ReplacesFiles() const {
    for (std::size_t r = 0; r < requests_.size(); ++r) {
        if (!requests_[r].kind->madeInOrder && !shared_[r]) return true;
    }
    return false;
}

void OutputPlan::OutputKeys(std::size_t r, const fs::path& output, bool shared, std::uint64_t keys[2]) {
    keys[0] = 0;
    keys[1] = Keys::NodeKey(output);
    if (!shared) {
        keys[0] =
            folders_[r].empty() ? keys_->PathKey(output) : Digest(folders_[r] + '/' + output.filename().native(), 1);
    }
}

std::optional<OutputPlan::Owner> OutputPlan::FindOwner(std::uint64_t key, std::size_t file, std::size_t request,
                                                       bool inputs, bool outputs, std::string& name) {
    Keys& keys = *keys_;
    InputList::Cursor cursor = inputs_.Begin();
    for (std::size_t j = 0; j <= file && cursor.Next(name); ++j) {
        if (inputs && name != kStandardStream && keys.InputKey(name, Keys::NodeKey(name)) == key)
            return Owner{j, Keys::kInput};
        if (!outputs) continue;
        for (std::size_t r = 0; r < (j < file ? requests_.size() : request); ++r) {
            const fs::path output = OutputPath(requests_[r], name);
            if (output == kStandardStream) continue;
            // A file in a folder is taken as replaced here: its path is one
            // more key that can only find a true owner.
            std::uint64_t found[2];
            OutputKeys(r, output, shared_[r], found);
            if (found[0] == key || found[1] == key)
                return Owner{j, Keys::kFirstRequest + static_cast<std::uint32_t>(r)};
        }
    }
    return std::nullopt;
}

bool OutputPlan::Plan(std::size_t file, const std::string& input, std::vector<BatchOutputTarget>& targets,
                      bool* stream) {
    Keys& keys = *keys_;
    const auto describe = [&](const Owner& taken, const std::string& name) {
        if (taken.role == Keys::kInput) return "the input '" + name + "'";
        if (taken.role == Keys::kStandardOutput) return std::string("standard output");
        if (taken.role < Keys::kFirstRequest)
            return std::string("the ") + keys.callOptions[taken.role - Keys::kFirstCall] + " output";
        return std::string("the ") + requests_[taken.role - Keys::kFirstRequest].kind->option + " output of '" + name +
               "'";
    };
    const bool checked = file < planned_;
    if (!checked) planned_ = file + 1;
    bool refused = false;
    const auto tell = [&](const std::string& line) {
        if (refusals_.find(line) == std::string::npos) refusals_ += line;
        refused = true;
    };
    // One look at the input tells both its node and whether it is a stream.
    std::uint64_t node = 0;
    if (input != kStandardStream && (!checked || stream != nullptr)) {
        struct stat status;
        const bool exists = ::stat(input.c_str(), &status) == 0;
        if (exists) node = Keys::NodeKey(status);
        if (stream != nullptr) *stream = exists && IsStreamMode(status.st_mode);
    } else if (stream != nullptr) {
        *stream = input == kStandardStream;
    }
    if (input != kStandardStream && !checked) {
        const std::uint64_t found[2] = {keys.PathKey(input), node};
        for (const std::uint64_t key : found) {
            if (key == 0) continue;
            std::string name;
            std::optional<Owner> taken;
            if (const Owner* fixed = keys.Fixed(key)) {
                taken = *fixed;
            } else if (keys.outputs.MayHold(key)) {
                // Only an output planned before this input would replace it.
                taken = FindOwner(key, file, 0, false, true, name);
            }
            if (!taken) continue;
            if (taken->role >= Keys::kFirstRequest) {
                tell(std::string(kBatchProgram) + ": refused: the input '" + input + "' would be overwritten by " +
                     describe(*taken, name) + '\n');
                break;
            }
            if (taken->role >= Keys::kFirstCall) {
                tell(std::string(kBatchProgram) + ": refused: " + describe(*taken, name) +
                     " would overwrite the input '" + input + "'\n");
                break;
            }
        }
        // An input that exists is known by its node alone, which any output
        // that reaches it, by whatever name, also has. A refused input is
        // kept as well: planning anew cannot tell it from the others.
        if (!requests_.empty()) keys.inputs.Add(keys.InputKey(input, node));
    }
    targets.clear();
    for (std::size_t r = 0; r < requests_.size(); ++r) {
        const BatchOutputRequest& request = requests_[r];
        const fs::path output = OutputPath(request, input);
        const bool shared = request.folder ? IsSharedTarget(output) : shared_[r];
        targets.push_back({output, shared});
        if (output == kStandardStream || checked) continue;
        std::uint64_t found[2];
        OutputKeys(r, output, shared, found);
        std::optional<Owner> taken;
        std::string name;
        for (const std::uint64_t key : found) {
            if (key == 0 || taken) continue;
            if (const Owner* fixed = keys.Fixed(key)) {
                // A shared output (a descriptor, a device) is written into by
                // every input: it may only not reach an input.
                if (!shared) taken = *fixed;
                continue;
            }
            const bool byInput = keys.inputs.MayHold(key);
            const bool byOutput = !shared && keys.outputs.MayHold(key);
            if (byInput || byOutput) taken = FindOwner(key, file, r, byInput, byOutput, name);
        }
        if (taken) {
            tell(std::string(kBatchProgram) + ": refused: " + request.kind->option + " output '" + output.string() +
                 "' would overwrite " + describe(*taken, name) + '\n');
        }
        for (const std::uint64_t key : found) {
            if (key != 0) keys.outputs.Add(key);
        }
    }
    refused_ = refused_ || refused;
    return !refused_;
}

}  // namespace kst
