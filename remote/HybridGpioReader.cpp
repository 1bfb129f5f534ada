/*
 * Polls the GPIO lines of capture boards for IR keys and posts their codes. Start attaches a
 * CHybridGpioAccess to a board, picks the lines from its device path and starts the thread, whose
 * Poll reads the strobe and the data lines through ReadLine until it is stopped or a strobe read
 * fails. The lock and the read counter are shared by all readers, so InitLock must run before the
 * first CGpioLock, and Poll does its counting reads inside that lock.
 */
#include "HybridGpioReader.h"

#include <dshow.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DebugTrace.h"
#include "TvxPropertySets.h"

int g_IrTraceLevel = 6;

namespace {

const char* const kBoardNames[] = {"Zentavo BDA Analog Capture",      "Zentavo P240 BDA Analog Capture",
                                   "Zentavo K350 BDA Analog Capture", "Zentavo TV Capture",
                                   "Zentavo DVB-T Capture",           "Zentavo DVB-S Capture",
                                   "Zentavo Dual A+DVB-T Capture",    "Zentavo Hybrid A+DVB-T Capture"};

bool IsBoardName(const char* friendly)
{
    for (const char* name : kBoardNames) {
        if (tvx::IrNameEquals(friendly, name))
            return true;
    }
    return false;
}

CRITICAL_SECTION g_HybridGpioLock;
INIT_ONCE g_HybridGpioLockOnce = INIT_ONCE_STATIC_INIT;
int g_GpioReadCount = 0; // under g_HybridGpioLock

BOOL CALLBACK MakeLock(INIT_ONCE*, void*, void**)
{
    InitializeCriticalSection(&g_HybridGpioLock);
    return TRUE;
}

class CGpioLock {
public:
    CGpioLock() { EnterCriticalSection(&g_HybridGpioLock); }
    ~CGpioLock() { LeaveCriticalSection(&g_HybridGpioLock); }
};

// Upper case in place, ASCII letters.
void Upper(char* s)
{
    for (; *s; ++s) {
        if (*s >= 'a' && *s <= 'z')
            *s = static_cast<char>(*s - 'a' + 'A');
    }
}

} // namespace

void IrDebugTrace(int level, const char* format, ...)
{
    // A g_IrTraceLevel outside 1 to 6 silences every line; at 3, levels 1 to 3 pass and 4 is
    // dropped.
    if (g_IrTraceLevel < 1 || g_IrTraceLevel > 6 || g_IrTraceLevel < level)
        return;
    va_list args;
    va_start(args, format);
    TvxDebugTraceV("IR: ", format, args); // bounded to one 256-byte line
    va_end(args);
}

// ---- the board access

TvxComPtr<IKsPropertySet> CHybridGpioAccess::AttachBoard(int board)
{
    m_propertySet.Reset();
    m_deviceEnum.Reset();
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(m_deviceEnum.Put()))))
        return {};
    TvxComPtr<IKsPropertySet> usable;
    int position = 0;
    IrWalkDevices(kIrCategoryVideoInput, IsBoardName, [&](IKsPropertySet* set, const char* path) {
        // board counts the boards that match by name, usable or not: with 1 the first match is
        // passed over, the second is tried, and then the third if the second lacks GPIO get or
        // set.
        if (position++ < board)
            return true;
        snprintf(m_devicePath, sizeof m_devicePath, "%s", path);
        DWORD support = 0;
        const DWORD both = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
        if (set && SUCCEEDED(set->QuerySupported(PROPSETID_TVX_GPIO, 0, &support)) && (support & both) == both) {
            usable = TvxComPtr<IKsPropertySet>(set);
            return false;
        }
        return true; // the next matching board becomes the candidate
    });
    if (!usable)
        m_devicePath[0] = 0;
    return usable;
}

bool CHybridGpioAccess::Open(int board)
{
    m_propertySet = AttachBoard(board);
    m_present = m_propertySet ? 1 : 0;
    return m_present != 0;
}

bool CHybridGpioAccess::RecheckPresent()
{
    // The counter gives a hundred plain passes, 0 to 99; the next read finds 100, resets it and
    // walks. Whichever board makes that read is the one checked, and once m_present is 0 ReadLine
    // fails before it gets here.
    if (g_GpioReadCount++ < 100)
        return true;
    g_GpioReadCount = 0;
    bool found = false;
    if (m_deviceEnum) {
        IrWalkDevices(kIrCategoryVideoInput, IsBoardName, [&](IKsPropertySet*, const char* path) {
            char upper[260];
            snprintf(upper, sizeof upper, "%s", path);
            Upper(upper);
            found = strcmp(upper, m_devicePath) == 0;
            return !found;
        });
    }
    m_present = found ? 1 : 0;
    return found;
}

