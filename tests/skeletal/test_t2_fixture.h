// Shared fixture of the skeletal tests: a model registry with the chain fixture installed,
// fresh variables and time bases, and every instance a test made released afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "skeletal/t2_local.h"
#include "support/console_state.h"
#include "support/errors.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

class T2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_CaptureOutput(true);
    Com_ResetErrorState();
    ResetConsoleState();
    T2TimeBases[0] = T2TimeBases[1] = 0;
    InstallSkeletalFiles(registry, "models/test/chain3", Chain3Skeleton().Bytes(), Chain3Mesh().Bytes());
    Sys_TakeCapturedOutput();  // what starting the console printed
  }
  void TearDown() override {
    for (CTholk2Info_v* instance : made) T2API_CleanTholk2Models(*instance);
    Sys_TakeCapturedOutput();
    Sys_CaptureOutput(false);
    Com_ResetErrorState();
  }

  // A new instance with the chain mesh as model 0, released after the test.
  CTholk2Info_v& ChainInstance() {
    CTholk2Info_v& instance = Instance();
    EXPECT_EQ(T2API_InitTholk2Model(instance, "models/test/chain3.glm", 0, 0, 0, 0, 0), 0);
    return instance;
  }
  CTholk2Info_v& Instance() {
    instances.emplace_back(new CTholk2Info_v);
    made.push_back(instances.back().get());
    return *instances.back();
  }
  static void SetTime(int time) { T2API_SetTime(time, 0); }

  FakeModelRegistry registry;
  std::vector<std::unique_ptr<CTholk2Info_v>> instances;
  std::vector<CTholk2Info_v*> made;
};
