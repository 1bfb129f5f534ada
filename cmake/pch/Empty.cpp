// Host of a precompiled header (see cmake/TelvixPch.cmake).
