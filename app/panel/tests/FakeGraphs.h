// Graph managers the factory makes in the panel's tests: each records the
// operations and commands it gets ("Open", "Run", "SetGraphMode 11",
// "106 8192" = code and first value) and answers as its card kind does.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "GraphFactory.h"
#include "GraphManager.h"

// Lets a test describe a card by device type in g_fakeKinds and then follow what the panel does
// with it. A graph copies its kind when constructed, so the map must be filled before the factory
// makes the graph. From then on its calls append to the one g_graphLog, shared by all graphs in
// order of arrival, and g_fakeGraphsAlive shows whether they were destroyed. Nothing here clears
// these globals; the fixture has to do it.
struct FakeCardKind {
    int32_t status = 0;
    GM_CAPABILITIES caps = {0, 0, GM_FLAG_CAPTURE_PART};
    int system1600 = -1; // -1: not answered
    int audioPreview = 1;
    int32_t formats = 0x1 | 0x10;
    int32_t minChannel = 0, maxChannel = 1999;
    int analogModeAnswer = 0; // GMC_IS_ANALOG_MODE
    int refusePreview = 0;
};

inline std::vector<std::string> g_graphLog;
inline std::map<int32_t, FakeCardKind> g_fakeKinds;
inline int g_fakeGraphsAlive = 0;

class CFakeGraph : public CGraphManager {
public:
    CFakeGraph(int32_t type, BOOL primary) : m_nType(type), m_bPrimary(primary)
    {
        ++g_fakeGraphsAlive;
        // A type missing from the map is added with the default kind, whose status 0 makes the
        // graph start on the analog side.
        m_kind = g_fakeKinds[type];
        // Starts on the digital side only if the card has no analog one; a card with both starts
        // as analog.
        m_side = m_kind.status & GM_STATUS_HAS_DIGITAL && !(m_kind.status & GM_STATUS_HAS_ANALOG)
                     ? GM_STATUS_HAS_DIGITAL
                     : GM_STATUS_HAS_ANALOG;
    }
    ~CFakeGraph() override
    {
        --g_fakeGraphsAlive;
        Log("Destroy " + std::to_string(m_nType) + (m_bPrimary ? "" : " secondary"));
    }
    int Open(void*) override
    {
        Log("Open " + std::to_string(m_nType) + (m_bPrimary ? "" : " secondary"));
        return 1;
    }
    int SetGraphMode(int32_t mode) override
    {
        Log("SetGraphMode " + std::to_string(mode));
        // The mode is logged and stored even when refusePreview makes the call fail.
        m_nMode = mode;
        return mode == GM_MODE_PREVIEW && m_kind.refusePreview ? 0 : 1;
    }
    int32_t GetStatus() override { return m_kind.status; }
    GM_CAPABILITIES* GetCapabilities(GM_CAPABILITIES* caps) override
    {
        *caps = m_kind.caps;
        return caps;
    }
    int Run() override
    {
        Log("Run");
        return 1;
    }
    int Stop() override
    {
        Log("Stop");
        return 1;
    }
    int AcquireInterfaces() override { return 1; }
    void ReleaseInterfaces() override {}
    int Command(int32_t code, void* arg) override
    {
        std::string text = std::to_string(code);
        // For these codes the argument is not a plain number to read: for audio preview, formats
        // and channel limits it is where the answer goes, and its content before the call means
        // nothing. A new command whose argument does not point to a readable int32_t has to be
        // added here.
        const bool withValue = arg && code != GMC_SET_AUDIO_CAPTURE_DEVICE && code != GMC_REC_SET_FRAME_RATE &&
                               code != GMC_GET_AUDIO_PREVIEW && code != GMC_SUBCHANNEL_FORWARD &&
                               code != GMC_GET_AVAILABLE_TV_FORMATS && code != GMC_GET_MAX_CHANNEL &&
                               code != GMC_GET_MIN_CHANNEL && !(code >= 200 && code <= 204) &&
                               code != GMC_GET_YC_SUPPORT;
        if (withValue)
            text += " " + std::to_string(*static_cast<int32_t*>(arg));
        // Logged in hundredths and rounded: 29.97 becomes 2997 and 25 becomes 2500. Without the
        // 0.5 an inexact product could be cut to 2996.
        if (code == GMC_REC_SET_FRAME_RATE && arg)
            text += " " + std::to_string(static_cast<int>(*static_cast<double*>(arg) * 100 + 0.5));
        // The quotes keep an empty device name visible in the log.
        if (code == GMC_SET_AUDIO_CAPTURE_DEVICE && arg)
            text += " \"" + std::string(static_cast<const char*>(arg)) + "\"";
        // Logged before the answer is chosen, so refused commands appear too.
        Log(text);
        int32_t* pi = static_cast<int32_t*>(arg);
        switch (code) {
        case GMC_SUBCHANNEL_FORWARD:
            // A negative setting means no answer, and the caller's variable stays untouched.
            if (m_kind.system1600 < 0)
                return 0;
            *pi = m_kind.system1600;
            return 1;
        case GMC_GET_AUDIO_PREVIEW: *pi = m_kind.audioPreview; return 1;
        case GMC_IS_ANALOG_MODE: return m_side == GM_STATUS_HAS_ANALOG ? 1 : 0;
        case GMC_IS_DIGITAL_MODE: return m_side == GM_STATUS_HAS_DIGITAL ? 1 : 0;
        case GMC_SELECT_CAPTURE_KIND:
            // Refuses a side that the card's status lacks and keeps the current one. After a
            // success the analog and digital mode queries above follow the new side.
            if (!(m_kind.status & *pi))
                return 0;
            m_side = *pi;
            return 1;
        case GMC_GET_AVAILABLE_TV_FORMATS: *pi = m_kind.formats; return 1;
        case GMC_GET_MAX_CHANNEL: *pi = m_kind.maxChannel; return 1;
        case GMC_GET_MIN_CHANNEL: *pi = m_kind.minChannel; return 1;
        case GMC_SELECT_VIDEO_CONNECTOR: m_nConnector = *pi; return 1;
        case GMC_LOCATE_CHANNEL_TABLE: return 0;
        // Commands not listed succeed without writing to the argument; a test that needs another
        // answer overrides Command, as CSnapshotGraph does.
        default: return 1;
        }
    }

    static void Log(const std::string& s) { g_graphLog.push_back(s); }

    int32_t m_nType;
    BOOL m_bPrimary;
    FakeCardKind m_kind;
    int32_t m_side;
    int32_t m_nConnector = 0;
};

inline CGraphManager* MakeFakeGraph(int32_t type, BOOL primary)
{
    return new CFakeGraph(type, primary);
}
