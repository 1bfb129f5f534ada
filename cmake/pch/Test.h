// Precompiled for the platform-free test sources (see cmake/TelvixPch.cmake).
#include "Std.h"

#include <gtest/gtest.h>
