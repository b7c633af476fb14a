#pragma once

#include <cstdint>

struct SKvExperiment;
struct SKvExpZStackLoop;

// Geometry of a Z-stack level: its step, the index of its home frame, a
// frame's Z relative to home and the Z of the first frame. Stack types 2, 3,
// 6 and 7 are defined around the home position; the others by their ends.

// Tolerance every caller passes to the home index: a twentieth of a step.
constexpr double KV_ZSTACK_HOME_TOLERANCE = 0.05;

// 0; -4 for a null level or output or a level that is no Z stack; -9 when
// the step cannot be derived (a span over a single frame, or positions that
// are not finite numbers).
int KV_ExpGetZStep(const SKvExperiment* level, double* out);
// 0 (-4 for null arguments). Positions that give no index within the stack
// (NaN, infinite or beyond it) give the middle frame.
int KV_ExpZStackGetHomeIndex(const SKvExpZStackLoop* stack, uint32_t* out, double tolerance);
double KV_ExpZStackGetRelativeZ(const SKvExpZStackLoop* stack, uint32_t frame);
double KV_ExpZStackGetFirstZ(const SKvExpZStackLoop* stack, double currentZ);
