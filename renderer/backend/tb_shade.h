// The per-vertex shade calculations over the batch: waves, deforms, colour and alpha
// generators, texture-coordinate generators and modifiers.
#pragma once

#include "renderer/tr_local.h"

// The low ten bits of a scaled wave-table argument, as a truncating conversion would give them,
// without converting a float that may lie outside the int range.
int RB_WaveTableIndex(float scaled);
// The wave table of a function; any other function is a dropped frame.
const float* RB_TableForFunc(int func);
float EvalWaveForm(const waveForm_t* wf);
// The squared radius the current entity's disintegration has reached.
float RB_DisintegrateRadiusSquared(const trRefEntity_t* ent);

void RB_DeformTessGeometry();
void RB_CalcDeformVertexes(const deformStage_t* ds);
void RB_CalcDeformNormals(const deformStage_t* ds);
void RB_CalcBulgeVertexes(const deformStage_t* ds);
void RB_CalcMoveVertexes(const deformStage_t* ds);
void RB_CalcAutosprite();
void RB_CalcAutosprite2();
// The marker text over the batch's first quad, one character quad each.
void DeformText(const char* text);
void RB_CalcDisintegrateVertDeform();

void RB_CalcColorFromEntity(byte (*colors)[4]);
void RB_CalcColorFromOneMinusEntity(byte (*colors)[4]);
void RB_CalcAlphaFromEntity(byte (*colors)[4]);
void RB_CalcAlphaFromOneMinusEntity(byte (*colors)[4]);
void RB_CalcWaveColor(const waveForm_t* wf, byte (*colors)[4]);
void RB_CalcWaveAlpha(const waveForm_t* wf, byte (*colors)[4]);
void RB_CalcSpecularAlpha(byte (*colors)[4]);
void RB_CalcDiffuseColor(byte (*colors)[4]);
void RB_CalcDiffuseEntityColor(byte (*colors)[4]);
void RB_CalcDisintegrateColors(byte (*colors)[4], int rgbGen);

void RB_CalcFogTexCoords(float (*st)[2]);
void RB_CalcEnvironmentTexCoords(float (*st)[2]);
void RB_CalcTurbulentTexCoords(const waveForm_t* wf, float (*st)[2]);
void RB_CalcScaleTexCoords(const float scale[2], float (*st)[2]);
void RB_CalcScrollTexCoords(const float scroll[2], float (*st)[2]);
void RB_CalcTransformTexCoords(const texModInfo_t* tmi, float (*st)[2]);
void RB_CalcRotateTexCoords(float degreesPerSecond, float (*st)[2]);
void RB_CalcStretchTexCoords(const waveForm_t* wf, float (*st)[2]);

// One stage's colours into tess.stageColors and its bundles' coordinates into
// tess.stageTexCoords, by the stage's generator kinds and modifiers.
void RB_ComputeColors(const shaderStage_t* stage);
// The same with the colour and alpha kinds an entity may force in place of the stage's own.
void RB_ComputeColorsAs(const shaderStage_t* stage, int rgbGen, int alphaGen);
// The colours, alphas or both times what the batch's fog lets through at each vertex.
void RB_CalcModulateColorsByFog(byte (*colors)[4]);
void RB_CalcModulateAlphasByFog(byte (*colors)[4]);
void RB_CalcModulateRGBAsByFog(byte (*colors)[4]);
void RB_ComputeTexCoords(const shaderStage_t* stage);