int CHybridGpioAccess::ReadLine(int line, uint8_t* value)
{
    if (!m_propertySet || !m_present || !RecheckPresent())
        return 1;
    TvxGpioInstance instance{};
    instance.line = static_cast<uint32_t>(line);
    uint8_t level = 0;
    DWORD returned = 0;
    if (FAILED(m_propertySet->Get(PROPSETID_TVX_GPIO, 0, &instance, sizeof instance, &level, 1, &returned)))
        return 1;
    *value = level;
    return 0;
}

// ---- the board reader

void CHybridGpioIrReader::InitLock()
{
    InitOnceExecuteOnce(&g_HybridGpioLockOnce, MakeLock, nullptr, nullptr);
}

CHybridGpioIrReader::~CHybridGpioIrReader()
{
    Stop();
}

bool CHybridGpioIrReader::Start(HWND window, int board)
{
    InitLock();
    if (Running())
        return false;
    m_window = window;
    m_gpio = new CHybridGpioAccess;
    if (!m_gpio->Open(board)) {
        delete m_gpio;
        m_gpio = nullptr;
        return false;
    }
    // The lines must be known before the thread starts: Poll returns at once when m_strobeLine is
    // 0.
    ChooseLines(m_gpio->DevicePath());
    if (!StartThread(window)) {
        delete m_gpio;
        m_gpio = nullptr;
        return false;
    }
    IrDebugTrace(6, "Thread HybridTVGpio 0x%X\n", static_cast<unsigned>(ThreadId()));
    return true;
}

void CHybridGpioIrReader::Stop()
{
    // The thread ends first because Poll reads through m_gpio.
    EndThread();
    delete m_gpio;
    m_gpio = nullptr;
}

void CHybridGpioIrReader::ChooseLines(char* devicePath)
{
    if (m_strobeLine != 0)
        return;
    Upper(devicePath);
    const tvx::GpioLineSet set = tvx::ChooseGpioLines(devicePath);
    m_strobeLine = set.strobe;
    memcpy(m_dataLines, set.data, sizeof m_dataLines);
}

bool CHybridGpioIrReader::ReadCode(uint32_t* code)
{
    uint8_t levels[6] = {};
    bool ok = true;
    // ok comes last in the condition so that all six lines are read even after one fails; a failed
    // line leaves its level at 0.
    for (int i = 0; i < 6; ++i)
        ok = m_gpio->ReadLine(m_dataLines[i], &levels[i]) == 0 && ok;
    *code = tvx::GpioCode(levels);
    return ok;
}

// A reading posts a key only when every read of it answered and both halves
// agree: a board that goes away mid-reading reads as zeros, and code 0 is
// the TV program's power key.
void CHybridGpioIrReader::Poll()
{
    while (m_strobeLine != 0 && !Stopping()) {
        DWORD pause = 40;
        bool post = false;
        uint32_t code1 = 0;
        {
            CGpioLock lock;
            uint8_t strobe = 1;
            if (m_gpio->ReadLine(m_strobeLine, &strobe) != 0) {
                PostFailed(tvx::IRF_HYBRID_GPIO);
                // A strobe line of 0 ends the loop after the 100 ms pause and lets ChooseLines
                // pick the lines afresh at a later Start.
                m_strobeLine = 0;
                memset(m_dataLines, 0, sizeof m_dataLines);
                pause = 100;
            } else if (strobe == 0) {
                uint32_t code2 = 0;
                bool ok = ReadCode(&code1);
                uint8_t again = 0;
                // The strobe is read again between the two halves: if it has gone high the key is
                // no longer there, so the reading is dropped and the next one waits 50 ms.
                ok = m_gpio->ReadLine(m_strobeLine, &again) == 0 && ok;
                if (again != 0) {
                    pause = 50;
                } else {
                    ok = ReadCode(&code2) && ok;
                    post = ok && code1 == code2;
                    // A posted key is followed by 200 ms of rest; halves that differ or a failed
                    // read give 0, so the loop reads again without waiting.
                    pause = post ? 200 : 0;
                }
            }
        }
        // The lock is free from here on, so other boards can read while this one posts and sleeps.
        if (post)
            PostCode(code1);
        if (pause && !Pause(pause))
            return;
    }
}
