// Shared set-up of the evaluation-table tests that need a board: the FEN
// set-up (every table built once per process, fatal diagnostics turned into
// test failures) and the colour-mirrored FEN of a position.
#pragma once

#include "tests/gtest_support.h"
#include "tests/test_support.h"

namespace evaltablestest {

using testsupport::mirrorFen;
using testsupport::setFen;

}  // namespace evaltablestest
