#pragma once
// RunProgram and its options, which the Windows tests include by this name.
#include "TestSupport.h"
