// Built-in table of analog-TV countries, for the default "Country" setting
// and the country lists of the setup pages.
#pragma once
#include <cstdint>

struct AnalogCountry {
    int32_t code;     // international dialling code
    int32_t standard; // one AnalogVideoStandard bit
    const char* name; // English name
};

extern const AnalogCountry g_AnalogCountries[];
extern const int g_nAnalogCountries;

// The first row with that code, or null.
const AnalogCountry* FindAnalogCountry(int32_t code);
// The first row with that exact name, or null.
const AnalogCountry* FindAnalogCountryByName(const char* name);
