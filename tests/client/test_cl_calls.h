// What the client asks of the menus and the film code, recorded on the way: the test program
// is linked with these calls wrapped (tests/CMakeLists.txt), and each wrapper logs its call
// and then runs the real one, unless a test answers in its place.
#pragma once

#include <string>
#include <vector>

namespace ClCalls {

// "_UI_KeyEvent 27 1", "UI_SetActiveMenu mainMenu", "SCR_StopCinematic 1", ...
std::vector<std::string>& Log();
void Clear();
// Answers of the wrapped queries while set (>= 0); -1 leaves the real answer.
inline int fullscreen = -1;
inline int inGameCinematic = -1;
// Whether the log holds the line.
bool Logged(const std::string& line);

}  // namespace ClCalls
