// The renderer's small console commands: the graphics report, the glow driver switch and
// the global-fog distance and colour of the loaded world.
#include <cstdlib>

#include "renderer/tr_local.h"

namespace {

// Prints the state of the graphics setup and lets the console read or change the loaded world's
// global fog. GfxInfo_f only reports, drawing on glConfig, the renderer's settings and which GL
// entry points are present. The two fog commands first ask GlobalFog for the fog and stop if it
// returns null, the reason having been printed. Without an argument they show the current value;
// with the right number they write straight into the world's fog.
const char* const compressionNames[] = {"None", "GL_S3_s3tc", "GL_EXT_texture_compression_s3tc"};

const char* EnabledText(bool on) { return on ? "enabled" : "disabled"; }

// The world's global fog, or null after saying why there is none.
worldFog_t* GlobalFog(const char* command) {
  // The world is tested first because the fog index is stored in it.
  if (!tr.world) {
    ri.Printf(PRINT_ALL, "%s: World is not initialized\n", command);
    return nullptr;
  }
  if (tr.world->globalFogIndex == -1) {
    ri.Printf(PRINT_ALL, "%s: World does not have a global fog\n", command);
    return nullptr;
  }
  // Points into the world's own fog array, so what the commands write is the live fog and not a
  // copy.
  return &tr.world->fogs[tr.world->globalFogIndex];
}

}  // namespace

// R_Init calls this just after opening a window, when tr has been cleared and no world is set, so
// that report leaves out the light grid line.
void GfxInfo_f() {
  ri.Printf(PRINT_ALL, "\nGL_VENDOR: %s\n", glConfig.vendor_string);
  ri.Printf(PRINT_ALL, "GL_RENDERER: %s\n", glConfig.renderer_string);
  ri.Printf(PRINT_ALL, "GL_VERSION: %s\n", glConfig.version_string);
  // A missing extension string is replaced by an empty one, since the printing routine measures
  // its argument with strlen.
  R_PrintLongString(glConfig.extensions_string ? glConfig.extensions_string : "");
  Com_Printf("\n");
  ri.Printf(PRINT_ALL, "GL_MAX_TEXTURE_SIZE: %d\n", glConfig.maxTextureSize);
  ri.Printf(PRINT_ALL, "GL_MAX_ACTIVE_TEXTURES_ARB: %d\n", glConfig.maxActiveTextures);
  ri.Printf(PRINT_ALL, "\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits)\n",
            glConfig.colorBits, glConfig.depthBits, glConfig.stencilBits);
  // Ends without a newline: the frequency printed next, or N/A if it is zero, completes the line.
  ri.Printf(PRINT_ALL, "MODE: %d, %d x %d %s%s hz:", r_mode->integer, glConfig.vidWidth,
            glConfig.vidHeight,
            (r_fullscreen->integer == 0 && r_noborder->integer == 1) ? "noborder " : "",
            r_fullscreen->integer == 1 ? "fullscreen" : "windowed");
  if (glConfig.displayFrequency) {
    ri.Printf(PRINT_ALL, "%d\n", glConfig.displayFrequency);
  } else {
    ri.Printf(PRINT_ALL, "N/A\n");
  }
  // Both formats take the same single number, so only the wording depends on the gamma support.
  ri.Printf(PRINT_ALL, glConfig.deviceSupportsGamma ? "GAMMA: hardware w/ %d overbright bits\n"
                                                    : "GAMMA: software w/ %d overbright bits\n",
            tr.overbrightShift);

  static const char* const primitives[] = {
      nullptr, "multiple glArrayElement\n", "single glDrawElements\n",
      "multiple glColor4ubv + glTexCoord2fv + glVertex3fv\n"};
  const char* primitive = primitives[r_primitives->integer & 3];
  // Zero leaves the choice to the renderer, and the report names it by whether compiled vertex
  // arrays are present.
  if (r_primitives->integer == 0) {
    primitive = qgl.LockArraysEXT ? "single glDrawElements\n" : "multiple glArrayElement\n";
  }
  ri.Printf(PRINT_ALL, "rendering primitives: %s", primitive);

  ri.Printf(PRINT_ALL, "texturemode: %s\n", r_textureMode->string);
  ri.Printf(PRINT_ALL, "picmip: %d\n", r_picmip->integer);
  ri.Printf(PRINT_ALL, "texture bits: %d\n", r_texturebits->integer);
  ri.Printf(PRINT_ALL, "lightmap texture bits: %d\n", r_texturebitslm->integer);
  // A feature loaded as an entry point counts as enabled when its pointer is not null.
  ri.Printf(PRINT_ALL, "multitexture: %s\n", EnabledText(qgl.ActiveTextureARB != nullptr));
  ri.Printf(PRINT_ALL, "compiled vertex arrays: %s\n", EnabledText(qgl.LockArraysEXT != nullptr));
  ri.Printf(PRINT_ALL, "texenv add: %s\n", EnabledText(glConfig.textureEnvAddAvailable != 0));
  ri.Printf(PRINT_ALL, "compressed textures: %s\n", EnabledText(glConfig.textureCompression != 0));
  // Needs both the setting and a compression method; either one alone reads as disabled.
  ri.Printf(PRINT_ALL, "compressed lightmaps: %s\n",
            EnabledText(r_ext_compressed_lightmaps->integer && glConfig.textureCompression));
  int compression = static_cast<int>(glConfig.textureCompression);
  // The range check guards the table of three names; any other value prints as None.
  ri.Printf(PRINT_ALL, "texture compression method: %s\n",
            (compression >= 0 && compression <= 2) ? compressionNames[compression] : "None");

  bool anisotropic =
      r_ext_texture_filter_anisotropic->value != 0 && glConfig.maxTextureFilterAnisotropy != 0;
  ri.Printf(PRINT_ALL, "anisotropic filtering: %s  ", EnabledText(anisotropic));
  if (anisotropic) {
    float wanted = r_ext_texture_filter_anisotropic->value;
    float max = glConfig.maxTextureFilterAnisotropy;
    // Whole numbers are printed without decimals, each side on its own: 4 and 16 give "(4 of 16)",
    // 2.5 and 16 give "(2.500000 of 16)".
    if (Y_isintegral(wanted)) {
      ri.Printf(PRINT_ALL, "(%i of ", static_cast<int>(wanted));
    } else {
      ri.Printf(PRINT_ALL, "(%f of ", wanted);
    }
    if (Y_isintegral(max)) {
      ri.Printf(PRINT_ALL, "%i)\n", static_cast<int>(max));
    } else {
      ri.Printf(PRINT_ALL, "%f)\n", max);
    }
  } else {
    ri.Printf(PRINT_ALL, "\n");
  }

  ri.Printf(PRINT_ALL, "Dynamic Glow: %s\n", EnabledText(r_DynamicGlow->integer != 0));
  if (g_bTextureRectangleHack) Com_Printf("Dynamic Glow ATI BAD DRIVER HACK %s\n", "enabled");
  if (r_finish->integer) ri.Printf(PRINT_ALL, "Forcing glFinish\n");
  if (r_displayRefresh->integer) {
    ri.Printf(PRINT_ALL, "Display refresh set to %d\n", r_displayRefresh->integer);
  }
  if (tr.world) {
    ri.Printf(PRINT_ALL, "Light Grid size set to (%.2f %.2f %.2f)\n", tr.world->gridCellSize[0],
              tr.world->gridCellSize[1], tr.world->gridCellSize[2]);
  }
}

