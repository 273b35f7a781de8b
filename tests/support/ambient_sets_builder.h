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
// The demo base's sets: the general set "demo_room" (sound/demo/hum looping, the chime
// sub-wave "demo chime" every 8 to 15 seconds at volume 60 to 120) and the local set
// "demo_hum" (the hum within 300 units), with carriage return and line feed line ends.
std::string DemoAmbientSets();
