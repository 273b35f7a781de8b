// The waveform noise the shade calculations read.
#pragma once

void R_NoiseInit();
float R_NoiseGet4f(float x, float y, float z, float t);
// 1 + the table value at the permuted time, in [0, 2).
float GetNoiseTime(int t);
// The raw tables, for tests that check lookups against them.
float R_NoiseTableValue(int i);
int R_NoisePerm(int i);
