// The demo's title, the project's name in block letters of bevelled gold tiles: the opening
// film that plays at a start and the picture the engine shows while a level loads.
#pragma once

#include <string>
#include <vector>

// The opening film "video/openinglogos": 512 x 256 (a power of two each way, as the renderer's
// raw pictures must be), 40 frames at 20 a second. From black the title's tiles light up from
// left to right, a glint runs along them, and the whole fades back to black.
constexpr int kOpeningFilmWidth = 512;
constexpr int kOpeningFilmHeight = 256;
constexpr int kOpeningFilmRate = 20;
constexpr int kOpeningFilmFrames = 40;
// The film's frames as RGB rows from the top, and the film coded from them.
std::vector<std::string> OpeningFilmFrames();
std::string DemoOpeningFilm();

// The loading screen "menu/art/unknownmap", which the engine stretches over the whole screen
// while it connects to a level (and shows for a save whose level has no shot of its own): a
// 512 x 512 TGA of the title in full gold over a dark blue that lightens downwards, with a thin
// pale rule under the title. Drawn for the 640 x 480 screen, so its tiles show square there.
std::string DemoLoadingPicture();
// The gold of a fully lit tile's face.
constexpr int kTitleGold[3] = {235, 175, 55};
