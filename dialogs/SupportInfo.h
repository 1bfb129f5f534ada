// Where the Error dialog and the System Device page send a user who needs
// help, and the credits of the About box: the maker's addresses in one place.
#pragma once

namespace tvx {

constexpr char kSupportMailAddress[] = "support@zentavo-telvix.example";
// The support pages by the system's language.
constexpr char kSupportPageGeneral[] = "http://www.zentavo-telvix.example/support/faq.htm";
constexpr char kSupportPageSimplifiedChinese[] = "http://www.zentavo-telvix.example/cn/support/faq.htm";
constexpr char kSupportPageTraditionalChinese[] = "http://www.zentavo-telvix.example/tw/support/faq.htm";

// The About box's hidden credits (Shift+Ctrl+click on its icon).
constexpr char kCreditsCaption[] = "Telvix TV Team";
constexpr char kCreditsText[] = "Mira Okafor\n"
                                "Jonas Lindqvist\n"
                                "Hao Renwei\n"
                                "Priya Raman\n"
                                "Tomas Brezina\n"
                                "Lea Fontaine";

} // namespace tvx
