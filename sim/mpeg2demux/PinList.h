// Pin numbering of the stand-ins with one input and a growing list of
// outputs: the input is pin 0, the outputs follow; the list's lock is held.
#pragma once
#include "TvxDShow.h"

#include <vector>

template <class Out> int PinListCount(CCritSec* lock, const std::vector<Out*>& outputs)
{
    CAutoLock guard(lock);
    return 1 + static_cast<int>(outputs.size());
}

template <class Out> CBasePin* PinListAt(CCritSec* lock, CBasePin* input, const std::vector<Out*>& outputs, int n)
{
    CAutoLock guard(lock);
    if (n == 0)
        return input;
    if (n < 0 || n > static_cast<int>(outputs.size()))
        return nullptr;
    return outputs[n - 1];
}
