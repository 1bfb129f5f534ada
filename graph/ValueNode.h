// A list node carrying one value, used for the capture components' lists
// (video sizes: width << 16 | height, with width and height beside it).
#pragma once
#include <cstdint>

#include "LinkedList.h"

class CValueNode : public CLinkedNode {
public:
    CValueNode() = default;
    CValueNode(int32_t value, int32_t high, int32_t low) : m_nValue(value), m_nHigh(high), m_nLow(low) {}
    ~CValueNode() override
    {
        m_nValue = 0;
        m_nHigh = 0;
        m_nLow = 0;
    }

    int32_t m_nValue = 0;
    int32_t m_nHigh = 0;
    int32_t m_nLow = 0;
};
