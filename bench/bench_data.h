// Data sets for the benchmarks and for compare.sh, all made or read here so
// that nothing has to be shipped: the same kind and size give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vx::bench {

enum class DataKind { Text, Source, Binary, Random, Runs };

inline constexpr DataKind ALL_DATA_KINDS[] = {DataKind::Text, DataKind::Source, DataKind::Binary,
                                              DataKind::Random, DataKind::Runs};

std::string_view nameOf(DataKind kind);
std::optional<DataKind> dataKindNamed(std::string_view name);

// size bytes of the kind. Source is the project's own sources, Binary the
// built stub, each repeated as often as size needs.
std::vector<uint8_t> makeBenchData(DataKind kind, size_t size);

}  // namespace vx::bench
