#pragma once

// The library's process-wide pseudo-random source: uniform deviates in
// [0, 1) from Knuth's subtractive generator (multiples of 1e-9), and normal
// deviates drawn from them by the polar Box-Muller method. The sequence
// starts from the seed 1 and is the same in every run. Any thread may draw
// or reseed: the shared state is locked, so concurrent callers split one
// sequence between them (each value goes to one caller, a normal pair's
// partner to whichever caller draws next).

#include <cstdint>
#include <functional>

double KV_RandomUniform();
// mean + sigma x a standard normal deviate. Deviates come in pairs: every
// second call returns the partner of the one before without drawing.
double KV_RandomGaussian(double mean, double sigma);
// The next uniform draw starts the sequence afresh from |seed|; a waiting
// normal deviate is dropped.
void KV_RandomSeed(int32_t seed);

namespace kv::detail {

// A pair of standard normal deviates from uniform draws in [0, 1): points
// of the square (2 u - 1, 2 v - 1) are drawn until one lies inside the unit
// circle and off its centre. Returns the first deviate and stores the
// second in *second.
double PolarNormalPair(const std::function<double()>& uniform, double* second);

}  // namespace kv::detail
