#include "packer/member_packer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "driver/extraction_context.h"
#include "packer/adaptive_encoder.h"
#include "packer/lzw_encoder.h"
#include "packer/rle_encoder.h"

namespace vx::pack {

namespace {

constexpr uint8_t METHODS[] = {METHOD_STORED, METHOD_RUN_LENGTH, METHOD_LZW_RLE, METHOD_LZW,
                               METHOD_ADAPTIVE};

// The widest codes the extractor takes; the larger dictionary pays on all
// but the smallest inputs.
constexpr unsigned METHOD8_WIDTH = 13;

}  // namespace

std::optional<MethodChoice> parseMethodChoice(std::string_view text) {
    if (text == "auto") return MethodChoice{};
    for (const uint8_t method : METHODS) {
        if (text == std::to_string(method)) return MethodChoice{false, method};
    }
    return std::nullopt;
}

std::vector<uint8_t> packWithMethod(uint8_t method, std::span<const uint8_t> data) {
    switch (method) {
        case METHOD_STORED: return {data.begin(), data.end()};
        case METHOD_RUN_LENGTH: return encodeRunLength(data);
        case METHOD_LZW_RLE: return packMethod8(data, METHOD8_WIDTH);
        case METHOD_LZW: return packMethod9(data);
        case METHOD_ADAPTIVE: return packMethod10(data);
        default: throw std::invalid_argument("no such method: " + std::to_string(method));
    }
}

std::vector<PackedMember> packCandidates(std::span<const uint8_t> data, MethodChoice choice) {
    std::vector<PackedMember> candidates;
    if (!choice.automatic) {
        candidates.push_back({choice.method, packWithMethod(choice.method, data)});
        return candidates;
    }
    for (const uint8_t method : METHODS) candidates.push_back({method, packWithMethod(method, data)});
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const PackedMember& a, const PackedMember& b) {
                         return a.packed.size() < b.packed.size();
                     });
    return candidates;
}

}  // namespace vx::pack
