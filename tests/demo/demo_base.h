// What the demo base's writers share: writing one file below the base, creating its folders.
#pragma once

#include <filesystem>
#include <string>

bool WriteDemoFile(const std::filesystem::path& path, const std::string& bytes);
// The shader scripts and the pictures they name.
bool WriteDemoShaders(const std::filesystem::path& base);
// The skeletal character: its mesh, skeleton, shader and skin picture.
bool WriteDemoCharacter(const std::filesystem::path& base);
// The readable fonts and their glyph pictures (demo_fonts.cpp).
bool WriteDemoFonts(const std::filesystem::path& base);
// The MD3 prop: the crate, its shader and picture.
bool WriteDemoProps(const std::filesystem::path& base);
// The demo's menus: ui/menus.txt, the main menu and its background.
bool WriteDemoMenus(const std::filesystem::path& base);
// The sky box and its clouds, and the mirror shader.
bool WriteDemoSky(const std::filesystem::path& base);
// The music track and the demo level's dynamic music set (demo_music.cpp).
bool WriteDemoMusic(const std::filesystem::path& base);
// The grassy floor: its shader with grass sprites and its pictures (demo_grass.cpp).
bool WriteDemoGrass(const std::filesystem::path& base);
// The ragdoll humanoid the test module drops, its shader and skin picture (demo_ragdoll.cpp).
bool WriteDemoRagdoll(const std::filesystem::path& base);
// The particle clouds' pictures (demo_weather.cpp).
bool WriteDemoWeather(const std::filesystem::path& base);
// The room's wall, ramp and door pictures and the level's shot (demo_room.cpp).
bool WriteDemoRoom(const std::filesystem::path& base);
// The opening film and the loading screen, both of the title (demo_title.cpp).
bool WriteDemoTitle(const std::filesystem::path& base);
// The shaders and pictures the engine looks up by name in any level (demo_builtin.cpp).
bool WriteDemoBuiltins(const std::filesystem::path& base);
// The key bindings of the base's default.cfg (demo_config.cpp).
std::string DemoKeyBindings();
// The English string package (demo_strings.cpp).
bool WriteDemoStrings(const std::filesystem::path& base);
// The ambient sound sets, "sound/sound.txt" (demo_ambience.cpp).
bool WriteDemoAmbience(const std::filesystem::path& base);
