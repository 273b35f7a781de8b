// Dynamic-music data texts ("ext_data/dms.dat"): group/pair text written from its layout.
#pragma once

#include <string>
#include <vector>

// A level "demo" whose explore piece has the markers a (0), b (12.5) and c (30) and two exits,
// and whose action piece leaves at 10.0 (exit 0, to marker b), 20.0 (exit 1, to marker c) and
// 40.0 (exit 2, no marker); "alias" uses "demo". lineEnd separates the lines.
std::string SampleMusicData(const std::string& lineEnd = "\r\n");
// The files SampleMusicData names, as "music/<level>/<piece>.mp3" paths, death piece included.
const char* const* SampleMusicFiles();

// A level for short pieces: explore (markers a 0 and b 2.0; exit to <level>_etr0 at 4.0),
// action (marker hit 1.0; exit at 3.0 to <level>_atr0, going on at explore's b), no boss.
std::string ShortMusicData(const std::string& level, const std::string& lineEnd = "\r\n");
// The files ShortMusicData names: death, explore, action, etr0 and atr0, in that order.
std::vector<std::string> ShortMusicFiles(const std::string& level);
