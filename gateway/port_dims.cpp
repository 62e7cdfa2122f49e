/*
 * Describes one port's shape in a stack-held PortDimsInfo and hands it to the input or output
 * registration callback found in the block's HostInfoRecord. The public registration functions
 * only pick the callback; the helpers fill the record for a matrix or a vector. A separate query
 * reads one integer from the host's generic function. The block and its hostInfo must be set
 * before any registration.
 */
#include "gateway/port_dims.h"

namespace {

PortDimsInfo defaultDimsInfo() { return PortDimsInfo{-1, -1, nullptr, nullptr}; }

std::int32_t handToHost(RegisterPortDimsFn callback, BlockRecord* block, std::int32_t port, PortDimsInfo* info) {
    return callback != nullptr ? callback(block, port, info) : 1;
}

// For 3 by 4 the host sees width 12 and dims {3, 4}; for -1 by 4 it sees width -1 and dims {-1,
// 4}.
std::int32_t registerMatrixDims(RegisterPortDimsFn callback, BlockRecord* block, std::int32_t port,
                                std::int32_t rows, std::int32_t columns) {
    PortDimsInfo info = defaultDimsInfo();
    std::int32_t dims[2] = {rows, columns};
    info.numDims = 2;
    info.dims = dims;
    // The product wraps on overflow as the host's 32-bit arithmetic does; the
    // sizes are the caller's to keep in range.
    info.width = (rows == -1 || columns == -1)
                     ? -1
                     : static_cast<std::int32_t>(static_cast<std::uint32_t>(rows) *
                                                 static_cast<std::uint32_t>(columns));
    return handToHost(callback, block, port, &info);
}

std::int32_t registerVectorDims(RegisterPortDimsFn callback, BlockRecord* block, std::int32_t port,
                                std::int32_t width) {
    // info.dims points into info itself, so the record must be passed by address; a copy would
    // still point at this local.
    PortDimsInfo info = defaultDimsInfo();
    info.width = width;
    info.numDims = 1;
    info.dims = &info.width;  // a vector's one dimension is its width
    return handToHost(callback, block, port, &info);
}

}  // namespace

std::int32_t registerInputPortMatrixDims(BlockRecord* block, std::int32_t port, std::int32_t rows,
                                         std::int32_t columns) {
    return registerMatrixDims(block->hostInfo->registerInputPortDims, block, port, rows, columns);
}

std::int32_t registerOutputPortMatrixDims(BlockRecord* block, std::int32_t port, std::int32_t rows,
                                          std::int32_t columns) {
    return registerMatrixDims(block->hostInfo->registerOutputPortDims, block, port, rows, columns);
}

std::int32_t registerInputPortVectorDims(BlockRecord* block, std::int32_t port, std::int32_t width) {
    return registerVectorDims(block->hostInfo->registerInputPortDims, block, port, width);
}

std::int32_t registerOutputPortVectorDims(BlockRecord* block, std::int32_t port, std::int32_t width) {
    return registerVectorDims(block->hostInfo->registerOutputPortDims, block, port, width);
}

std::int32_t queryHostCode20(BlockRecord* block, std::int32_t argument) {
    // The call's own outcome is not examined, so a 0 written by the host looks the same as no
    // answer.
    std::int32_t result = 0;
    callHostGenericFunction(block, 20, argument, &result);
    return result;
}
