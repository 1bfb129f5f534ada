// The audio codec list: every audio compression driver with its format tags
// and formats, copied once into a three-level list that a recorder owns and
// the codec dialog reads. The ACM calls go through a table of functions so
// that tests can offer drivers of their own.
#pragma once
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>

#include "LinkedList.h"

// ACM's structures as the stored lists hold them: the 32-bit build keeps
// the sizes the drivers were written for.
#if !defined(_WIN64)
static_assert(sizeof(ACMDRIVERDETAILSA) == 920, "driver details are 920 bytes");
static_assert(sizeof(ACMFORMATTAGDETAILSA) == 72, "format-tag details are 72 bytes");
static_assert(sizeof(ACMFORMATDETAILSA) == 152, "format details are 152 bytes");
#endif

struct AcmFunctions {
    MMRESULT(ACMAPI* DriverEnum)(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags);
    MMRESULT(ACMAPI* DriverOpen)(LPHACMDRIVER driver, HACMDRIVERID id, DWORD flags);
    MMRESULT(ACMAPI* DriverClose)(HACMDRIVER driver, DWORD flags);
    MMRESULT(ACMAPI* DriverDetails)(HACMDRIVERID id, LPACMDRIVERDETAILSA details, DWORD flags);
    MMRESULT(ACMAPI* Metrics)(HACMOBJ object, UINT metric, LPVOID value);
    MMRESULT(ACMAPI* FormatTagEnum)
    (HACMDRIVER driver, LPACMFORMATTAGDETAILSA details, ACMFORMATTAGENUMCBA callback, DWORD_PTR instance, DWORD flags);
    MMRESULT(ACMAPI* FormatEnum)
    (HACMDRIVER driver, LPACMFORMATDETAILSA details, ACMFORMATENUMCBA callback, DWORD_PTR instance, DWORD flags);
};

// The system's msacm32 functions.
const AcmFunctions& SystemAcmFunctions();

// One format: its details, whose pwfx points to the node's own copy of the
// format (cbwfx its size).
class AcmFormatNode : public CLinkedNode {
public:
    ~AcmFormatNode() override;
    ACMFORMATDETAILSA m_Details = {};
    WAVEFORMATEX* m_pFormat = nullptr;
};

// One format tag and its formats (AcmFormatNode).
class AcmFormatTagNode : public CLinkedNode {
public:
    ACMFORMATTAGDETAILSA m_Details = {};
    CLinkedList m_Formats;
};

// One driver and its format tags (AcmFormatTagNode). The handle was open
// only while the driver was enumerated.
class AcmDriverNode : public CLinkedNode {
public:
    ~AcmDriverNode() override;
    HACMDRIVERID m_hDriverId = nullptr;
    HACMDRIVER m_hDriver = nullptr;
    ACMDRIVERDETAILSA m_Details = {};
    CLinkedList m_Tags;
    WAVEFORMATEX* m_pScratch = nullptr; // the enumeration's format buffer
    DWORD m_cbScratch = 0;
};

// Fills an empty list with one AcmDriverNode per driver that opens; a list
// that holds drivers is left as it is. Formats are copied within what the
// driver filled and the buffer holds: a format that claims more is left
// out, and a PCM format is its 16 bytes with cbSize 0.
void FillAcmFormatList(CLinkedList& drivers, const AcmFunctions& acm = SystemAcmFunctions());

// The request of GMC_REC_GET_AUDIO_FORMATS.
struct AcmFormatRequest {
    char szName[512];      // format tag name
    CLinkedList* pFormats; // out: that tag's AcmFormatNode list
};

// "PCM" is looked up only in the first driver named "MS-PCM"; any other
// name is the first tag of exactly that name in list order. 1 with
// pFormats set, else 0 with pFormats null.
int FindAcmFormatTag(const CLinkedList* drivers, AcmFormatRequest* request);