// The flag lives outside tr, so clearing tr does not switch it back.
void R_AtiHackToggle_f() { g_bTextureRectangleHack = !g_bTextureRectangleHack; }

void R_FogDistance_f() {
  worldFog_t* fog = GlobalFog("R_FogDistance_f");
  if (!fog) return;
  // The count includes the command's own name, so 1 means no argument was given.
  if (ri.Cmd_Argc() == 1) {
    // Only the scale is read, and the distance is worked back from it: a distance of 1000 is kept
    // as 1 / 8000 = 0.000125, and 1 / (8 * 0.000125) is 1000 again.
    ri.Printf(PRINT_ALL, "R_FogDistance_f: Current Distance: %.0f\n", 1.0f / (8.0f * fog->texCoordScale));
    return;
  }
  if (ri.Cmd_Argc() != 2) {
    ri.Printf(PRINT_ALL, "R_FogDistance_f: Invalid number of arguments to set distance\n");
    return;
  }
  float distance = static_cast<float>(std::atof(ri.Cmd_Argv(1)));
  // atof gives 0 for text that is not a number; the floor of 1 keeps that, and negative distances,
  // out of the division below.
  if (distance < 1.0f) distance = 1.0f;
  // The distance and the scale describe the same fog and have to change together.
  fog->opaqueDistance = distance;
  fog->texCoordScale = 1.0f / (distance * 8.0f);
}

void R_FogColor_f() {
  worldFog_t* fog = GlobalFog("R_FogColor_f");
  if (!fog) return;
  if (ri.Cmd_Argc() == 1) {
    // These are the packed bytes, already multiplied by tr.identityLight, so below full identity
    // light they read darker than the colour that was typed.
    byte c[4];
    std::memcpy(c, &fog->packedColor, 4);
    ri.Printf(PRINT_ALL, "R_FogColor_f: Current Color: %0f %0f %0f\n", c[0] / 255.0f, c[1] / 255.0f,
              c[2] / 255.0f);
    return;
  }
  if (ri.Cmd_Argc() != 4) {
    ri.Printf(PRINT_ALL, "R_FogColor_f: Invalid number of arguments to set color\n");
    return;
  }
  // Argument 0 is the command, so arguments 1 to 3 fill red, green and blue. Text that is not a
  // number counts as 0.
  for (int i = 0; i < 3; i++) fog->color[i] = static_cast<float>(std::atof(ri.Cmd_Argv(i + 1)));
  // The float colour stays as typed; only the packed copy takes the identity light, with alpha at
  // full.
  fog->packedColor = ColorBytes4(fog->color[0] * tr.identityLight,
                              fog->color[1] * tr.identityLight,
                              fog->color[2] * tr.identityLight, 1.0f);
}
