#pragma once

// The maker's web site. The About window shows it after the maker's name
// (without "https://") and its "访问我们" button opens it in the user's
// browser. Whoever distributes the program puts their own address here;
// nothing else names one. The About window's test checks that it still fits.
namespace MakerSite {
inline constexpr char address[] = "https://quenmar.example";
} // namespace MakerSite
