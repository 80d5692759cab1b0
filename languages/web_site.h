// The product's web site, named once: the panel's and the About window's links, the online help, the
// update check and its download page all start from this address.
#pragma once

namespace languages {

// The links show the host alone, as the text tables' line 40 has it.
inline constexpr char kHomePage[] = "http://www.artemor.net/";
inline constexpr char kHelpPage[] = "https://www.artemor.net/artemor-help/";
inline constexpr char kDownloadPage[] = "https://www.artemor.net/download/";
inline constexpr char kVersionAddress[] = "http://www.artemor.net/currentversion.txt";

}  // namespace languages
