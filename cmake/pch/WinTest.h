// Precompiled for the Windows test sources (see cmake/TelvixPch.cmake).
#include "Win.h"

#include <gtest/gtest.h>
