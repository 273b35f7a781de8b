// The pictures the weather's particle clouds ask for, as small TGA files by the names the
// renderer finds them under (its loader falls back from the asked extension to ".tga").
#pragma once

#include <map>
#include <string>

// Path below the base directory -> file bytes: the rain streak (plain white, so a drawn drop
// shows at the cloud's tint), and the soft round snowflake, dust puff and smoke puff.
std::map<std::string, std::string> WeatherPictures();
