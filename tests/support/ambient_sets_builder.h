// A "sound/sound.txt" text of ambient sound sets and the wave files it names, for tests and
// the fuzz seeds.
#pragma once

#include <string>
#include <vector>

// A header, one general set (its sub-wave line ending right after its last wave), one local
// set and one brush-model set, with the given line end. In a file whose lines end in a line
// feed alone the sub-wave lines carry one blank after their last wave, so that either form
// reads exactly its waves.
std::string SampleAmbientSets(const std::string& lineEnd = "\r\n");
// The wave files below the base folder that the sample names, in the order it names them.
std::vector<std::string> SampleAmbientWaves();
