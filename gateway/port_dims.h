// Port-dimension registration and the host's integer query, thin wrappers
// over callbacks of the block's HostInfoRecord that answer a fixed value when
// the host provides none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/host_records.h"

// The dimension record handed to the host's port-dimension callbacks; an
// exchange format with the host. It and its dims array live only for the
// duration of the host call; the host copies what it keeps.
struct PortDimsInfo {
    std::int32_t width;      // 0x00: number of elements; -1 while dynamically sized
    std::int32_t numDims;    // 0x04: 2 for a matrix, 1 for a vector
    std::int32_t* dims;      // 0x08: numDims dimension sizes
    void* reserved;          // 0x0c: always NULL
};
static_assert(offsetof(PortDimsInfo, width) == 0, "PortDimsInfo.width must lie at 0");
static_assert(offsetof(PortDimsInfo, numDims) == 4, "PortDimsInfo.numDims must lie at 4");
static_assert(offsetof(PortDimsInfo, dims) == 8, "PortDimsInfo.dims must lie at 8");
static_assert(offsetof(PortDimsInfo, reserved) == 12, "PortDimsInfo.reserved must lie at 12");
static_assert(sizeof(PortDimsInfo) == 16, "PortDimsInfo is 16 bytes");

// Matrix form: width rows*columns (wrapping, -1 when either is -1), dims
// {rows, columns}. The host's answer, or 1 when it has no callback.
std::int32_t registerInputPortMatrixDims(BlockRecord* block, std::int32_t port, std::int32_t rows,
                                         std::int32_t columns);
std::int32_t registerOutputPortMatrixDims(BlockRecord* block, std::int32_t port, std::int32_t rows,
                                          std::int32_t columns);

// Vector form: width and dims {width}. The host's answer, or 1 when it has
// no callback.
std::int32_t registerInputPortVectorDims(BlockRecord* block, std::int32_t port, std::int32_t width);
std::int32_t registerOutputPortVectorDims(BlockRecord* block, std::int32_t port, std::int32_t width);

// The integer the host's generic function writes for code 20 given
// argument; 0 when the host has no generic function or writes nothing.
std::int32_t queryHostCode20(BlockRecord* block, std::int32_t argument);
