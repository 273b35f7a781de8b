// The menus started on the real renderer on Mesa under Xvfb: the recording engine table with
// its drawing, registration and scene slots taken from the renderer, the engine's file system
// in a temporary tree, and the menus and the client's renderer table cleared afterwards.
#pragma once

#include "client/client.h"
#include "menus/ui_local.h"
#include "support/menu_fake_engine.h"
#include "support/test_fs.h"
#include "tests/renderer/test_gl_fixture.h"

class GlMenus : public GlRenderer {
 protected:
  void TearDown() override {
    Menu_Reset();
    Init_Display(nullptr);
    FakeEngine::current = nullptr;
    ::re = rendererExport_t{};
    if (FS_Initialized()) FS_Shutdown();
    GlRenderer::TearDown();
  }
  // The engine table over this test's engine, drawing through the started renderer.
  uiimport_t RendererTable() {
    FakeEngine::current = &engine;
    uiimport_t table = engine.Table();
    table.R_RegisterShader = re->RegisterShader;
    table.R_RegisterShaderNoMip = re->RegisterShaderNoMip;
    table.R_RegisterModel = re->RegisterModel;
    table.R_RegisterFont = re->RegisterFont;
    table.R_Font_StrLenPixels = re->Font_StrLenPixels;
    table.R_Font_HeightPixels = re->Font_HeightPixels;
    table.R_Font_DrawString = re->Font_DrawString;
    table.R_SetColor = re->SetColor;
    table.R_DrawStretchPic = re->DrawStretchPic;
    table.R_ClearScene = re->ClearScene;
    table.R_AddRefEntityToScene = re->AddRefEntityToScene;
    table.R_AddLightToScene = re->AddLightToScene;
    table.R_RenderScene = re->RenderScene;
    table.R_ModelBounds = re->ModelBounds;
    table.GetGlconfig = [](glconfig_t* c) { *c = glConfig; };
    return table;
  }
  FakeEngine engine;
  TempTree tree;  // the engine's file system, where the string package lists its languages
};
