// Starting the engine's file system for a test over roots inside a temporary tree.
#pragma once

#include "support/temp_tree.h"

// Makes "<baseRoot>/base" and "<homeRoot>" in the tree, points the search path at them
// (no CD root, no mod), starts the file system on "base" and drops what it printed.
void StartTestFileSystem(const TempTree& tree, const char* baseRoot = "baseroot",
                         const char* homeRoot = "homeroot");
