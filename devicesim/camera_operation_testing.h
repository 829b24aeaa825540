#pragma once
// For the stand-in cameras' tests: one PTP operation handed straight to a camera, without a device or a link.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "devicesim/camera.h"

namespace devicesim_testing {

inline devicesim::PtpResult run(devicesim::Camera& c, uint16_t code, std::vector<uint32_t> params,
                                std::optional<std::vector<uint8_t>> data = {}) {
    devicesim::PtpOperation op;
    op.code = code;
    op.params = std::move(params);
    op.dataOut = std::move(data);
    return c.handleOperation(op);
}

}  // namespace devicesim_testing
