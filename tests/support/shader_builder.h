// Shader script texts for tests, benchmarks and fuzz seeds, and an image lookup that makes an
// image for every name but those starting with "missing".
#pragma once

#include <string>

#include "renderer/tr_local.h"
#include "support/temp_tree.h"

// Blocks named "<prefix>/<n>" for n in [first, first + count), cycling through the script
// language's keywords: blends, generators, modifiers, deforms, sky, fog and surface sprites.
std::string GeneratedShaderScript(const std::string& prefix, int first, int count);

// Finds or makes a named image; names starting with "missing" are not found.
image_t* FakeShaderImage(const char* name, qboolean mipmap, qboolean allowPicmip, qboolean allowTC, int wrap);
void ClearFakeShaderImages();
// Resets the fake import table and puts it under the renderer, gives the parser the fake image
// lookup, and sets a white and a default image of their own.
void UseFakeShaderServices();

// The renderer will not start without a shader script: the least a test's base folder needs.
void WriteMinimalShaderScript(const TempTree& tree, const std::string& baseDir);
