#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>

// Records cross the boundary by layout: the application relies on the field
// order and on the status record being six int32 values.
TEST(EngineHeader, RecordLayouts) {
    EXPECT_EQ(sizeof(engine_status), 6 * sizeof(int32_t));
    EXPECT_EQ(offsetof(engine_voice_options, bus), 6 * sizeof(double));
    EXPECT_EQ(offsetof(engine_analysis_result, sample_rate), 4 * sizeof(double));
}
