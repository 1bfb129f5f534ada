// "Telvix PSI Parser" as a registered COM server.
#include "TvixPsiParser.h"

CFactoryTemplate g_Templates[] = {
    {L"Telvix PSI Parser", &CLSID_TvixPsiParser, CTvixPsiParser::CreateInstance, nullptr, &g_TvixPsiParserSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
